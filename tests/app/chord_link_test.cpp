// SPDX-License-Identifier: MIT
// The chord an address names, and the address of each chord.
#include "app/chord_link.h"
#include "chord/chord.h"

#include <gtest/gtest.h>
#include <set>

namespace {

// Checks the translation between an address fragment and a chord in both directions. The
// parameterized test feeds ParseChordLink a table of fragments, each with the root and type
// numbers it must give or None for a refusal. The second test goes the other way, turning every
// chord into text with ChordLinkText and parsing it back.
struct LinkCase {
    const char* Fragment;
    std::optional<TChordLink> Expected;
};

class Link : public ::testing::TestWithParam<LinkCase> {};

TEST_P(Link, NamesTheChord) {
    const LinkCase& c = GetParam();
    EXPECT_EQ(ParseChordLink(c.Fragment), c.Expected) << c.Fragment;
}

// An empty optional: the fragment must be refused altogether, not read as some default chord.
constexpr std::optional<TChordLink> None;

// The part before the slash gives the root and the part after it the type: D/m7 is root 2, type 5.
// A missing or empty type means type 0, and C# and Db both give root 1. Letter case counts, so
// d/m7 and D/M7 are refused.
INSTANTIATE_TEST_SUITE_P(
    Fragments, Link,
    ::testing::Values(
        LinkCase{"D/m7", TChordLink{2, 5}}, LinkCase{"E/7", TChordLink{4, 2}},
        LinkCase{"C", TChordLink{0, 0}}, LinkCase{"C/M", TChordLink{0, 0}},
        LinkCase{"C/", TChordLink{0, 0}}, LinkCase{"C#/m7-5", TChordLink{1, 13}},
        LinkCase{"Db/m7-5", TChordLink{1, 13}}, LinkCase{"Bb/7+5", TChordLink{10, 11}},
        LinkCase{"A#/69", TChordLink{10, 19}}, LinkCase{"F#/mmaj7", TChordLink{6, 7}},
        LinkCase{"G/7sus4", TChordLink{7, 9}}, LinkCase{"B/-5", TChordLink{11, 15}},
        // The lists' own texts, percent-encoded as a browser sends them.
        LinkCase{"C%E2%99%AF(D%E2%99%AD)/m7", TChordLink{1, 5}},
        LinkCase{"C%E2%99%AF/6(9)", TChordLink{1, 19}},
        LinkCase{"E%E2%99%AD/7(sus4)", TChordLink{3, 9}}, LinkCase{"F/m%20maj7", TChordLink{5, 7}},
        LinkCase{"A/%E3%81%AA%E3%81%97%20%20%EF%BC%88%E3%83%A1%E3%82%B8%E3%83%A3%E3%83%BC%EF%BC%89",
                 TChordLink{9, 0}},
        LinkCase{"%44/m7", TChordLink{2, 5}},
        // Nothing that names no chord.
        LinkCase{"", None}, LinkCase{"/m7", None}, LinkCase{"H/7", None}, LinkCase{"d/m7", None},
        LinkCase{"D/m8", None}, LinkCase{"D/m7/", None}, LinkCase{"D//m7", None},
        LinkCase{"D/M7", None}, LinkCase{"E#", None}, LinkCase{"C%", None}, LinkCase{"C%E", None},
        LinkCase{"C%ZZ", None}, LinkCase{"C%00", None}, LinkCase{"top", None},
        LinkCase{"D m7", None}, LinkCase{"C/%E3%81%AA%E3%81%97", None}));

TEST(Link, EveryChordHasAShortAsciiAddressThatOpensIt) {
    std::set<std::string> seen;
    for (int root = 0; root < RootCount; ++root)
        for (int type = 0; type < ChordTypeCount; ++type) {
            const std::string text = ChordLinkText(root, type);
            // The insertion fails on a text already seen, so two chords sharing an address are
            // caught.
            EXPECT_TRUE(seen.insert(text).second) << text;
            for (char c : text)
                EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) ||
                            std::string_view("#/+-").find(c) != std::string_view::npos)
                    << text;
            // Parsing the text must give back the very numbers it was made from.
            EXPECT_EQ(ParseChordLink(text), (TChordLink{root, type})) << text;
        }
    EXPECT_EQ(ChordLinkText(2, 5), "D/m7");
    EXPECT_EQ(ChordLinkText(4, 2), "E/7");
    EXPECT_EQ(ChordLinkText(0, 0), "C");
    EXPECT_EQ(ChordLinkText(1, 7), "C#/mmaj7");
    // Numbers outside the lists give an empty text: below 0, or one past the last root 11 and the
    // last type 19.
    EXPECT_EQ(ChordLinkText(-1, 0), "");
    EXPECT_EQ(ChordLinkText(0, -1), "");
    EXPECT_EQ(ChordLinkText(12, 0), "");
    EXPECT_EQ(ChordLinkText(0, 20), "");
}

} // namespace
