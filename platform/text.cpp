// SPDX-License-Identifier: MIT
#include "text.h"

namespace {

// Converts text between UTF-8 and UTF-16 in both directions, without failing on malformed input.
// Going to UTF-16, a loop has Decode read one code point at a time and advances by the length it
// reports, which is at least 1, so the loop always ends. Going back, surrogate pairs are joined
// first, then each code point is written in one to four bytes.
constexpr char32_t Replacement = 0xFFFD;

// The code point that starts at text[i], and its length in bytes.
char32_t Decode(std::string_view text, std::size_t i, std::size_t& length) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    length = 1;
    if (lead < 0x80)
        return lead;
    std::size_t count = 0;
    char32_t point = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        count = 1, point = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        count = 2, point = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        count = 3, point = lead & 0x07, least = 0x10000;
    } else {
        return Replacement;
    }
    for (std::size_t k = 1; k <= count; ++k) {
        // The size check comes first, so a sequence cut off by the end of the text is never read
        // past it.
        if (i + k >= text.size() || (byte(i + k) & 0xC0) != 0x80)
            return Replacement; // the bytes so far are one malformed character
        // Each following byte adds six bits: E3 81 82 gives 0x3, 0xC1, then 0x3042.
        point = point << 6 | (byte(i + k) & 0x3F);
        length = k + 1;
    }
    // Refuses overlong forms, such as C0 80 for zero, and surrogates; length stays the whole
    // sequence, so it yields one replacement.
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return Replacement;
    return point;
}

} // namespace

std::u16string Utf16(std::string_view text) {
    std::u16string out;
    // Enough for any input: no sequence gives more units than it has bytes.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        const char32_t point = Decode(text, i, length);
        i += length;
        if (point < 0x10000) {
            out.push_back(static_cast<char16_t>(point));
        } else {
            // U+1F600 leaves 0xF600, which splits into D83D and DE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
        }
    }
    return out;
}

std::string Utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t point = text[i];
        if (point >= 0xD800 && point <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            point = 0x10000 + ((point - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (point >= 0xD800 && point <= 0xDFFF) {
            // A surrogate without its partner; the unit after it is still read on its own.
            point = Replacement;
        }
        if (point < 0x80) {
            out.push_back(static_cast<char>(point));
        } else if (point < 0x800) {
            out.push_back(static_cast<char>(0xC0 | point >> 6));
            out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else if (point < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | point >> 12));
            out.push_back(static_cast<char>(0x80 | (point >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | point >> 18));
            out.push_back(static_cast<char>(0x80 | (point >> 12 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (point >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        }
    }
    return out;
}
