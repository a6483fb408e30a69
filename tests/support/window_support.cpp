// SPDX-License-Identifier: MIT
#include "window_support.h"

#include "keyboard/keyboard.h"

QImage DrawnChord(int root, int type, qreal ratio) {
    QImage picture(qRound(KeyboardWidth * ratio), qRound(KeyboardHeight * ratio),
                   QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    TCanvas canvas(picture);
    DrawKeyboard(canvas, KeyboardWidth, KeyboardHeight, root, type);
    return picture;
}
