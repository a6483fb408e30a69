// SPDX-License-Identifier: MIT
#include "midi.h"

#include "platform/synthesizer.h"

namespace {

TMidiOutputFactory& DefaultFactory() {
    static TMidiOutputFactory factory;
    return factory;
}

} // namespace

TMidiOutput::~TMidiOutput() = default;

std::unique_ptr<TMidiOutput> OpenDefaultMidiOutput() {
    if (const TMidiOutputFactory& factory = DefaultFactory())
        return factory();
    return TSynthesizer::Open(TSynthesizerOptions{});
}

void SetDefaultMidiOutputFactory(TMidiOutputFactory factory) {
    DefaultFactory() = std::move(factory);
}
