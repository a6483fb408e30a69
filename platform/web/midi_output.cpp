// SPDX-License-Identifier: MIT
#include "platform/midi.h"

std::unique_ptr<TMidiOutput> OpenDefaultMidiOutput() {
    if (const TMidiOutputFactory& factory = DefaultMidiOutputFactory())
        return factory();
    return nullptr;
}
