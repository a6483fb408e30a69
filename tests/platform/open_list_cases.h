// SPDX-License-Identifier: MIT
#pragma once

// What the user does with a list's drop-down list open, from the window's start state, and
// what the list shows and reports afterwards. The steps are those of the keystroke table.

#include "tests/platform/keystroke_cases.h"

#include <ostream>
#include <vector>

struct TOpenListCase {
    const char* Name;
    TList List;
    std::vector<const char*> Steps;
    const char* Text;        // shown in the field
    const char* Highlighted; // the selected part of the field
    int ListHighlight;       // the item marked in the open list, -1 for none or closed
    int ItemIndex;
    int Changes; // OnChange events
    bool Open;   // whether the list is still open
};

inline const std::vector<TOpenListCase> OpenListCases{
    // Opening marks the selected item, or none.
    {"OpenMarksSelected", TList::Root, {"<Alt+Down>"}, "C", "C", 0, 0, 0, true},
    {"OpenMarksNone",
     TList::Chord,
     {"<F4>"},
     "なし  （メジャー）",
     "なし  （メジャー）",
     -1,
     -1,
     0,
     true},
    {"AltDownAgainCloses", TList::Root, {"<Alt+Down>", "<Alt+Down>"}, "C", "C", -1, 0, 0, false},
    // The arrows move the mark, and the field and the selection follow at once.
    {"Down", TList::Root, {"<Alt+Down>", "<Down>"}, "C♯(D♭)", "C♯(D♭)", 1, 1, 1, true},
    {"DownFromNone",
     TList::Chord,
     {"<Alt+Down>", "<Down>"},
     "なし  （メジャー）",
     "なし  （メジャー）",
     0,
     0,
     1,
     true},
    {"UpFromNone",
     TList::Chord,
     {"<Alt+Down>", "<Up>"},
     "なし  （メジャー）",
     "なし  （メジャー）",
     -1,
     -1,
     0,
     true},
    {"UpAtFirstItem", TList::Root, {"<Alt+Down>", "<Up>"}, "C", "C", 0, 0, 0, true},
    {"DownAtLastItem", TList::Root, {"b", "<Alt+Down>", "<Down>"}, "B", "B", 11, 11, 1, true},
    {"PageDown", TList::Root, {"<Alt+Down>", "<PgDown>"}, "G", "G", 7, 7, 1, true},
    {"PageUpToFirst", TList::Root, {"<Alt+Down>", "<PgDown>", "<PgUp>"}, "C", "C", 0, 0, 2, true},
    // Enter, Alt+Up and F4 close the list and keep the marked item; so does Esc.
    {"EnterKeeps",
     TList::Root,
     {"<Alt+Down>", "<Down>", "<Down>", "<Return>"},
     "D",
     "D",
     -1,
     2,
     2,
     false},
    {"EnterThenEscape",
     TList::Root,
     {"<Alt+Down>", "<Down>", "<Down>", "<Return>", "<Esc>"},
     "D",
     "D",
     -1,
     2,
     2,
     false},
    {"EscapeKeeps",
     TList::Root,
     {"<Alt+Down>", "<Down>", "<Down>", "<Esc>"},
     "D",
     "D",
     -1,
     2,
     2,
     false},
    {"KeysWithNoItem",
     TList::Chord,
     {"<F4>", "<Down>", "<Down>", "<Return>"},
     "6",
     "6",
     -1,
     1,
     2,
     false},
    {"AfterEdit",
     TList::Chord,
     {"m", "7", "<Backspace>", "<F4>", "<Down>", "<Return>"},
     "なし  （メジャー）",
     "なし  （メジャー）",
     -1,
     0,
     4,
     false},
    {"ReopenMarksPicked",
     TList::Root,
     {"<Alt+Down>", "<Down>", "<Return>", "<Alt+Down>"},
     "C♯(D♭)",
     "C♯(D♭)",
     1,
     1,
     1,
     true},
    // Typing completes as in the closed list, and the mark follows the item.
    {"TypedCompletionMarked", TList::Root, {"<Alt+Down>", "E"}, "E", "", 4, 4, 1, true},
    {"SharpMarked", TList::Root, {"<Alt+Down>", "C", "♯"}, "C♯(D♭)", "(D♭)", 1, 1, 1, true},
    {"AltUpKeepsTyped", TList::Root, {"<Alt+Down>", "E", "<Alt+Up>"}, "E", "", -1, 4, 1, false},
    {"F4KeepsTyped", TList::Root, {"<F4>", "E", "<F4>"}, "E", "", -1, 4, 1, false},
    // Opening puts the selected item in the field and highlights it all, wherever the caret
    // was, so typing replaces it (in the case typed, as with the list closed).
    {"ClickedCaretThenOpenAndType",
     TList::Root,
     {"<ClickField>", "<Alt+Down>", "e", "<Alt+Up>"},
     "e",
     "",
     -1,
     4,
     1,
     false},
    {"EndThenF4AndType", TList::Root, {"<End>", "<F4>", "g", "<F4>"}, "g", "", -1, 7, 1, false},
    {"ClickedCaretThenArrow", TList::Root, {"<ClickField>", "<Arrow>"}, "C", "C", 0, 0, 0, true},
    {"ClickedCaretThenArrowAndType",
     TList::Root,
     {"<ClickField>", "<Arrow>", "d", "<Return>"},
     "d",
     "",
     -1,
     2,
     1,
     false},
    {"OpenShowsItemsCase", TList::Root, {"c", "<Alt+Down>"}, "C", "C", 0, 0, 0, true},
    {"NoMatchMarksNone", TList::Root, {"<Alt+Down>", "h"}, "h", "", -1, -1, 1, true},
    {"BackspaceMarksNone", TList::Root, {"<Alt+Down>", "<Backspace>"}, "", "", -1, -1, 1, true},
    // Leaving the field closes the list, as a click elsewhere does.
    {"LeavingCloses", TList::Root, {"<Alt+Down>", "E", "<FocusOut>"}, "E", "", -1, 4, 1, false},
    // A click on an item takes it and closes the list, the selected item again included.
    {"ClickItem", TList::Chord, {"<Alt+Down>", "<Item:3>"}, "m", "m", -1, 3, 1, false},
    {"ClickSelectedItem", TList::Root, {"<Alt+Down>", "<Item:0>"}, "C", "C", -1, 0, 1, false},
    // The mouse moves the mark alone; Enter then takes the marked item, Esc leaves it.
    {"HoverThenEnter",
     TList::Root,
     {"<Alt+Down>", "<Hover:3>", "<Return>"},
     "D♯(E♭)",
     "D♯(E♭)",
     -1,
     3,
     1,
     false},
    {"HoverThenEscape",
     TList::Root,
     {"<Alt+Down>", "<Hover:3>", "<Esc>"},
     "C",
     "C",
     -1,
     0,
     0,
     false},
};

inline void PrintTo(const TOpenListCase& row, std::ostream* out) {
    *out << row.Name;
}
