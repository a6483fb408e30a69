// SPDX-License-Identifier: MIT
// Measures on a recording (mono Float32Array samples).

// Below this a sample counts as digital silence: a sounding chord never stays there for long.
export const SilentLevel = 1e-5;

export function Peak(samples, from = 0, to = samples.length) {
    let peak = 0;
    for (let i = from; i < to; ++i)
        peak = Math.max(peak, Math.abs(samples[i]));
    return peak;
}

export function Decibels(amplitude) {
    return 20 * Math.log10(amplitude);
}

// The first sample at or above the level, or -1.
export function Onset(samples, level = 1e-3, from = 0) {
    for (let i = from; i < samples.length; ++i)
        if (Math.abs(samples[i]) >= level)
            return i;
    return -1;
}

// The runs of at least `length` silent samples between from and to, as [start, length].
export function SilentRuns(samples, length, from = 0, to = samples.length) {
    const runs = [];
    let start = -1;
    for (let i = from; i <= to; ++i) {
        const silent = i < to && Math.abs(samples[i]) < SilentLevel;
        if (silent && start < 0)
            start = i;
        if (!silent && start >= 0) {
            if (i - start >= length)
                runs.push([start, i - start]);
            start = -1;
        }
    }
    return runs;
}

// The magnitude of one frequency in a Hann-windowed stretch of the recording (Goertzel).
export function Magnitude(samples, from, length, frequency, sampleRate) {
    const w = (2 * Math.PI * frequency) / sampleRate;
    const coefficient = 2 * Math.cos(w);
    let s1 = 0;
    let s2 = 0;
    for (let n = 0; n < length; ++n) {
        const hann = 0.5 - 0.5 * Math.cos((2 * Math.PI * n) / (length - 1));
        const s0 = samples[from + n] * hann + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return Math.sqrt(s1 * s1 + s2 * s2 - coefficient * s1 * s2) / length;
}

// Equal temperament, A4 = 440 Hz.
export function KeyFrequency(key) {
    return 440 * 2 ** ((key - 69) / 12);
}

// A new chord's first sound at or after `from`: the first sample well above both the level and
// what still sounded just before.
export function Attack(samples, sampleRate, from, level = 1e-3) {
    const tail = Peak(samples, Math.max(0, from - Math.round(sampleRate / 50)), from);
    return Onset(samples, Math.max(level, 4 * tail), from);
}
