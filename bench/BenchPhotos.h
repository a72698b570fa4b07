// The photographs the page benchmarks draw and print: made once per run.
#pragma once

#include "imaging/Image.h"
#include "imaging/ImageFile.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

namespace bench {

// Writes a photograph-like JPEG of w x h pixels (smooth colours and some
// detail, different for each seed) at path, unless it is there already.
inline std::string WritePhoto(const std::filesystem::path& path, int w, int h, int seed)
{
    if (std::filesystem::exists(path))
        return path.string();
    imaging::CImage img;
    img.Create(w, h, false);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = img.Row(y);
        for (int x = 0; x < w; ++x) {
            row[x * 3 + 0] = uint8_t((x * 255 / w + seed * 37) & 255);
            row[x * 3 + 1] = uint8_t((y * 255 / h + seed * 11) & 255);
            row[x * 3 + 2] = uint8_t(128 + 100 * std::sin((x + y + seed * 5) * 0.05));
        }
    }
    imaging::SaveImage(img, path.string(), imaging::kImageJpeg, 90);
    return path.string();
}

} // namespace bench
