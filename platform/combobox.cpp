// SPDX-License-Identifier: MIT
// The list's members that every desktop shares: its driver does the work.
#include "platform/controls.h"
#include "platform/list_driver.h"
#include "platform/text.h"

void TComboBox::SetItems(std::span<const std::string_view> items) {
    std::vector<std::u16string> texts;
    texts.reserve(items.size());
    for (std::string_view item : items)
        texts.push_back(Utf16(item));
    Driver().SetItems(std::move(texts));
}

void TComboBox::SetItemIndex(int index) {
    Driver().SetItemIndex(index);
}

void TComboBox::SetText(std::string_view text) {
    Driver().SetText(Utf16(text));
}

int TComboBox::ItemIndex() const {
    return Driver().ItemIndex();
}

std::string TComboBox::Text() const {
    return Utf8(Driver().Text());
}
