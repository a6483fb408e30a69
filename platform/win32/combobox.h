// SPDX-License-Identifier: MIT
#pragma once

#include "peers.h"
#include "platform/completion.h"

#include <optional>
#include <string>
#include <vector>

// The Win32 list behind a TComboBox: a CBS_DROPDOWN box whose edit field is driven by the
// lists' completion rules keystroke by keystroke. The box's own idea of the selected item
// follows the field's text (it clears it on every edit), so the peer keeps the item index.
class TComboBoxPeer : public TControlPeer {
public:
    TComboBoxPeer(TForm& form, TComboBox& owner);
    ~TComboBoxPeer() override;

    void SetItems(std::vector<std::u16string> items);
    void SetItemIndex(int index);
    void SetText(const std::u16string& text);
    int ItemIndex() const { return Index; }
    std::u16string Text() const;

    void Command(WORD code) override;
    void Layout(int dpi) override;

protected:
    LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    static LRESULT CALLBACK EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR id, DWORD_PTR data);
    LRESULT EditMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool Dropped() const;
    // The mouse wheel over the closed list steps to the neighbouring item, as the arrow keys do;
    // false while the list is open, which scrolls itself.
    bool Wheel(WPARAM wParam);
    // The open list's highlight moved by the arrow keys, the field showing that item.
    void MoveInList(int delta);

    void Type(std::u16string_view character);
    // Shows what the rules left and raises OnChange when they say so.
    void Apply(const TListStep& step);
    TListField Field() const;
    void SetField(const TListField& field);

    TComboBox& Owner;
    HWND Edit = nullptr;
    HWND List = nullptr;
    TListRules Rules{{}};
    int Index = -1;
    bool Editing = false;   // the peer's own changes to the field are no user edits
    TListField LastField;   // as of the last change, for the rules' Edit
    TListField BeforeInput; // as the last key press or click found it
    std::optional<TListField> BeforePopup;
    bool Picked = false;   // the open list closes with a pick
    bool Clicking = false; // the focus comes with a mouse click
    char16_t HighSurrogate = 0;
};
