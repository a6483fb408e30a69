// SPDX-License-Identifier: MIT
#pragma once

#include "platform/completion.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The keys an editable drop-down list answers, apart from typing and line editing.
enum class TListKey { Up, Down, PageUp, PageDown, AltUp, AltDown, F4, Enter, Escape };

// Everything an editable drop-down list does, apart from any toolkit, as Windows' drop-down
// combo box does it: the completion rules for the field, the selected item, the drop-down
// list and its highlight, the wheel, and when OnChange is raised. Each desktop's list control
// derives from it, shows what it says through ShowItems, Field/SetField and
// ShowList/ShowHighlight, and passes its events on; it decides nothing of its own.
//
// Opening the list, by key or by mouse, shows a field that holds the selected item's text as
// the item's own, all highlighted, so that typing replaces it (TListRules::Open). While the
// list is open:
//   - Up and Down move the highlight; the field takes that item's text and OnChange is
//     raised, as for a pick. PageUp and PageDown move it by a page.
//   - Typing, Backspace and other edits work on the field as with the list closed, and the
//     highlight follows the item the field then selects.
//   - Enter, Alt+Up, Alt+Down and F4 close it and keep the highlighted item; Esc, or the
//     desktop closing it (a click elsewhere, the focus leaving), closes it.
//   - A click on an item picks that item and closes the list.
// Once the list is closed, the field, the selected item and what OnChange reported agree.
class TListDriver {
public:
    // Items a page of the open list holds.
    static constexpr int VisibleItems = 8;
    // A notch of the wheel, as the desktops count it.
    static constexpr int WheelNotch = 120;

    // `changed` raises the list's OnChange; each desktop runs it as it runs any handler.
    explicit TListDriver(std::function<void()> changed) : Changed(std::move(changed)) {}
    virtual ~TListDriver() = default;
    TListDriver(const TListDriver&) = delete;
    TListDriver& operator=(const TListDriver&) = delete;

    // Setting up; none of these raises OnChange. SetItems leaves no item selected and the field
    // empty; SetItemIndex shows the item's text, or keeps the text for -1; SetText keeps the
    // selection.
    void SetItems(std::vector<std::u16string> items);
    void SetItemIndex(int index);
    void SetText(std::u16string_view text);

    int ItemIndex() const { return Index; }
    std::u16string Text() const { return Field().Text; }
    bool Open() const { return Dropped; }
    // The open list's highlighted item, -1 for none.
    int Highlight() const { return Highlighted; }
    const TListRules& Rules() const { return ListRules; }

    // Typed text, a character at a time: keys, or what an input method commits.
    void Type(std::u16string_view text);
    void Backspace();
    // A key; false when the list has no use for it (Enter and Esc while closed, or an arrow
    // with Ctrl), so the desktop or the window may have one.
    bool Key(TListKey key);
    // The mouse wheel over the closed list, as the desktop reports it, in 1/120 of a notch
    // (positive away from the user, which steps up). Turns add up, and each whole notch is a
    // step; turning the other way, or anything else the list does, drops what was left of a
    // notch. False while the list is open, which scrolls itself.
    bool Wheel(int delta);
    // The field changed by itself (Delete, paste, cut, undo, a line-editing key).
    void Edited();
    // An input method starts composing, or commits its text (empty when cancelled). Meanwhile
    // the field shows the composition, which is no edit of the user's.
    void BeginComposition();
    void EndComposition(std::u16string_view committed);
    bool Composing() const { return BeforeComposing.has_value(); }
    // The user opened or closed the list with the mouse on its arrow. Opening is as with
    // Alt+Down; closing keeps the field and the selection as they are.
    void Toggle();
    // The list is to close without a pick: a click elsewhere, the focus leaving.
    void Dismiss();
    // The desktop opened the list by itself (a click on the arrow), or closed it without a
    // pick; the driver shows the field and the highlight of an open list, and notes it.
    void DroppedDown();
    void ClosedUp();
    // The mouse moved onto an item of the open list, which the driver then marks, or clicked
    // an item of it.
    void Hover(int index);
    void Click(int index);

    // Whether the field is being changed by the driver itself: a backend whose field reports
    // every change may ignore those while this holds.
    bool Updating() const { return Depth > 0; }
    // Whether the change the driver is showing is the user's typing. A backend whose field keeps
    // an undo history takes typing through it (TextChange); any other change of the text is no
    // edit of the user's, and leaves no undo step: the history goes with it, so that undo
    // never steps back through earlier picks and the history stays small.
    bool Typing() const { return TypingDepth > 0; }

protected:
    // Fills the drop-down list with the items.
    virtual void ShowItems(const std::vector<std::u16string>& items) = 0;
    // The field as shown: text and highlight (its ItemIndex is not read).
    virtual TListField Field() const = 0;
    // Shows the field; ItemIndex is the item the list now selects, -1 for none.
    virtual void SetField(const TListField& field) = 0;
    // Opens or closes the drop-down list.
    virtual void ShowList(bool open) = 0;
    // Marks an item of the open list, -1 for none, and scrolls it into view.
    virtual void ShowHighlight(int index) = 0;

private:
    // Shows what the rules left, with the highlight following while the list is open, and
    // raises OnChange when they say so.
    void Apply(const TListStep& step);
    void Move(int delta);
    void Drop();
    // Shows the field and the highlight of the list just opened.
    void ShowOpened();
    void Close(bool keep);

    std::function<void()> Changed;
    TListRules ListRules{{}};
    int Index = -1;
    int Highlighted = -1;
    bool Dropped = false;
    int Depth = 0;        // nested updates of the driver's own
    int TypingDepth = 0;  // of the user's typing
    int WheelRest = 0;    // of a turn of less than a notch
    TListField LastField; // as of the last change, for Edited
    std::optional<TListField> BeforeComposing;
};
