// SPDX-License-Identifier: MIT
#include "web_address.h"

#include <algorithm>
#include <cctype>

namespace {

// Judges an address in layers: IsWebAddress passes each byte through IsUriCharacter and the
// percent signs through PercentSignsEncode, then takes off the scheme and gives what stands before
// path, query or fragment to IsAuthority. That order lets the later steps count on printable
// ASCII. The functions keep no state and only read the views they are given.
bool IsHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Printable ASCII, less what RFC 3986 has no place for (it is written percent-encoded).
bool IsUriCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > ' ' && byte < 0x7F &&
           std::string_view("\"<>\\^`{|}").find(c) == std::string_view::npos;
}

bool PercentSignsEncode(std::string_view text) {
    // The length is tested before the digits are read: in "%4" the sign at 0 would need a
    // character at 2, past the end, so the text is refused.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '%' &&
            (i + 2 >= text.size() || !IsHexDigit(text[i + 1]) || !IsHexDigit(text[i + 2])))
            return false;
    return true;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    // The size test has to come first, as std::equal reads as many characters of the text as the
    // prefix has.
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

// A host name or address: letters, digits and the few marks a registered name or an IPv4
// address uses, or an IPv6 address in brackets; then perhaps a port.
bool IsAuthority(std::string_view authority) {
    std::string_view host = authority;
    const std::size_t colon = authority.rfind(':');
    const std::size_t bracket = authority.rfind(']');
    // A colon starts a port only after the last bracket: in "[::1]" the colon is at 2 and the
    // bracket at 4, so there is no port; in "[::1]:80" the colon is at 5 and "80" is split off.
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        const std::string_view port = authority.substr(colon + 1);
        if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), IsDigit))
            return false;
        host = authority.substr(0, colon);
    }
    if (host.starts_with('[')) {
        // For a lone "[" the length wraps around to a huge value, which substr cuts down to the
        // empty rest; the size test below then refuses it.
        const std::string_view inside = host.substr(1, host.size() - 2);
        return host.size() > 2 && host.ends_with(']') &&
               std::all_of(inside.begin(), inside.end(),
                           [](char c) { return IsHexDigit(c) || c == ':' || c == '.'; });
    }
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) ||
               std::string_view("-._~%").find(c) != std::string_view::npos;
    });
}

} // namespace

bool IsWebAddress(std::string_view address) {
    if (!std::all_of(address.begin(), address.end(), IsUriCharacter) ||
        !PercentSignsEncode(address))
        return false;
    std::size_t start = 0;
    if (StartsWithIgnoringCase(address, "http://"))
        start = 7;
    else if (StartsWithIgnoringCase(address, "https://"))
        start = 8;
    else
        return false;
    const std::string_view rest = address.substr(start);
    return IsAuthority(rest.substr(0, rest.find_first_of("/?#")));
}
