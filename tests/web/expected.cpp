// SPDX-License-Identifier: MIT
// What the desktop shows for a chord, for the page's tests to compare the page with: the
// keyboard picture DrawKeyboard makes at a pixel ratio, and the picture's accessible name and
// description. Loaded into the test's page as a module of its own.
#include "chord/chord.h"
#include "keyboard/keyboard.h"

#include <emscripten.h>
#include <string>

namespace {
TPicture Picture;
std::string Text;
} // namespace

// The picture's 0xFFRRGGBB words, row by row; its size through the two functions below.
extern "C" EMSCRIPTEN_KEEPALIVE const std::uint32_t* ExpectedPicture(int root, int type,
                                                                     double scale) {
    Picture = TPicture(KeyboardWidth, KeyboardHeight, scale);
    TCanvas canvas(Picture);
    DrawKeyboard(canvas, KeyboardWidth, KeyboardHeight, root, type);
    return Picture.Pixels.data();
}

extern "C" EMSCRIPTEN_KEEPALIVE int ExpectedWidth() {
    return Picture.Width;
}

extern "C" EMSCRIPTEN_KEEPALIVE int ExpectedHeight() {
    return Picture.Height;
}

// UTF-8, valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* ExpectedName(int root, int type) {
    Text = ChordName(root, type);
    return Text.c_str();
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* ExpectedDescription(int root, int type) {
    Text = ChordToneNames(root, type);
    return Text.c_str();
}
