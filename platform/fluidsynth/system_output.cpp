// SPDX-License-Identifier: MIT
#include "platform/fluidsynth/synthesizer.h"

std::unique_ptr<TMidiOutput> OpenDefaultMidiOutput() {
    if (const TMidiOutputFactory& factory = DefaultMidiOutputFactory())
        return factory();
    return TSynthesizer::Open(TSynthesizerOptions{});
}
