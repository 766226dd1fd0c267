#pragma once

namespace br {

// What a window's resize rules read of its frame, in twips: its outer width
// and height, its left and top edges from the screen's, and whether it is
// minimised. The view measures it; the rules are pure functions of it.
struct FrameGeometry
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool minimised = false;
};

} // namespace br
