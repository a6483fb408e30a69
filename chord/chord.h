// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// One chord type: how many tones stand above the root and how far above it, in semitones,
// in ascending order. Slots at and beyond Count are 0 and never read.
struct TChordType {
    std::int32_t Count;
    std::array<std::int32_t, 4> Intervals;
};

inline constexpr int RootCount = 12;
inline constexpr int ChordTypeCount = 20;

// Every interval lies within the eleven semitones above the root; the ninth is stored as 2.
inline constexpr std::array<TChordType, ChordTypeCount> ChordTable{{
    {2, {4, 7, 0, 0}},  // major
    {3, {4, 7, 9, 0}},  // 6
    {3, {4, 7, 10, 0}}, // 7
    {2, {3, 7, 0, 0}},  // m
    {3, {3, 7, 9, 0}},  // m6
    {3, {3, 7, 10, 0}}, // m7
    {3, {4, 7, 11, 0}}, // maj7
    {3, {3, 7, 11, 0}}, // m maj7
    {2, {5, 7, 0, 0}},  // sus4
    {3, {5, 7, 10, 0}}, // 7(sus4)
    {2, {4, 8, 0, 0}},  // aug
    {3, {4, 8, 10, 0}}, // 7+5
    {3, {3, 6, 9, 0}},  // dim, the diminished seventh
    {3, {3, 6, 10, 0}}, // m7-5
    {3, {4, 6, 10, 0}}, // 7-5
    {2, {4, 6, 0, 0}},  // -5
    {4, {2, 4, 7, 10}}, // 9
    {4, {2, 4, 7, 11}}, // maj9
    {3, {2, 4, 7, 0}},  // add9
    {4, {2, 4, 7, 9}},  // 6(9)
}};

// The items of the window's two lists, in index order.
inline constexpr std::array<std::string_view, RootCount> RootNames{
    "C", "C♯(D♭)", "D", "D♯(E♭)", "E", "F", "F♯(G♭)", "G", "G♯(A♭)", "A", "A♯(B♭)", "B",
};
inline constexpr std::array<std::string_view, ChordTypeCount> ChordTypeNames{
    "なし  （メジャー）",
    "6",
    "7",
    "m",
    "m6",
    "m7",
    "maj7",
    "m maj7",
    "sus4",
    "7(sus4)",
    "aug",
    "7+5",
    "dim",
    "m7-5",
    "7-5",
    "-5",
    "9",
    "maj9",
    "add9",
    "6(9)",
};

// The current selection. The lists report -1 when nothing is selected; that is stored as it is.
extern std::int32_t RootIndex;
extern std::int32_t ChordIndex;

void SetRoot(std::int32_t index);
void SetChordType(std::int32_t index);

// The tones of a chord as positions counted in semitones from the lower C of the diagram:
// the root first, then root plus each interval in table order. At most five, all in 0-22.
class TChordTones {
public:
    static constexpr int Capacity = 5;

    constexpr const std::int32_t* begin() const { return Items.data(); }
    constexpr const std::int32_t* end() const { return Items.data() + Size; }
    constexpr int size() const { return Size; }
    constexpr bool empty() const { return Size == 0; }
    constexpr std::int32_t operator[](int i) const { return Items[static_cast<std::size_t>(i)]; }

    constexpr void Add(std::int32_t position) {
        Items[static_cast<std::size_t>(Size++)] = position;
    }

private:
    std::array<std::int32_t, Capacity> Items{};
    int Size = 0;
};

constexpr bool IsValidSelection(std::int32_t root, std::int32_t chordType) {
    return root >= 0 && root < RootCount && chordType >= 0 && chordType < ChordTypeCount;
}

// A selection outside the tables has no tones: the diagram stays bare and nothing is played.
constexpr TChordTones ChordTones(std::int32_t root, std::int32_t chordType) {
    TChordTones tones;
    if (!IsValidSelection(root, chordType))
        return tones;
    const TChordType& type = ChordTable[static_cast<std::size_t>(chordType)];
    tones.Add(root);
    for (std::int32_t k = 0; k < type.Count; ++k)
        tones.Add(root + type.Intervals[static_cast<std::size_t>(k)]);
    return tones;
}

TChordTones ChordTones();

// What a screen reader says for the diagram: the chord as the two lists name it ("D m7"), or
// "鍵盤" (keyboard) when no chord is selected.
std::string ChordName(std::int32_t root, std::int32_t chordType);
// The chord's tones from the root upwards, named as the root list names them ("D, F, A, C");
// empty when no chord is selected.
std::string ChordToneNames(std::int32_t root, std::int32_t chordType);
