// SPDX-License-Identifier: MIT
#include "platform/midi.h"

#include <emscripten.h>

// The page's synthesizer (web/sound/sound.js): whether it can sound here, and one packed
// message at a time. It is looked up at each call, so that the page can load it after us.
EM_JS(int, SoundOpenJs, (), { return globalThis.HarmodexSound && HarmodexSound.Open() ? 1 : 0; });
EM_JS(void, SoundShortMsgJs, (std::uint32_t message), {
    if (globalThis.HarmodexSound)
        HarmodexSound.ShortMsg(message >>> 0);
});

namespace {

class TWebAudioOutput final : public TMidiOutput {
public:
    void ShortMsg(std::uint32_t message) override { SoundShortMsgJs(message); }
};

} // namespace

std::unique_ptr<TMidiOutput> OpenSystemMidiOutput() {
    if (!SoundOpenJs())
        return nullptr; // no secure context: Play stays silent, the page said why
    return std::make_unique<TWebAudioOutput>();
}
