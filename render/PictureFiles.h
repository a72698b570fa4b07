#pragma once
// How the render objects read picture files (through the image library):
// pixel size without decoding, a full decode and a decode of at most `limit`
// pixels on the long side, always into 4 channels (alpha 255 where the file
// has none). Pictures are regular files where the project and the libraries
// keep them: a symbolic link or any other kind of file is refused, with a
// reason that names it.
#include <string>

namespace imaging {
class CImage;
}

namespace render {

bool ReadPictureSize(const std::string& path, int& width, int& height, std::string* error = nullptr);
// Full decode; with `convert` an embedded colour profile is converted to sRGB.
// With `factor` 2, 4 or 8 the picture is decoded at that fraction of its size,
// each pixel the mean of its block (a JPEG through its DCT, the other formats
// a band of rows at a time), so a picture far larger than its place on a
// printed page is never held whole.
bool DecodePicture(const std::string& path, imaging::CImage& out, bool convert, bool* fileHasAlpha = nullptr,
                   std::string* error = nullptr, int factor = 1);
// Reduced decode. With keepCopy the reduced copy is kept inside the file
// (a JPEG: photographs only, it has no alpha).
bool DecodeReducedPicture(const std::string& path, imaging::CImage& out, int limit, bool keepCopy,
                          bool* fileHasAlpha = nullptr, std::string* error = nullptr);
// Whether a regular file (not a link) exists at path.
bool PictureFileExists(const std::string& path);

} // namespace render
