// SPDX-License-Identifier: MIT
#pragma once

// The screen's pixels as the Windows test programs read them back.

#include <algorithm>
#include <cstdlib>
#include <windows.h>

// A rectangle of pixels as 32-bit BGRX rows from the top, with a device context to draw into
// it or copy the screen into it.
class TPixels {
public:
    TPixels(int width, int height) : Width(width), Height(height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        Dc = CreateCompatibleDC(nullptr);
        Bitmap = CreateDIBSection(Dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&Bits),
                                  nullptr, 0);
        Previous = SelectObject(Dc, Bitmap);
    }
    ~TPixels() {
        SelectObject(Dc, Previous);
        DeleteObject(Bitmap);
        DeleteDC(Dc);
    }
    TPixels(const TPixels&) = delete;
    TPixels& operator=(const TPixels&) = delete;

    // The part of the screen whose top left is there, as the screen shows it now.
    static void FromScreen(TPixels& pixels, int left, int top) {
        const HDC screen = GetDC(nullptr);
        BitBlt(pixels.Dc, 0, 0, pixels.Width, pixels.Height, screen, left, top,
               SRCCOPY | CAPTUREBLT);
        ReleaseDC(nullptr, screen);
        GdiFlush();
    }

    HDC Dc;
    const int Width, Height;
    DWORD* Bits = nullptr;

    DWORD At(int x, int y) const { return Bits[y * Width + x] & 0xFFFFFF; }
    void Fill(DWORD colour) { std::fill(Bits, Bits + Width * Height, colour); }
    // Pixels whose colour differs noticeably from the other's.
    int Differences(const TPixels& other) const {
        int count = 0;
        for (int i = 0; i < Width * Height; ++i)
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(static_cast<int>((Bits[i] >> shift) & 0xFF) -
                             static_cast<int>((other.Bits[i] >> shift) & 0xFF)) > 24) {
                    ++count;
                    break;
                }
        return count;
    }

private:
    HBITMAP Bitmap;
    HGDIOBJ Previous;
};
