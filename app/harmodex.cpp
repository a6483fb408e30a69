// SPDX-License-Identifier: MIT
#include "main.h"
#include "platform/application.h"
#ifdef __EMSCRIPTEN__
#include "app/web/address.h"
#endif

#include <memory>
#include <utility>

int main() {
    auto application = std::make_unique<TApplication>();
    if (!Application->Initialize())
        return 1;
    Application->SetTitle("Harmodex");
    Application->SetDesktopName("example.harmodex.Harmodex");
    Application->CreateForm(Form1);
#ifdef __EMSCRIPTEN__
    // This has to follow CreateForm: FollowAddress wraps the OnChange handlers that the form's
    // constructor sets, and may at once select the address's chord in its lists.
    if (Form1)
        FollowAddress(*Form1);
#endif
    return RunApplication(std::move(application));
}
