// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

// Whether the shell may be asked to open the address: an absolute http or https URI (the
// scheme in any case) with a host, written in printable ASCII with none of the characters a URI
// leaves out, and its percent signs each followed by two hex digits. No user name before the
// host, which would let "http://bank.example@elsewhere.example/" pass for the bank's page.
// Characters beyond ASCII are refused, not percent-encoded: a host of them would need its
// international form, which each shell works out its own way, and look-alike letters or
// right-to-left marks can make an address read as another one. Every backend's OpenWebAddress
// asks this first.
bool IsWebAddress(std::string_view address);
