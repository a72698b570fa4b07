#pragma once
// Image files: type detection, decoding into a CImage with a channel request
// and a power-of-two reduction, the reduced copy kept inside image files,
// writers (JPEG, TIFF, thumbnail-first JPEG, JPEG for printing) and colour
// profile conversion.
//
// File type codes, tried in this order by the detector:
//   7 JPEG with the thumbnail first (our trailer, flag bit 2)
//   2 JPEG, 3 BMP, 1 PCX, 0 TGA, 5 Kodak Photo CD, 4 TIFF, 8 PNG.
//
// Channel request: 0 = three channels (B, G, R); 1 = four channels only when
// the file has an alpha or fourth channel; 2 = always four (alpha 255 where
// the file has none). Reduction factor: 1, 2, 4 or 8.
//
// Every operation returns a result that says whether it worked and, when
// not, why: what is wrong (in the terms of the file's own format) and the
// file's path. Nothing here prints; the caller decides what to show.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/Image.h"

namespace imaging {

enum ImageFileType : int {
    kImageTga = 0,
    kImagePcx = 1,
    kImageJpeg = 2,
    kImageBmp = 3,
    kImageTiff = 4,
    kImagePhotoCd = 5,
    kImageJpegThumbFirst = 7,
    kImagePng = 8,
};

// ---- results and requests --------------------------------------------------

struct ImageFileResult {
    bool ok = false;
    std::string error;              // why it failed, with the file's path
    std::vector<std::string> notes; // what happened on the way without stopping it
    explicit operator bool() const { return ok; }
};

// What a reader learnt about the file besides the pixels.
struct ImageLoadResult : ImageFileResult {
    int type = -1;             // file type code
    bool fileHasAlpha = false; // the file has an alpha or fourth channel
    int orientation = 1;       // EXIF/TIFF orientation that was applied
    bool fromReducedCopy = false;
    bool profileConverted = false;
};

// The type and pixel size (upright) of a file.
struct ImageFileProbe : ImageFileResult {
    int type = -1;
    int width = 0;
    int height = 0;
};

// Which files are opened. Only regular files are read (not folders, devices
// or pipes). The pictures of a project are files inside it: for them
// `followLinks` is false and a symbolic link is refused. A reduced copy is
// never written through a link, nor to a file that has other names (hard
// links), whatever the request.

// A whole decoding, or one reduced by a power of two. A reduction keeps
// every factor-th pixel of every factor-th row; with `average` each pixel of
// the result is the mean of its factor x factor block instead (colours
// weighted by their alpha), the picture's rows read and reduced a band at a
// time so that it is never held at full size: what printing needs of a
// picture far larger than the page shows it. JPEG is always reduced through
// its DCT and Photo CD from its stored resolutions; an interlaced PNG keeps
// one pixel of each block.
struct LoadRequest {
    int channels = 0;        // channel request 0, 1, 2
    int factor = 1;          // reduction 1, 2, 4, 8
    bool convert = false;    // convert an embedded colour profile to the image's target profile
    bool followLinks = true; // false: a symbolic link is refused
    bool average = false;    // a reduction averages blocks (see above)
};

// An image of at most `limit` pixels on its long side (see the reduced copy
// in ImageFile.cpp).
struct ReducedRequest {
    int channels = 0;        // channel request 0, 1, 2
    int limit = 1024;        // long side at most
    bool keepCopy = false;   // keep a 1024-pixel copy in the file and read from it
    bool fit = false;        // exactly `limit` on the long side (resampled), not a power-of-two reduction
    bool convert = false;    // convert an embedded colour profile to the image's target profile
    bool followLinks = true; // false: a symbolic link is refused
};

// ---- reading ---------------------------------------------------------------

// Type code and pixel size of the file, or why no reader accepts it.
ImageFileProbe ProbeImageFile(const std::string& path, bool followLinks = true);

// The formats the readers decode and the file name extensions their files
// go by (lower case, without the dot), in the readers' order. The readers
// themselves go by a file's first bytes; the extensions are what a file
// dialog offers and what importing a folder takes.
struct ReadableFormat {
    int type;                                // file type code
    const char* name;                        // "Jpeg", "Png", ...
    std::span<const char* const> extensions; // "jpg", "jpeg", ...
};
std::span<const ReadableFormat> ReadableFormats();
// Whether a file name ends in one of those extensions, in any case
// ("IMG_0001.JPG", "scan.Tiff").
bool HasReadableExtension(std::string_view fileName);
// Type code of the file (or -1) and its pixel size (upright).
int DetectImageFile(const std::string& path, int* width = nullptr, int* height = nullptr);
// True with the size when any probe accepts the file.
bool GetImageFileSize(const std::string& path, int& width, int& height);

// Decodes the file. With `convert`, an embedded colour profile is converted to
// the image's target profile (empty = sRGB).
ImageLoadResult LoadImage(CImage& image, const std::string& path, const LoadRequest& request);

// An image of at most `request.limit` pixels on its long side. With
// `keepCopy` a 1024-pixel copy is appended to the file the first time and
// read from then on.
ImageLoadResult LoadReduced(CImage& image, const std::string& path, const ReducedRequest& request);

// ---- writing ---------------------------------------------------------------

// Writers: type 2 JPEG (negative quality: no chroma subsampling), 4
// uncompressed TIFF (unassociated alpha), 7 thumbnail-first JPEG. Others fail.
ImageFileResult SaveImage(const CImage& image, const std::string& path, int type, int quality = 90, int extra = 0);

// A JPEG of the image's colours (three or one channel; alpha is not written;
// a tiled image is written a row at a time from its tiles)
// with, when asked, the resolution in the JFIF header and the program's sRGB
// profile in APP2 markers. For pictures whose pixels are sRGB: converted on
// reading, or rendered pages.
struct JpegSaveOptions {
    int quality = 90; // negative: |quality| without chroma subsampling
    int dpi = 0;      // > 0: dots per inch in the JFIF header
    bool embedSrgb = false;
};
ImageFileResult SaveJpeg(const CImage& image, const std::string& path, const JpegSaveOptions& options);

// JPEG at quality 100 with the resolution in the JFIF header and, when asked,
// the program's sRGB profile embedded in APP2 markers (printing).
ImageFileResult SaveJpegWithResolution(const CImage& image, const std::string& path, int dpi, bool embedSrgb);

// ---- process-wide settings -------------------------------------------------

// Progress hook, process-wide: called with (0, total rows, label) when a
// reader or writer starts and with (row, total, label) as rows are done.
// Returning false stops the job (it then fails). Null removes the hook.
using ImageProgressHook = bool (*)(int row, int total, const char* label);
void SetImageProgressHook(ImageProgressHook hook);

// Decoders refuse images of more pixels than this before allocating
// (default 32768 x 32768). Fuzzing and tests lower it.
void SetImageDecodePixelLimit(uint64_t pixels);

// ---- the reduced-copy trailer ----------------------------------------------

inline constexpr uint32_t kTrailerMagic1 = 0x87251997u;
inline constexpr uint32_t kTrailerMagic2 = 0xD5327C31u;
inline constexpr uint32_t kOldTrailerMagic1 = 0x162FA927u;
inline constexpr uint32_t kOldTrailerMagic2 = 0xC53E9B71u;
inline constexpr uint32_t kTrailerHasCopy = 1u;
inline constexpr uint32_t kTrailerThumbFirst = 4u;

struct ImageTrailer {
    enum Kind { None, Old12, New64 } kind = None;
    uint64_t fileSize = 0;
    uint64_t trailerOffset = 0; // where the trailer starts
    uint32_t copyOffset = 0;    // reduced-copy record (or, thumbnail first, the trailer)
    uint32_t flags = 0;
    uint32_t fullOffset = 0; // full image of a thumbnail-first file
    uint8_t raw[64] = {};    // the 64-byte trailer as read

    bool HasCopy() const { return kind == Old12 || (kind == New64 && (flags & kTrailerHasCopy)); }
    bool ThumbFirst() const { return kind == New64 && (flags & kTrailerThumbFirst); }
};

// Reads the trailer of a file (64-byte, else the old 12-byte one). A trailer
// whose offsets point outside the file counts as none.
ImageTrailer ReadImageTrailer(const std::string& path);

// ---- colour profiles -------------------------------------------------------

// The program's profiles, made with Little CMS: "ICC_sRGB" (ICC version 2.1,
// the one embedded in the JPEGs we write), "ICC_ADOBE_1998"
// (an Adobe RGB (1998)-compatible space) and "ICC_CIE_RGB". Empty for other
// names.
const std::vector<uint8_t>& ProgramProfile(const std::string& name);

// Converts the image's pixels in place from the profile `icc` to the target
// named by the image (empty: sRGB; "ICC_ADOBE_1998", "ICC_CIE_RGB"; any
// other text: a profile file of that name), perceptual intent. On any
// failure the pixels are untouched.
ImageFileResult ConvertFromProfile(CImage& image, std::span<const uint8_t> icc);

} // namespace imaging
