// SPDX-License-Identifier: MIT
// Apart from midi.cpp: the toolkit-free library calls into no backend.
#include "platform/midi.h"

std::unique_ptr<TMidiOutput> OpenDefaultMidiOutput() {
    if (const TMidiOutputFactory& factory = DefaultMidiOutputFactory())
        return factory();
    return OpenSystemMidiOutput();
}
