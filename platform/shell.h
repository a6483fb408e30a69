// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

class TForm;

// Asks the desktop's shell to open a web address with whatever it uses for them, on behalf of
// the owner window. Only what IsWebAddress accepts (platform/web_address.h) is passed on.
// Returns whether the shell took the request; nothing is shown either way.
bool OpenWebAddress(const TForm* owner, std::string_view address);
