// SPDX-License-Identifier: MIT
#include "combobox.h"
#include "peers.h"
#include "platform/placement.h"
#include "platform/text.h"

#include <algorithm>
#include <commctrl.h>

namespace {

constexpr wchar_t FormClass[] = L"HarmodexForm";
constexpr wchar_t ImageClass[] = L"HarmodexImage";
// Control ids start above those of OK and Cancel, which the dialog manager sends for Enter and Esc.
constexpr int FirstControlId = 100;

// Functions of newer Windows, looked up so that the program still starts where they are missing.
template <class Function> Function SystemFunction(const char* name) {
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32
               ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name)))
               : nullptr;
}

// Shows the image control's picture 1:1 in device pixels. A window moved to a screen of another
// density shows it enlarged by whole pixels until it is drawn again.
class TImagePeer : public TControlPeer {
public:
    TImagePeer(TForm& form, const TPicture& picture)
        : TControlPeer(form, ImageClass, 0), Picture(picture) {}

    // Screen readers name a window of their own kind by its text, which nothing else shows.
    void AccessibleChanged(const TControl& control, DWORD event) override {
        if (event == EVENT_OBJECT_NAMECHANGE)
            SetWindowTextW(Handle, WideText(control.AccessibleName()).c_str());
        TControlPeer::AccessibleChanged(control, event);
    }

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_ERASEBKGND)
            return 1;
        if (message != WM_PAINT)
            return DefWindowProcW(window, message, wParam, lParam);
        return Guarded(0, [&]() -> LRESULT {
            PAINTSTRUCT paint;
            const HDC dc = BeginPaint(window, &paint);
            if (auto* peer = static_cast<TImagePeer*>(FromHandle(window)))
                peer->Paint(dc);
            EndPaint(window, &paint);
            return 0;
        });
    }

private:
    void Paint(HDC dc) const {
        RECT client;
        GetClientRect(Handle, &client);
        if (Picture.Empty()) {
            FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
            return;
        }
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = Picture.Width;
        info.bmiHeader.biHeight = -Picture.Height; // top-down rows
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        const int dpi = WindowDpi(Handle);
        const int factor =
            std::max(1, static_cast<int>(dpi / (USER_DEFAULT_SCREEN_DPI * Picture.Scale)));
        SetStretchBltMode(dc, COLORONCOLOR); // whole pixels, never smoothed
        StretchDIBits(dc, 0, 0, Picture.Width * factor, Picture.Height * factor, 0, 0,
                      Picture.Width, Picture.Height, Picture.Pixels.data(), &info, DIB_RGB_COLORS,
                      SRCCOPY);
    }

    const TPicture& Picture;
};

// Never a default button, so Enter and Esc press nothing; Space presses it when it has the focus.
class TButtonPeer : public TControlPeer {
public:
    TButtonPeer(TForm& form, TButton& owner)
        : TControlPeer(form, WC_BUTTONW, BS_PUSHBUTTON | WS_TABSTOP), Owner(owner) {}

    void Command(WORD code) override {
        if (code == BN_CLICKED)
            RunHandler(Owner.OnClick, &Owner);
    }

protected:
    LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case WM_GETDLGCODE:
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BM_SETSTYLE:
            // The dialog manager makes a focused button the default one; it stays a plain one.
            return Default(message, (wParam & ~BS_DEFPUSHBUTTON) | BS_PUSHBUTTON, lParam);
        default:
            return Default(message, wParam, lParam);
        }
    }

private:
    TButton& Owner;
};

int NextControlId = FirstControlId;

} // namespace

std::wstring WideText(std::string_view text) {
    const std::u16string wide = Utf16(text);
    return std::wstring(wide.begin(), wide.end());
}

std::string Utf8Text(const wchar_t* text, std::size_t length) {
    return Utf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

std::wstring WindowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

int WindowDpi(HWND window) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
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
        if (name.empty() || name.size() >= LF_FACESIZE)
            continue;
        std::copy(name.begin(), name.end(), wanted.lfFaceName);
        bool installed = false;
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

void RegisterWindowClasses() {
    static const bool registered = [] {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW form{};
        form.cbSize = sizeof(form);
        form.lpfnWndProc = DefWindowProcW; // replaced per window, see TFormPeer
        form.hInstance = instance;
        // The program's icon in the title bar and the task bar.
        form.hIcon = LoadIconW(instance, L"MAINICON");
        form.hIconSm = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON,
                                                     GetSystemMetrics(SM_CXSMICON),
                                                     GetSystemMetrics(SM_CYSMICON), 0));
        form.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
        form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        form.lpszClassName = FormClass;
        RegisterClassExW(&form);

        WNDCLASSEXW image{};
        image.cbSize = sizeof(image);
        image.lpfnWndProc = TImagePeer::WindowProc;
        image.hInstance = instance;
        image.hCursor = form.hCursor;
        image.lpszClassName = ImageClass;
        RegisterClassExW(&image);
        return true;
    }();
    (void)registered;
}

// The control peers.

TControlPeer::TControlPeer(TForm& form, const wchar_t* windowClass, DWORD style, DWORD exStyle) {
    RegisterWindowClasses();
    Handle = CreateWindowExW(exStyle, windowClass, L"", style | WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                             form.Peer().Handle,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(NextControlId++)),
                             GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(Handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowSubclass(Handle, SubclassProc, 0, reinterpret_cast<DWORD_PTR>(this));
    SetFont(form.Peer().FontHandle);
}

TControlPeer::~TControlPeer() {
    if (!Handle)
        return;
    RemoveWindowSubclass(Handle, SubclassProc, 0);
    SetWindowLongPtrW(Handle, GWLP_USERDATA, 0);
    DestroyWindow(Handle);
}

TControlPeer* TControlPeer::FromHandle(HWND window) {
    return reinterpret_cast<TControlPeer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void TControlPeer::Layout(int dpi) {
    MoveWindow(Handle, Scaled(Left, dpi), Scaled(Top, dpi), Scaled(Width, dpi), Scaled(Height, dpi),
               TRUE);
}

void TControlPeer::SetFont(HFONT font) {
    if (font)
        SendMessageW(Handle, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

LRESULT TControlPeer::Message(UINT message, WPARAM wParam, LPARAM lParam) {
    return Default(message, wParam, lParam);
}

LRESULT TControlPeer::Default(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefSubclassProc(Handle, message, wParam, lParam);
}

LRESULT CALLBACK TControlPeer::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                            UINT_PTR, DWORD_PTR data) {
    auto* peer = reinterpret_cast<TControlPeer*>(data);
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, SubclassProc, 0);
        peer->Handle = nullptr;
        return DefSubclassProc(window, message, wParam, lParam);
    }
    return Guarded(0, [&] { return peer->Message(message, wParam, lParam); });
}

// The form's window.

TFormPeer::TFormPeer(TForm& form) : Form(form) {
    RegisterWindowClasses();
    Handle =
        CreateWindowExW(ExStyle, FormClass, L"", Style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(Handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(Handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WindowProc));
    WindowDpi = ::WindowDpi(Handle);
}

TFormPeer::~TFormPeer() {
    if (FontHandle)
        DeleteObject(FontHandle);
    if (Handle) {
        SetWindowLongPtrW(Handle, GWLP_USERDATA, 0);
        DestroyWindow(Handle);
    }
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

LRESULT CALLBACK TFormPeer::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* peer = reinterpret_cast<TFormPeer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!peer)
        return DefWindowProcW(window, message, wParam, lParam);
    return Guarded(0, [&] { return peer->Message(message, wParam, lParam); });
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
    case WM_NCHITTEST: {
        // No sizing arrows on a frame that does not size.
        const LRESULT hit = DefWindowProcW(Handle, message, wParam, lParam);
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
        return DefWindowProcW(Handle, message, wParam, lParam);
    }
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

// The platform's classes on these peers.

TControl::TControl(TForm& owner, std::unique_ptr<TControlPeer> peer)
    : Form(owner), PeerObject(std::move(peer)) {
    owner.Placed.push_back(this);
}

TControl::~TControl() = default;

void TControl::SetBounds(int left, int top, int width, int height) {
    PeerObject->Left = left;
    PeerObject->Top = top;
    PeerObject->Width = width;
    PeerObject->Height = height;
    PeerObject->Layout(Form.Peer().Dpi());
}

int TControl::Left() const {
    return PeerObject->Left;
}
int TControl::Top() const {
    return PeerObject->Top;
}
int TControl::Width() const {
    return PeerObject->Width;
}
int TControl::Height() const {
    return PeerObject->Height;
}

void TControl::SetTabOrder(int order) {
    Order = order;
    // The dialog manager walks the controls with WS_TABSTOP in z-order: stack the form's
    // controls that have a tab order in that order, on top of the others.
    const std::vector<TControl*> chain = Form.TabChain();
    HWND previous = HWND_TOP;
    for (TControl* control : chain) {
        SetWindowPos(control->Peer().Handle, previous, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = control->Peer().Handle;
    }
}

void TControl::SetAccessibleName(std::string_view name) {
    NameText = name;
    PeerObject->AccessibleChanged(*this, EVENT_OBJECT_NAMECHANGE);
}

void TControl::SetAccessibleDescription(std::string_view description) {
    DescriptionText = description;
    PeerObject->AccessibleChanged(*this, EVENT_OBJECT_DESCRIPTIONCHANGE);
}

bool TControl::Focused() const {
    const HWND focus = GetFocus();
    return focus && (focus == PeerObject->Handle || IsChild(PeerObject->Handle, focus));
}

TForm::TForm() : PeerObject(std::make_unique<TFormPeer>(*this)) {}

TForm::~TForm() {
    // The controls first, each with its window; then the form's window.
    Owned.clear();
    Placed.clear();
}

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

TImage::TImage(TForm& owner) : TControl(owner, std::make_unique<TImagePeer>(owner, Image)) {}

TImage::~TImage() = default;

TCanvas& TImage::Canvas() {
    if (Image.Empty()) {
        Image = TPicture(Width(), Height(),
                         static_cast<double>(Owner().Peer().Dpi()) / USER_DEFAULT_SCREEN_DPI);
        Painter = std::make_unique<TCanvas>(Image);
    }
    InvalidateRect(Peer().Handle, nullptr, FALSE);
    return *Painter;
}

TButton::TButton(TForm& owner) : TControl(owner, std::make_unique<TButtonPeer>(owner, *this)) {}

void TButton::SetCaption(std::string_view caption) {
    SetWindowTextW(Peer().Handle, WideText(caption).c_str());
}
