// SPDX-License-Identifier: MIT
#include "platform/fluidsynth/synthesizer.h"

#include <cstdlib>
#include <sstream>

namespace {

// HARMODEX_SOUND_FONTS, a colon-separated list of sound sets, takes the place of the system's.
TSynthesizerOptions SystemOptions() {
    TSynthesizerOptions options;
    if (const char* list = std::getenv("HARMODEX_SOUND_FONTS"); list && *list) {
        std::vector<std::string> paths;
        std::istringstream in(list);
        for (std::string path; std::getline(in, path, ':');)
            if (!path.empty())
                paths.push_back(path);
        options.SoundFonts = paths;
    }
    return options;
}

} // namespace

std::unique_ptr<TMidiOutput> OpenSystemMidiOutput() {
    return TSynthesizer::Open(SystemOptions());
}
