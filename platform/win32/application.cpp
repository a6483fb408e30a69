// SPDX-License-Identifier: MIT
#include "peers.h"

#include <commctrl.h>
#include <objbase.h>

bool TApplication::Initialize() {
    // COM carries the controls' accessible objects to screen readers; the program works
    // without it.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    (void)com;
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                        ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    RegisterWindowClasses();
    return true;
}

void TApplication::SetTitle(std::string_view title) {
    TitleText = title;
}

// Windows knows a program by its executable; there is no desktop entry to name.
void TApplication::SetDesktopName(std::string_view) {}

int TApplication::Run() {
    if (!Main)
        return 0;
    Main->Show();
    const HWND form = Main->Peer().Handle;
    MSG message;
    int status = 0;
    for (;;) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            status = static_cast<int>(message.wParam);
            break;
        }
        if (got == -1)
            break;
        // The dialog manager walks the tab order with Tab and Shift+Tab. No control carries
        // the ids of OK or Cancel and no button is a default one, so Enter and Esc press nothing.
        if (IsDialogMessageW(form, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    DestroyForms();
    return status;
}

void TApplication::ShowError(const std::string& text) {
    const HWND owner = Main && Main->Visible() ? Main->Peer().Handle : nullptr;
    MessageBoxW(owner, WideText(text).c_str(), WideText(TitleText).c_str(), MB_ICONERROR | MB_OK);
}

void ShowEscapedException() noexcept {
    try {
        if (Application)
            Application->HandleException(std::current_exception());
    } catch (...) {
        // Nothing left to show it with; the event loop goes on.
    }
}
