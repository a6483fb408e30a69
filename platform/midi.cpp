// SPDX-License-Identifier: MIT
#include "midi.h"

namespace {

// Keeps one factory for the whole program in a function-local static, empty from first use until
// one is set.
TMidiOutputFactory& Factory() {
    static TMidiOutputFactory factory;
    return factory;
}

} // namespace

TMidiOutput::~TMidiOutput() = default;

void SetDefaultMidiOutputFactory(TMidiOutputFactory factory) {
    Factory() = std::move(factory);
}

const TMidiOutputFactory& DefaultMidiOutputFactory() {
    return Factory();
}
