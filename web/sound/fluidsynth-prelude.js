// Put before js-synthesizer's FluidSynth by split-fluidsynth.mjs, which takes the WebAssembly
// out of the script: FluidSynth waits for its bytes, which the page fetches apart (an
// AudioWorklet's scope cannot fetch) and hands to `Module.instantiateFluidSynth(bytes)`. Its
// promise rejects where the bytes are no FluidSynth of this script.
var Module = (() => {
    const module = {
        instantiateWasm(imports, receive) {
            module.instantiateFluidSynth = (bytes) => WebAssembly.instantiate(bytes, imports)
                .then(({ instance, module: compiled }) => { receive(instance, compiled); });
            return {};
        },
    };
    return module;
})();
