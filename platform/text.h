// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

// The program's texts are UTF-8; the desktops' controls speak UTF-16. A malformed sequence
// becomes U+FFFD.
std::u16string Utf16(std::string_view text);
std::string Utf8(std::u16string_view text);
