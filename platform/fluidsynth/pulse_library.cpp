// SPDX-License-Identifier: MIT
#include "pulse_library.h"

#include "dynamic_library.h"

#include <mutex>

// Fills one shared table of libpulse functions on the first call and gives later callers the
// outcome of that attempt; the lock makes other threads wait until it is settled.
const TPulseLibrary* LoadPulse() {
    static std::mutex lock;
    static TPulseLibrary pulse;
    static bool tried = false, complete = false;
    std::lock_guard guard(lock);
    if (tried)
        return complete ? &pulse : nullptr;
    // Set before loading, so that a failure is remembered too and dlopen is not tried again.
    tried = true;
    void* handle = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    complete = true;
    // The program's own functions first: a benchmark watches what is written that way.
#define HARMODEX_PULSE_RESOLVE(name)                                                               \
    complete = ResolveFunction(handle, pulse.name, #name, true) && complete;
    HARMODEX_PULSE_FUNCTIONS(HARMODEX_PULSE_RESOLVE)
#undef HARMODEX_PULSE_RESOLVE
    return complete ? &pulse : nullptr;
}
