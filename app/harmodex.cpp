// SPDX-License-Identifier: MIT
#include "main.h"
#include "platform/application.h"

int main() {
    TApplication application;
    if (!Application->Initialize())
        return 1;
    Application->SetTitle("Harmodex");
    Application->SetDesktopName("example.harmodex.Harmodex");
    Application->CreateForm(Form1);
    return Application->Run();
}
