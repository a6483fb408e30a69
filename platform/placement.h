// SPDX-License-Identifier: MIT
#pragma once

// Where a window opens. Coordinates are the desktop's, in the units the backend places windows in.

struct TPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

// The outer top left for a window of the given outer size: the designed position wherever the
// whole window fits in the screen's available area there, else moved just enough to lie wholly
// inside it. A window larger than the area keeps its left or top edge on the area's, so that
// its title bar and first controls stay reachable.
TPoint OnScreenPosition(int outerWidth, int outerHeight, TPoint designed, const TRect& area);
