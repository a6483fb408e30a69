// SPDX-License-Identifier: MIT
#include "chord.h"

std::int32_t RootIndex = 0;
std::int32_t ChordIndex = 0;

void SetRoot(std::int32_t index) {
    RootIndex = index;
}
void SetChordType(std::int32_t index) {
    ChordIndex = index;
}

TChordTones ChordTones() {
    return ChordTones(RootIndex, ChordIndex);
}

std::string ChordName(std::int32_t root, std::int32_t chordType) {
    // A list with no selection gives -1, which the casts below would turn into a huge index, so
    // this check must come first.
    if (!IsValidSelection(root, chordType))
        return "鍵盤";
    std::string name(RootNames[static_cast<std::size_t>(root)]);
    name += ' ';
    name += ChordTypeNames[static_cast<std::size_t>(chordType)];
    return name;
}

std::string ChordToneNames(std::int32_t root, std::int32_t chordType) {
    std::string names;
    for (const std::int32_t position : ChordTones(root, chordType)) {
        if (!names.empty())
            names += ", ";
        // Positions reach 22, so the remainder folds the upper octave onto the twelve names: A m7
        // is 9, 12, 16, 19 and reads A, C, E, G.
        names += RootNames[static_cast<std::size_t>(position % RootCount)];
    }
    return names;
}
