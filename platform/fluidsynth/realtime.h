// SPDX-License-Identifier: MIT
#pragma once
// Real-time scheduling for the threads that render sound, so that a busy machine delays no
// buffer. Where the system grants none, threads run as they are.

// Raises the calling thread: SCHED_FIFO where the process may, or else through RealtimeKit on
// the system bus, as desktops grant it to ordinary users. Blocks for a D-Bus round trip at
// most; call it where that delays no sound, never on a thread that renders. False when neither
// was allowed.
bool MakeThreadRealtime(int priority);

// While it lives, the calling thread is scheduled with SCHED_FIFO, and so is every thread it
// starts: a FluidSynth driver's thread, and the threads of the libraries that driver uses.
class TRealtimeScope {
public:
    TRealtimeScope(bool wanted, int priority);
    ~TRealtimeScope();
    TRealtimeScope(const TRealtimeScope&) = delete;
    TRealtimeScope& operator=(const TRealtimeScope&) = delete;

private:
    int Policy = 0;
    int Priority = 0;
    bool Raised = false;
};
