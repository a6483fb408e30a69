// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <span>
#include <string_view>

// The program's texts are UTF-8 literals; Qt shows them as QString.
inline QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline QStringList FromUtf8(std::span<const std::string_view> texts) {
    QStringList list;
    for (std::string_view text : texts)
        list << FromUtf8(text);
    return list;
}
