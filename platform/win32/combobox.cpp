// SPDX-License-Identifier: MIT
#include "combobox.h"

#include "platform/text.h"

#include <algorithm>
#include <commctrl.h>

namespace {

constexpr UINT_PTR EditSubclassId = 1;
constexpr int VisibleItems = 8;

// Keeps a flag set for the length of a scope.
class TScopedFlag {
public:
    explicit TScopedFlag(bool& flag) : Flag(flag), Saved(flag) { Flag = true; }
    ~TScopedFlag() { Flag = Saved; }
    TScopedFlag(const TScopedFlag&) = delete;
    TScopedFlag& operator=(const TScopedFlag&) = delete;

private:
    bool& Flag;
    bool Saved;
};

std::u16string FromWide(const std::wstring& text) {
    return std::u16string(text.begin(), text.end());
}

std::wstring ToWide(const std::u16string& text) {
    return std::wstring(text.begin(), text.end());
}

bool KeyDown(int key) {
    return (GetKeyState(key) & 0x8000) != 0;
}

} // namespace

TComboBoxPeer::TComboBoxPeer(TForm& form, TComboBox& owner)
    : TControlPeer(form, WC_COMBOBOXW, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP),
      Owner(owner) {
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    if (GetComboBoxInfo(Handle, &info)) {
        Edit = info.hwndItem;
        List = info.hwndList;
    }
    if (Edit)
        SetWindowSubclass(Edit, EditProc, EditSubclassId, reinterpret_cast<DWORD_PTR>(this));
    SendMessageW(Handle, CB_SETMINVISIBLE, VisibleItems, 0);
}

TComboBoxPeer::~TComboBoxPeer() {
    if (Edit && IsWindow(Edit))
        RemoveWindowSubclass(Edit, EditProc, EditSubclassId);
}

void TComboBoxPeer::Layout(int dpi) {
    // The box's height is its field's; the open list hangs below it.
    const int field = Scaled(Height, dpi);
    RECT box;
    GetWindowRect(Handle, &box);
    const LRESULT itemHeight = SendMessageW(Handle, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
    if (itemHeight > 0 && box.bottom > box.top) {
        const int edges = static_cast<int>(box.bottom - box.top - itemHeight);
        if (field - edges > 0 && field - edges != itemHeight)
            SendMessageW(Handle, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field - edges);
    }
    const LRESULT rowHeight = std::max<LRESULT>(SendMessageW(Handle, CB_GETITEMHEIGHT, 0, 0), 1);
    MoveWindow(Handle, Scaled(Left, dpi), Scaled(Top, dpi), Scaled(Width, dpi),
               field + static_cast<int>(rowHeight) * VisibleItems + 2, TRUE);
}

void TComboBoxPeer::SetItems(std::vector<std::u16string> items) {
    const TScopedFlag own(Editing);
    SendMessageW(Handle, CB_RESETCONTENT, 0, 0);
    for (const std::u16string& item : items)
        SendMessageW(Handle, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ToWide(item).c_str()));
    Rules = TListRules(std::move(items));
    Index = -1;
    SetWindowTextW(Edit, L"");
    LastField = Field();
}

void TComboBoxPeer::SetItemIndex(int index) {
    const TScopedFlag own(Editing);
    if (index < 0 || index >= Rules.Count()) {
        Index = -1;
        return;
    }
    Index = index;
    SetField({Rules.Item(index), 0, 0, index});
    LastField = Field();
}

void TComboBoxPeer::SetText(const std::u16string& text) {
    const TScopedFlag own(Editing);
    SetWindowTextW(Edit, ToWide(text).c_str());
    LastField = Field();
}

std::u16string TComboBoxPeer::Text() const {
    return FromWide(WindowText(Edit));
}

bool TComboBoxPeer::Dropped() const {
    return SendMessageW(Handle, CB_GETDROPPEDSTATE, 0, 0) != FALSE;
}

void TComboBoxPeer::Command(WORD code) {
    switch (code) {
    case CBN_DROPDOWN:
        // The box marks the item the text begins with; the list marks the selected item only.
        BeforePopup = BeforeInput;
        Picked = false;
        PostMessageW(Handle, WM_APP, 0, 0);
        break;
    case CBN_SELENDOK: {
        const auto picked = static_cast<int>(SendMessageW(Handle, CB_GETCURSEL, 0, 0));
        if (picked < 0)
            break;
        Picked = true;
        Apply(Rules.Pick(BeforePopup.value_or(Field()), picked));
        break;
    }
    case CBN_CLOSEUP:
        // Closed without a pick: the field is as it was.
        if (!Picked && BeforePopup) {
            const TScopedFlag own(Editing);
            SetField(*BeforePopup);
        }
        BeforePopup.reset();
        Picked = false;
        break;
    case CBN_SELCHANGE:
        // The box shows the item it selected; the rules have had their say already.
        if (!Dropped()) {
            const TScopedFlag own(Editing);
            SetField(LastField);
        }
        break;
    case CBN_SETFOCUS:
        // Coming to the field by keyboard or with its window highlights the text, so typing
        // replaces it; a click places the caret. (The box itself does so only the first time.)
        if (!Clicking)
            SendMessageW(Edit, EM_SETSEL, 0, -1);
        break;
    case CBN_EDITCHANGE:
        // Delete, paste, cut, undo: what the field did itself.
        if (!Editing)
            Apply(Rules.Edit(LastField, Field()));
        break;
    default:
        break;
    }
}

LRESULT TComboBoxPeer::Message(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_APP:
        // Posted when the list opened: the field as before, the selected item marked.
        if (Dropped()) {
            if (BeforePopup) {
                const TScopedFlag own(Editing);
                SetField(*BeforePopup);
            }
            SendMessageW(List, LB_SETCURSEL, static_cast<WPARAM>(Index), 0);
            if (Index < 0)
                SendMessageW(List, LB_SETTOPINDEX, 0, 0);
        }
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        BeforeInput = Field();
        const TScopedFlag click(Clicking);
        return Default(message, wParam, lParam);
    }
    case WM_MOUSEWHEEL:
        if (Wheel(wParam))
            return 0;
        break;
    default:
        break;
    }
    return Default(message, wParam, lParam);
}

bool TComboBoxPeer::Wheel(WPARAM wParam) {
    if (Dropped())
        return false;
    const short delta = GET_WHEEL_DELTA_WPARAM(wParam);
    if (delta != 0)
        Apply(Rules.Step(Field(), delta > 0 ? -1 : 1));
    return true;
}

LRESULT CALLBACK TComboBoxPeer::EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR, DWORD_PTR data) {
    auto* peer = reinterpret_cast<TComboBoxPeer*>(data);
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, EditProc, EditSubclassId);
        peer->Edit = nullptr;
        return DefSubclassProc(window, message, wParam, lParam);
    }
    return Guarded(0, [&] { return peer->EditMessage(message, wParam, lParam); });
}

LRESULT TComboBoxPeer::EditMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_KEYDOWN:
        BeforeInput = Field();
        switch (wParam) {
        case VK_UP:
        case VK_DOWN:
        case VK_PRIOR:
        case VK_NEXT: {
            if (KeyDown(VK_CONTROL))
                break;
            const int delta = wParam == VK_UP || wParam == VK_PRIOR ? -1 : 1;
            if (Dropped())
                MoveInList(delta);
            else
                Apply(Rules.Step(Field(), delta));
            return 0;
        }
        default:
            break;
        }
        break;
    case WM_SYSKEYDOWN:
        BeforeInput = Field();
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        BeforeInput = Field();
        const TScopedFlag click(Clicking);
        return DefSubclassProc(Edit, message, wParam, lParam);
    }
    case WM_MOUSEWHEEL:
        if (Wheel(wParam))
            return 0;
        break;
    case WM_CHAR: {
        const auto unit = static_cast<char16_t>(wParam);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            HighSurrogate = unit;
            return 0;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            if (HighSurrogate)
                Type(std::u16string{HighSurrogate, unit});
            HighSurrogate = 0;
            return 0;
        }
        HighSurrogate = 0;
        if (unit == u'\b') {
            Apply(Rules.Backspace(Field()));
            return 0;
        }
        if (unit == u'\r' || unit == u'\n' || unit == 0x1B || unit == u'\t')
            return 0; // nothing to commit or cancel, and no beep
        if (unit < 0x20 || unit == 0x7F)
            break; // Ctrl+A, Ctrl+V ...: the field's own editing
        Type(std::u16string(1, unit));
        return 0;
    }
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_COMPOSITION:
    case WM_IME_ENDCOMPOSITION:
        // The input method composes in its own window and sends what it commits as characters,
        // which are typed like keys; the field itself never shows a composition.
        return DefWindowProcW(Edit, message, wParam, lParam);
    default:
        break;
    }
    return DefSubclassProc(Edit, message, wParam, lParam);
}

void TComboBoxPeer::MoveInList(int delta) {
    const auto current = static_cast<int>(SendMessageW(Handle, CB_GETCURSEL, 0, 0));
    const int next =
        current < 0 ? (delta > 0 ? 0 : -1) : std::clamp(current + delta, 0, Rules.Count() - 1);
    if (next < 0 || next == current)
        return;
    const TScopedFlag own(Editing);
    SendMessageW(Handle, CB_SETCURSEL, static_cast<WPARAM>(next), 0);
}

void TComboBoxPeer::Type(std::u16string_view character) {
    for (const std::u16string& typed : TListRules::Characters(character))
        Apply(Rules.Type(Field(), typed));
}

void TComboBoxPeer::Apply(const TListStep& step) {
    {
        const TScopedFlag own(Editing);
        SetField(step.Field);
    }
    Index = step.Field.ItemIndex;
    LastField = Field();
    if (step.Change)
        RunHandler(Owner.OnChange, &Owner);
}

TListField TComboBoxPeer::Field() const {
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(Edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {FromWide(WindowText(Edit)), static_cast<int>(start), static_cast<int>(end), Index};
}

void TComboBoxPeer::SetField(const TListField& field) {
    const std::wstring text = ToWide(field.Text);
    if (WindowText(Edit) != text)
        SetWindowTextW(Edit, text.c_str());
    SendMessageW(Edit, EM_SETSEL, static_cast<WPARAM>(field.Anchor),
                 static_cast<LPARAM>(field.Cursor));
}

TComboBox::TComboBox(TForm& owner)
    : TControl(owner, std::make_unique<TComboBoxPeer>(owner, *this)) {}

namespace {
TComboBoxPeer& ComboPeer(const TComboBox& box) {
    return static_cast<TComboBoxPeer&>(box.Peer());
}
} // namespace

void TComboBox::SetItems(std::span<const std::string_view> items) {
    std::vector<std::u16string> texts;
    for (std::string_view item : items)
        texts.push_back(Utf16(item));
    ComboPeer(*this).SetItems(std::move(texts));
}

void TComboBox::SetItemIndex(int index) {
    ComboPeer(*this).SetItemIndex(index);
}

void TComboBox::SetText(std::string_view text) {
    ComboPeer(*this).SetText(Utf16(text));
}

int TComboBox::ItemIndex() const {
    return ComboPeer(*this).ItemIndex();
}

std::string TComboBox::Text() const {
    return Utf8(ComboPeer(*this).Text());
}
