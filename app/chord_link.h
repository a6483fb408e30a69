// SPDX-License-Identifier: MIT
#pragma once

// A chord as a short, readable piece of an address ("D/m7", "C#/7", "E" for E major), so that
// a link can name the chord to show.

#include <optional>
#include <string>
#include <string_view>

struct TChordLink {
    int Root = 0;
    int ChordType = 0;
    friend bool operator==(const TChordLink&, const TChordLink&) = default;
};

// The root in ASCII (a sharp as #), then / and the chord type without its spaces and
// parentheses; the major is the root alone. Empty for a root or type outside the tables.
std::string ChordLinkText(int root, int chordType);

// The chord a fragment names, percent-encoded or not: what ChordLinkText writes, a flat for a
// sharp ("Db"), the root's and type's own texts ("C♯(D♭)", "m maj7", "7(sus4)"), "C/M" or
// "C/" for the major. Anything else names no chord.
std::optional<TChordLink> ParseChordLink(std::string_view fragment);
