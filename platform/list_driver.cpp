// SPDX-License-Identifier: MIT
#include "list_driver.h"

#include <algorithm>

namespace {

// Counts the driver's own changes to the field for the length of a scope.
class TUpdate {
public:
    explicit TUpdate(int& depth) : Depth(depth) { ++Depth; }
    ~TUpdate() { --Depth; }
    TUpdate(const TUpdate&) = delete;
    TUpdate& operator=(const TUpdate&) = delete;

private:
    int& Depth;
};

} // namespace

void TListDriver::SetItems(std::vector<std::u16string> items) {
    const TUpdate own(Depth);
    if (Dropped)
        Close(false);
    ShowItems(items);
    ListRules = TListRules(std::move(items));
    Index = -1;
    Highlighted = -1;
    SetField({});
    LastField = {};
}

void TListDriver::SetItemIndex(int index) {
    const TUpdate own(Depth);
    if (index < 0 || index >= ListRules.Count()) {
        Index = -1;
        return;
    }
    Index = index;
    LastField = {ListRules.Item(index), 0, 0, index};
    SetField(LastField);
}

void TListDriver::SetText(std::u16string_view text) {
    const TUpdate own(Depth);
    const int end = static_cast<int>(text.size());
    LastField = {std::u16string(text), end, end, Index};
    SetField(LastField);
}

void TListDriver::Type(std::u16string_view text) {
    for (const std::u16string& character : TListRules::Characters(text))
        Apply(ListRules.Type(Field(), character));
}

void TListDriver::Backspace() {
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

bool TListDriver::Wheel(int notches) {
    if (Dropped)
        return false;
    if (notches != 0)
        Apply(ListRules.Step(Field(), notches > 0 ? -1 : 1));
    return true;
}

void TListDriver::Edited() {
    if (Updating() || Composing())
        return;
    Apply(ListRules.Edit(LastField, Field()));
}

void TListDriver::BeginComposition() {
    if (!BeforeComposing)
        BeforeComposing = Field();
}

void TListDriver::EndComposition(std::u16string_view committed) {
    if (BeforeComposing) {
        const TUpdate own(Depth);
        TListField before = *BeforeComposing;
        BeforeComposing.reset();
        before.ItemIndex = Index;
        SetField(before);
    }
    Type(committed);
}

void TListDriver::DroppedDown() {
    if (Dropped)
        return;
    Dropped = true;
    Highlighted = Index;
    ShowHighlight(Highlighted);
}

void TListDriver::ClosedUp() {
    if (!Dropped)
        return;
    Dropped = false;
    Highlighted = -1;
}

void TListDriver::Hover(int index) {
    if (Dropped && index >= -1 && index < ListRules.Count())
        Highlighted = index;
}

void TListDriver::Click(int index) {
    if (index < 0 || index >= ListRules.Count())
        return;
    Apply(ListRules.Pick(Field(), index));
    Close(false);
}

void TListDriver::Apply(const TListStep& step) {
    {
        const TUpdate own(Depth);
        SetField(step.Field);
        Index = step.Field.ItemIndex;
        LastField = step.Field;
        if (Dropped && Highlighted != Index) {
            Highlighted = Index;
            ShowHighlight(Highlighted);
        }
    }
    if (step.Change)
        Changed();
}

void TListDriver::Move(int delta) {
    const int last = ListRules.Count() - 1;
    int next = -1;
    if (Highlighted >= 0)
        next = std::clamp(Highlighted + delta, 0, last);
    else if (delta > 0)
        next = 0;
    if (next < 0 || next == Highlighted)
        return;
    Highlighted = next;
    ShowHighlight(Highlighted);
    Apply(ListRules.Pick(Field(), next));
}

void TListDriver::Drop() {
    Dropped = true;
    Highlighted = Index;
    {
        const TUpdate own(Depth);
        ShowList(true);
    }
    ShowHighlight(Highlighted);
}

void TListDriver::Close(bool keep) {
    // The mouse may have moved the highlight off the selected item: keeping it is a pick.
    const int highlighted = Highlighted;
    Dropped = false;
    Highlighted = -1;
    {
        const TUpdate own(Depth);
        ShowList(false);
    }
    if (keep && highlighted >= 0 && highlighted != Index)
        Apply(ListRules.Pick(Field(), highlighted));
}
