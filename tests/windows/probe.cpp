// SPDX-License-Identifier: MIT
// Looks at the program's window from another Wine process, as the end-to-end test needs it:
//   probe window       client area on the screen, the focused control, the lists' fields
//   probe messagebox   caption and texts of a message box, if one is open
//   probe press-ok     presses a message box's OK button
//   probe close        closes the program's window as its close button does
//   probe dialog TEXT  the controls of a dialog whose caption holds TEXT (the installer's)
// Prints "none" and exits with 1 when there is nothing to look at.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <cstdio>
#include <string>
#include <vector>
#include <windows.h>

namespace {

std::string Utf8(const std::wstring& text) {
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

std::wstring Text(HWND window) {
    // WM_GETTEXT is marshalled between processes; GetWindowText is not for other processes'
    // controls.
    const auto length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::wstring ClassName(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

HWND Form() {
    return FindWindowW(L"HarmodexForm", nullptr);
}

// A message box of the program: a dialog of the program's thread.
HWND MessageBoxWindow(HWND form) {
    struct TSearch {
        DWORD Thread;
        HWND Found;
    } search{GetWindowThreadProcessId(form, nullptr), nullptr};
    EnumThreadWindows(
        search.Thread,
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<TSearch*>(data);
            if (ClassName(window) == L"#32770" && IsWindowVisible(window)) {
                s->Found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

int Window(HWND form) {
    RECT client;
    GetClientRect(form, &client);
    POINT origin{0, 0};
    ClientToScreen(form, &origin);
    std::printf("client %ld %ld %ld %ld\n", origin.x, origin.y, client.right, client.bottom);
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    GetGUIThreadInfo(GetWindowThreadProcessId(form, nullptr), &info);
    // The control is the form's child that holds the focus: the list, not its edit field.
    HWND control = info.hwndFocus;
    while (control && GetParent(control) && GetParent(control) != form)
        control = GetParent(control);
    std::printf("focus %d\n", control && GetParent(control) == form ? GetDlgCtrlID(control) : 0);
    std::printf("active %d\n", info.hwndActive == form ? 1 : 0);
    for (HWND child = GetWindow(form, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (ClassName(child) != L"ComboBox")
            continue;
        // GetComboBoxInfo does not reach into another process; the field is the box's child.
        const HWND field = FindWindowExW(child, nullptr, L"Edit", nullptr);
        const auto selection = field ? SendMessageW(field, EM_GETSEL, 0, 0) : 0;
        const bool dropped = SendMessageW(child, CB_GETDROPPEDSTATE, 0, 0) != FALSE;
        std::printf("list %d %d %d %d %s\n", GetDlgCtrlID(child), dropped ? 1 : 0,
                    LOWORD(selection), HIWORD(selection), Utf8(Text(child)).c_str());
    }
    return 0;
}

// Every visible control of the dialog, its pages' too: id, class, state ("checked" or
// "unchecked" for check boxes, "disabled", or "-") and text. TEXT is ASCII.
int Dialog(const std::string& caption) {
    struct TSearch {
        std::wstring Caption;
        HWND Found;
    } search{std::wstring(caption.begin(), caption.end()), nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<TSearch*>(data);
            if (ClassName(window) == L"#32770" && IsWindowVisible(window) &&
                Text(window).find(s->Caption) != std::wstring::npos) {
                s->Found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (!search.Found) {
        std::puts("none");
        return 1;
    }
    std::printf("caption %s\n", Utf8(Text(search.Found)).c_str());
    EnumChildWindows(
        search.Found,
        [](HWND control, LPARAM) -> BOOL {
            if (!IsWindowVisible(control))
                return TRUE;
            const auto type = GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
            const char* state = IsWindowEnabled(control) ? "-" : "disabled";
            if (ClassName(control) == L"Button" && (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX))
                state = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? "checked"
                                                                                : "unchecked";
            std::printf("control %d %s %s %s\n", GetDlgCtrlID(control),
                        Utf8(ClassName(control)).c_str(), state, Utf8(Text(control)).c_str());
            return TRUE;
        },
        0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "window";
    if (command == "dialog")
        return Dialog(argc > 2 ? argv[2] : "");
    const HWND form = Form();
    if (!form) {
        std::puts("none");
        return 1;
    }
    // Until it is shown the window may still be moving to its place.
    if (command == "window") {
        if (!IsWindowVisible(form)) {
            std::puts("hidden");
            return 1;
        }
        return Window(form);
    }
    if (command == "close") {
        PostMessageW(form, WM_CLOSE, 0, 0);
        return 0;
    }
    const HWND box = MessageBoxWindow(form);
    if (!box) {
        std::puts("none");
        return 1;
    }
    if (command == "press-ok") {
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
        return 0;
    }
    std::printf("caption %s\n", Utf8(Text(box)).c_str());
    std::printf("icon %d\n", GetDlgItem(box, IDOK) != nullptr && !GetDlgItem(box, IDCANCEL));
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (ClassName(child) == L"Static" && !Text(child).empty())
            std::printf("text %s\n", Utf8(Text(child)).c_str());
        else if (ClassName(child) == L"Button")
            std::printf("button %s\n", Utf8(Text(child)).c_str());
    return 0;
}
