// SPDX-License-Identifier: MIT
#include "platform/fluidsynth/synthesizer.h"

std::unique_ptr<TMidiOutput> OpenSystemMidiOutput() {
    return TSynthesizer::Open(TSynthesizerOptions{});
}
