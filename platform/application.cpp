// SPDX-License-Identifier: MIT
#include "application.h"

#include <algorithm>

TApplication* Application = nullptr;

std::string ErrorMessageText(std::string_view message) {
    // In UTF-8 every byte of a character beyond ASCII sorts after ".".
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return std::string(message) + '.';
    return std::string(message);
}

std::vector<TControl*> TForm::TabChain() const {
    std::vector<TControl*> chain;
    for (TControl* control : Placed)
        if (control->TabOrder() >= 0)
            chain.push_back(control);
    std::stable_sort(chain.begin(), chain.end(), [](const TControl* a, const TControl* b) {
        return a->TabOrder() < b->TabOrder();
    });
    return chain;
}
