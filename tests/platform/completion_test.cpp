// SPDX-License-Identifier: MIT
// The lists' completion and change rules and their driver on their own, with no toolkit: the
// keystroke table and the open-list table are played against the driver, with a plain text
// field and drop-down list standing in for the desktop's.
#include "chord/chord.h"
#include "platform/completion.h"
#include "platform/list_driver.h"
#include "platform/text.h"
#include "tests/platform/keystroke_cases.h"
#include "tests/platform/open_list_cases.h"
#include "tests/platform/steps.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

template <class Names> std::vector<std::u16string> Items(const Names& names) {
    std::vector<std::u16string> items;
    for (std::string_view name : names)
        items.push_back(Utf16(name));
    return items;
}

std::vector<std::u16string> Items(TList list) {
    return list == TList::Root ? Items(RootNames) : Items(ChordTypeNames);
}

// A list in the window's start state with the focus: its text highlighted. A plain text field
// and drop-down list stand in for the desktop's: they do what a text field does with the
// line-editing keys and hand everything else to the list's driver.
class TListModel : public TListDriver {
public:
    explicit TListModel(TList list)
        : TListDriver([this] {
              ++Changes;
              Reported.push_back(ItemIndex());
          }) {
        SetItems(Items(list));
        if (list == TList::Root)
            SetItemIndex(0);
        else
            SetText(Rules().Item(0));
        Shown.Anchor = 0;
        Shown.Cursor = static_cast<int>(Shown.Text.size());
    }

    void Perform(std::string_view spelled) {
        using TKind = TStep::TKind;
        const TStep step = ParseStep(spelled);
        const int end = static_cast<int>(Shown.Text.size());
        static const std::pair<std::string_view, TListKey> keys[] = {
            {"Up", TListKey::Up},        {"Down", TListKey::Down},
            {"PgUp", TListKey::PageUp},  {"PgDown", TListKey::PageDown},
            {"Alt+Up", TListKey::AltUp}, {"Alt+Down", TListKey::AltDown},
            {"F4", TListKey::F4},        {"Return", TListKey::Enter},
            {"Esc", TListKey::Escape},
        };
        switch (step.Kind) {
        case TKind::Type:
            Type(Utf16(step.Text));
            return;
        case TKind::Key:
            for (const auto& [keyName, key] : keys) {
                if (step.Text == keyName) {
                    Key(key);
                    return;
                }
            }
            if (step.Text == "Backspace") {
                Backspace();
            } else if (step.Text == "Delete") {
                const int from = Shown.HighlightStart();
                const int to = Shown.Highlighted() ? Shown.HighlightEnd() : std::min(from + 1, end);
                Shown.Text.erase(static_cast<std::size_t>(from),
                                 static_cast<std::size_t>(to - from));
                Shown.Anchor = Shown.Cursor = from;
                Edited();
            } else if (step.Text == "Home" || step.Text == "End") {
                Shown.Anchor = Shown.Cursor = step.Text == "Home" ? 0 : end;
            } else if (step.Text == "Shift+Right") {
                Shown.Cursor = std::min(Shown.Cursor + 1, end);
            } else if (step.Text == "Ctrl+A") {
                Shown.Anchor = 0;
                Shown.Cursor = end;
            } else {
                FAIL() << "no such key: " << spelled;
            }
            return;
        case TKind::Paste: {
            const int from = Shown.HighlightStart();
            const std::u16string text = Utf16(step.Text);
            Shown.Text.replace(static_cast<std::size_t>(from),
                               static_cast<std::size_t>(Shown.HighlightEnd() - from), text);
            Shown.Anchor = Shown.Cursor = from + static_cast<int>(text.size());
            Edited();
            return;
        }
        case TKind::ClickField:
            Shown.Anchor = Shown.Cursor = end; // the caret after the text
            return;
        case TKind::Arrow:
            Toggle();
            return;
        case TKind::Wheel:
            Wheel(step.Number);
            return;
        case TKind::Click:
            ShownOpen = true; // opened with the mouse on its arrow
            DroppedDown();
            Click(step.Number);
            return;
        case TKind::Item:
            Click(step.Number);
            return;
        case TKind::Hover:
            Hover(step.Number);
            return;
        case TKind::Preedit:
            if (step.Text.empty()) {
                EndComposition(u"");
            } else {
                BeginComposition();
                Shown.Text = Utf16(step.Text);
                Edited(); // what an input method shows is no edit
            }
            return;
        case TKind::Commit:
            EndComposition(Utf16(step.Text));
            return;
        case TKind::FocusOut:
            ShownOpen = false; // the desktop closes the list as the focus leaves
            ClosedUp();
            return;
        case TKind::Unknown:
            break;
        }
        FAIL() << "no such step: " << spelled;
    }

    void ShowItems(const std::vector<std::u16string>& items) override { ShownItems = items; }
    TListField Field() const override { return Shown; }
    void SetField(const TListField& field) override { Shown = field; }
    void ShowList(bool open) override { ShownOpen = open; }
    void ShowHighlight(int index) override { ShownHighlight = index; }

    std::vector<std::u16string> ShownItems;
    TListField Shown;
    bool ShownOpen = false;
    int ShownHighlight = -1;
    int Changes = 0;
    std::vector<int> Reported; // the item index as of each change
};

// What the list shows and reports agrees with itself: a change reports the selection, and the
// drop-down list shows the driver's mark.
void ExpectConsistent(const TListModel& list) {
    if (!list.Reported.empty()) {
        EXPECT_EQ(list.Reported.back(), list.ItemIndex());
    }
    EXPECT_EQ(list.ShownOpen, list.Open());
    if (list.Open()) {
        EXPECT_EQ(list.ShownHighlight, list.Highlight());
    } else if (list.ItemIndex() >= 0) {
        // Closed, the field shows the selected item, in the case typed.
        const auto lower = [](std::u16string text) {
            for (char16_t& c : text)
                if (c >= u'A' && c <= u'Z')
                    c = static_cast<char16_t>(c + 0x20);
            return text;
        };
        EXPECT_EQ(lower(list.Text()), lower(list.Rules().Item(list.ItemIndex())));
    }
}

// The steps one after the other, the list consistent after each.
void Play(TListModel& list, const std::vector<const char*>& steps) {
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        ASSERT_NO_FATAL_FAILURE(list.Perform(step));
        ExpectConsistent(list);
    }
}

void ExpectShown(const TListModel& list, const char* text, const char* highlighted, int index,
                 int changes) {
    EXPECT_EQ(Utf8(list.Text()), text);
    EXPECT_EQ(Utf8(list.Shown.HighlightedText()), highlighted);
    EXPECT_EQ(list.ItemIndex(), index);
    EXPECT_EQ(list.Changes, changes);
}

class ListRules : public ::testing::TestWithParam<TKeystrokeCase> {};

TEST_P(ListRules, FromStartState) {
    const TKeystrokeCase& row = GetParam();
    TListModel list(row.List);
    ASSERT_NO_FATAL_FAILURE(Play(list, row.Steps));
    ExpectShown(list, row.Text, row.Highlighted, row.ItemIndex, row.Changes);
    EXPECT_FALSE(list.Open());
}

INSTANTIATE_TEST_SUITE_P(Table, ListRules, ::testing::ValuesIn(KeystrokeCases),
                         [](const auto& info) { return std::string(info.param.Name); });

class OpenList : public ::testing::TestWithParam<TOpenListCase> {};

TEST_P(OpenList, FromStartState) {
    const TOpenListCase& row = GetParam();
    TListModel list(row.List);
    ASSERT_NO_FATAL_FAILURE(Play(list, row.Steps));
    ExpectShown(list, row.Text, row.Highlighted, row.ItemIndex, row.Changes);
    EXPECT_EQ(list.Highlight(), row.ListHighlight);
    EXPECT_EQ(list.Open(), row.Open);
}

INSTANTIATE_TEST_SUITE_P(Table, OpenList, ::testing::ValuesIn(OpenListCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Items that change under an open list close it first, and leave nothing marked.
TEST(OpenList, NewItemsCloseIt) {
    TListModel list(TList::Root);
    list.Perform("<Alt+Down>");
    list.SetItems(Items(TList::Chord));
    EXPECT_FALSE(list.Open());
    EXPECT_FALSE(list.ShownOpen);
    EXPECT_EQ(list.Highlight(), -1);
    EXPECT_EQ(list.ItemIndex(), -1);
    EXPECT_EQ(list.Changes, 0);
}

TEST(ListRulesTyping, AnItemTypedInFullSelectsIt) {
    for (TList list : {TList::Root, TList::Chord}) {
        const std::vector<std::u16string> items = Items(list);
        for (int i = 0; i < static_cast<int>(items.size()); ++i) {
            TListModel model(list);
            model.Perform(Utf8(items[static_cast<std::size_t>(i)]));
            EXPECT_EQ(model.Text(), items[static_cast<std::size_t>(i)]);
            EXPECT_EQ(model.ItemIndex(), i) << Utf8(items[static_cast<std::size_t>(i)]);
            EXPECT_FALSE(model.Shown.Highlighted());
        }
    }
}

// Case is ignored letter for letter, in the scripts that have it, and nothing else is folded.
TEST(ListRulesTyping, CaseFolding) {
    const TListRules rules({u"maj7", u"ÉTÉ", u"ｍ", u"Ωmega", u"Жук", u"ﾏ"});
    const struct {
        const char16_t* Typed;
        int Item;
    } cases[] = {
        {u"M", 0}, {u"é", 1}, {u"Ｍ", 2}, {u"ω", 3}, {u"ж", 4}, {u"マ", -1}, {u"m", 0},
    };
    for (const auto& [typed, item] : cases) {
        EXPECT_EQ(rules.Type(TListField{}, typed).Field.ItemIndex, item) << Utf8(typed);
        // Completing to the item already selected raises nothing; typing that selects none
        // always does.
        TListField selected;
        selected.ItemIndex = item;
        EXPECT_EQ(rules.Type(selected, typed).Change, item < 0) << Utf8(typed);
    }
}

TEST(ListRulesTyping, ASurrogatePairIsOneCharacter) {
    const TListRules rules({u"𝄞 clef", u"x"});
    EXPECT_EQ(TListRules::Characters(u"a\u0007𝄞b").size(), 3u);
    TListStep step = rules.Type(TListField{}, u"𝄞");
    EXPECT_EQ(step.Field.ItemIndex, 0);
    EXPECT_EQ(step.Field.HighlightedText(), u" clef");
    step = rules.Backspace(step.Field); // the rest
    step = rules.Backspace(step.Field); // the clef, both halves
    EXPECT_EQ(step.Field.Text, u"");
}

// What a field with an undo history is given to edit: only what differs, so that undo takes
// back no more than was typed.
TEST(TextChange, OnlyWhatDiffers) {
    const struct {
        const char16_t* From;
        const char16_t* To;
        TTextChange Change;
    } cases[] = {
        {u"C", u"d", {0, 1, u"d"}},          {u"m7", u"m7-5", {2, 2, u"-5"}},
        {u"m7-5", u"m7", {2, 4, u""}},       {u"maj7", u"maj7", {4, 4, u""}},
        {u"", u"C♯(D♭)", {0, 0, u"C♯(D♭)"}}, {u"C♯(D♭)", u"C(D♭)", {1, 2, u""}},
        {u"aXa", u"aYa", {1, 2, u"Y"}},      {u"aa", u"aaa", {2, 2, u"a"}},
    };
    for (const auto& [from, to, change] : cases) {
        const TTextChange got = TextChange(from, to);
        EXPECT_EQ(got.Start, change.Start) << Utf8(from) << " -> " << Utf8(to);
        EXPECT_EQ(got.End, change.End) << Utf8(from) << " -> " << Utf8(to);
        EXPECT_EQ(got.Inserted, change.Inserted) << Utf8(from) << " -> " << Utf8(to);
        std::u16string edited = from;
        edited.replace(static_cast<std::size_t>(got.Start),
                       static_cast<std::size_t>(got.End - got.Start), got.Inserted);
        EXPECT_EQ(edited, to);
    }
}

TEST(ListRulesPicking, OutsideTheItemsChangesNothing) {
    const TListRules rules({u"a", u"b"});
    const TListField field{u"a", 0, 1, 0};
    for (int index : {-1, 2, 99}) {
        const TListStep step = rules.Pick(field, index);
        EXPECT_EQ(step.Field, field);
        EXPECT_FALSE(step.Change);
    }
}

} // namespace
