// SPDX-License-Identifier: MIT
#pragma once
// Finding and loading the General MIDI sound set.

#include "fluid_library.h"

#include <cstdint>
#include <string>
#include <vector>

// Where distributions put the General MIDI sets, the machine owner's choice first.
std::vector<std::string> DistributionSoundFonts();

// The regular files among `paths`, each once, in order. Only whether they are there is known
// without FluidSynth; what they hold shows while loading.
std::vector<std::string> ExistingFiles(const std::vector<std::string>& paths);

// Puts FluidSynth's own default set first, when it is a file: only the library can tell it.
void PutFluidDefaultFirst(const TFluidSynth& fluid, fluid_settings_t* settings,
                          std::vector<std::string>& paths);

// The piano alone, taken at build time from a whole set: it sounds as that set's piano does.
struct TPianoSet {
    std::string Path;
    std::string Source;           // the set it was taken from
    std::uintmax_t SourceSize{0}; // that set's size, which tells it from another at that path
};

// The copy the build made, found from the program's own folder: beside the build tree's program
// or under the installed program's share folder.
TPianoSet BuiltPianoSet();

// Puts the piano alone in front of the first of `paths` that is the set it was taken from,
// through whatever links, so that it plays where that set would, with the set itself behind it
// should the copy not load. With no such set it comes last, after the sets that would play
// today. Nothing changes when the copy is no file.
void PlacePianoSet(const TPianoSet& piano, std::vector<std::string>& paths);

// Loads the first of `paths` that FluidSynth reads as a sound set holding the piano (bank 0,
// program 0) and selects the piano; the path, or empty when none would load.
std::string LoadSoundFont(const TFluidSynth& fluid, fluid_synth_t* synth,
                          const std::vector<std::string>& paths);

// The terminal's one line when Play must stay silent for want of a sound set, or of FluidSynth.
void ReportNoSoundSet(const std::vector<std::string>& tried);
void ReportNoFluidSynth(const std::string& library);
