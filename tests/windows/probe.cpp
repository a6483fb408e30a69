// SPDX-License-Identifier: MIT
// Looks at the program's window from another Wine process, as the end-to-end test needs it.
// Controls are named as a screen reader names them; fields are separated by tabs.
//   probe window       client area on the screen, the focused control, the window's colour,
//                      the controls' places, the lists' fields
//   probe accessible   each control's role, name and description as screen readers hear them
//   probe messagebox   caption, icon and texts of a message box, if one is open
//   probe press-ok     presses a message box's OK button
//   probe close        closes the program's window as its close button does
//   probe dialog TEXT  the controls of a dialog whose caption holds TEXT (the installer's)
// Prints "none" and exits with 1 when there is nothing to look at.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include "tests/windows/screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <oleacc.h>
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

// What a screen reader hears of a window: role, name and description of its client object.
struct TAccessibleText {
    std::string Role, Name, Description;
};

std::string RoleName(const VARIANT& role) {
    if (role.vt != VT_I4)
        return "?";
    switch (role.lVal) {
    case ROLE_SYSTEM_COMBOBOX:
        return "combobox";
    case ROLE_SYSTEM_GRAPHIC:
        return "graphic";
    case ROLE_SYSTEM_PUSHBUTTON:
        return "pushbutton";
    case ROLE_SYSTEM_CLIENT:
        return "client";
    default:
        return std::to_string(role.lVal);
    }
}

TAccessibleText Accessible(HWND window) {
    TAccessibleText text;
    IAccessible* object = nullptr;
    if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT),
                                          __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&object))))
        return text;
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    VARIANT role{};
    if (SUCCEEDED(object->get_accRole(self, &role)))
        text.Role = RoleName(role);
    BSTR value = nullptr;
    if (object->get_accName(self, &value) == S_OK && value)
        text.Name = Utf8(value);
    SysFreeString(value);
    value = nullptr;
    if (object->get_accDescription(self, &value) == S_OK && value)
        text.Description = Utf8(value);
    SysFreeString(value);
    object->Release();
    return text;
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
    std::printf("focus\t%s\n",
                control && GetParent(control) == form ? Accessible(control).Name.c_str() : "");
    std::printf("active %d\n", info.hwndActive == form ? 1 : 0);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    std::printf("face %d %d %d\n", GetRValue(face), GetGValue(face), GetBValue(face));
    for (HWND child = GetWindow(form, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT place;
        GetWindowRect(child, &place);
        MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&place), 2);
        std::printf("place\t%s\t%ld\t%ld\t%ld\t%ld\n", Accessible(child).Name.c_str(), place.left,
                    place.top, place.right - place.left, place.bottom - place.top);
    }
    for (HWND child = GetWindow(form, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (ClassName(child) != L"ComboBox")
            continue;
        // GetComboBoxInfo does not reach into another process; the field is the box's child.
        const HWND field = FindWindowExW(child, nullptr, L"Edit", nullptr);
        const auto selection = field ? SendMessageW(field, EM_GETSEL, 0, 0) : 0;
        const bool dropped = SendMessageW(child, CB_GETDROPPEDSTATE, 0, 0) != FALSE;
        std::printf("list\t%s\t%d\t%d\t%d\t%s\n", Accessible(child).Name.c_str(), dropped ? 1 : 0,
                    LOWORD(selection), HIWORD(selection), Utf8(Text(child)).c_str());
    }
    return 0;
}

int AccessibleControls(HWND form) {
    for (HWND child = GetWindow(form, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const TAccessibleText text = Accessible(child);
        std::printf("control\t%s\t%s\t%s\n", text.Role.c_str(), text.Name.c_str(),
                    text.Description.c_str());
    }
    return 0;
}

// The standard icon a message box shows, told by its pixels on the screen: another process's
// icon handle cannot be read. Each of Windows' icons is drawn on the box's background at the
// icon control's size; the closest one is it.
std::string BoxIcon(HWND box) {
    HWND control = nullptr;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (ClassName(child) == L"Static" && IsWindowVisible(child) &&
            (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
            control = child;
    RECT place;
    if (!control || !GetWindowRect(control, &place) || place.right <= place.left ||
        place.bottom <= place.top)
        return "none";
    const int width = place.right - place.left, height = place.bottom - place.top;
    TPixels shown(width, height);
    TPixels::FromScreen(shown, place.left, place.top);
    const struct {
        const wchar_t* Id;
        const char* Name;
    } icons[] = {{IDI_HAND, "error"},
                 {IDI_EXCLAMATION, "warning"},
                 {IDI_ASTERISK, "information"},
                 {IDI_QUESTION, "question"}};
    std::string best = "unknown";
    int fewest = width * height / 10; // a match leaves next to nothing over
    for (const auto& icon : icons) {
        TPixels drawn(width, height);
        drawn.Fill(shown.At(0, 0)); // the icons leave their corners clear
        DrawIconEx(drawn.Dc, 0, 0, LoadIconW(nullptr, icon.Id), width, height, 0, nullptr,
                   DI_NORMAL);
        if (const int differences = shown.Differences(drawn); differences < fewest) {
            fewest = differences;
            best = icon.Name;
        }
    }
    return best;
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
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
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
    if (command == "accessible")
        return AccessibleControls(form);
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
    std::printf("icon %s\n", BoxIcon(box).c_str());
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (ClassName(child) == L"Static" && !Text(child).empty())
            std::printf("text %s\n", Utf8(Text(child)).c_str());
        else if (ClassName(child) == L"Button")
            std::printf("button %s\n", Utf8(Text(child)).c_str());
    return 0;
}
