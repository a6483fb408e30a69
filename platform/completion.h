// SPDX-License-Identifier: MIT
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

// The rules of an editable drop-down list that completes typing, apart from any toolkit: for
// one keystroke or pick, what the text field shows, which item is selected and whether the
// list raises OnChange. Each desktop's list control feeds its field through these. Texts and
// positions are UTF-16, as the desktops' text fields hold them.

// The text field and the selection: the highlight runs between Anchor and Cursor.
struct TListField {
    std::u16string Text;
    int Anchor = 0;
    int Cursor = 0;
    int ItemIndex = -1;

    int HighlightStart() const { return Anchor < Cursor ? Anchor : Cursor; }
    int HighlightEnd() const { return Anchor < Cursor ? Cursor : Anchor; }
    bool Highlighted() const { return Anchor != Cursor; }
    std::u16string HighlightedText() const;

    friend bool operator==(const TListField&, const TListField&) = default;
};

// What one keystroke or pick leaves: the field, and whether OnChange is raised for it.
struct TListStep {
    TListField Field;
    bool Change = false;
};

// The least change that turns one text into another: the units from Start to End of the
// first give way to Inserted. A field that keeps an undo history takes typing this way, as its
// own editing would, so that undo takes back no more than was typed.
struct TTextChange {
    int Start = 0;
    int End = 0;
    std::u16string Inserted;
};

TTextChange TextChange(std::u16string_view from, std::u16string_view to);

class TListRules {
public:
    explicit TListRules(std::vector<std::u16string> items) : Items(std::move(items)) {}

    // The characters of a text one by one, a surrogate pair as one; control characters, which
    // type nothing, are left out.
    static std::vector<std::u16string> Characters(std::u16string_view text);

    // A typed character: the text before the highlight (all of it, when nothing is highlighted)
    // plus the character completes to the first item, from the top, that begins with it,
    // ignoring letter case. The field then shows what was typed and the item's highlighted
    // rest, and a change is raised when the item differs from the selected one. Without such an
    // item the character is typed as usual, no item is selected and a change is raised.
    TListStep Type(const TListField& field, std::u16string_view character) const;

    // Deletes the highlight, or else the character before the caret, and leaves no item
    // selected, with a change; in an empty field it does nothing.
    TListStep Backspace(const TListField& field) const;

    // Any other edit the field made itself (Delete, paste, cut, undo): when the text differs,
    // no item is selected and a change is raised. Moving the caret or the highlight changes
    // nothing.
    TListStep Edit(const TListField& before, const TListField& after) const;

    // The arrow keys or the mouse wheel while the list is closed: the neighbouring item, as if
    // picked; at either end, or Up with no item selected, nothing. Down with none selected
    // picks the first.
    TListStep Step(const TListField& field, int delta) const;

    // A pick from the open list, the selected item again included: the field shows the item's
    // text highlighted, and a change is raised.
    TListStep Pick(const TListField& field, int index) const;

    // Opening the drop-down list, as Windows' drop-down box does it: a field that shows the
    // selected item's text, in any case, then shows the item's own text, all highlighted, so
    // that typing replaces it. Any other field stays as it is. Opening raises no change.
    TListStep Open(const TListField& field) const;

    // Enter and Esc change nothing: the list has nothing to commit or cancel, and leaves them
    // to the window. Leaving the field changes nothing either.

    int Count() const { return static_cast<int>(Items.size()); }
    const std::u16string& Item(int index) const { return Items[static_cast<std::size_t>(index)]; }

private:
    std::vector<std::u16string> Items;
};
