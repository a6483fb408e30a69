// SPDX-License-Identifier: MIT
// The desktop's piano alone, the build's copy of FluidR3's preset: through the program's own
// synthesizer it sounds exactly as FluidR3 does, sample for sample; it takes FluidR3's place in
// the search and nothing else's; and a copy that is missing or broken leaves the search as it
// was.
#include "chord/chord.h"
#include "midi/midi.h"
#include "platform/fluidsynth/sound_fonts.h"
#include "platform/fluidsynth/synthesizer.h"
#include "support/recording_midi_output.h"
#include "support/sound.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The build passes both paths in as macros: the small copy and the full set it is compared with.
const std::string Copy = HARMODEX_DESKTOP_PIANO_SET;
const std::string Source = HARMODEX_PIANO_SOURCE;

// With no audio driver to try, nothing else consumes the sound and the test alone decides when
// frames are rendered.
TSynthesizerOptions WithoutAudio() {
    TSynthesizerOptions options;
    options.AudioDrivers.clear();
    return options;
}

// Each chord of the table, cut off after a while, then every key the table plays, alone and
// held until it has died away.
TSound PlayEverything(TSynthesizer& synthesizer) {
    TSound all;
    const auto append = [&](const TSound& part) {
        all.Left.insert(all.Left.end(), part.Left.begin(), part.Left.end());
        all.Right.insert(all.Right.end(), part.Right.begin(), part.Right.end());
    };
    // A second output records the same chords, so the keys to play alone come from what PlayChord
    // really sends rather than from a list kept here.
    auto recording = std::make_shared<TMidiRecording>();
    TRecordingMidiOutput recorder(recording);
    for (std::int32_t root = 0; root < RootCount; ++root)
        for (std::int32_t type = 0; type < ChordTypeCount; ++type) {
            PlayChord(synthesizer, root, type);
            PlayChord(recorder, root, type);
            append(Render(synthesizer, Seconds(0.5)));
            synthesizer.ShortMsg(ShortMessage(0xB0, 120, 0)); // all sound off
            // This short stretch gives the cut time to act before the next chord, and is compared
            // as well.
            append(Render(synthesizer, Seconds(0.05)));
        }
    std::set<std::uint32_t> keys;
    // Masking with 0xF0 drops the channel and skips program changes. The shift binds before the &,
    // so 0x7F3C90 gives 0x7F3C and then key 0x3C.
    for (const std::uint32_t message : recording->Messages)
        if ((message & 0xF0) == NoteOnStatus)
            keys.insert(message >> 8 & 0x7F);
    // The twelve roots alone give twelve different keys, so fewer would mean the recording had
    // missed chords.
    EXPECT_GE(keys.size(), 12u);
    for (const std::uint32_t key : keys) {
        // These notes bypass PlayChord, so the piano has to be selected explicitly.
        synthesizer.ShortMsg(PianoProgramChange);
        synthesizer.ShortMsg(ShortMessage(NoteOnStatus, key, Velocity));
        append(Render(synthesizer, Seconds(8)));
    }
    return all;
}

TEST(PianoSet, SoundsAsTheWholeSetSampleForSample) {
    TSynthesizerOptions whole = WithoutAudio(), piano = WithoutAudio();
    whole.SoundFonts = {Source};
    piano.SoundFonts = {Copy};
    auto expectedSynthesizer = OpenLoaded(whole);
    auto gotSynthesizer = OpenLoaded(piano);
    ASSERT_NE(expectedSynthesizer, nullptr);
    ASSERT_NE(gotSynthesizer, nullptr);
    const TSound expected = PlayEverything(*expectedSynthesizer);
    const TSound got = PlayEverything(*gotSynthesizer);
    // Without this, two silent synthesizers would count as a perfect match.
    ASSERT_GT(expected.Peak(), 0.1f);
    // std::mismatch gets no end for the second range, so a shorter one would be read past its end.
    ASSERT_EQ(got.Left.size(), expected.Left.size());
    for (const auto& [channel, want, have] : {std::tuple{"left", &expected.Left, &got.Left},
                                              std::tuple{"right", &expected.Right, &got.Right}}) {
        // The index of the first differing frame, or the full length when the channels are
        // identical. Samples are compared exactly, with no tolerance.
        const std::size_t at = static_cast<std::size_t>(
            std::mismatch(want->begin(), want->end(), have->begin()).first - want->begin());
        if (at < want->size())
            ADD_FAILURE() << channel << " first differs at frame " << at << " of " << want->size()
                          << ": " << (*want)[at] << " against " << (*have)[at];
    }
    // The copy has to be less than a tenth of the size of the full set.
    EXPECT_LT(fs::file_size(Copy) * 10, fs::file_size(Source));
}

// Links and sizes, the way a distribution's alternatives lay them out.
TEST(PianoSet, TakesTheSourceSetsPlaceOnly) {
    const fs::path dir = fs::temp_directory_path() / "harmodex-piano-place";
    // The folder name is fixed, so leftovers of an interrupted run must go first, or creating the
    // link would fail.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string fluid = dir / "FluidR3_GM.sf2", other = dir / "TimGM6mb.sf2",
                      link = dir / "default-GM.sf2", piano = dir / "piano.sf2";
    // Ten bytes, matching the size given to the copy below. The temporary stream closes at the end
    // of the statement, so the size on disk is final.
    std::ofstream(fluid) << "0123456789";
    std::ofstream(other) << "other";
    std::ofstream(piano) << "piano";
    fs::create_symlink(fluid, link);
    const TPianoSet copy{piano, fluid, 10};
    struct Case {
        const char* what;
        TPianoSet piano;
        std::vector<std::string> paths, placed;
    };
    // The copy goes before the first path that leads to the source file, even through a link,
    // provided the size agrees: {other, link, fluid} puts it before link. With size 11 against the
    // real 10 nothing matches, and it goes last. A copy that is not a regular file, or is already
    // listed, leaves the list alone.
    const std::vector<Case> cases = {
        {"no set installed", copy, {}, {piano}},
        {"the default is FluidR3", copy, {link, fluid, other}, {piano, link, fluid, other}},
        {"FluidR3 itself first", copy, {fluid, other}, {piano, fluid, other}},
        {"another set first", copy, {other, link, fluid}, {other, piano, link, fluid}},
        {"another set alone", copy, {other}, {other, piano}},
        {"the source named through a link", {piano, link, 10}, {fluid}, {piano, fluid}},
        {"a FluidR3 of another size", {piano, fluid, 11}, {fluid, other}, {fluid, other, piano}},
        {"no copy", {(dir / "none.sf2").string(), fluid, 10}, {fluid}, {fluid}},
        {"the copy a folder", {dir.string(), fluid, 10}, {fluid}, {fluid}},
        {"the copy listed already", copy, {other, piano, fluid}, {other, piano, fluid}},
    };
    for (const Case& c : cases) {
        // PlacePianoSet edits the list in place, so each case works on its own copy.
        std::vector<std::string> paths = c.paths;
        PlacePianoSet(c.piano, paths);
        EXPECT_EQ(paths, c.placed) << c.what;
    }
    fs::remove_all(dir);
}

// What the system's search loads: the path, and whether its piano sounds.
std::string LoadedWith(const std::optional<std::string>& piano) {
    TSynthesizerOptions options = WithoutAudio();
    options.PianoSet = piano;
    auto synthesizer = OpenLoaded(options);
    if (!synthesizer)
        return {};
    // A set can load and still lack the piano, so the path counts only if a chord is heard. The
    // "silent: " prefix keeps such a result from equalling a plain path.
    PlayChord(*synthesizer, 0, 0);
    if (Render(*synthesizer, Seconds(0.5)).Peak() < 0.01f)
        return "silent: " + synthesizer->SoundFont();
    return synthesizer->SoundFont();
}

TEST(PianoSet, AMissingOrBrokenCopyLeavesTheSearchAsItWas) {
    const fs::path dir = fs::temp_directory_path() / "harmodex-piano-broken";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ifstream in(Copy, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    // Makes sure the copy was really read, since the broken variants below are cut from these
    // bytes.
    ASSERT_GT(bytes.size(), 4096u);
    const auto write = [&](const char* name, const std::string& content) {
        // The stream is a temporary and closes here, so the content is on disk before the path is
        // used.
        std::ofstream(dir / name, std::ios::binary) << content;
        return (dir / name).string();
    };
    std::string noPreset = bytes; // a sound set whose one preset is not the piano
    // Searches from the end because the sample data earlier in the file could contain the same
    // four bytes by chance.
    const std::size_t phdr = noPreset.rfind("phdr");
    ASSERT_NE(phdr, std::string::npos);
    // In a SoundFont, 8 bytes of chunk name and size come before the first preset, whose 20-byte
    // name comes before its program number. Setting the low byte to 1 moves the preset off program
    // 0, the piano.
    noPreset[phdr + 8 + 20] = 1; // the first preset's program
    std::string noPdta = bytes;
    // The replacement has the same length, so chunk sizes and offsets stay valid and only the name
    // is wrong.
    noPdta.replace(noPdta.rfind("pdta"), 4, "XXXX");

    // The baseline for everything below. It must be a real path that sounds, or the comparisons
    // would only match one failure with another.
    const std::string today = LoadedWith(std::string());
    ASSERT_FALSE(today.empty()) << "no General MIDI sound set installed";
    ASSERT_EQ(today.find("silent"), std::string::npos) << today;
    // Compares the files themselves, so a link to the source counts as the source. Only then may
    // the intact copy take over; otherwise the set found today must stay.
    const bool fluidToday = fs::equivalent(today, Source);
    EXPECT_EQ(LoadedWith(Copy), fluidToday ? Copy : today);

    const std::vector<std::pair<const char*, std::string>> broken = {
        {"missing", (dir / "none.sf2").string()},
        {"empty", write("empty.sf2", "")},
        {"text", write("text.sf2", "not a sound set\n")},
        {"cut short", write("short.sf2", bytes.substr(0, bytes.size() / 2))},
        {"its preset list renamed", write("no-pdta.sf2", noPdta)},
        {"without the piano", write("no-piano.sf2", noPreset)},
        {"a folder", dir.string()},
    };
    // Each broken copy has to be passed over until the same set as in the baseline is loaded and
    // heard.
    for (const auto& [what, path] : broken)
        EXPECT_EQ(LoadedWith(path), today) << what;
    fs::remove_all(dir);
}

} // namespace
