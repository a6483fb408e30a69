// SPDX-License-Identifier: MIT
#include "combobox.h"

#include "platform/scoped_count.h"

#include <algorithm>
#include <commctrl.h>

namespace {

constexpr UINT_PTR PartSubclassId = 1;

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

// The parts of the box.

TBoxPart::TBoxPart(HWND window, TComboBoxPeer& list) : Handle(window), List(list) {
    if (Handle)
        SetWindowSubclass(Handle, SubclassProc, PartSubclassId, reinterpret_cast<DWORD_PTR>(this));
}

TBoxPart::~TBoxPart() {
    if (Handle && IsWindow(Handle))
        RemoveWindowSubclass(Handle, SubclassProc, PartSubclassId);
}

LRESULT TBoxPart::Default(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefSubclassProc(Handle, message, wParam, lParam);
}

LRESULT CALLBACK TBoxPart::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR, DWORD_PTR data) {
    auto* part = reinterpret_cast<TBoxPart*>(data);
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, SubclassProc, PartSubclassId);
        part->Handle = nullptr;
        return DefSubclassProc(window, message, wParam, lParam);
    }
    return Guarded(0, [&] { return part->Message(message, wParam, lParam); });
}

LRESULT TListFieldPeer::Message(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_GETDLGCODE: {
        // Enter and Esc close the open list instead of reaching the window.
        LRESULT code = Default(message, wParam, lParam);
        const auto* key = reinterpret_cast<const MSG*>(lParam);
        if (key && key->message == WM_KEYDOWN &&
            (key->wParam == VK_RETURN || key->wParam == VK_ESCAPE) && List.Open())
            code |= DLGC_WANTMESSAGE;
        return code;
    }
    case WM_KEYDOWN:
        if (Key(message, wParam, lParam))
            return 0;
        break;
    case WM_SYSKEYDOWN:
        if (Key(message, wParam, lParam)) {
            // Alt released after this key opens no menu.
            DefWindowProcW(Handle, message, wParam, lParam);
            return 0;
        }
        break;
    case WM_CHAR:
    case WM_IME_CHAR: {
        const auto unit = static_cast<char16_t>(wParam);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            HighSurrogate = unit;
            return 0;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            if (HighSurrogate)
                List.Type(std::u16string{HighSurrogate, unit});
            HighSurrogate = 0;
            return 0;
        }
        HighSurrogate = 0;
        if (unit == u'\b') {
            List.Backspace();
            return 0;
        }
        if (unit == u'\r' || unit == u'\n' || unit == 0x1B || unit == u'\t')
            return 0; // nothing to commit or cancel, and no beep
        if (unit < 0x20 || unit == 0x7F)
            break; // Ctrl+A, Ctrl+V, Ctrl+Z ...: the field's own editing
        List.Type(std::u16string(1, unit));
        return 0;
    }
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_COMPOSITION:
    case WM_IME_ENDCOMPOSITION:
        // The input method composes in its own window and sends what it commits as characters,
        // which are typed like keys; the field itself never shows a composition.
        return DefWindowProcW(Handle, message, wParam, lParam);
    case WM_MOUSEWHEEL:
        List.WheelTurned(wParam, lParam);
        return 0;
    case WM_KILLFOCUS: {
        // The box's field keeps showing its highlight without the focus; a field of its own
        // shows only the focused one's.
        const LRESULT result = Default(message, wParam, lParam);
        SendMessageW(Handle, EM_SETSEL, static_cast<WPARAM>(-1), 0);
        return result;
    }
    default:
        break;
    }
    return Default(message, wParam, lParam);
}

bool TListFieldPeer::Key(UINT message, WPARAM key, LPARAM lParam) {
    // The box answers these keys itself when they reach the field; the driver decides instead.
    if (message == WM_SYSKEYDOWN) {
        if ((HIWORD(lParam) & KF_ALTDOWN) == 0)
            return false;
        if (key == VK_UP)
            return List.Key(TListKey::AltUp);
        if (key == VK_DOWN)
            return List.Key(TListKey::AltDown);
        return false; // Alt+F4 and the rest are the window's
    }
    switch (key) {
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
        // With Ctrl the box would step its own selection: nothing.
        if (KeyDown(VK_CONTROL))
            return true;
        return List.Key(key == VK_UP      ? TListKey::Up
                        : key == VK_DOWN  ? TListKey::Down
                        : key == VK_PRIOR ? TListKey::PageUp
                                          : TListKey::PageDown);
    case VK_F4:
        return !KeyDown(VK_CONTROL) && List.Key(TListKey::F4);
    case VK_RETURN:
        return List.Key(TListKey::Enter);
    case VK_ESCAPE:
        return List.Key(TListKey::Escape);
    default:
        return false;
    }
}

LRESULT TDropListPeer::Message(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_MOUSEMOVE: {
        // The list marks the item under the mouse.
        const LRESULT result = Default(message, wParam, lParam);
        List.Hovered();
        return result;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        return List.Mouse(-1, [&] { return Default(message, wParam, lParam); });
    case WM_LBUTTONUP: {
        // Released over an item, the button picks it.
        int clicked = -1;
        RECT client;
        GetClientRect(Handle, &client);
        const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (lParam != -1 && PtInRect(&client, at)) {
            const auto hit = static_cast<DWORD>(SendMessageW(Handle, LB_ITEMFROMPOINT, 0, lParam));
            if (HIWORD(hit) == 0)
                clicked = LOWORD(hit);
        }
        return List.Mouse(clicked, [&] { return Default(message, wParam, lParam); });
    }
    default:
        return Default(message, wParam, lParam);
    }
}

// The box.

TComboBoxPeer::TComboBoxPeer(TForm& form, TComboBox& owner)
    : TControlPeer(form, WC_COMBOBOXW, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP),
      TListDriver([&owner] { RunHandler(owner.OnChange, &owner); }) {
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    if (GetComboBoxInfo(Handle, &info)) {
        FieldPart = std::make_unique<TListFieldPeer>(info.hwndItem, *this);
        ListPart = std::make_unique<TDropListPeer>(info.hwndList, *this);
    }
    SendMessageW(Handle, CB_SETMINVISIBLE, VisibleItems, 0);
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

bool TComboBoxPeer::Dropped() const {
    return SendMessageW(Handle, CB_GETDROPPEDSTATE, 0, 0) != FALSE;
}

void TComboBoxPeer::Command(WORD code) {
    switch (code) {
    case CBN_EDITCHANGE:
        // Delete, paste, cut, undo: what the field did itself. The box marks the item the text
        // begins with; the open list marks the driver's.
        if (!Native()) {
            Edited();
            if (Open())
                ShowHighlight(Highlight());
        }
        break;
    case CBN_CLOSEUP:
        // The box closed the list by itself: the focus left, or the window went.
        if (!Native() && !Updating()) {
            ClosedUp();
            ShowSelected();
        }
        break;
    case CBN_SETFOCUS:
        // Coming to the field by keyboard or with its window highlights the text, so typing
        // replaces it; a click in the field then places the caret.
        SendMessageW(FieldHandle(), EM_SETSEL, 0, -1);
        break;
    default:
        // The box's selection notifications: the driver has had its say.
        break;
    }
}

LRESULT TComboBoxPeer::Message(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // On the arrow: the list opens, or closes.
        return Mouse(-1, [&] { return Default(message, wParam, lParam); });
    case WM_MOUSEWHEEL:
        WheelTurned(wParam, lParam);
        return 0;
    default:
        return Default(message, wParam, lParam);
    }
}

template <class Handling> LRESULT TComboBoxPeer::Mouse(int clicked, Handling&& handling) {
    const bool open = Open();
    const TListField before = Field();
    LRESULT result = 0;
    {
        const TScopedCount native(NativeDepth);
        result = handling();
        // Closing, the box shows the item its list marked last: the field stays the driver's.
        if (open && !Dropped())
            SetField(before);
    }
    if (!open && Dropped())
        DroppedDown();
    else if (open && !Dropped()) {
        if (clicked >= 0)
            Click(clicked);
        else
            ClosedUp();
        ShowSelected();
    }
    return result;
}

void TComboBoxPeer::Hovered() {
    if (!Open())
        return;
    const auto marked = static_cast<int>(SendMessageW(ListHandle(), LB_GETCURSEL, 0, 0));
    if (marked != Highlight())
        Hover(marked);
}

void TComboBoxPeer::WheelTurned(WPARAM wParam, LPARAM lParam) {
    if (Open()) {
        SendMessageW(ListHandle(), WM_MOUSEWHEEL, wParam, lParam);
        return;
    }
    Wheel(GET_WHEEL_DELTA_WPARAM(wParam));
}

TListField TComboBoxPeer::Field() const {
    DWORD start = 0;
    DWORD end = 0;
    const HWND field = FieldHandle();
    SendMessageW(field, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    return {FromWide(WindowText(field)), static_cast<int>(start), static_cast<int>(end),
            ItemIndex()};
}

void TComboBoxPeer::SetField(const TListField& field) {
    const HWND edit = FieldHandle();
    const HWND list = ListHandle();
    // The open list keeps its mark, which the box moves with the text; closed, it marks the
    // selected item.
    const auto marked =
        Dropped() ? static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0)) : field.ItemIndex;
    const std::wstring shown = WindowText(edit);
    const std::wstring text = ToWide(field.Text);
    if (shown != text) {
        if (Typing()) {
            // Through the field's undo, as its own typing would.
            const TTextChange change = TextChange(FromWide(shown), field.Text);
            const std::wstring inserted = ToWide(change.Inserted);
            SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(change.Start), change.End);
            SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(inserted.c_str()));
        } else {
            // No undo step: setting the text empties the field's undo.
            SetWindowTextW(edit, text.c_str());
        }
    }
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(field.Anchor),
                 static_cast<LPARAM>(field.Cursor));
    if (static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0)) != marked)
        SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(marked), 0);
}

void TComboBoxPeer::ShowItems(const std::vector<std::u16string>& items) {
    const TScopedCount native(NativeDepth);
    SendMessageW(Handle, CB_RESETCONTENT, 0, 0);
    for (const std::u16string& item : items)
        SendMessageW(Handle, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ToWide(item).c_str()));
}

void TComboBoxPeer::ShowList(bool open) {
    const TScopedCount native(NativeDepth);
    if (!open) {
        SendMessageW(Handle, CB_SHOWDROPDOWN, FALSE, 0);
        ShowSelected();
        return;
    }
    // Opening, the box puts the item the text begins with in the field: the field stays.
    const TListField before = Field();
    SendMessageW(Handle, CB_SHOWDROPDOWN, TRUE, 0);
    SetField(before);
}

void TComboBoxPeer::ShowSelected() {
    // The closed list's selection is the selected item, wherever the mouse left the mark.
    const int index = ItemIndex();
    if (static_cast<int>(SendMessageW(ListHandle(), LB_GETCURSEL, 0, 0)) != index)
        SendMessageW(ListHandle(), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void TComboBoxPeer::ShowHighlight(int index) {
    SendMessageW(ListHandle(), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    if (index < 0)
        SendMessageW(ListHandle(), LB_SETTOPINDEX, 0, 0);
}

TComboBox::TComboBox(TForm& owner)
    : TControl(owner, std::make_unique<TComboBoxPeer>(owner, *this)) {
    List = &static_cast<TComboBoxPeer&>(Peer());
}
