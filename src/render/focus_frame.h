#pragma once
// The mark of the keyboard focus on a window's 3D view: a dotted frame
// along its edges, black and white so that it shows on any picture, drawn
// into the back buffer just before the frame is presented (after anything
// that reads or keeps the picture), leaving every GL state as it was.
namespace torvisk {

void DrawFocusFrame(int width, int height);

}  // namespace torvisk
