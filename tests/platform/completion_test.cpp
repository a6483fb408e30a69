// SPDX-License-Identifier: MIT
// The lists' completion and change rules on their own, with no toolkit: the keystroke table is
// played against the rules, with a plain text field and drop-down list standing in for the
// desktop's.
#include "chord/chord.h"
#include "platform/completion.h"
#include "platform/text.h"
#include "tests/platform/keystroke_cases.h"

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

// A list in the window's start state with the focus: its text highlighted. It does what a text
// field and a drop-down list do with the keys and hands everything else to the rules.
class TListModel {
public:
    explicit TListModel(TList list) : Rules(Items(list)) {
        Field.Text = Rules.Item(0);
        Field.Anchor = 0;
        Field.Cursor = static_cast<int>(Field.Text.size());
        Field.ItemIndex = list == TList::Root ? 0 : -1;
    }

    void Perform(std::string_view step) {
        if (step.size() < 3 || step.front() != '<' || step.back() != '>') {
            for (const std::u16string& character : TListRules::Characters(Utf16(step)))
                Apply(Rules.Type(Field, character));
            return;
        }
        const std::string_view inner = step.substr(1, step.size() - 2);
        const std::size_t colon = inner.find(':');
        const std::string_view name = inner.substr(0, colon);
        const std::string value =
            colon == std::string_view::npos ? std::string() : std::string(inner.substr(colon + 1));
        if (Open) {
            OpenList(name);
            return;
        }
        const int end = static_cast<int>(Field.Text.size());
        if (name == "Backspace") {
            Apply(Rules.Backspace(Field));
        } else if (name == "Delete") {
            TListField edited = Field;
            const int from = Field.HighlightStart();
            const int to = Field.Highlighted() ? Field.HighlightEnd() : std::min(from + 1, end);
            edited.Text.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
            edited.Anchor = edited.Cursor = from;
            Apply(Rules.Edit(Field, edited));
        } else if (name == "Paste") {
            TListField edited = Field;
            const int from = Field.HighlightStart();
            const std::u16string text = Utf16(value);
            edited.Text.replace(static_cast<std::size_t>(from),
                                static_cast<std::size_t>(Field.HighlightEnd() - from), text);
            edited.Anchor = edited.Cursor = from + static_cast<int>(text.size());
            Apply(Rules.Edit(Field, edited));
        } else if (name == "Home" || name == "End") {
            Field.Anchor = Field.Cursor = name == "Home" ? 0 : end;
        } else if (name == "Shift+Right") {
            Field.Cursor = std::min(Field.Cursor + 1, end);
        } else if (name == "Ctrl+A") {
            Field.Anchor = 0;
            Field.Cursor = end;
        } else if (name == "Down" || name == "Up") {
            Apply(Rules.Step(Field, name == "Down" ? 1 : -1));
        } else if (name == "Wheel") {
            Apply(Rules.Step(Field, std::stoi(value) > 0 ? -1 : 1));
        } else if (name == "Click") {
            Apply(Rules.Pick(Field, std::stoi(value)));
        } else if (name == "Alt+Down" || name == "F4") {
            Open = true;
            ListHighlight = Field.ItemIndex;
        } else if (name == "Commit") {
            for (const std::u16string& character : TListRules::Characters(Utf16(value)))
                Apply(Rules.Type(Field, character));
        } else if (name == "Return" || name == "Esc" || name == "FocusOut" || name == "Preedit") {
            // Nothing for the list to commit or cancel; a composition is not yet text.
        } else {
            FAIL() << "no such step: " << step;
        }
    }

    TListRules Rules;
    TListField Field;
    int Changes = 0;
    std::vector<int> Reported; // the item index as of each change

private:
    void OpenList(std::string_view name) {
        if (name == "Down" && ListHighlight + 1 < Rules.Count()) {
            ++ListHighlight;
        } else if (name == "Up" && ListHighlight > 0) {
            --ListHighlight;
        } else if (name == "Return") {
            Open = false;
            if (ListHighlight >= 0)
                Apply(Rules.Pick(Field, ListHighlight));
        } else if (name == "Esc") {
            Open = false;
        }
    }

    void Apply(const TListStep& step) {
        Field = step.Field;
        if (step.Change) {
            ++Changes;
            Reported.push_back(Field.ItemIndex);
        }
    }

    bool Open = false;
    int ListHighlight = -1;
};

class ListRules : public ::testing::TestWithParam<TKeystrokeCase> {};

TEST_P(ListRules, FromStartState) {
    const TKeystrokeCase& row = GetParam();
    TListModel list(row.List);
    for (const char* step : row.Steps) {
        SCOPED_TRACE(step);
        ASSERT_NO_FATAL_FAILURE(list.Perform(step));
    }
    EXPECT_EQ(Utf8(list.Field.Text), row.Text);
    EXPECT_EQ(Utf8(list.Field.HighlightedText()), row.Highlighted);
    EXPECT_EQ(list.Field.ItemIndex, row.ItemIndex);
    EXPECT_EQ(list.Changes, row.Changes);
    if (!list.Reported.empty()) {
        EXPECT_EQ(list.Reported.back(), row.ItemIndex);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ListRules, ::testing::ValuesIn(KeystrokeCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ListRulesTyping, AnItemTypedInFullSelectsIt) {
    for (TList list : {TList::Root, TList::Chord}) {
        const std::vector<std::u16string> items = Items(list);
        for (int i = 0; i < static_cast<int>(items.size()); ++i) {
            TListModel model(list);
            model.Perform(Utf8(items[static_cast<std::size_t>(i)]));
            EXPECT_EQ(model.Field.Text, items[static_cast<std::size_t>(i)]);
            EXPECT_EQ(model.Field.ItemIndex, i) << Utf8(items[static_cast<std::size_t>(i)]);
            EXPECT_FALSE(model.Field.Highlighted());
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
        const TListStep step = rules.Type(TListField{}, typed);
        EXPECT_EQ(step.Field.ItemIndex, item) << Utf8(typed);
        EXPECT_TRUE(step.Change);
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
