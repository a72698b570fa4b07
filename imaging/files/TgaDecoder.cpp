// Truevision TGA: colour-mapped, true-colour and grey images, raw or
// run-length coded, with the origin at either corner.

#include <algorithm>
#include <cstring>

#include "imaging/files/Decoders.h"

namespace imaging::files {

namespace {

constexpr const char* kLabel = "Loading TGA";

struct TgaInfo {
    int idLength = 0;
    int cmapType = 0;
    int imageType = 0;
    int cmapFirst = 0;
    int cmapLength = 0;
    int cmapEntryBits = 0;
    int width = 0;
    int height = 0;
    int depth = 0;
    int descriptor = 0;
    uint64_t cmapOffset = 0;
    uint64_t dataOffset = 0;
    bool rle() const { return imageType >= 9; }
    int baseType() const { return imageType & 7; }
};

bool ParseHeader(const ByteSource& src, TgaInfo& t, Problem* why)
{
    auto fail = [why](const char* msg) { return why ? why->Fail(msg) : false; };
    uint8_t h[18];
    if (!src.ReadAt(0, h, sizeof h))
        return fail("Error reading TGA header");
    t.idLength = h[0];
    t.cmapType = h[1];
    t.imageType = h[2];
    t.cmapFirst = Le16(h + 3);
    t.cmapLength = Le16(h + 5);
    t.cmapEntryBits = h[7];
    t.width = int16_t(Le16(h + 12));
    t.height = int16_t(Le16(h + 14));
    t.depth = h[16];
    t.descriptor = h[17];
    const int type = t.baseType();
    if (t.cmapType > 1
        || !(t.imageType == 1 || t.imageType == 2 || t.imageType == 3 || t.imageType == 9 || t.imageType == 10
             || t.imageType == 11))
        return fail("File is not a TGA file");
    if (t.width <= 0 || t.height <= 0)
        return fail("File is not a TGA file");
    bool depthOk = false;
    if (type == 1)
        depthOk = t.cmapType == 1 && t.depth == 8 && t.cmapLength > 0;
    else if (type == 2)
        depthOk = t.depth == 15 || t.depth == 16 || t.depth == 24 || t.depth == 32;
    else
        depthOk = t.depth == 8 || t.depth == 16;
    if (!depthOk || (t.descriptor & 0xC0))
        return fail("File is not a TGA file");
    if (t.cmapType == 1) {
        const int e = t.cmapEntryBits;
        if (!(e == 15 || e == 16 || e == 24 || e == 32))
            return fail("File is not a TGA file");
    }
    t.cmapOffset = 18 + uint64_t(t.idLength);
    const uint64_t cmapBytes = t.cmapType == 1 ? uint64_t(t.cmapLength) * ((t.cmapEntryBits + 7) / 8) : 0;
    t.dataOffset = t.cmapOffset + cmapBytes;
    if (t.dataOffset > src.Size())
        return fail("Error reading TGA colour map");
    return true;
}

inline uint8_t Widen5(unsigned v) { return uint8_t((v * 255 + 15) / 31); }

// One pixel of `bytes` bytes into BGRA.
inline void ToBgra(const uint8_t* p, int bits, bool useAlpha, uint8_t* o)
{
    switch (bits) {
    case 15:
    case 16: {
        const unsigned v = Le16(p);
        o[0] = Widen5(v & 31);
        o[1] = Widen5((v >> 5) & 31);
        o[2] = Widen5((v >> 10) & 31);
        o[3] = useAlpha ? ((v & 0x8000) ? 255 : 0) : 255;
        break;
    }
    case 24:
        o[0] = p[0];
        o[1] = p[1];
        o[2] = p[2];
        o[3] = 255;
        break;
    case 32:
        o[0] = p[0];
        o[1] = p[1];
        o[2] = p[2];
        o[3] = useAlpha ? p[3] : 255;
        break;
    }
}

} // namespace

bool ProbeTga(const ByteSource& src, int& width, int& height, Problem* why)
{
    TgaInfo t;
    if (!ParseHeader(src, t, why))
        return false;
    width = t.width;
    height = t.height;
    return true;
}

bool DecodeTga(const ByteSource& src, const DecodeOptions& opt, CImage& out, DecodeResult& res)
{
    TgaInfo t;
    if (!ParseHeader(src, t, &res.problem))
        return false;
    const int w = t.width;
    const int h = t.height;
    const int type = t.baseType();
    const int bpb = (t.depth + 7) / 8;
    const int alphaBits = t.descriptor & 15;

    // Colour map as BGRA.
    std::vector<uint8_t> cmap;
    if (type == 1) {
        const int eb = (t.cmapEntryBits + 7) / 8;
        std::vector<uint8_t> raw(size_t(t.cmapLength) * eb);
        if (!src.ReadAt(t.cmapOffset, raw.data(), raw.size()))
            return res.problem.Fail("Error reading TGA colour map");
        cmap.resize(size_t(t.cmapLength) * 4);
        const bool mapAlpha = t.cmapEntryBits == 32 || (t.cmapEntryBits == 16 && alphaBits > 0);
        for (int i = 0; i < t.cmapLength; ++i)
            ToBgra(raw.data() + size_t(i) * eb, t.cmapEntryBits, mapAlpha, &cmap[size_t(i) * 4]);
    }

    bool useAlpha = false;
    if (type == 2)
        useAlpha = t.depth == 32 ? alphaBits > 0 : (t.depth == 16 && alphaBits > 0);
    else if (type == 3)
        useAlpha = t.depth == 16;
    else
        useAlpha = t.cmapEntryBits == 32 || (t.cmapEntryBits == 16 && alphaBits > 0);
    res.fileHasAlpha = useAlpha || (type == 2 && t.depth == 32);
    // Many writers leave the alpha-bit count at 0 in 32-bit files that do
    // carry alpha: the fourth byte is alpha unless it is 0 everywhere.
    const bool alphaUnlessZero = type == 2 && t.depth == 32 && !useAlpha;

    const uint64_t pixels = uint64_t(w) * uint64_t(h);
    const uint64_t dataBytes = src.Size() - t.dataOffset;
    // A run packet gives at most 128 pixels for at least two bytes.
    if (t.rle() ? !PlausibleSize(pixels, dataBytes, 64) : pixels * bpb > dataBytes)
        return res.problem.Fail("Error reading TGA pixel data");
    if (pixels > PixelLimit())
        return res.problem.Fail("Insufficient memory to load image");

    std::vector<uint8_t> storage;
    std::span<const uint8_t> data = src.Range(t.dataOffset, dataBytes, storage);
    std::vector<uint8_t> expanded;
    if (t.rle()) {
        expanded.resize(size_t(pixels) * bpb);
        size_t pos = 0;
        uint64_t done = 0;
        while (done < pixels) {
            if (pos >= data.size())
                return res.problem.Fail("Error reading TGA pixel data");
            const uint8_t head = data[pos++];
            const uint64_t count = std::min<uint64_t>((head & 0x7F) + 1, pixels - done);
            uint8_t* dst = expanded.data() + size_t(done) * bpb;
            if (head & 0x80) {
                if (pos + bpb > data.size())
                    return res.problem.Fail("Error reading TGA pixel data");
                for (uint64_t i = 0; i < count; ++i)
                    std::memcpy(dst + i * bpb, data.data() + pos, size_t(bpb));
                pos += bpb;
            } else {
                const size_t bytes = size_t((head & 0x7F) + 1) * bpb;
                if (pos + bytes > data.size())
                    return res.problem.Fail("Error reading TGA pixel data");
                std::memcpy(dst, data.data() + pos, size_t(count) * bpb);
                pos += bytes;
            }
            done += count;
        }
        data = {expanded.data(), expanded.size()};
    }
    if (alphaUnlessZero) {
        for (uint64_t i = 0; i < pixels && !useAlpha; ++i)
            useAlpha = data[size_t(i) * 4 + 3] != 0;
    }

    const int n = opt.factor;
    const int wo = ReducedSize(w, n);
    const int ho = ReducedSize(h, n);
    const int channels = OutputChannels(opt.request, res.fileHasAlpha);
    if (!CreateOutput(out, wo, ho, channels, res.problem))
        return false;
    const bool topOrigin = t.descriptor & 0x20;
    const bool rightToLeft = t.descriptor & 0x10;
    std::vector<uint8_t> bgra(size_t(wo) * 4);
    if (!Progress(0, ho, kLabel))
        return res.problem.Fail("Error reading TGA pixel data");
    for (int j = 0; j < ho; ++j) {
        const uint8_t* row = data.data() + size_t(j) * n * size_t(w) * bpb;
        for (int k = 0; k < wo; ++k) {
            const uint8_t* p = row + size_t(k) * n * bpb;
            uint8_t* o = &bgra[size_t(rightToLeft ? wo - 1 - k : k) * 4];
            if (type == 1) {
                const int index = int(p[0]) - t.cmapFirst;
                if (index >= 0 && index < t.cmapLength)
                    std::memcpy(o, &cmap[size_t(index) * 4], 4);
                else
                    o[0] = o[1] = o[2] = 0, o[3] = 255;
            } else if (type == 3) {
                o[0] = o[1] = o[2] = p[0];
                o[3] = t.depth == 16 ? p[1] : 255;
            } else {
                ToBgra(p, t.depth, useAlpha, o);
            }
        }
        StoreBgra(bgra.data(), wo, out.Row(topOrigin ? ho - 1 - j : j), channels);
        if ((j & 63) == 63 && !Progress(j + 1, ho, kLabel)) {
            out.Release();
            return res.problem.Fail("Error reading TGA pixel data");
        }
    }
    Progress(ho, ho, kLabel);
    return true;
}

} // namespace imaging::files
