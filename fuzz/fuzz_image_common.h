// Shared set-up of the image reader fuzz targets: a small pixel limit (the
// decoders refuse bigger images before allocating), and the channel request
// and reduction chosen from the input size.
#pragma once
#include <cstdint>
#include <cstdio>
#include <span>

#include "imaging/ImageFile.h"
#include "imaging/files/Decoders.h"

namespace fuzzimg {

inline void Init()
{
    static bool done = [] {
        imaging::SetImageDecodePixelLimit(uint64_t(1) << 22);
        return true;
    }();
    (void)done;
}

inline imaging::files::DecodeOptions Options(size_t size)
{
    imaging::files::DecodeOptions opt;
    opt.request = int(size % 3);
    opt.factor = 1 << int((size / 3) % 4);
    opt.wantProfile = true;
    return opt;
}

template<typename Decode>
int Run(const uint8_t* data, size_t size, Decode decode)
{
    Init();
    imaging::files::MemorySource src(std::span<const uint8_t>(data, size));
    CImage image;
    imaging::files::DecodeResult res;
    if (decode(src, Options(size), image, res) && image.IsValid()) {
        // Touch every row so that a wrong size shows up under ASan.
        volatile uint8_t sum = 0;
        for (int r = 0; r < image.Height(); ++r)
            sum = uint8_t(sum + image.Row(r)[image.Width() * image.Channels() - 1]);
    }
    return 0;
}

} // namespace fuzzimg
