// SPDX-License-Identifier: MIT
// Writes the keyboard picture the program's own drawing makes for a chord, as the end-to-end
// test compares the screen with it: expected_picture ROOT TYPE SCALE FILE writes a binary PPM.
#include "keyboard/keyboard.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: expected_picture ROOT TYPE SCALE FILE\n");
        return 2;
    }
    TPicture picture(KeyboardWidth, KeyboardHeight, std::atof(argv[3]));
    TCanvas canvas(picture);
    DrawKeyboard(canvas, KeyboardWidth, KeyboardHeight, std::atoi(argv[1]), std::atoi(argv[2]));
    std::ofstream out(argv[4], std::ios::binary);
    out << "P6\n" << picture.Width << ' ' << picture.Height << "\n255\n";
    for (const std::uint32_t pixel : picture.Pixels) {
        const char rgb[] = {static_cast<char>(pixel >> 16 & 0xFF),
                            static_cast<char>(pixel >> 8 & 0xFF), static_cast<char>(pixel & 0xFF)};
        out.write(rgb, 3);
    }
    return out ? 0 : 1;
}
