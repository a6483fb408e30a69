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

// A child window of a form, subclassed so that it handles its own messages and the
// notifications it sends its parent (the form reflects WM_COMMAND back to it).
class TControlPeer {
public:
    TControlPeer(TForm& form, const wchar_t* windowClass, DWORD style, DWORD exStyle = 0);
    virtual ~TControlPeer();
    TControlPeer(const TControlPeer&) = delete;
    TControlPeer& operator=(const TControlPeer&) = delete;

    // The peer of a control's window, or null.
    static TControlPeer* FromHandle(HWND window);

    // A notification the control sent to the form, passed back to it.
    virtual void Command(WORD) {}
    // Places the control at its logical bounds on a window of the given density.
    virtual void Layout(int dpi);
    void SetFont(HFONT font);
    // The control's accessible name or description changed: tell the screen reader.
    virtual void AccessibleChanged(const TControl& control, DWORD event);

    HWND Handle = nullptr;
    int Left = 0, Top = 0, Width = 0, Height = 0; // logical

protected:
    // The control's own messages; the default passes them on to its window class.
    virtual LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR id, DWORD_PTR data);
};

class TFormPeer {
public:
    explicit TFormPeer(TForm& form);
    ~TFormPeer();
    TFormPeer(const TFormPeer&) = delete;
    TFormPeer& operator=(const TFormPeer&) = delete;

    static constexpr DWORD Style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    static constexpr DWORD ExStyle = WS_EX_CONTROLPARENT;

    // Sizes the frame to the client area and places the controls, at the window's density.
    void Layout();
    void ApplyFont();
    // The density the window is shown at.
    int Dpi() const { return WindowDpi; }

    TForm& Form;
    HWND Handle = nullptr;
    int Left = 0, Top = 0;
    int ClientWidth = 0, ClientHeight = 0; // logical
    TFont Font;
    HFONT FontHandle = nullptr;
    POINT FrameSize{0, 0};    // the window's outer size, which it keeps
    HWND LastFocus = nullptr; // where the focus returns when the window is activated again
    bool Shown = false;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam);
    void Activated();

    int WindowDpi = USER_DEFAULT_SCREEN_DPI;
};

class TApplicationPeer {
public:
    HINSTANCE Instance = GetModuleHandleW(nullptr);
};

// The density of a window, or of the screen when it has none yet.
int WindowDpi(HWND window);
// The first installed font family of the list, or the last one when none is installed.
std::wstring InstalledFamily(const std::vector<std::string>& families);
// The window classes the backend registers; called by Initialize and on first use.
void RegisterWindowClasses();
