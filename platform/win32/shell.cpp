// SPDX-License-Identifier: MIT
#include "platform/shell.h"

#include "peers.h"

#include <algorithm>
#include <cctype>
#include <shellapi.h>

namespace {

bool IsWebAddress(std::string_view address) {
    const auto scheme = address.find("://");
    if (scheme == std::string_view::npos)
        return false;
    std::string name(address.substr(0, scheme));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name != "http" && name != "https")
        return false;
    // The shell would take a space or a control character as the end of the address.
    return address.size() > scheme + 3 &&
           std::none_of(address.begin(), address.end(),
                        [](unsigned char c) { return c <= ' ' || c == 0x7F; });
}

} // namespace

bool OpenWebAddress(const TForm* owner, std::string_view address) {
    if (!IsWebAddress(address))
        return false;
    const std::string file(address);
    const HINSTANCE result = ShellExecuteA(owner ? owner->Peer().Handle : nullptr, "open",
                                           file.c_str(), nullptr, nullptr, SW_SHOW);
    // Values above 32 mean success.
    return reinterpret_cast<INT_PTR>(result) > 32;
}
