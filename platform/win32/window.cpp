// SPDX-License-Identifier: MIT
// What the backend's windows share: the texts as Windows holds them, the screen's density, the
// window classes and the binding of a window to the object that handles its messages.
#include "peers.h"
#include "platform/text.h"

#include <algorithm>
#include <commctrl.h>

// Converts texts, measures density, picks a font, registers the window classes and ties each
// window to its peer object. TWindowPeer::Create passes the object to CreateWindowExW; WindowProc
// binds a window of the program's classes at WM_NCCREATE, while one of a system class is bound and
// subclassed after creation. Both procedures then meet in Dispatch, which calls Message behind an
// exception guard, and Message falls back to Default. Handle, Subclassed and the window's user
// data must change together, which Bind, Create and Unbind see to.
std::wstring WideText(std::string_view text) {
    const std::u16string wide = Utf16(text);
    return std::wstring(wide.begin(), wide.end());
}

// The cast relies on wchar_t being 16 bits wide on Windows; length counts those units, without a
// terminator.
std::string Utf8Text(const wchar_t* text, std::size_t length) {
    return Utf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

std::wstring WindowText(HWND window) {
    // One extra place holds the terminator GetWindowTextW writes. For a four-letter title the
    // buffer has 5 characters, the call returns 4 and the text shrinks to 4; an empty title or a
    // failure returns 0 and leaves an empty text.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

int WindowDpi(HWND window) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    // Looked up once; it stays null where USER32 lacks the function, and every window then gets
    // the screen's density.
    static const auto getDpiForWindow = SystemFunction<GetDpiForWindowFunction>("GetDpiForWindow");
    if (window && getDpiForWindow)
        if (const UINT dpi = getDpiForWindow(window))
            return static_cast<int>(dpi);
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

std::wstring InstalledFamily(const std::vector<std::string>& families) {
    const HDC screen = GetDC(nullptr);
    std::wstring found;
    for (const std::string& family : families) {
        LOGFONTW wanted{};
        wanted.lfCharSet = DEFAULT_CHARSET;
        const std::wstring name = WideText(family);
        // The name and its terminator must fit LF_FACESIZE, and an empty name would match every
        // font, so it would count as installed.
        if (name.empty() || name.size() >= LF_FACESIZE)
            continue;
        std::copy(name.begin(), name.end(), wanted.lfFaceName);
        bool installed = false;
        // The callback runs only if a font matches; returning 0 ends the enumeration at the first
        // one.
        EnumFontFamiliesExW(
            screen, &wanted,
            [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM data) -> int {
                *reinterpret_cast<bool*>(data) = true;
                return 0;
            },
            reinterpret_cast<LPARAM>(&installed), 0);
        if (installed) {
            found = name;
            break;
        }
    }
    ReleaseDC(nullptr, screen);
    if (found.empty() && !families.empty())
        found = WideText(families.front());
    return found;
}

// The static's initializer runs once, so Create can call this for every window without registering
// a class twice.
void RegisterWindowClasses() {
    static const bool registered = [] {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW form{};
        form.cbSize = sizeof(form);
        form.lpfnWndProc = TWindowPeer::WindowProc;
        form.hInstance = instance;
        // The program's icon in the title bar and the task bar.
        form.hIcon = LoadIconW(instance, L"MAINICON");
        form.hIconSm = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON,
                                                     GetSystemMetrics(SM_CXSMICON),
                                                     GetSystemMetrics(SM_CYSMICON), 0));
        form.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
        // The window's colour, on all of the client area the controls leave.
        form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        form.lpszClassName = FormClassName;
        RegisterClassExW(&form);

        // No background brush here: Windows leaves erasing the client area to the window's own
        // object.
        WNDCLASSEXW image{};
        image.cbSize = sizeof(image);
        image.lpfnWndProc = TWindowPeer::WindowProc;
        image.hInstance = instance;
        image.hCursor = form.hCursor;
        image.lpszClassName = ImageClassName;
        RegisterClassExW(&image);
        return true;
    }();
    (void)registered;
}

TWindowPeer::~TWindowPeer() {
    if (!Handle)
        return;
    const HWND window = Handle;
    // Unbinding comes first because DestroyWindow sends messages, and the derived class that would
    // handle them is already destroyed. It also clears Handle, hence the copy.
    Unbind();
    DestroyWindow(window);
}

TWindowPeer* TWindowPeer::FromHandle(HWND window) {
    return reinterpret_cast<TWindowPeer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void TWindowPeer::Create(DWORD exStyle, const wchar_t* windowClass, DWORD style, int left, int top,
                         int width, int height, HWND parent, HMENU menu) {
    RegisterWindowClasses();
    const HWND window = CreateWindowExW(exStyle, windowClass, L"", style, left, top, width, height,
                                        parent, menu, GetModuleHandleW(nullptr), this);
    // A system class's window has not met its object yet.
    if (window && FromHandle(window) != this) {
        Bind(window);
        Subclassed = SetWindowSubclass(window, SubclassProc, 0, reinterpret_cast<DWORD_PTR>(this));
    }
}

void TWindowPeer::Bind(HWND window) {
    Handle = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

void TWindowPeer::Unbind() {
    if (Subclassed)
        RemoveWindowSubclass(Handle, SubclassProc, 0);
    Subclassed = false;
    SetWindowLongPtrW(Handle, GWLP_USERDATA, 0);
    Handle = nullptr;
}

LRESULT TWindowPeer::Message(UINT message, WPARAM wParam, LPARAM lParam) {
    return Default(message, wParam, lParam);
}

LRESULT TWindowPeer::Default(UINT message, WPARAM wParam, LPARAM lParam) {
    // Subclassed tells which chain the window belongs to; DefSubclassProc goes on to the system
    // class's own procedure.
    return Subclassed ? DefSubclassProc(Handle, message, wParam, lParam)
                      : DefWindowProcW(Handle, message, wParam, lParam);
}

LRESULT TWindowPeer::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    // The last message a window gets. Handle and Subclassed are copied because Unbind clears them,
    // and with Handle null the destructor will not destroy the window a second time.
    if (message == WM_NCDESTROY) {
        const HWND window = Handle;
        const bool subclassed = Subclassed;
        Unbind();
        return subclassed ? DefSubclassProc(window, message, wParam, lParam)
                          : DefWindowProcW(window, message, wParam, lParam);
    }
    return Guarded(0, [&]() -> LRESULT {
        if (message == WM_GETOBJECT)
            if (const LRESULT object = Accessible(wParam, lParam))
                return object;
        return Message(message, wParam, lParam);
    });
}

LRESULT CALLBACK TWindowPeer::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TWindowPeer* peer = FromHandle(window);
    // Messages that come before WM_NCCREATE, such as WM_GETMINMAXINFO, find no object and get the
    // default handling.
    if (!peer && message == WM_NCCREATE) {
        peer = static_cast<TWindowPeer*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        if (peer)
            peer->Bind(window);
    }
    return peer ? peer->Dispatch(message, wParam, lParam)
                : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK TWindowPeer::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                           UINT_PTR, DWORD_PTR data) {
    auto* peer = reinterpret_cast<TWindowPeer*>(data);
    // After Unbind the handles differ, and the message passes down the chain untouched.
    return peer->Handle == window ? peer->Dispatch(message, wParam, lParam)
                                  : DefSubclassProc(window, message, wParam, lParam);
}
