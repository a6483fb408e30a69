// SPDX-License-Identifier: MIT
#include "chord/chord.h"
#include "keyboard/keyboard.h"
#include "platform/canvas.h"

#include <benchmark/benchmark.h>

namespace {
// One full redraw of the window's picture, as after every change of selection.
void Redraw(benchmark::State& state) {
    const auto chordType = static_cast<std::int32_t>(state.range(0));
    TPicture picture(KeyboardWidth, KeyboardHeight, 1.0);
    TCanvas canvas(picture);
    for (auto _ : state) {
        DrawKeyboard(canvas, KeyboardWidth, KeyboardHeight, 0, chordType);
        benchmark::DoNotOptimize(picture.Pixels.data());
        benchmark::ClobberMemory();
    }
}
} // namespace

// C major, the start picture, and 6(9), a chord with the most markers.
BENCHMARK(Redraw)->ArgName("chordType")->Arg(0)->Arg(ChordTypeCount - 1);
