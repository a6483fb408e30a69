// SPDX-License-Identifier: MIT
#include "platform/midi.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, whose types it uses.
#include <mmsystem.h>

namespace {

// The MIDI mapper, the output the user chose for the system; closing is destroying it.
class TWinMmOutput final : public TMidiOutput {
public:
    explicit TWinMmOutput(HMIDIOUT handle) : Handle(handle) {}
    ~TWinMmOutput() override { midiOutClose(Handle); }
    TWinMmOutput(const TWinMmOutput&) = delete;
    TWinMmOutput& operator=(const TWinMmOutput&) = delete;

    void ShortMsg(std::uint32_t message) override { midiOutShortMsg(Handle, message); }

private:
    HMIDIOUT Handle;
};

} // namespace

std::unique_ptr<TMidiOutput> OpenSystemMidiOutput() {
    HMIDIOUT handle = nullptr;
    if (midiOutOpen(&handle, MIDI_MAPPER, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        return nullptr; // no output: Play stays silent
    return std::make_unique<TWinMmOutput>(handle);
}
