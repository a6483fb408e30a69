// SPDX-License-Identifier: MIT
#include "combobox.h"
#include "peers.h"
#include "platform/placement.h"
#include "platform/text.h"

#include <algorithm>
#include <commctrl.h>
#include <oleacc.h>

namespace {

// Control ids start above those of OK and Cancel, which the dialog manager sends for Enter and Esc.
constexpr int FirstControlId = 100;

// Shows the image control's picture 1:1 in device pixels. A window moved to a screen of another
// density shows it enlarged by whole pixels until it is drawn again.
class TImagePeer : public TControlPeer {
public:
    TImagePeer(TForm& form, const TPicture& picture)
        : TControlPeer(form, ImageClassName, 0), Picture(picture) {}

protected:
    LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case WM_ERASEBKGND:
            return 1; // the picture covers it all
        case WM_PAINT: {
            PAINTSTRUCT paint;
            const HDC dc = BeginPaint(Handle, &paint);
            Paint(dc);
            EndPaint(Handle, &paint);
            return 0;
        }
        default:
            return Default(message, wParam, lParam);
        }
    }

    long AccessibleRole() const override { return ROLE_SYSTEM_GRAPHIC; }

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
    long AccessibleRole() const override { return ROLE_SYSTEM_PUSHBUTTON; }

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

// The control peers.

TControlPeer::TControlPeer(TForm& form, const wchar_t* windowClass, DWORD style, DWORD exStyle) {
    Create(exStyle, windowClass, style | WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, form.Peer().Handle,
           reinterpret_cast<HMENU>(static_cast<INT_PTR>(NextControlId++)));
    SetFont(form.Peer().FontHandle);
}

TControlPeer* TControlPeer::FromHandle(HWND window) {
    return dynamic_cast<TControlPeer*>(TWindowPeer::FromHandle(window));
}

void TControlPeer::Layout(int dpi) {
    MoveWindow(Handle, Scaled(Left, dpi), Scaled(Top, dpi), Scaled(Width, dpi), Scaled(Height, dpi),
               TRUE);
}

void TControlPeer::Place(const TForm& form) {
    Layout(form.Peer().Dpi());
}

void TControlPeer::SetFont(HFONT font) {
    if (font)
        SendMessageW(Handle, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

// The platform's classes on these peers.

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
