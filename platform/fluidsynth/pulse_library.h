// SPDX-License-Identifier: MIT
#pragma once
// libpulse, loaded on the synthesizer's worker when the first sound starts rather than linked:
// the program starts as fast without it, and runs where it is missing.

#include <pulse/pulseaudio.h>

// Each of these is declared in <pulse/pulseaudio.h>; the table's entries take their types from
// there.
#define HARMODEX_PULSE_FUNCTIONS(F)                                                                \
    F(pa_threaded_mainloop_new)                                                                    \
    F(pa_threaded_mainloop_free)                                                                   \
    F(pa_threaded_mainloop_start)                                                                  \
    F(pa_threaded_mainloop_stop)                                                                   \
    F(pa_threaded_mainloop_lock)                                                                   \
    F(pa_threaded_mainloop_unlock)                                                                 \
    F(pa_threaded_mainloop_get_api)                                                                \
    F(pa_mainloop_api_once)                                                                        \
    F(pa_context_new)                                                                              \
    F(pa_context_unref)                                                                            \
    F(pa_context_connect)                                                                          \
    F(pa_context_disconnect)                                                                       \
    F(pa_context_get_state)                                                                        \
    F(pa_context_set_state_callback)                                                               \
    F(pa_stream_new)                                                                               \
    F(pa_stream_unref)                                                                             \
    F(pa_stream_connect_playback)                                                                  \
    F(pa_stream_disconnect)                                                                        \
    F(pa_stream_get_state)                                                                         \
    F(pa_stream_set_state_callback)                                                                \
    F(pa_stream_set_write_callback)                                                                \
    F(pa_stream_set_underflow_callback)                                                            \
    F(pa_stream_begin_write)                                                                       \
    F(pa_stream_cancel_write)                                                                      \
    F(pa_stream_write)                                                                             \
    F(pa_stream_set_buffer_attr)                                                                   \
    F(pa_operation_unref)

struct TPulseLibrary {
#define HARMODEX_PULSE_ENTRY(name) decltype(&::name) name = nullptr;
    HARMODEX_PULSE_FUNCTIONS(HARMODEX_PULSE_ENTRY)
#undef HARMODEX_PULSE_ENTRY
};

// Null when the library or one of its functions is missing. Once resolved it stays loaded for
// the life of the program: a stream left behind by a server that hangs may still run in it.
const TPulseLibrary* LoadPulse();
