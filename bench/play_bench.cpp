// SPDX-License-Identifier: MIT
#include "chord/chord.h"
#include "midi/midi.h"
#include "platform/midi.h"

#include <benchmark/benchmark.h>

namespace {
// Takes every message and keeps none, so only the playing itself is timed.
class TDiscardingOutput final : public TMidiOutput {
public:
    void ShortMsg(std::uint32_t message) override { benchmark::DoNotOptimize(message); }
};

// One press of the play button: the program change and the chord's note-ons.
void Play(benchmark::State& state) {
    const auto chordType = static_cast<std::int32_t>(state.range(0));
    TDiscardingOutput output;
    for (auto _ : state)
        PlayChord(output, 0, chordType);
}
} // namespace

BENCHMARK(Play)->ArgName("chordType")->Arg(0)->Arg(ChordTypeCount - 1);
