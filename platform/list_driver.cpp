// SPDX-License-Identifier: MIT
#include "list_driver.h"

#include "platform/scoped_count.h"

#include <algorithm>
#include <cstdlib>

// Turns keys, typing, clicks and wheel turns into steps of the list rules and shows the results
// through the virtual calls a backend supplies. Picks, steps and edits go through Apply, which
// updates field, selection and highlight before it raises the change callback; the setters write
// the field directly and raise nothing. Depth is held during the driver's own updates, so that
// Edited ignores reports they cause, and LastField keeps the state the next edit is compared with.
void TListDriver::SetItems(std::vector<std::u16string> items) {
    const TScopedCount own(Depth);
    if (Dropped)
        Close(false);
    // The backend reads the items here, before the next line moves them away.
    ShowItems(items);
    ListRules = TListRules(std::move(items));
    Index = -1;
    WheelRest = 0;
    Highlighted = -1;
    SetField({});
    LastField = {};
}

void TListDriver::SetItemIndex(int index) {
    const TScopedCount own(Depth);
    WheelRest = 0;
    if (index < 0 || index >= ListRules.Count()) {
        Index = -1;
        return;
    }
    Index = index;
    LastField = {ListRules.Item(index), 0, 0, index};
    SetField(LastField);
}

void TListDriver::SetText(std::u16string_view text) {
    const TScopedCount own(Depth);
    WheelRest = 0;
    const int end = static_cast<int>(text.size());
    LastField = {std::u16string(text), end, end, Index};
    SetField(LastField);
}

// Each character is applied to the field the previous one left, so the callback may run several
// times per call.
void TListDriver::Type(std::u16string_view text) {
    const TScopedCount typing(TypingDepth);
    for (const std::u16string& character : TListRules::Characters(text))
        Apply(ListRules.Type(Field(), character));
}

void TListDriver::Backspace() {
    const TScopedCount typing(TypingDepth);
    Apply(ListRules.Backspace(Field()));
}

bool TListDriver::Key(TListKey key) {
    switch (key) {
    case TListKey::Up:
    case TListKey::Down:
        if (Dropped)
            Move(key == TListKey::Up ? -1 : 1);
        else
            Apply(ListRules.Step(Field(), key == TListKey::Up ? -1 : 1));
        return true;
    case TListKey::PageUp:
    case TListKey::PageDown:
        // A page of the open list; one item while it is closed, as the arrows.
        if (Dropped)
            Move(key == TListKey::PageUp ? -(VisibleItems - 1) : VisibleItems - 1);
        else
            Apply(ListRules.Step(Field(), key == TListKey::PageUp ? -1 : 1));
        return true;
    case TListKey::AltUp:
    case TListKey::AltDown:
    case TListKey::F4:
        if (Dropped)
            Close(true);
        else
            Drop();
        return true;
    case TListKey::Enter:
        if (!Dropped)
            return false;
        Close(true);
        return true;
    case TListKey::Escape:
        if (!Dropped)
            return false;
        Close(false);
        return true;
    }
    return false;
}

bool TListDriver::Wheel(int delta) {
    if (Dropped) {
        WheelRest = 0;
        return false;
    }
    if ((WheelRest < 0 && delta > 0) || (WheelRest > 0 && delta < 0))
        WheelRest = 0;
    // More notches than items step no further.
    const int most = (ListRules.Count() + 1) * WheelNotch;
    // From rest 0, a delta of 180 gives one step up and leaves 60; a further 60 completes the next
    // notch.
    int rest = WheelRest + std::clamp(delta, -most, most);
    const int notches = rest / WheelNotch;
    rest -= notches * WheelNotch;
    for (int i = 0; i < std::abs(notches); ++i)
        Apply(ListRules.Step(Field(), notches > 0 ? -1 : 1));
    // Stored only after the loop, because each Apply clears WheelRest.
    WheelRest = rest;
    return true;
}

void TListDriver::Edited() {
    if (Updating() || Composing())
        return;
    Apply(ListRules.Edit(LastField, Field()));
}

void TListDriver::BeginComposition() {
    // Only the first call saves the field; a later one would save the composition shown in it.
    if (!BeforeComposing)
        BeforeComposing = Field();
}

// Puts back the field as it was before composing, but with the current selection, then types the
// committed text into it.
void TListDriver::EndComposition(std::u16string_view committed) {
    const TScopedCount typing(TypingDepth);
    if (BeforeComposing) {
        const TScopedCount own(Depth);
        TListField before = *BeforeComposing;
        BeforeComposing.reset();
        before.ItemIndex = Index;
        SetField(before);
    }
    Type(committed);
}

void TListDriver::Toggle() {
    if (Dropped)
        Close(false);
    else
        Drop();
}

void TListDriver::Dismiss() {
    if (Dropped)
        Close(false);
}

void TListDriver::DroppedDown() {
    if (Dropped)
        return;
    ShowOpened();
    ShowHighlight(Highlighted);
}

void TListDriver::ClosedUp() {
    if (!Dropped)
        return;
    Dropped = false;
    Highlighted = -1;
}

void TListDriver::Hover(int index) {
    if (!Dropped || index < -1 || index >= ListRules.Count() || index == Highlighted)
        return;
    Highlighted = index;
    ShowHighlight(Highlighted);
}

void TListDriver::Click(int index) {
    if (index < 0 || index >= ListRules.Count())
        return;
    Apply(ListRules.Pick(Field(), index));
    Close(false);
}

void TListDriver::Apply(const TListStep& step) {
    WheelRest = 0;
    {
        const TScopedCount own(Depth);
        SetField(step.Field);
        Index = step.Field.ItemIndex;
        LastField = step.Field;
        if (Dropped && Highlighted != Index) {
            Highlighted = Index;
            ShowHighlight(Highlighted);
        }
    }
    // Runs after the scope above has released its hold on Depth, with the new field and selection
    // already in place for the handler.
    if (step.Change)
        Changed();
}

// A page moves by 7: from item 2 of 6 it stops at 5. With nothing highlighted, moving down starts
// at item 0 and moving up does nothing.
void TListDriver::Move(int delta) {
    const int last = ListRules.Count() - 1;
    int next = -1;
    if (Highlighted >= 0)
        next = std::clamp(Highlighted + delta, 0, last);
    else if (delta > 0)
        next = 0;
    if (next < 0 || next == Highlighted)
        return;
    // Set before Apply, which then finds highlight and selection equal and does not mark the item
    // again.
    Highlighted = next;
    ShowHighlight(Highlighted);
    Apply(ListRules.Pick(Field(), next));
}

void TListDriver::Drop() {
    {
        const TScopedCount own(Depth);
        // Sets Dropped before the backend opens the list, so a DroppedDown sent back meanwhile
        // returns at once.
        ShowOpened();
        ShowList(true);
    }
    ShowHighlight(Highlighted);
}

void TListDriver::ShowOpened() {
    Dropped = true;
    Highlighted = Index;
    WheelRest = 0;
    TListField field = Field();
    field.ItemIndex = Index;
    const TListStep opened = ListRules.Open(field);
    if (opened.Field == field)
        return;
    const TScopedCount own(Depth);
    LastField = opened.Field;
    SetField(LastField);
}

void TListDriver::Close(bool keep) {
    // The mouse may have moved the highlight off the selected item: keeping it is a pick.
    const int highlighted = Highlighted;
    // Cleared before ShowList, so that a ClosedUp sent back while hiding does nothing and the pick
    // below leaves the highlight alone.
    Dropped = false;
    Highlighted = -1;
    {
        const TScopedCount own(Depth);
        ShowList(false);
    }
    if (keep && highlighted >= 0 && highlighted != Index)
        Apply(ListRules.Pick(Field(), highlighted));
}
