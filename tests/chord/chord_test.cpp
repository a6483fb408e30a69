// SPDX-License-Identifier: MIT
#include "chord/chord.h"

#include <algorithm>
#include <climits>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAreArray;

// Copies the tones out in iteration order, so a matcher compares order as well as content.
std::vector<std::int32_t> ToVector(const TChordTones& tones) {
    return {tones.begin(), tones.end()};
}

// Positions count semitones up from the lowest C on the keyboard, which is 0. They are not wrapped
// at the octave, so 12 is the C above it.
std::vector<std::int32_t> Tones(std::int32_t root, std::int32_t chordType) {
    return ToVector(ChordTones(root, chordType));
}

// Keeps the program-wide selection as it was before each test.
class Selection : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so a selection changed half way through a test does not
    // reach the next one.
    void TearDown() override {
        RootIndex = SavedRoot;
        ChordIndex = SavedChord;
    }
    // googletest constructs a new fixture for each test, so these initialisers read the globals
    // before the test body can call a setter.
    std::int32_t SavedRoot = RootIndex;
    std::int32_t SavedChord = ChordIndex;
};

struct ToneCase {
    const char* name;
    std::int32_t root;
    std::int32_t chordType;
    std::vector<std::int32_t> positions;
};

// Each expected list is the root followed by root plus interval. D m7 is root 2 with intervals 3,
// 7 and 10, giving 2, 5, 9, 12.
TEST(ChordTones, KnownChords) {
    const ToneCase cases[] = {
        {"C major", 0, 0, {0, 4, 7}},
        {"B maj7, the highest chord", 11, 6, {11, 15, 18, 22}},
        {"C dim, the diminished seventh", 0, 12, {0, 3, 6, 9}},
        {"C 9, five tones with the ninth as a second", 0, 16, {0, 2, 4, 7, 10}},
        {"C 6(9)", 0, 19, {0, 2, 4, 7, 9}},
        {"C sus4, no third", 0, 8, {0, 5, 7}},
        {"D m7 reaches the upper octave", 2, 5, {2, 5, 9, 12}},
        {"G 7+5", 7, 11, {7, 11, 15, 17}},
    };
    for (const ToneCase& c : cases)
        EXPECT_THAT(Tones(c.root, c.chordType), ElementsAreArray(c.positions)) << c.name;
}

TEST(ChordTones, EveryChordStartsAtItsRootAndStaysOnTheKeyboard) {
    // Every tone lies at most 11 above its root and the highest root is 11, so 22 is the ceiling.
    // The check after the loops proves that some chord really reaches it.
    std::int32_t highest = 0;
    for (std::int32_t root = 0; root < RootCount; ++root) {
        for (std::int32_t type = 0; type < ChordTypeCount; ++type) {
            const auto tones = Tones(root, type);
            SCOPED_TRACE(testing::Message() << "root " << root << " type " << type);
            // Count leaves out the root, hence the + 1. This has to be an ASSERT, because front()
            // and back() on an empty vector are undefined.
            ASSERT_EQ(tones.size(), static_cast<std::size_t>(ChordTable[type].Count) + 1);
            EXPECT_EQ(tones.front(), root);
            // Strictly rising tones rule out duplicates and make back() the highest tone, which is
            // all that the running maximum looks at.
            for (std::size_t k = 1; k < tones.size(); ++k) {
                EXPECT_GT(tones[k], tones[k - 1]);
                EXPECT_LE(tones[k] - root, 11);
            }
            highest = std::max(highest, tones.back());
        }
    }
    EXPECT_EQ(highest, 22);
}

TEST(ChordTones, SelectionOutsideTheTablesHasNoTones) {
    // 12 and 20 are the first values past the tables, and -1 the last before them. The extreme
    // integers catch a range check that does arithmetic on the index first and overflows.
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {-1, 0}, {0, -1}, {-1, -1}, {12, 0}, {0, 20}, {INT_MIN, 0}, {0, INT_MAX},
    };
    for (auto [root, type] : cases)
        EXPECT_TRUE(ChordTones(root, type).empty()) << root << ", " << type;
}

TEST(ChordTable, UnusedIntervalSlotsAreZero) {
    for (const TChordType& type : ChordTable) {
        // The lower bound also protects the loop below: a negative Count cast to size_t would
        // become huge and the loop would check nothing. With the root, a chord has three to five
        // tones.
        ASSERT_GE(type.Count, 2);
        ASSERT_LE(type.Count, 4);
        for (std::size_t k = static_cast<std::size_t>(type.Count); k < type.Intervals.size(); ++k)
            EXPECT_EQ(type.Intervals[k], 0);
    }
}

TEST(ChordNames, TextsAreExact) {
    // The escapes pin exact code points: U+266F is the musical sharp, not the number sign. Name 0
    // also has two spaces before its full-width bracket.
    EXPECT_EQ(RootNames[1], "C\u266F(D\u266D)");
    EXPECT_EQ(RootNames[10], "A\u266F(B\u266D)");
    EXPECT_EQ(ChordTypeNames[0], "\u306A\u3057  \uFF08\u30E1\u30B8\u30E3\u30FC\uFF09");
    EXPECT_EQ(ChordTypeNames[7], "m maj7");
    EXPECT_EQ(ChordTypeNames[19], "6(9)");

    // A set drops duplicates, so equal sizes mean that no two entries of a list share a text.
    const std::set<std::string_view> roots(RootNames.begin(), RootNames.end());
    const std::set<std::string_view> types(ChordTypeNames.begin(), ChordTypeNames.end());
    EXPECT_EQ(roots.size(), RootNames.size());
    EXPECT_EQ(types.size(), ChordTypeNames.size());
}

// What a screen reader is told about the diagram: the chord as the lists name it, and its tones
// upwards, the upper octave named as the lower.
struct SpokenCase {
    std::int32_t root;
    std::int32_t chordType;
    const char* name;
    const char* tones;
};

TEST(ChordSpoken, NameAndTonesFromTheListsTexts) {
    // B maj7 has positions 11, 15, 18 and 22, and the last three take the names of 3, 6 and 10.
    // One index outside its table is enough to give the general name and no tones at all.
    const SpokenCase cases[] = {
        {0, 0, "C なし  （メジャー）", "C, E, G"},
        {2, 5, "D m7", "D, F, A, C"},
        {11, 6, "B maj7", "B, D♯(E♭), F♯(G♭), A♯(B♭)"},
        {0, 16, "C 9", "C, D, E, G, A♯(B♭)"},
        {1, 7, "C♯(D♭) m maj7", "C♯(D♭), E, G♯(A♭), C"},
        {9, 12, "A dim", "A, C, D♯(E♭), F♯(G♭)"},
        {-1, 0, "鍵盤", ""},
        {0, -1, "鍵盤", ""},
        {12, 0, "鍵盤", ""},
        {0, 20, "鍵盤", ""},
    };
    for (const SpokenCase& c : cases) {
        EXPECT_EQ(ChordName(c.root, c.chordType), c.name) << c.root << ", " << c.chordType;
        EXPECT_EQ(ChordToneNames(c.root, c.chordType), c.tones) << c.root << ", " << c.chordType;
    }
}

TEST(ChordSpoken, EveryChordStartsWithItsRootAndNamesEachTone) {
    for (std::int32_t root = 0; root < RootCount; ++root) {
        for (std::int32_t type = 0; type < ChordTypeCount; ++type) {
            const std::string tones = ChordToneNames(root, type);
            // Counting commas works only while no root name contains one.
            const auto parts = std::count(tones.begin(), tones.end(), ',') + 1;
            EXPECT_EQ(parts, ChordTable[type].Count + 1) << tones;
            // rfind with start 0 can match only at the very beginning, so this is a prefix test.
            EXPECT_EQ(tones.rfind(RootNames[root], 0), 0u) << tones;
            // Offsets are in bytes. "C♯(D♭)" takes 10 bytes in UTF-8, so the type name must start
            // at 11, after a single space.
            EXPECT_EQ(ChordName(root, type).find(ChordTypeNames[type]), RootNames[root].size() + 1);
        }
    }
}

TEST_F(Selection, StartsAtCMajorAndFollowsTheSetters) {
    // These checks hold only if no earlier test in the same process left another selection behind.
    EXPECT_EQ(RootIndex, 0);
    EXPECT_EQ(ChordIndex, 0);
    EXPECT_THAT(ToVector(ChordTones()), ElementsAreArray({0, 4, 7}));

    SetRoot(2);
    SetChordType(5);
    EXPECT_THAT(ToVector(ChordTones()), ElementsAreArray({2, 5, 9, 12}));

    SetRoot(-1); // stored as given; the chord then has no tones
    EXPECT_EQ(RootIndex, -1);
    EXPECT_EQ(ChordIndex, 5);
    EXPECT_TRUE(ChordTones().empty());
}

} // namespace
