// SPDX-License-Identifier: MIT
#include "platform/shell.h"

#include "peers.h"
#include "platform/web_address.h"

#include <shellapi.h>

// Hands an address to the shell's open verb, but only after IsWebAddress accepts it, since
// ShellExecuteW would open files and programs just as readily.
bool OpenWebAddress(const TForm* owner, std::string_view address) {
    if (!IsWebAddress(address))
        return false;
    const HINSTANCE result = ShellExecuteW(owner ? owner->Peer().Handle : nullptr, L"open",
                                           WideText(address).c_str(), nullptr, nullptr, SW_SHOW);
    // Values above 32 mean success.
    return reinterpret_cast<INT_PTR>(result) > 32;
}
