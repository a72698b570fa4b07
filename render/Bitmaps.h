#pragma once
// The program's own pictures that the render objects draw: the selection
// handles and the placeholder of an empty template slot. Made in code, under
// the resource numbers the rest of the program uses for them.
#include "imaging/Image.h"

namespace render {

inline constexpr int kBitmapRotateHandle = 143; // 16 x 16
inline constexpr int kBitmapResizeHandle = 144; // 16 x 16
inline constexpr int kBitmapPlaceholder = 168;  // 256 x 256

// The picture with that number (4 channels, rows bottom-up); false for an unknown number.
bool MakeProgramBitmap(int id, imaging::CImage& out);

} // namespace render
