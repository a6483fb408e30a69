// SPDX-License-Identifier: MIT
#include "main.h"
#include "platform/application.h"
#ifdef __EMSCRIPTEN__
#include "app/web/address.h"
#endif

int main() {
    TApplication application;
    if (!Application->Initialize())
        return 1;
    Application->SetTitle("Harmodex");
    Application->SetDesktopName("example.harmodex.Harmodex");
    Application->CreateForm(Form1);
#ifdef __EMSCRIPTEN__
    if (Form1)
        FollowAddress(*Form1);
#endif
    return Application->Run();
}
