// SPDX-License-Identifier: MIT
#include "chord_link.h"

#include "chord/chord.h"

#include <vector>

namespace {

// The sharp as #, the flat as b.
std::string Ascii(std::string_view text) {
    constexpr std::string_view Sharp = "♯", Flat = "♭";
    std::string ascii;
    for (std::size_t i = 0; i < text.size();) {
        // The signs take several bytes in UTF-8, so they are matched as prefixes; any other byte
        // is copied singly, which leaves other multi-byte characters intact.
        const std::string_view rest = text.substr(i);
        if (rest.starts_with(Sharp)) {
            ascii += '#';
            i += Sharp.size();
        } else if (rest.starts_with(Flat)) {
            ascii += 'b';
            i += Flat.size();
        } else {
            ascii += text[i++];
        }
    }
    return ascii;
}

// "C♯(D♭)" is also "C♯", "D♭", "C#", "Db" and "C#(Db)".
std::vector<std::string> RootSpellings(std::string_view name) {
    std::vector<std::string> spellings{std::string(name)};
    const std::size_t open = name.find('(');
    if (open != std::string_view::npos && name.ends_with(')')) {
        spellings.emplace_back(name.substr(0, open));
        // The 2 takes off both parentheses: "C♯(D♭)" is 10 bytes with open at 4, so 4 bytes from
        // offset 5 give "D♭".
        spellings.emplace_back(name.substr(open + 1, name.size() - open - 2));
    }
    // Fixed before the loop, which appends to the same vector and would otherwise never reach its
    // end. A plain "C" is simply listed twice.
    const std::size_t own = spellings.size();
    for (std::size_t i = 0; i < own; ++i)
        spellings.push_back(Ascii(spellings[i]));
    return spellings;
}

// "m maj7" becomes "mmaj7" and "7(sus4)" becomes "7sus4".
std::string Shortened(std::string_view type) {
    std::string text;
    for (char c : type)
        if (c != ' ' && c != '(' && c != ')')
            text += c;
    return text;
}

int Hex(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::string> PercentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // A % needs two digits after it: in "%4" the size is 2 and i + 2 is 2, so the whole text
        // is refused.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = Hex(text[i + 1]), low = Hex(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // For "%23" this is 2 * 16 + 3 = 35, the code of #.
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

} // namespace

std::string ChordLinkText(int root, int chordType) {
    if (root < 0 || root >= RootCount || chordType < 0 || chordType >= ChordTypeCount)
        return {};
    // The sharp, as the list names it first.
    const std::string_view name = RootNames[static_cast<std::size_t>(root)];
    // Without a parenthesis find gives npos, and substr then keeps the whole name.
    const std::string rootText = Ascii(name.substr(0, name.find('(')));
    if (chordType == 0)
        return rootText;
    return rootText + "/" + Shortened(ChordTypeNames[static_cast<std::size_t>(chordType)]);
}

std::optional<TChordLink> ParseChordLink(std::string_view fragment) {
    // Decoding comes before the split, so a slash written as %2F separates root and type too. The
    // views below point into decoded, which must outlive them.
    const std::optional<std::string> decoded = PercentDecoded(fragment);
    if (!decoded)
        return std::nullopt;
    const std::string_view text = *decoded;
    const std::size_t slash = text.find('/');
    const std::string_view rootText = text.substr(0, slash);
    const std::string_view typeText =
        slash == std::string_view::npos ? std::string_view{} : text.substr(slash + 1);
    std::optional<TChordLink> found;
    // The outer loop stops after the first root that matches; the -1 stands in until the type is
    // known.
    for (int root = 0; root < RootCount && !found; ++root)
        for (const std::string& spelling : RootSpellings(RootNames[static_cast<std::size_t>(root)]))
            if (spelling == rootText)
                found = TChordLink{root, -1};
    if (!found)
        return std::nullopt;
    // The comparison is case-sensitive, so "M" is taken here while "m" goes on to the table.
    if (typeText.empty() || typeText == "M") {
        found->ChordType = 0;
        return found;
    }
    for (int type = 0; type < ChordTypeCount; ++type) {
        const std::string_view name = ChordTypeNames[static_cast<std::size_t>(type)];
        if (typeText == name || (type > 0 && typeText == Shortened(name))) {
            found->ChordType = type;
            return found;
        }
    }
    // A known root with an unknown type is refused as a whole.
    return std::nullopt;
}
