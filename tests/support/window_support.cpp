// SPDX-License-Identifier: MIT
#include "window_support.h"

#include "keyboard/keyboard.h"

// Draws the keyboard through a canvas over a new picture, then returns that picture by value.
TPicture DrawnChord(int root, int type, double scale) {
    TPicture picture(KeyboardWidth, KeyboardHeight, scale);
    TCanvas canvas(picture);
    DrawKeyboard(canvas, KeyboardWidth, KeyboardHeight, root, type);
    return picture;
}
