// The table of readers, in the order the detector tries them.

#include <algorithm>
#include <iterator>
#include <string>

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
    // Orientations 5 to 8 swap the sides: a picture stored as 4000 x 3000 with orientation 6
    // reports width 3000 and height 4000, while 1 (the default when the probe sets nothing) keeps
    // them as stored.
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

// Extensions are kept lower case and without the dot; HasReadableExtension lowercases the file's
// extension before comparing.
constexpr const char* kJpegExtensions[] = {"jpg", "jpeg", "jpe"};
constexpr const char* kBmpExtensions[] = {"bmp"};
constexpr const char* kPcxExtensions[] = {"pcx"};
constexpr const char* kTgaExtensions[] = {"tga"};
constexpr const char* kPhotoCdExtensions[] = {"pcd"};
constexpr const char* kTiffExtensions[] = {"tif", "tiff"};
constexpr const char* kPngExtensions[] = {"png"};

// One entry a reader, in the same order.
constexpr ReadableFormat kFormats[] = {
    {kImageJpeg,    "Jpeg",           kJpegExtensions},
    {kImageBmp,     "Windows Bitmap", kBmpExtensions},
    {kImagePcx,     "Pcx",            kPcxExtensions},
    {kImageTga,     "Targa",          kTgaExtensions},
    {kImagePhotoCd, "Kodak PhotoCD",  kPhotoCdExtensions},
    {kImageTiff,    "Tiff",           kTiffExtensions},
    {kImagePng,     "Png",            kPngExtensions},
};
// clang-format on

constexpr bool EveryReaderHasItsFormat()
{
    // kFormats and kReaders are parallel tables: they must have the same length and the same type
    // at each index.
    if (std::size(kFormats) != std::size(kReaders))
        return false;
    for (size_t i = 0; i < std::size(kReaders); ++i)
        if (kFormats[i].type != kReaders[i].type)
            return false;
    return true;
}
// Checked at compile time, so a reader added without its kFormats entry, or out of order, stops
// the build.
static_assert(EveryReaderHasItsFormat(), "every reader needs its extensions in kFormats");

} // namespace

// The span keeps table order, which is the order DetectSource tries the probes; the first probe
// that accepts wins.
std::span<const FormatReader> FormatReaders() { return kReaders; }

const FormatReader* ReaderFor(int type)
{
    // Types not in the table, such as kImageJpegThumbFirst, give nullptr; Decode handles that type
    // before calling here.
    const auto it = std::find_if(std::begin(kReaders), std::end(kReaders),
                                 [type](const FormatReader& r) { return r.type == type; });
    return it == std::end(kReaders) ? nullptr : &*it;
}

} // namespace imaging::files

namespace imaging {

std::span<const ReadableFormat> ReadableFormats() { return files::kFormats; }

bool HasReadableExtension(std::string_view fileName)
{
    // rfind takes the last dot, so "a.tar.png" is checked as "png"; a name with no dot, or ending
    // in one, is refused.
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == fileName.size())
        return false;
    std::string ext(fileName.substr(dot + 1));
    // Only ASCII capitals are lowered, so "PHOTO.JPG" matches "jpg" whatever the locale.
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    for (const ReadableFormat& format : files::kFormats)
        for (const char* e : format.extensions)
            if (ext == e)
                return true;
    return false;
}

} // namespace imaging
