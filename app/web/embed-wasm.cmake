# SPDX-License-Identifier: MIT
# Writes the program's WebAssembly as a script, for the page opened from a file, where the
# browser runs scripts but fetches nothing: cmake -DWASM=in.wasm -DSCRIPT=out.js -P this file.
file(READ ${WASM} bytes HEX)
file(WRITE ${SCRIPT} "var HarmodexWasm = \"${bytes}\";\n")
