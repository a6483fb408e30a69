// SPDX-License-Identifier: MIT
// Which addresses the shell is asked to open, the same on every desktop: the rule, and each
// backend's OpenWebAddress refusing what the rule refuses before the shell sees it.
#include "platform/shell.h"
#include "platform/web_address.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

// Puts each address of one table to two functions: IsWebAddress, which must give the row's
// verdict, and OpenWebAddress, which must return false for the rows marked as refused. The
// accepted rows stop after the first check, so a run has no effect on the desktop. The row struct,
// the empty fixture and the instantiation work together as GoogleTest's value-parameterized tests
// do, with one named test per row.
struct AddressCase {
    const char* Name;
    // A std::string and not a pointer, so that a row can hold a NUL byte: the "Nul" row passes its
    // length, 26, being 24 characters up to the slash, the NUL and the "x". Without the length the
    // string would end at the NUL and be an address the table accepts.
    std::string Address;
    bool Accepted;
    // Keeps control characters and malformed bytes of the address out of the parameter's printed
    // form.
    friend void PrintTo(const AddressCase& c, std::ostream* out) { *out << c.Name; }
};

class WebAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(WebAddress, FollowsTheRule) {
    const AddressCase& c = GetParam();
    // The address is added to the failure text because the printed parameter shows just the row's
    // name.
    EXPECT_EQ(IsWebAddress(c.Address), c.Accepted) << c.Address;
    // Nothing is opened for a refused address; an accepted one would open a browser here.
    if (!c.Accepted) {
        // False is the answer for a refusal, so this fails if a backend passes the address on and
        // reports success.
        EXPECT_FALSE(OpenWebAddress(nullptr, c.Address)) << c.Address;
    }
}

// The accepted rows show the form: http or https in either case, "://", a host (a name, an IPv4
// address or a bracketed IPv6 one), then perhaps a port in digits, a path, a query and a fragment.
// Most refused rows break one part of it, so a failing name points to the part. Characters beyond
// ASCII pass only when percent-encoded: %E6%97%A5 is accepted, the raw bytes E6 97 A5 are not, and
// a percent sign needs two hex digits after it. A user name before the host is refused, as is a
// scheme that merely begins with "http".
INSTANTIATE_TEST_SUITE_P(
    Table, WebAddress,
    ::testing::Values(
        AddressCase{"TheSupportPage", "http://harmodex.example/", true},
        AddressCase{"Https", "https://harmodex.example/", true},
        AddressCase{"SchemeInCapitals", "HTTP://harmodex.example/", true},
        AddressCase{"SchemeInMixedCase", "hTtPs://harmodex.example/", true},
        AddressCase{"NoPath", "http://harmodex.example", true},
        AddressCase{"PathQueryFragment", "https://harmodex.example/a/b?c=d&e=f#g", true},
        AddressCase{"Port", "http://harmodex.example:8080/", true},
        AddressCase{"IPv4", "http://127.0.0.1/", true},
        AddressCase{"IPv6", "http://[::1]:8080/", true},
        AddressCase{"PercentEncoded", "http://harmodex.example/%E6%97%A5%E6%9C%AC", true},
        AddressCase{"Empty", "", false}, AddressCase{"BareScheme", "http://", false},
        AddressCase{"BareSecureScheme", "https://", false},
        AddressCase{"NoHostBeforeThePath", "http:///etc/passwd", false},
        AddressCase{"NoHostBeforeTheQuery", "http://?q", false},
        AddressCase{"OnlyAPort", "http://:80/", false},
        AddressCase{"EmptyPort", "http://harmodex.example:/", false},
        AddressCase{"PortOfLetters", "http://harmodex.example:http/", false},
        AddressCase{"EmptyBrackets", "http://[]/", false},
        AddressCase{"NoSlashes", "http:harmodex.example", false},
        AddressCase{"OneSlash", "http:/harmodex.example/", false},
        AddressCase{"SpaceInThePath", "http://harmodex.example/a b", false},
        AddressCase{"SpaceInTheHost", "http://harmo dex.example/", false},
        AddressCase{"LeadingSpace", " http://harmodex.example/", false},
        AddressCase{"TrailingSpace", "http://harmodex.example/ ", false},
        AddressCase{"Tab", "http://harmodex.example/\t", false},
        AddressCase{"LineBreak", "http://harmodex.example/\r\nx", false},
        AddressCase{"Nul", std::string("http://harmodex.example/\0x", 26), false},
        AddressCase{"Delete", "http://harmodex.example/\x7F", false},
        AddressCase{"Quote", "http://harmodex.example/\"x", false},
        AddressCase{"AngleBracket", "http://harmodex.example/<script>", false},
        AddressCase{"Backslash", "http://harmodex.example\\@elsewhere.example/", false},
        AddressCase{"StrayPercent", "http://harmodex.example/100%", false},
        AddressCase{"PercentWithoutHex", "http://harmodex.example/%zz", false},
        AddressCase{"UserBeforeTheHost", "http://harmodex.example@elsewhere.example/", false},
        AddressCase{"NonAsciiHost", "http://\xE4\xBE\x8B\xE3\x81\x88.jp/", false},
        AddressCase{"NonAsciiPath", "http://harmodex.example/\xE6\x97\xA5\xE6\x9C\xAC", false},
        AddressCase{"RightToLeftOverride", "http://harmodex.example/\xE2\x80\xAEgpj.exe", false},
        AddressCase{"FullWidthSpace", "http://harmodex.example/\xE3\x80\x80", false},
        AddressCase{"MalformedUtf8", "http://harmodex.example/\xC3", false},
        AddressCase{"Ftp", "ftp://harmodex.example/", false},
        AddressCase{"File", "file:///C:/Windows/System32/calc.exe", false},
        AddressCase{"FileOnAHost", "file://harmodex.example/share", false},
        AddressCase{"JavaScript", "javascript:alert(1)", false},
        AddressCase{"JavaScriptLikeAPath", "javascript://harmodex.example/%0Aalert(1)", false},
        AddressCase{"Data", "data:text/html,<b>x</b>", false},
        AddressCase{"Mailto", "mailto:someone@harmodex.example", false},
        AddressCase{"SchemeAsAPrefix", "httpx://harmodex.example/", false},
        AddressCase{"SchemeWithoutHttp", "https", false},
        AddressCase{"NoScheme", "harmodex.example", false},
        AddressCase{"RelativeToTheScheme", "//harmodex.example/", false}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.Name); });

} // namespace
