// SPDX-License-Identifier: MIT
// Writes the lists' keystroke table and open-list table as JSON, for the page's tests to play,
// and the messages a press sends for every chord, for the sound set's tests:
// {"keystrokes": [...], "openList": [...], "chords": [{"name", "messages"}]}.
#include "chord/chord.h"
#include "midi/midi.h"
#include "tests/platform/keystroke_cases.h"
#include "tests/platform/open_list_cases.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

// Builds one JSON document in a string and prints it to standard output at the end. The two tables
// of cases go through Common, which turns the fields they share into JSON with Steps and Quoted.
// The chords are played into a recording output, one for each root and type, and what it received
// is written as numbers.
std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    return out + '"';
}

std::string Steps(const std::vector<const char*>& steps) {
    // An empty list of steps gives "[]".
    std::string out = "[";
    for (std::size_t i = 0; i < steps.size(); ++i)
        out += (i ? ", " : "") + Quoted(steps[i]);
    return out + ']';
}

class TRecordingOutput final : public TMidiOutput {
public:
    void ShortMsg(std::uint32_t message) override {
        // The string starts as "[", so a size above 1 means that a message is already there and a
        // comma is due.
        Messages += (Messages.size() > 1 ? ", " : "") + std::to_string(message);
    }
    // Left without its closing bracket, which main adds once the chord has been played.
    std::string Messages = "[";
};

// The object is left open, without its "}", so that the caller can add fields of its own before
// closing it.
std::string Common(const char* name, TList list, const std::vector<const char*>& steps,
                   const char* text, const char* highlighted, int itemIndex, int changes) {
    return "{\"name\": " + Quoted(name) + ", \"list\": \"" +
           (list == TList::Root ? "root" : "chord") + "\", \"steps\": " + Steps(steps) +
           ", \"text\": " + Quoted(text) + ", \"highlighted\": " + Quoted(highlighted) +
           ", \"itemIndex\": " + std::to_string(itemIndex) +
           ", \"changes\": " + std::to_string(changes);
}

} // namespace

int main() {
    std::string out = "{\"keystrokes\": [\n";
    for (std::size_t i = 0; i < KeystrokeCases.size(); ++i) {
        const TKeystrokeCase& row = KeystrokeCases[i];
        out += (i ? ",\n" : "") +
               Common(row.Name, row.List, row.Steps, row.Text, row.Highlighted, row.ItemIndex,
                      row.Changes) +
               '}';
    }
    out += "\n], \"openList\": [\n";
    for (std::size_t i = 0; i < OpenListCases.size(); ++i) {
        const TOpenListCase& row = OpenListCases[i];
        // Adds the two fields that only open-list rows have, then closes the object.
        out += (i ? ",\n" : "") +
               Common(row.Name, row.List, row.Steps, row.Text, row.Highlighted, row.ItemIndex,
                      row.Changes) +
               ", \"listHighlight\": " + std::to_string(row.ListHighlight) +
               ", \"open\": " + (row.Open ? "true" : "false") + '}';
    }
    out += "\n], \"chords\": [\n";
    for (std::int32_t root = 0; root < RootCount; ++root)
        for (std::int32_t type = 0; type < ChordTypeCount; ++type) {
            // A new output for each chord, so that its messages start from an empty array.
            TRecordingOutput played;
            PlayChord(played, root, type);
            // Root and type are both 0 only for the first chord, the one with no comma before it.
            out += (root || type ? ",\n" : "") + std::string("{\"name\": ") +
                   Quoted(ChordName(root, type)) + ", \"messages\": " + played.Messages + "]}";
        }
    out += "\n]}\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}
