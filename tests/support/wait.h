// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <functional>
#include <thread>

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
