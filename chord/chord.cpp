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
