// SPDX-License-Identifier: MIT
#pragma once

// What the user does to the root list or the chord list, from the window's start state, and
// what the list shows and reports afterwards. Shared by the list's own tests and the window's.

#include <ostream>
#include <vector>

enum class TList { Root, Chord };

// A step is one of
//   plain text        each character typed as a key press
//   "<Key>"           a key as QKeySequence spells it: "<Backspace>", "<Alt+Down>", "<Ctrl+A>"
//   "<FocusOut>"      Tab to the next control
//   "<ClickField>"    a click into the field after its text, which places the caret there
//   "<Arrow>"         a click on the list's arrow, which opens or closes the list
//   "<Click:N>"       open the list with the mouse on its arrow and click item N
//   "<Paste:T>"       T on the clipboard, then Ctrl+V
//   "<Preedit:T>"     an input method composes T ("" ends the composition unchanged)
//   "<Commit:T>"      an input method commits T
//   "<Wheel:D>"       the mouse wheel over the field turned by D (120 a notch, negative
//                     downwards)
//   "<Item:N>"        click item N of the open list
//   "<Hover:N>"       move the mouse over item N of the open list
struct TKeystrokeCase {
    const char* Name;
    TList List;
    std::vector<const char*> Steps;
    const char* Text;        // shown in the field
    const char* Highlighted; // the selected part of the field
    int ItemIndex;
    int Changes; // OnChange events
};

// The start state: the root list shows "C" with item 0 selected, the chord list shows its
// first item's text with no item selected; the list has the focus with its text highlighted.
inline const std::vector<TKeystrokeCase> KeystrokeCases{
    // Typing completes from the first item that begins with the text, ignoring case.
    {"LowerCaseRoot", TList::Root, {"d"}, "d", "", 2, 1},
    {"SharpCompletes", TList::Root, {"C", "♯"}, "C♯(D♭)", "(D♭)", 1, 1},
    {"SameItemRaisesNothing", TList::Root, {"c"}, "c", "", 0, 0},
    {"MinorSevenFlatFive", TList::Chord, {"m", "7", "-"}, "m7-5", "5", 13, 3},
    {"TypedCaseKept", TList::Chord, {"M", "a"}, "Maj7", "j7", 6, 2},
    {"SpaceCompletes", TList::Chord, {"m", " "}, "m maj7", "maj7", 7, 2},
    {"JapaneseCompletes", TList::Chord, {"な"}, "なし  （メジャー）", "し  （メジャー）", 0, 1},
    // A character that no item begins with is typed as usual and selects nothing.
    {"NoMatch", TList::Root, {"h"}, "h", "", -1, 1},
    {"NoMatchAfterCompletion", TList::Root, {"C", "x"}, "Cx", "", -1, 1},
    {"MatchAfterNoMatch", TList::Root, {"x", "<Backspace>", "e"}, "e", "", 4, 3},
    // Backspace in a field that holds text selects nothing; in an empty one it does nothing.
    {"BackspaceOverRest", TList::Chord, {"M", "a", "<Backspace>"}, "Ma", "", -1, 3},
    {"BackspaceInEmptyField", TList::Root, {"<Backspace>", "<Backspace>"}, "", "", -1, 1},
    {"BackspaceAtStart", TList::Root, {"<Home>", "<Backspace>"}, "C", "", -1, 1},
    // Other edits select nothing, even when the text is an item's.
    {"DeleteEdits", TList::Root, {"<Delete>"}, "", "", -1, 1},
    {"DeleteAtEndChangesNothing", TList::Root, {"<End>", "<Delete>"}, "C", "", 0, 0},
    {"PasteEdits", TList::Root, {"<Paste:D>"}, "D", "", -1, 1},
    // Enter, Esc and leaving the field change nothing and never add an item.
    {"EnterAfterNoMatch", TList::Root, {"h", "<Return>"}, "h", "", -1, 1},
    {"EnterAfterItemText", TList::Chord, {"m", "7", "<Backspace>", "<Return>"}, "m", "", -1, 3},
    {"EscapeAfterNoMatch", TList::Root, {"h", "<Esc>"}, "h", "", -1, 1},
    {"FocusOutAfterItemText",
     TList::Chord,
     {"m", "7", "<Backspace>", "<FocusOut>"},
     "m",
     "",
     -1,
     3},
    {"FocusOutAfterPaste", TList::Root, {"<Paste:D>", "<FocusOut>"}, "D", "", -1, 1},
    // Line editing keys move and select as in any text field.
    {"EditingKeys", TList::Root, {"C", "♯", "<Home>", "<Shift+Right>"}, "C♯(D♭)", "C", 1, 1},
    {"SelectAll", TList::Chord, {"m", "7", "<Ctrl+A>"}, "m7", "m7", 5, 2},
    // The arrow keys pick the neighbouring item while the list is closed.
    {"Down", TList::Root, {"<Down>"}, "C♯(D♭)", "C♯(D♭)", 1, 1},
    {"DownUp", TList::Root, {"<Down>", "<Up>"}, "C", "C", 0, 2},
    {"UpAtFirstItem", TList::Root, {"<Up>"}, "C", "C", 0, 0},
    {"DownAtLastItem", TList::Root, {"b", "<Down>"}, "b", "", 11, 1},
    {"DownWithNoItem", TList::Chord, {"<Down>"}, "なし  （メジャー）", "なし  （メジャー）", 0, 1},
    {"UpWithNoItem", TList::Chord, {"<Up>"}, "なし  （メジャー）", "なし  （メジャー）", -1, 0},
    {"DownAfterEdit", TList::Root, {"h", "<Down>"}, "C", "C", 0, 2},
    // A notch of the wheel is a step; smaller turns add up to one, and turning back drops
    // what is left of a notch.
    {"Wheel", TList::Chord, {"<Wheel:-120>"}, "なし  （メジャー）", "なし  （メジャー）", 0, 1},
    {"WheelTwoQuarters", TList::Root, {"<Wheel:-30>", "<Wheel:-30>"}, "C", "C", 0, 0},
    {"WheelFourQuarters",
     TList::Root,
     {"<Wheel:-30>", "<Wheel:-30>", "<Wheel:-30>", "<Wheel:-30>"},
     "C♯(D♭)",
     "C♯(D♭)",
     1,
     1},
    {"WheelTurnedBack", TList::Root, {"<Wheel:-90>", "<Wheel:30>", "<Wheel:-90>"}, "C", "C", 0, 0},
    // Picking from the list with the mouse (the open list's keys have a table of their own).
    {"MouseChoice", TList::Chord, {"<Click:3>"}, "m", "m", 3, 1},
    {"MouseChoiceOfSelectedItem", TList::Root, {"<Click:0>"}, "C", "C", 0, 1},
    // What an input method commits is typed; a composition alone changes nothing.
    {"InputMethodCommit", TList::Chord, {"<Commit:m7>"}, "m7", "", 5, 2},
    {"InputMethodSharp", TList::Root, {"<Commit:C♯>"}, "C♯(D♭)", "(D♭)", 1, 1},
    {"InputMethodComposition",
     TList::Chord,
     {"<Preedit:な>", "<Commit:な>"},
     "なし  （メジャー）",
     "し  （メジャー）",
     0,
     1},
    {"InputMethodCancelled",
     TList::Chord,
     {"<Preedit:な>", "<Preedit:>"},
     "なし  （メジャー）",
     "なし  （メジャー）",
     -1,
     0},
};

inline void PrintTo(const TKeystrokeCase& row, std::ostream* out) {
    *out << row.Name;
}
