#pragma once
// The readers of each file type. A probe looks at the header only and gives
// the pixel size; a decoder fills `out` with the requested channels and
// reduction (see ImageFile.h) and reports problems through Warn().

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
};

struct DecodeOptions {
    int request = 0;          // channel request 0, 1, 2
    int factor = 1;           // 1, 2, 4, 8
    bool wantProfile = false; // keep the embedded colour profile
    bool applyOrientation = true;
    bool strictEnd = false; // a JPEG stream without its end marker fails
};

bool ProbeBmp(const ByteSource& src, int& width, int& height);
bool DecodeBmp(const ByteSource& src, const DecodeOptions& opt, CImage& out, DecodeResult& res);

bool ProbePcx(const ByteSource& src, int& width, int& height);
bool DecodePcx(const ByteSource& src, const DecodeOptions& opt, CImage& out, DecodeResult& res);

bool ProbeTga(const ByteSource& src, int& width, int& height);
bool DecodeTga(const ByteSource& src, const DecodeOptions& opt, CImage& out, DecodeResult& res);

bool ProbePhotoCd(const ByteSource& src, int& width, int& height);
bool DecodePhotoCd(const ByteSource& src, const DecodeOptions& opt, CImage& out, DecodeResult& res);

// JPEG (a whole file, or a stream inside one through a SubSource).
bool ProbeJpeg(const ByteSource& src, int& width, int& height, int* orientation = nullptr);
bool DecodeJpeg(const ByteSource& src, const DecodeOptions& opt, CImage& out, DecodeResult& res);

struct JpegWriteOptions {
    int quality = 90;                          // negative: |quality| without chroma subsampling
    int dpi = 0;                               // > 0: resolution in the JFIF header
    const std::vector<uint8_t>* icc = nullptr; // profile for APP2 markers
    const char* label = "Writing JPEG";
    bool dropAlpha = false; // four channels written as RGB (else four components)
};
// Writes the image as one JPEG stream at the current position of `file`.
bool WriteJpeg(const CImage& image, std::FILE* file, const JpegWriteOptions& opt);

bool ProbeTiff(const ByteSource& src, int& width, int& height);
bool DecodeTiff(const ByteSource& src, const DecodeOptions& opt, CImage& out, DecodeResult& res);

// Uncompressed TIFF of the image (RGB, or RGB with associated alpha).
bool WriteTiff(const CImage& image, const std::string& path);

bool ProbePng(const ByteSource& src, int& width, int& height);
bool DecodePng(const ByteSource& src, const DecodeOptions& opt, CImage& out, DecodeResult& res);

// The program's own decoders behind one interface (the loader picks one by
// the detected type).
class Decoder {
public:
    virtual ~Decoder() = default;
    virtual bool Probe(const ByteSource& src, int& width, int& height) const = 0;
    virtual bool Decode(const ByteSource& src, const DecodeOptions& opt, CImage& out, DecodeResult& res) const = 0;
};

class BmpDecoder final : public Decoder {
public:
    bool Probe(const ByteSource& src, int& w, int& h) const override { return ProbeBmp(src, w, h); }
    bool Decode(const ByteSource& src, const DecodeOptions& opt, CImage& out, DecodeResult& res) const override
    {
        return DecodeBmp(src, opt, out, res);
    }
};

class PcxDecoder final : public Decoder {
public:
    bool Probe(const ByteSource& src, int& w, int& h) const override { return ProbePcx(src, w, h); }
    bool Decode(const ByteSource& src, const DecodeOptions& opt, CImage& out, DecodeResult& res) const override
    {
        return DecodePcx(src, opt, out, res);
    }
};

class TgaDecoder final : public Decoder {
public:
    bool Probe(const ByteSource& src, int& w, int& h) const override { return ProbeTga(src, w, h); }
    bool Decode(const ByteSource& src, const DecodeOptions& opt, CImage& out, DecodeResult& res) const override
    {
        return DecodeTga(src, opt, out, res);
    }
};

// EXIF orientation (1..8) from the body of a JPEG APP1 marker; 1 when absent.
int ExifOrientation(std::span<const uint8_t> app1);

} // namespace imaging::files
