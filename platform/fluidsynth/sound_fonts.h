// SPDX-License-Identifier: MIT
#pragma once
// Finding and loading the General MIDI sound set.

#include "fluid_library.h"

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

// Loads the first of `paths` that FluidSynth reads as a sound set and selects the piano; the
// path, or empty when none would load.
std::string LoadSoundFont(const TFluidSynth& fluid, fluid_synth_t* synth,
                          const std::vector<std::string>& paths);

// The terminal's one line when Play must stay silent for want of a sound set, or of FluidSynth.
void ReportNoSoundSet(const std::vector<std::string>& tried);
void ReportNoFluidSynth(const std::string& library);
