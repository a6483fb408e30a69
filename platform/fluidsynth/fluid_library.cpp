// SPDX-License-Identifier: MIT
#include "fluid_library.h"

#include "dynamic_library.h"

#include <map>
#include <mutex>

namespace {

// FluidSynth and ALSA write a dozen lines to the terminal for one missing audio server, and
// FluidSynth logs from the rendering thread too: what matters is said once, by the synthesizer's
// worker.
void IgnoreFluidMessage(int, const char*, void*) {}
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsa() {
    // FluidSynth brings ALSA in; the program does not link it.
    using THandler = void (*)(const char*, int, const char*, int, const char*, ...);
    if (void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD))
        if (auto set =
                reinterpret_cast<int (*)(THandler)>(dlsym(alsa, "snd_lib_error_set_handler")))
            set(&IgnoreAlsaError);
}

} // namespace

const TFluidSynth* LoadFluidSynth(const std::string& library) {
    static std::mutex lock;
    static auto& loaded = *new std::map<std::string, TFluidSynth>;
    std::lock_guard guard(lock);
    if (const auto found = loaded.find(library); found != loaded.end())
        return &found->second;
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    TFluidSynth fluid;
    bool complete = true;
#define HARMODEX_FLUID_RESOLVE(name)                                                               \
    complete = ResolveFunction(handle, fluid.name, #name) && complete;
    HARMODEX_FLUID_FUNCTIONS(HARMODEX_FLUID_RESOLVE)
#undef HARMODEX_FLUID_RESOLVE
    if (!complete)
        return nullptr;
    for (const int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid.fluid_set_log_function(level, &IgnoreFluidMessage, nullptr);
    QuietAlsa();
    return &loaded.emplace(library, fluid).first->second;
}
