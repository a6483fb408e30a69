// SPDX-License-Identifier: MIT
#pragma once

// Counts for the length of a scope: how deep a piece of code is in calls of its own kind.
class TScopedCount {
public:
    explicit TScopedCount(int& count) : Count(count) { ++Count; }
    ~TScopedCount() { --Count; }
    TScopedCount(const TScopedCount&) = delete;
    TScopedCount& operator=(const TScopedCount&) = delete;

private:
    int& Count;
};
