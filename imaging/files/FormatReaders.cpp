// The table of readers, in the order the detector tries them.

#include <algorithm>

#include "imaging/ImageFile.h"
#include "imaging/files/Decoders.h"

namespace imaging::files {

namespace {

// JPEG sizes are given upright: an EXIF orientation of 5 to 8 turns the
// picture a quarter.
bool ProbeJpegUpright(const ByteSource& src, int& width, int& height, Problem* why)
{
    int w = 0, h = 0, orientation = 1;
    if (!ProbeJpeg(src, w, h, &orientation, why))
        return false;
    width = orientation >= 5 ? h : w;
    height = orientation >= 5 ? w : h;
    return true;
}

// clang-format off
constexpr FormatReader kReaders[] = {
    {kImageJpeg,    ProbeJpegUpright, DecodeJpeg},
    {kImageBmp,     ProbeBmp,         DecodeBmp},
    {kImagePcx,     ProbePcx,         DecodePcx},
    {kImageTga,     ProbeTga,         DecodeTga},
    {kImagePhotoCd, ProbePhotoCd,     DecodePhotoCd},
    {kImageTiff,    ProbeTiff,        DecodeTiff},
    {kImagePng,     ProbePng,         DecodePng},
};
// clang-format on

} // namespace

std::span<const FormatReader> FormatReaders() { return kReaders; }

const FormatReader* ReaderFor(int type)
{
    const auto it = std::find_if(std::begin(kReaders), std::end(kReaders),
                                 [type](const FormatReader& r) { return r.type == type; });
    return it == std::end(kReaders) ? nullptr : &*it;
}

} // namespace imaging::files
