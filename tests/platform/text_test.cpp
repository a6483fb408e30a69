// SPDX-License-Identifier: MIT
// The texts every desktop shares: UTF-8 to UTF-16 and back, malformed input included, and the
// period an error message gets.
#include "platform/application.h"
#include "platform/text.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

// Checks the text conversions and the ending of error messages against expected strings. The UTF-8
// decoding and the error messages each have a table: a row struct, an empty fixture that carries
// it as parameter, one test body that runs per row, and an instantiation that names each test
// after its row. The encoding back to UTF-8 is checked directly in a plain test, since its cases
// are few.
struct Utf8Case {
    const char* Name;
    std::string Text;
    std::u16string Expected;
    // GoogleTest finds this friend through the argument's type and prints the row's name where it
    // would otherwise dump the struct's bytes.
    friend void PrintTo(const Utf8Case& c, std::ostream* out) { *out << c.Name; }
};

// The name ties TEST_P to the instantiation below; both must use the same one, or the rows never
// reach the test.
class Utf8ToUtf16 : public ::testing::TestWithParam<Utf8Case> {};

// Each malformed sequence becomes one U+FFFD, and the characters around it come through.
TEST_P(Utf8ToUtf16, ReplacesWhatIsMalformed) {
    const Utf8Case& c = GetParam();
    EXPECT_EQ(Utf16(c.Text), c.Expected);
}

// The number of U+FFFD matters as much as their presence. A lead byte and the continuation bytes
// it calls for are replaced together, even if overlong, a surrogate or too high: F4 90 80 80 gives
// one. A sequence cut short ends before the byte that does not fit, which is then read afresh, so
// E2 99 E2 99 AF gives one replacement and U+266F. F8 leads nothing, so it and its four followers
// give five. Row names become test names and must be unique, of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8ToUtf16,
    ::testing::Values(Utf8Case{"Empty", "", u""}, Utf8Case{"Ascii", "C m7", u"C m7"},
                      Utf8Case{"TwoBytes", "\xC3\xA9", u"\u00E9"},
                      Utf8Case{"ThreeBytes", "C\xE2\x99\xAF\xE3\x81\xAA", u"C\u266F\u306A"},
                      Utf8Case{"FourBytes", "\xF0\x9D\x84\x9E", u"\U0001D11E"},
                      Utf8Case{"Highest", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
                      Utf8Case{"LoneContinuation", "a\x80z", u"a\uFFFDz"},
                      Utf8Case{"TwoLoneContinuations", "\x80\xBF", u"\uFFFD\uFFFD"},
                      Utf8Case{"TruncatedAtTheEnd", "a\xE3\x81", u"a\uFFFD"},
                      Utf8Case{"TruncatedBeforeAscii", "\xE3\x81z", u"\uFFFDz"},
                      Utf8Case{"TruncatedBeforeAnother", "\xE2\x99\xE2\x99\xAF", u"\uFFFD\u266F"},
                      Utf8Case{"LeadAlone", "\xF0", u"\uFFFD"},
                      Utf8Case{"OverlongSlash", "\xC0\xAF", u"\uFFFD"},
                      Utf8Case{"OverlongNul", "\xC0\x80z", u"\uFFFDz"},
                      Utf8Case{"OverlongInThree", "\xE0\x80\xAF", u"\uFFFD"},
                      Utf8Case{"OverlongInFour", "\xF0\x82\x82\xAC", u"\uFFFD"},
                      Utf8Case{"HighSurrogate", "\xED\xA0\x80", u"\uFFFD"},
                      Utf8Case{"LowSurrogate", "\xED\xBF\xBF", u"\uFFFD"},
                      Utf8Case{"SurrogatePairInUtf8", "\xED\xA0\xBD\xED\xB8\x80", u"\uFFFD\uFFFD"},
                      Utf8Case{"AboveTheHighest", "\xF4\x90\x80\x80", u"\uFFFD"},
                      Utf8Case{"LeadF5", "\xF5\x80\x80\x80", u"\uFFFD"},
                      Utf8Case{"FiveByteForm", "\xF8\x88\x80\x80\x80",
                               u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
                      Utf8Case{"ByteFF", "a\xFFz", u"a\uFFFDz"}),
    [](const ::testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.Name); });

TEST(Utf16ToUtf8, ReplacesLoneSurrogates) {
    EXPECT_EQ(Utf8(u"C\u266F"), "C\xE2\x99\xAF");
    EXPECT_EQ(Utf8(u"\U0001D11E"), "\xF0\x9D\x84\x9E");
    // In this order the two form U+1D11E: 0x10000 + (0x34 << 10) + 0x11E. Alone, apart or swapped,
    // each is a lone surrogate and becomes EF BF BD, which is U+FFFD in UTF-8.
    const char16_t high = 0xD834, low = 0xDD1E;
    EXPECT_EQ(Utf8(std::u16string{high}), "\xEF\xBF\xBD");
    // The expected literal is split because "a" is a hex digit: written on, it would be taken into
    // the escape \xBD.
    EXPECT_EQ(Utf8(std::u16string{low, u'a'}), "\xEF\xBF\xBD"
                                               "a");
    EXPECT_EQ(Utf8(std::u16string{high, u'a', low}), "\xEF\xBF\xBD"
                                                     "a\xEF\xBF\xBD");
    // The high surrogate comes last here, so there is no following unit to pair it with.
    EXPECT_EQ(Utf8(std::u16string{low, high}), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

struct MessageCase {
    const char* Name;
    const char* Message;
    const char* Shown;
    friend void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.Name; }
};

class ErrorMessage : public ::testing::TestWithParam<MessageCase> {};

// A period is added when the last character sorts after "." (in UTF-8 every byte of a character
// beyond ASCII does), as the class library does.
TEST_P(ErrorMessage, EndsAsTheClassLibraryEndsIt) {
    EXPECT_EQ(ErrorMessageText(GetParam().Message), GetParam().Shown);
}

// The dot is 0x2E. The slash, 0x2F, is the nearest character above it and gets a period, while the
// hyphen, 0x2D, is the nearest below and gets none; the dot itself does not sort after itself. The
// Japanese rows would fail under a signed comparison, where bytes from 0x80 up are negative. Empty
// text has no last character and stays empty.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrorMessage,
    ::testing::Values(MessageCase{"Empty", "", ""},
                      MessageCase{"Letter", "Division by zero", "Division by zero."},
                      MessageCase{"Digit", "Error 5", "Error 5."},
                      MessageCase{"Japanese", "テスト用の例外", "テスト用の例外."},
                      MessageCase{"JapanesePeriod", "エラー。", "エラー。."},
                      MessageCase{"NoSound", "音が出ません", "音が出ません."},
                      MessageCase{"Period", "Failed.", "Failed."},
                      MessageCase{"Hyphen", "Failed -", "Failed -"},
                      MessageCase{"Comma", "a,", "a,"}, MessageCase{"Bang", "Stop!", "Stop!"},
                      MessageCase{"Parenthesis", "(1)", "(1)"},
                      MessageCase{"Space", "Failed ", "Failed "}, MessageCase{"Slash", "a/", "a/."},
                      MessageCase{"Colon", "a:", "a:."}, MessageCase{"Question", "Why?", "Why?."}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.Name); });

} // namespace
