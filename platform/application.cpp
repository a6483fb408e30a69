// SPDX-License-Identifier: MIT
#include "application.h"

TApplication* Application = nullptr;

std::string ErrorMessageText(std::string_view message) {
    // In UTF-8 every byte of a character beyond ASCII sorts after ".".
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return std::string(message) + '.';
    return std::string(message);
}
