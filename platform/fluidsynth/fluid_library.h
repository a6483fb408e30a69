// SPDX-License-Identifier: MIT
#pragma once
// FluidSynth, loaded when the synthesizer starts rather than linked: its dozens of dependencies
// would otherwise load before the window can show.

#include <fluidsynth.h>
#include <memory>
#include <string>

// Each of these is declared in <fluidsynth.h>; the table's entries take their types from there.
#define HARMODEX_FLUID_FUNCTIONS(F)                                                                \
    F(fluid_set_log_function)                                                                      \
    F(fluid_free)                                                                                  \
    F(fluid_is_soundfont)                                                                          \
    F(new_fluid_settings)                                                                          \
    F(delete_fluid_settings)                                                                       \
    F(fluid_settings_setnum)                                                                       \
    F(fluid_settings_setint)                                                                       \
    F(fluid_settings_setstr)                                                                       \
    F(fluid_settings_dupstr)                                                                       \
    F(new_fluid_synth)                                                                             \
    F(delete_fluid_synth)                                                                          \
    F(fluid_synth_sfload)                                                                          \
    F(fluid_synth_sfunload)                                                                        \
    F(fluid_synth_get_sfont_by_id)                                                                 \
    F(fluid_sfont_get_preset)                                                                      \
    F(fluid_synth_count_midi_channels)                                                             \
    F(fluid_synth_noteon)                                                                          \
    F(fluid_synth_noteoff)                                                                         \
    F(fluid_synth_key_pressure)                                                                    \
    F(fluid_synth_cc)                                                                              \
    F(fluid_synth_program_change)                                                                  \
    F(fluid_synth_channel_pressure)                                                                \
    F(fluid_synth_pitch_bend)                                                                      \
    F(fluid_synth_all_sounds_off)                                                                  \
    F(fluid_synth_write_float)                                                                     \
    F(fluid_synth_get_active_voice_count)                                                          \
    F(new_fluid_audio_driver2)                                                                     \
    F(delete_fluid_audio_driver)

struct TFluidSynth {
#define HARMODEX_FLUID_ENTRY(name) decltype(&::name) name = nullptr;
    HARMODEX_FLUID_FUNCTIONS(HARMODEX_FLUID_ENTRY)
#undef HARMODEX_FLUID_ENTRY
};

// Null when the library or one of its functions is missing. A library once resolved stays
// loaded and resolved for the life of the program, exit included: the synthesizers opened later
// share it, one still open at exit frees its parts through it, a driver left behind may still
// run in it, and unloading a library that has started audio threads is not safe. FluidSynth's
// and ALSA's messages are silenced from then on.
const TFluidSynth* LoadFluidSynth(const std::string& library);

struct TFluidDeleter {
    const TFluidSynth* Fluid = nullptr;
    void operator()(fluid_settings_t* settings) const { Fluid->delete_fluid_settings(settings); }
    void operator()(fluid_synth_t* synth) const { Fluid->delete_fluid_synth(synth); }
    void operator()(fluid_audio_driver_t* driver) const {
        Fluid->delete_fluid_audio_driver(driver);
    }
};
template <class T> using TFluidPtr = std::unique_ptr<T, TFluidDeleter>;
