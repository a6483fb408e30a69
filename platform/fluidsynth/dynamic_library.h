// SPDX-License-Identifier: MIT
#pragma once
// Libraries loaded when the sound starts rather than linked, so that the window shows before
// they and their dependencies have loaded.

#include <dlfcn.h>
#include <type_traits>

// Resolves one entry of a table of functions; false when the library lacks it. With `global`,
// a function of the same name that the program itself exports comes first, as it would for a
// linked library.
template <class TFunction>
bool ResolveFunction(void* library, TFunction& entry, const char* name, bool global = false) {
    void* found = global ? dlsym(RTLD_DEFAULT, name) : nullptr;
    if (!found)
        found = dlsym(library, name);
    entry = reinterpret_cast<std::remove_reference_t<TFunction>>(found);
    return entry != nullptr;
}
