// SPDX-License-Identifier: MIT
// The form's window: its frame, which keeps the size of its client area, the font and the
// controls' places at the window's density, and the focus.
#include "peers.h"
#include "platform/placement.h"

#include <algorithm>

namespace {

// A window manager that asks for the same other size this many times in a row has its way.
constexpr int MaxHolds = 4;
// The tries count again once the frame has been left alone this long.
constexpr UINT HoldTimer = 1;
constexpr UINT HoldQuietMs = 1000;

} // namespace

TFormPeer::TFormPeer(TForm& form) : Form(form) {
    Create(ExStyle, FormClassName, Style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
           CW_USEDEFAULT, nullptr, nullptr);
    WindowDpi = ::WindowDpi(Handle);
}

TFormPeer::~TFormPeer() {
    if (Handle)
        DestroyWindow(Handle);
    if (FontHandle)
        DeleteObject(FontHandle);
}

void TFormPeer::Layout() {
    using AdjustForDpiFunction = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi =
        SystemFunction<AdjustForDpiFunction>("AdjustWindowRectExForDpi");
    RECT frame{0, 0, Scaled(ClientWidth, WindowDpi), Scaled(ClientHeight, WindowDpi)};
    if (adjustForDpi)
        adjustForDpi(&frame, Style, FALSE, ExStyle, static_cast<UINT>(WindowDpi));
    else
        AdjustWindowRectEx(&frame, Style, FALSE, ExStyle);
    FrameSize = {frame.right - frame.left, frame.bottom - frame.top};
    // Wholly on the screen's work area, where the designed position would leave it partly off.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    TPoint place{Left, Top};
    if (GetMonitorInfoW(MonitorFromPoint(POINT{Left, Top}, MONITOR_DEFAULTTONEAREST), &monitor)) {
        const RECT& work = monitor.rcWork;
        place =
            OnScreenPosition(FrameSize.x, FrameSize.y, place,
                             {work.left, work.top, work.right - work.left, work.bottom - work.top});
    }
    SetWindowPos(Handle, nullptr, place.X, place.Y, FrameSize.x, FrameSize.y,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // Should the frame differ from what was computed, size the client area exactly.
    RECT client;
    GetClientRect(Handle, &client);
    const int dx = Scaled(ClientWidth, WindowDpi) - client.right;
    const int dy = Scaled(ClientHeight, WindowDpi) - client.bottom;
    if (dx != 0 || dy != 0) {
        FrameSize = {FrameSize.x + dx, FrameSize.y + dy};
        SetWindowPos(Handle, nullptr, 0, 0, FrameSize.x, FrameSize.y,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    }
    for (TControl* control : Form.Controls())
        control->Peer().Layout(WindowDpi);
}

void TFormPeer::ApplyFont() {
    LOGFONTW font{};
    font.lfHeight = -Scaled(Font.PixelHeight, WindowDpi);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = Font.Charset == TFontCharset::ShiftJis ? SHIFTJIS_CHARSET : DEFAULT_CHARSET;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = DEFAULT_QUALITY;
    font.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    const std::wstring family = InstalledFamily(Font.Families);
    std::copy_n(family.begin(), std::min<std::size_t>(family.size(), LF_FACESIZE - 1),
                font.lfFaceName);
    const HFONT created = CreateFontIndirectW(&font);
    if (!created)
        return;
    SendMessageW(Handle, WM_SETFONT, reinterpret_cast<WPARAM>(created), FALSE);
    for (TControl* control : Form.Controls())
        control->Peer().SetFont(created);
    if (FontHandle)
        DeleteObject(FontHandle);
    FontHandle = created;
    // A list's field takes its height from the font.
    for (TControl* control : Form.Controls())
        control->Peer().Layout(WindowDpi);
}

LRESULT TFormPeer::Message(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        // Each control handles its own notifications.
        if (lParam)
            if (TControlPeer* control = TControlPeer::FromHandle(reinterpret_cast<HWND>(lParam)))
                control->Command(HIWORD(wParam));
        return 0;
    case WM_GETMINMAXINFO: {
        // The window keeps its size: dragging the frame and maximizing leave it as it is.
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        if (FrameSize.x > 0 && FrameSize.y > 0) {
            info->ptMinTrackSize = info->ptMaxTrackSize = info->ptMaxSize = FrameSize;
            RECT frame;
            GetWindowRect(Handle, &frame);
            info->ptMaxPosition = POINT{frame.left, frame.top};
        }
        return 0;
    }
    case WM_SIZING: {
        // Dragging an edge moves it back: the opposite edge stays where it is.
        if (FrameSize.x <= 0 || FrameSize.y <= 0)
            break;
        auto* frame = reinterpret_cast<RECT*>(lParam);
        if (wParam == WMSZ_LEFT || wParam == WMSZ_TOPLEFT || wParam == WMSZ_BOTTOMLEFT)
            frame->left = frame->right - FrameSize.x;
        else
            frame->right = frame->left + FrameSize.x;
        if (wParam == WMSZ_TOP || wParam == WMSZ_TOPLEFT || wParam == WMSZ_TOPRIGHT)
            frame->top = frame->bottom - FrameSize.y;
        else
            frame->bottom = frame->top + FrameSize.y;
        return TRUE;
    }
    case WM_WINDOWPOSCHANGING:
        if (HoldFrame(*reinterpret_cast<WINDOWPOS*>(lParam)))
            PostMessageW(Handle, HoldFrameMessage, 0, 0);
        return 0;
    case HoldFrameMessage:
        // Outside the window manager's event, so that Wine passes the size on to it; a changed
        // frame also has Wine tell it the window is not maximized.
        SetWindowPos(Handle, nullptr, 0, 0, FrameSize.x, FrameSize.y,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        return 0;
    case WM_TIMER:
        if (wParam != HoldTimer)
            break;
        KillTimer(Handle, HoldTimer);
        Holds = 0;
        Refused = {0, 0};
        return 0;
    case WM_SYSCOMMAND:
        // The window has one size: maximizing it (its button, a double click on the title)
        // leaves it as it is.
        if ((wParam & 0xFFF0) == SC_MAXIMIZE) {
            if (IsIconic(Handle))
                ShowWindow(Handle, SW_RESTORE);
            PostMessageW(Handle, HoldFrameMessage, 0, 0);
            return 0;
        }
        break;
    case WM_NCHITTEST: {
        // No sizing arrows on a frame that does not size.
        const LRESULT hit = Default(message, wParam, lParam);
        return hit >= HTLEFT && hit <= HTBOTTOMRIGHT ? HTBORDER : hit;
    }
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = GetFocus();
            if (focus && IsChild(Handle, focus))
                LastFocus = focus;
        } else if (!HIWORD(wParam)) {
            Activated();
        }
        return 0;
    case WM_DPICHANGED: {
        WindowDpi = HIWORD(wParam);
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        Left = suggested->left;
        Top = suggested->top;
        ApplyFont();
        Layout();
        InvalidateRect(Handle, nullptr, TRUE);
        return 0;
    }
    case WM_CLOSE:
        // Closing the main form ends the event loop; the application object then hides and
        // destroys it.
        if (Application && Application->MainForm() == &Form)
            PostQuitMessage(0);
        else
            ShowWindow(Handle, SW_HIDE);
        return 0;
    case WM_DESTROY:
        return 0;
    default:
        break;
    }
    return Default(message, wParam, lParam);
}

bool TFormPeer::HoldFrame(WINDOWPOS& position) {
    // A minimized window has the size of its icon.
    if ((position.flags & SWP_NOSIZE) || IsIconic(Handle) || FrameSize.x <= 0 || FrameSize.y <= 0 ||
        (position.cx == FrameSize.x && position.cy == FrameSize.y))
        return false;
    // A drag asks for ever other sizes; a manager that insists asks for the same one again.
    if (position.cx == Refused.x && position.cy == Refused.y) {
        ++Holds;
    } else {
        Refused = {position.cx, position.cy};
        Holds = 1;
    }
    SetTimer(Handle, HoldTimer, HoldQuietMs, nullptr);
    if (Holds > MaxHolds)
        return false;
    position.cx = FrameSize.x;
    position.cy = FrameSize.y;
    return true;
}

void TFormPeer::Activated() {
    // The focus comes back where it was; the first time, to the first control in tab order,
    // with its text highlighted as the dialog manager does on Tab.
    if (LastFocus && IsWindow(LastFocus) && IsChild(Handle, LastFocus)) {
        SetFocus(LastFocus);
        return;
    }
    const HWND first = GetNextDlgTabItem(Handle, nullptr, FALSE);
    if (!first)
        return;
    SetFocus(first);
    if (SendMessageW(GetFocus(), WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
        SendMessageW(GetFocus(), EM_SETSEL, 0, -1);
}

TForm::TForm() : PeerObject(std::make_unique<TFormPeer>(*this)) {}

void TForm::SetCaption(std::string_view caption) {
    SetWindowTextW(PeerObject->Handle, WideText(caption).c_str());
}

void TForm::SetPosition(int left, int top) {
    PeerObject->Left = left;
    PeerObject->Top = top;
    PeerObject->Layout();
}

void TForm::SetClientSize(int width, int height) {
    PeerObject->ClientWidth = width;
    PeerObject->ClientHeight = height;
    PeerObject->Layout();
}

void TForm::SetFont(const TFont& font) {
    PeerObject->Font = font;
    PeerObject->ApplyFont();
}

void TForm::Show() {
    // The first time as the program was started: normal, minimized or maximized.
    ShowWindow(PeerObject->Handle, PeerObject->Shown ? SW_SHOW : SW_SHOWDEFAULT);
    PeerObject->Shown = true;
    UpdateWindow(PeerObject->Handle);
}

void TForm::Hide() {
    ShowWindow(PeerObject->Handle, SW_HIDE);
}

bool TForm::Visible() const {
    return IsWindowVisible(PeerObject->Handle) != FALSE;
}

void TForm::Close() {
    SendMessageW(PeerObject->Handle, WM_CLOSE, 0, 0);
}
