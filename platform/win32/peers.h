// SPDX-License-Identifier: MIT
#pragma once

// The Win32 side of the platform's classes. Only the Win32 backend and its tests include this.

#include "platform/application.h"
#include "platform/controls.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <string>
#include <string_view>
#include <windows.h>

// The program's UTF-8 texts as Windows holds them.
std::wstring WideText(std::string_view text);
std::string Utf8Text(const wchar_t* text, std::size_t length);
// The text of a window.
std::wstring WindowText(HWND window);

// Shows the exception being handled as the application object shows a handler's.
void ShowEscapedException() noexcept;

// Runs a piece of a window procedure so that no exception unwinds through Windows' frames: one
// that escapes is shown as a handler's would be.
template <class Body> LRESULT Guarded(LRESULT fallback, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        ShowEscapedException();
        return fallback;
    }
}

// Logical pixels (96 per inch) at a window's density.
inline int Scaled(int logical, int dpi) {
    return MulDiv(logical, dpi, USER_DEFAULT_SCREEN_DPI);
}

// The program's private messages, each window's own; one list so that no two meet on a window.
enum : UINT {
    // Posted by the form to itself: its frame goes back to the size it keeps.
    HoldFrameMessage = WM_APP,
};

// The window classes the backend registers.
inline constexpr wchar_t FormClassName[] = L"HarmodexForm";
inline constexpr wchar_t ImageClassName[] = L"HarmodexImage";

// A window with an object that handles its messages. A window of the program's own classes is
// bound to its object from WM_NCCREATE on, so the object sees what CreateWindowEx sends; one of
// a system class is subclassed once it exists.
class TWindowPeer {
public:
    TWindowPeer() = default;
    virtual ~TWindowPeer();
    TWindowPeer(const TWindowPeer&) = delete;
    TWindowPeer& operator=(const TWindowPeer&) = delete;

    // The object of a window, or null.
    static TWindowPeer* FromHandle(HWND window);
    // The window procedure of the program's own window classes.
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND Handle = nullptr;

protected:
    // Creates the window. The messages it sends meanwhile reach the Message of the class whose
    // constructor calls this.
    void Create(DWORD exStyle, const wchar_t* windowClass, DWORD style, int left, int top,
                int width, int height, HWND parent, HMENU menu);
    // The window's messages; the default passes them on to its window class.
    virtual LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);
    // What a screen reader asks of the window (WM_GETOBJECT); 0 leaves it to Windows.
    virtual LRESULT Accessible(WPARAM, LPARAM) { return 0; }

private:
    static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR data);
    void Bind(HWND window);
    void Unbind();
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

    bool Subclassed = false;
};

class TAccessibleObject;

// A child window of a form, with the notifications it sends its parent (the form reflects
// WM_COMMAND back to it) and what screen readers are told about it.
class TControlPeer : public TWindowPeer {
public:
    TControlPeer(TForm& form, const wchar_t* windowClass, DWORD style, DWORD exStyle = 0);
    ~TControlPeer() override;

    // The peer of a control's window, or null.
    static TControlPeer* FromHandle(HWND window);

    // A notification the control sent to the form, passed back to it.
    virtual void Command(WORD) {}
    // Places the control at its logical bounds on a window of the given density.
    virtual void Layout(int dpi);
    // Layout at the form's density.
    void Place(const TForm& form);
    void SetFont(HFONT font);
    // The control's accessible name or description changed: tell the screen reader.
    virtual void AccessibleChanged(const TControl& control, DWORD event);

    int Left = 0, Top = 0, Width = 0, Height = 0; // logical
    // What screen readers hear; empty: what Windows says of the window.
    std::wstring AccessibleName, AccessibleDescription;

protected:
    // The role screen readers are told; 0: the one Windows gives the window.
    virtual long AccessibleRole() const;
    LRESULT Accessible(WPARAM wParam, LPARAM lParam) override;

private:
    friend class TAccessibleObject;
    TAccessibleObject* Object = nullptr; // made on the first question
};

class TFormPeer : public TWindowPeer {
public:
    explicit TFormPeer(TForm& form);
    ~TFormPeer() override;

    static constexpr DWORD Style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    static constexpr DWORD ExStyle = WS_EX_CONTROLPARENT;

    // Sizes the frame to the client area and places the controls, at the window's density.
    void Layout();
    void ApplyFont();
    // The density the window is shown at.
    int Dpi() const { return WindowDpi; }

    TForm& Form;
    int Left = 0, Top = 0;
    int ClientWidth = 0, ClientHeight = 0; // logical
    TFont Font;
    HFONT FontHandle = nullptr;
    POINT FrameSize{0, 0};    // the window's outer size, which it keeps
    HWND LastFocus = nullptr; // where the focus returns when the window is activated again
    bool Shown = false;

protected:
    LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Activated();
    // The frame keeps its size against a window manager that sized it; one that insists has
    // its way after a few tries, the surplus shown in the window's colour.
    bool HoldFrame(WINDOWPOS& position);

    int WindowDpi = USER_DEFAULT_SCREEN_DPI;
    POINT Refused{0, 0}; // the outer size last refused to the window manager
    int Holds = 0;       // times in a row it was refused; both forgotten by a timer
};

class TApplicationPeer {
public:
    HINSTANCE Instance = GetModuleHandleW(nullptr);
};

// The density of a window, or of the screen when it has none yet.
int WindowDpi(HWND window);
// The first installed font family of the list, or the list's first when none is installed.
std::wstring InstalledFamily(const std::vector<std::string>& families);
// Registers the program's window classes; called by Initialize and on first use.
void RegisterWindowClasses();
// A function of USER32 of newer Windows, looked up so that the program still starts where it is
// missing.
template <class Function> Function SystemFunction(const char* name) {
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32
               ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name)))
               : nullptr;
}
