// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <functional>
#include <thread>

// How long a test waits for what it started (a server, a window, a sound) before it gives up:
// generous, since CI may run on two busy cores, while each wait ends as soon as its condition
// holds.
constexpr std::chrono::seconds Patience{120};
constexpr int PatienceMs = std::chrono::milliseconds(Patience).count();

// Looks at the condition every `poll` until it holds, for up to `timeout`; runs `meanwhile`
// between looks (an event loop that must go on, say). False when the time ran out.
inline bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                    std::chrono::microseconds poll = std::chrono::milliseconds(5),
                    const std::function<void()>& meanwhile = {}) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (meanwhile)
            meanwhile();
        std::this_thread::sleep_for(poll);
    }
    return true;
}
