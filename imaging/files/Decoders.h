#pragma once
// The readers of each file type. A probe looks at the header only and gives
// the pixel size (or says in `why` what is wrong); a decoder fills `out` with
// the requested channels and reduction (see ImageFile.h) or says in
// `res.problem` why it could not. Messages name the format, not the file:
// the loader adds the path.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "imaging/files/FileCommon.h"

namespace imaging::files {

struct DecodeResult {
    bool fileHasAlpha = false;
    int orientation = 1;      // applied already
    std::vector<uint8_t> icc; // embedded colour profile, when asked for
    bool notData = false;     // failed for want of memory or by cancellation, not bad data
    Problem problem;          // why decoding failed
};

struct DecodeOptions {
    int request = 0;          // channel request 0, 1, 2
    int factor = 1;           // 1, 2, 4, 8
    bool average = false;     // reduce by averaging each factor x factor block (see ImageFile.h)
    bool wantProfile = false; // keep the embedded colour profile
    bool applyOrientation = true;
    bool strictEnd = false; // a JPEG stream without its end marker fails
};

bool ProbeBmp(const ByteSource& src, int& width, int& height, Problem* why = nullptr);
bool DecodeBmp(const ByteSource& src, const DecodeOptions& opt, CImage& out, DecodeResult& res);

bool ProbePcx(const ByteSource& src, int& width, int& height, Problem* why = nullptr);
bool DecodePcx(const ByteSource& src, const DecodeOptions& opt, CImage& out, DecodeResult& res);

bool ProbeTga(const ByteSource& src, int& width, int& height, Problem* why = nullptr);
bool DecodeTga(const ByteSource& src, const DecodeOptions& opt, CImage& out, DecodeResult& res);

bool ProbePhotoCd(const ByteSource& src, int& width, int& height, Problem* why = nullptr);
bool DecodePhotoCd(const ByteSource& src, const DecodeOptions& opt, CImage& out, DecodeResult& res);

// JPEG (a whole file, or a stream inside one through a SubSource).
bool ProbeJpeg(const ByteSource& src, int& width, int& height, int* orientation = nullptr, Problem* why = nullptr);
bool DecodeJpeg(const ByteSource& src, const DecodeOptions& opt, CImage& out, DecodeResult& res);

struct JpegWriteOptions {
    int quality = 90;                          // negative: |quality| without chroma subsampling
    int dpi = 0;                               // > 0: resolution in the JFIF header
    const std::vector<uint8_t>* icc = nullptr; // profile for APP2 markers
    const char* label = "Writing JPEG";
    bool dropAlpha = false; // four channels written as RGB (else four components)
};
// Writes the image as one JPEG stream at the current position of `file`.
bool WriteJpeg(const CImage& image, std::FILE* file, const JpegWriteOptions& opt, Problem& problem);

bool ProbeTiff(const ByteSource& src, int& width, int& height, Problem* why = nullptr);
bool DecodeTiff(const ByteSource& src, const DecodeOptions& opt, CImage& out, DecodeResult& res);

// Uncompressed TIFF of the image (RGB, or RGB with unassociated alpha).
bool WriteTiff(const CImage& image, const std::string& path, Problem& problem);

bool ProbePng(const ByteSource& src, int& width, int& height, Problem* why = nullptr);
bool DecodePng(const ByteSource& src, const DecodeOptions& opt, CImage& out, DecodeResult& res);

// The readers the loader tries, in the detector's order (the thumbnail-first
// JPEG comes before them, announced by the trailer): a probe that gives the
// upright pixel size, and the decoder.
struct FormatReader {
    int type; // file type code (ImageFile.h)
    bool (*probe)(const ByteSource& src, int& width, int& height, Problem* why);
    bool (*decode)(const ByteSource& src, const DecodeOptions& opt, CImage& out, DecodeResult& res);
};
std::span<const FormatReader> FormatReaders();
// The reader of a type code; null for none (and for the thumbnail-first type).
const FormatReader* ReaderFor(int type);

// EXIF orientation (1..8) from the body of a JPEG APP1 marker; 1 when absent.
int ExifOrientation(std::span<const uint8_t> app1);

} // namespace imaging::files
