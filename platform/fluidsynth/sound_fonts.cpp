// SPDX-License-Identifier: MIT
#include "sound_fonts.h"

#include "tuning.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

// FluidSynth reports every missing file as an error; a missing sound set is no error here.
bool IsFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// General MIDI's start: the grand piano on every channel but the drums. Its samples are read
// here, not on the rendering thread at the first note. The drum kit is left unselected: the
// program plays the piano only, and the kit's samples are a large part of a General MIDI set.
// A program change selects it, or any other preset, when it is wanted.
void SelectPianos(const TFluidSynth& fluid, fluid_synth_t* synth) {
    for (int channel = 0; channel < fluid.fluid_synth_count_midi_channels(synth); ++channel)
        if (channel != tuning::DrumChannel)
            fluid.fluid_synth_program_change(synth, channel, 0);
}

// The same file, as the system resolves links, and of the size the copy was taken from.
bool IsSource(const std::string& path, const TPianoSet& piano) {
    std::error_code error;
    if (!std::filesystem::equivalent(path, piano.Source, error) || error)
        return false;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return !error && size == piano.SourceSize;
}

std::string List(const std::vector<std::string>& paths) {
    std::string list;
    for (const std::string& path : paths)
        list += (list.empty() ? "" : ", ") + path;
    return list.empty() ? "no file given" : list;
}

} // namespace

std::vector<std::string> DistributionSoundFonts() {
    return {
        "/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf3/default-GM.sf3",
        "/usr/share/soundfonts/default.sf2",    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
        "/usr/share/sounds/sf2/TimGM6mb.sf2",
    };
}

std::vector<std::string> ExistingFiles(const std::vector<std::string>& paths) {
    std::vector<std::string> files;
    for (const std::string& path : paths)
        if (IsFile(path) && std::find(files.begin(), files.end(), path) == files.end())
            files.push_back(path);
    return files;
}

void PutFluidDefaultFirst(const TFluidSynth& fluid, fluid_settings_t* settings,
                          std::vector<std::string>& paths) {
    char* own = nullptr;
    if (fluid.fluid_settings_dupstr(settings, "synth.default-soundfont", &own) == FLUID_OK && own &&
        IsFile(own)) {
        std::erase(paths, std::string(own));
        paths.insert(paths.begin(), own);
    }
    fluid.fluid_free(own);
}

TPianoSet BuiltPianoSet() {
    TPianoSet piano{{}, HARMODEX_PIANO_SOURCE, HARMODEX_PIANO_SOURCE_SIZE};
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        piano.Path = (program.parent_path() / HARMODEX_PIANO_FROM_PROGRAM).lexically_normal();
    return piano;
}

void PlacePianoSet(const TPianoSet& piano, std::vector<std::string>& paths) {
    if (!IsFile(piano.Path) || std::find(paths.begin(), paths.end(), piano.Path) != paths.end())
        return;
    const auto source = std::find_if(
        paths.begin(), paths.end(), [&](const std::string& path) { return IsSource(path, piano); });
    paths.insert(source, piano.Path);
}

std::string LoadSoundFont(const TFluidSynth& fluid, fluid_synth_t* synth,
                          const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (!fluid.fluid_is_soundfont(path.c_str()))
            continue;
        const int id = fluid.fluid_synth_sfload(synth, path.c_str(), 0);
        if (id == FLUID_FAILED)
            continue;
        // A set without the piano would stay silent: the next is tried.
        fluid_sfont_t* set = fluid.fluid_synth_get_sfont_by_id(synth, id);
        if (!set || !fluid.fluid_sfont_get_preset(set, 0, 0)) {
            fluid.fluid_synth_sfunload(synth, id, 1);
            continue;
        }
        SelectPianos(fluid, synth);
        return path;
    }
    return {};
}

void ReportNoSoundSet(const std::vector<std::string>& tried) {
    std::fprintf(stderr,
                 "harmodex: no readable General MIDI sound set (tried %s): Play stays silent "
                 "until one is installed, such as Debian's fluid-soundfont-gm\n",
                 List(tried).c_str());
}

void ReportNoFluidSynth(const std::string& library) {
    std::fprintf(stderr,
                 "harmodex: no FluidSynth library (%s): Play stays silent until it is "
                 "installed, such as Debian's libfluidsynth3\n",
                 library.c_str());
}
