// SPDX-License-Identifier: MIT
#include "completion.h"

#include <algorithm>

namespace {

// Works out what a list field holds after a keystroke, pick or other edit, from the field as it
// stands. The TListRules methods keep no state between calls: each answers with a new TListStep,
// and the caller must pass its Field to the next call for typing to build on it. Step hands over
// to Pick, Type matches items through Fold, and TextChange reduces two texts to the one stretch
// that differs.
bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Simple case folding for the scripts whose letters have case in a UTF-16 unit of their own:
// Latin (ASCII, Latin-1, full width), Greek and Cyrillic.
char16_t Fold(char16_t c) {
    // The capitals lie 0x20 below their small letters, so U+0410 becomes U+0430. 0xD7 is the
    // multiplication sign and 0x3A2 is unassigned; neither may be shifted.
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
        (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return static_cast<char16_t>(c + 0x20);
    // This Cyrillic block lies 0x50 below its small letters: U+0401 becomes U+0451.
    if (c >= 0x400 && c <= 0x40F)
        return static_cast<char16_t>(c + 0x50);
    if (c >= 0xFF21 && c <= 0xFF3A)
        return static_cast<char16_t>(c + 0x20);
    return c;
}

bool StartsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix) {
    // The size test must come first, since std::equal reads as many units of the text as the
    // prefix has.
    return prefix.size() <= text.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char16_t a, char16_t b) { return Fold(a) == Fold(b); });
}

int Length(const std::u16string& text) {
    return static_cast<int>(text.size());
}

// The field with the caret at `at` and nothing highlighted.
TListField Caret(TListField field, int at) {
    field.Anchor = field.Cursor = at;
    return field;
}

} // namespace

std::u16string TListField::HighlightedText() const {
    return Text.substr(static_cast<std::size_t>(HighlightStart()),
                       static_cast<std::size_t>(HighlightEnd() - HighlightStart()));
}

std::vector<std::u16string> TListRules::Characters(std::u16string_view text) {
    std::vector<std::u16string> characters;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A surrogate without its partner falls through to the next branch and is kept as a
        // character of its own.
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            characters.emplace_back(text.substr(i, 2));
            ++i;
        } else if (text[i] >= 0x20 && (text[i] < 0x7F || text[i] > 0x9F)) {
            characters.emplace_back(1, text[i]);
        }
    }
    return characters;
}

TListStep TListRules::Type(const TListField& field, std::u16string_view character) const {
    const std::u16string typed =
        (field.Highlighted()
             ? field.Text.substr(0, static_cast<std::size_t>(field.HighlightStart()))
             : field.Text) +
        std::u16string(character);
    // With the items "Cmaj" and "Cm", typing "c" into an empty field shows "cmaj" with Anchor 1
    // and Cursor 4. An "m" then makes "cm", which meets "Cmaj" first again, so no change is
    // raised.
    for (int i = 0; i < Count(); ++i) {
        const std::u16string& item = Item(i);
        if (!StartsWithIgnoringCase(item, typed))
            continue;
        // Case folding maps unit to unit, so the item's rest starts where the typing ends.
        TListStep step{{typed + item.substr(typed.size()), Length(typed), Length(item), i},
                       i != field.ItemIndex};
        return step;
    }
    // Typed as into any text field, over the highlight.
    TListField typedIn = field;
    const int start = field.HighlightStart();
    // Unlike the text tried for completion, this keeps what follows the highlight. With the caret
    // at 1 in "ab", an "x" is tried as "abx" and, failing that, typed as "axb" with the caret at
    // 2.
    typedIn.Text.replace(static_cast<std::size_t>(start),
                         static_cast<std::size_t>(field.HighlightEnd() - start), character);
    typedIn = Caret(typedIn, start + static_cast<int>(character.size()));
    typedIn.ItemIndex = -1;
    return {typedIn, true};
}

TListStep TListRules::Backspace(const TListField& field) const {
    if (field.Text.empty())
        return {field, false};
    TListField after = field;
    int start = field.HighlightStart();
    int end = field.HighlightEnd();
    // With the caret at 0 and no highlight the range stays empty: the text is kept, but the item
    // is still deselected and a change raised.
    if (start == end && start > 0) {
        start = start - 1;
        // Both halves of a surrogate pair go together, or a lone half would stay in the text.
        if (start > 0 && IsLowSurrogate(field.Text[static_cast<std::size_t>(start)]) &&
            IsHighSurrogate(field.Text[static_cast<std::size_t>(start - 1)]))
            --start;
    }
    after.Text.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
    after = Caret(after, start);
    after.ItemIndex = -1;
    return {after, true};
}

TListStep TListRules::Edit(const TListField& before, const TListField& after) const {
    TListField edited = after;
    if (after.Text == before.Text) {
        // The selection comes from the earlier field; whatever ItemIndex the later one carries is
        // ignored.
        edited.ItemIndex = before.ItemIndex;
        return {edited, false};
    }
    edited.ItemIndex = -1;
    return {edited, true};
}

TListStep TListRules::Step(const TListField& field, int delta) const {
    // From -1, a delta of 1 gives 0, the first item, while -1 gives -2 and is turned down.
    const int index = field.ItemIndex + delta;
    if (index < 0 || index >= Count())
        return {field, false};
    return Pick(field, index);
}

TListStep TListRules::Pick(const TListField& field, int index) const {
    if (index < 0 || index >= Count())
        return {field, false};
    const std::u16string& item = Item(index);
    return {{item, 0, Length(item), index}, true};
}

TListStep TListRules::Open(const TListField& field) const {
    if (field.ItemIndex < 0 || field.ItemIndex >= Count())
        return {field, false};
    const std::u16string& item = Item(field.ItemIndex);
    // Equal length plus a matching start means equal but for case; the start alone would let a
    // partly typed text through.
    if (field.Text.size() != item.size() || !StartsWithIgnoringCase(item, field.Text))
        return {field, false};
    return {{item, 0, Length(item), field.ItemIndex}, false};
}

TTextChange TextChange(std::u16string_view from, std::u16string_view to) {
    std::size_t same = 0;
    while (same < from.size() && same < to.size() && from[same] == to[same])
        ++same;
    std::size_t tail = 0;
    // The tail may not reach into the common start. From "aa" to "aaa" the start takes 2 units and
    // the tail none, giving an insertion of "a" at 2; unbounded, End would fall before Start.
    while (tail < from.size() - same && tail < to.size() - same &&
           from[from.size() - 1 - tail] == to[to.size() - 1 - tail])
        ++tail;
    return {static_cast<int>(same), static_cast<int>(from.size() - tail),
            std::u16string(to.substr(same, to.size() - same - tail))};
}
