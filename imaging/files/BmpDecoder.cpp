// Windows bitmaps: core (12-byte) and information (40-byte) headers, and the
// 108- and 124-byte headers of today's tools with their masks and alpha;
// 1, 4, 8 bits with a palette, 16 and 32 bits with bit fields, 24 and 32 bits
// plain, RLE8 and RLE4 compression, bottom-up and top-down rows.

#include <algorithm>
#include <bit>
#include <cstring>

#include "imaging/files/Decoders.h"

namespace imaging::files {

namespace {

constexpr const char* kLabel = "Loading BMP";
constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3;

struct BmpInfo {
    uint32_t dataOffset = 0;
    uint32_t headerSize = 0;
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bpp = 0;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;
    uint32_t masks[4] = {}; // red, green, blue, alpha
    bool useMasks = false;
    uint64_t paletteOffset = 0;
    int paletteEntry = 4;
};

// Parses the headers from the first bytes of the file; `warn` decides whether
// problems are reported (the decoder) or only noted (the probe).
bool ParseHeaders(const ByteSource& src, BmpInfo& info, Problem* why)
{
    auto fail = [why](const char* msg) { return why ? why->Fail(msg) : false; };
    uint8_t p[14 + 124 + 12] = {};
    const size_t avail = size_t(std::min<uint64_t>(src.Size(), sizeof p));
    if (!src.ReadAt(0, p, avail) || avail < 18)
        return fail(avail < 2 ? "Error reading BMP file" : "Format error or file is not a BMP file");
    if (p[0] != 'B' || p[1] != 'M')
        return fail("Format error or file is not a BMP file");
    info.dataOffset = Le32(p + 10);
    info.headerSize = Le32(p + 14);
    const uint8_t* h = p + 14;
    if (info.headerSize == 12) {
        if (avail < 14 + 12)
            return fail("Error reading BITMAPCOREHEADER");
        info.width = Le16(h + 4);
        info.height = Le16(h + 6);
        info.bpp = Le16(h + 10);
        info.compression = kBiRgb;
        info.paletteEntry = 3;
    } else if (info.headerSize == 40 || info.headerSize == 108 || info.headerSize == 124) {
        if (avail < 14 + info.headerSize)
            return fail("Error reading BITMAPINFOHEADER");
        const int32_t w = int32_t(Le32(h + 4));
        const int32_t ht = int32_t(Le32(h + 8));
        info.bpp = Le16(h + 14);
        info.compression = Le32(h + 16);
        info.colorsUsed = Le32(h + 32);
        if (w <= 0 || ht == 0 || ht == INT32_MIN)
            return fail("Format error or file is not a BMP file");
        info.width = w;
        info.topDown = ht < 0;
        info.height = ht < 0 ? -ht : ht;
        info.paletteEntry = 4;
    } else {
        return fail("Format error or file is not a BMP file");
    }
    if (info.width <= 0 || info.height <= 0)
        return fail("Format error or file is not a BMP file");
    switch (info.bpp) {
    case 1:
    case 4:
    case 8:
    case 24: break;
    case 16:
    case 32:
        if (info.headerSize == 12)
            return fail("Format error or file is not a BMP file");
        break;
    default: return fail("Format error or file is not a BMP file");
    }
    const bool okCompression = info.compression == kBiRgb || (info.compression == kBiRle8 && info.bpp == 8)
                               || (info.compression == kBiRle4 && info.bpp == 4)
                               || (info.compression == kBiBitfields && (info.bpp == 16 || info.bpp == 32));
    if (!okCompression || (info.topDown && (info.compression == kBiRle8 || info.compression == kBiRle4)))
        return fail("Format error or file is not a BMP file");
    info.paletteOffset = 14 + uint64_t(info.headerSize);
    if (info.compression == kBiBitfields) {
        info.useMasks = true;
        if (info.headerSize == 40) {
            if (avail < 14 + 40 + 12)
                return fail("Error reading DWORD");
            for (int i = 0; i < 3; ++i)
                info.masks[i] = Le32(h + 40 + 4 * i);
            info.paletteOffset += 12;
        } else {
            for (int i = 0; i < 4; ++i)
                info.masks[i] = Le32(h + 40 + 4 * i);
        }
    } else if (info.bpp == 16) {
        info.useMasks = true;
        info.masks[0] = 0x7C00;
        info.masks[1] = 0x03E0;
        info.masks[2] = 0x001F;
        if (info.headerSize >= 108)
            info.masks[3] = Le32(h + 52) & 0x8000u;
    }
    return true;
}

// One channel mask: value = (pixel & mask) >> shift, widened to 8 bits by
// moving it to the top of the byte.
struct MaskChannel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    explicit MaskChannel(uint32_t m = 0)
        : mask(m)
    {
        if (m) {
            shift = std::countr_zero(m);
            bits = std::popcount(m);
        }
    }
    uint8_t Get(uint32_t px) const
    {
        if (!mask)
            return 0;
        const uint32_t v = (px & mask) >> shift;
        return bits >= 8 ? uint8_t(v >> (bits - 8)) : uint8_t(v << (8 - bits));
    }
};

// Expands RLE8 / RLE4 data into one palette index per pixel, rows in file
// order (bottom-up). Pixels the data skips stay index 0.
bool ExpandRle(std::span<const uint8_t> d, bool rle4, int w, int h, std::vector<uint8_t>& idx)
{
    idx.assign(size_t(w) * size_t(h), 0);
    int64_t x = 0, y = 0;
    size_t pos = 0;
    auto put = [&](uint8_t v) {
        if (x < w && y < h)
            idx[size_t(y) * size_t(w) + size_t(x)] = v;
        ++x;
    };
    while (y < h) {
        if (pos + 2 > d.size())
            return false; // data ends before the end-of-bitmap mark
        const uint8_t c = d[pos++];
        const uint8_t v = d[pos++];
        if (c) {
            for (int i = 0; i < c && x < w; ++i)
                put(rle4 ? uint8_t((i & 1) ? (v & 15) : (v >> 4)) : v);
            continue;
        }
        if (v == 0) { // end of line
            x = 0;
            ++y;
        } else if (v == 1) { // end of bitmap
            break;
        } else if (v == 2) { // delta
            if (pos + 2 > d.size())
                return false;
            x += d[pos];
            y += d[pos + 1];
            pos += 2;
        } else { // absolute run of v pixels, padded to 16 bits
            const size_t bytes = rle4 ? (size_t(v) + 1) / 2 : v;
            if (pos + bytes > d.size())
                return false;
            for (int i = 0; i < v; ++i)
                put(rle4 ? uint8_t((i & 1) ? (d[pos + i / 2] & 15) : (d[pos + i / 2] >> 4)) : d[pos + i]);
            pos += bytes + (bytes & 1);
        }
    }
    return true;
}

} // namespace

bool ProbeBmp(const ByteSource& src, int& width, int& height, Problem* why)
{
    BmpInfo info;
    if (!ParseHeaders(src, info, why))
        return false;
    width = info.width;
    height = info.height;
    return true;
}

bool DecodeBmp(const ByteSource& src, const DecodeOptions& opt, CImage& out, DecodeResult& res)
{
    BmpInfo info;
    if (!ParseHeaders(src, info, &res.problem))
        return false;
    if (!IsValidImageSize(info.width, info.height))
        return res.problem.Fail("Format error or file is not a BMP file");
    const uint64_t size = src.Size();

    // Palette (every index beyond the stored entries reads black).
    uint8_t palette[256][4] = {};
    if (info.bpp <= 8) {
        uint32_t count = info.colorsUsed ? info.colorsUsed : (1u << info.bpp);
        count = std::min<uint32_t>(count, 256);
        const uint64_t bytes = uint64_t(count) * info.paletteEntry;
        uint8_t raw[256 * 4];
        if (!src.ReadAt(info.paletteOffset, raw, size_t(bytes)))
            return res.problem.Fail(info.paletteEntry == 3 ? "Error reading RGBTRIPLE" : "Error reading RGBQUAD");
        for (uint32_t i = 0; i < count; ++i) {
            std::memcpy(palette[i], raw + i * info.paletteEntry, 3);
            palette[i][3] = 255;
        }
    }

    const int w = info.width;
    const int h = info.height;
    const uint64_t stride = ((uint64_t(w) * info.bpp + 31) / 32) * 4;
    const bool rle = info.compression == kBiRle8 || info.compression == kBiRle4;
    if (info.dataOffset >= size)
        return res.problem.Fail("Error reading BMP file");
    const uint64_t dataBytes = size - info.dataOffset;
    if (!rle && stride * uint64_t(h) > dataBytes)
        return res.problem.Fail("Error reading BMP file");
    // Run-length data never yields more than 255 pixels per two bytes; a
    // file announcing far more pixels than its data can hold is refused
    // before anything is allocated.
    if (rle && !PlausibleSize(uint64_t(w) * uint64_t(h), dataBytes, 128))
        return res.problem.Fail("Error reading BMP file");
    if (uint64_t(w) * uint64_t(h) > PixelLimit())
        return res.problem.Fail("Insufficient memory to load image");

    std::vector<uint8_t> storage;
    std::span<const uint8_t> data = src.Range(info.dataOffset, dataBytes, storage);
    if (data.empty())
        return res.problem.Fail("Error reading BMP file");

    std::vector<uint8_t> indices;
    if (rle && !ExpandRle(data, info.compression == kBiRle4, w, h, indices))
        return res.problem.Fail("Error reading BMP file");

    bool alpha = info.bpp == 32 || (info.useMasks && info.masks[3] != 0);
    bool plainAlpha = info.bpp == 32 && !info.useMasks;
    // A 32-bit file whose fourth byte is zero everywhere carries no alpha
    // (many writers leave it as padding); it is opaque, not invisible.
    if (plainAlpha) {
        bool any = false;
        for (int y = 0; y < h && !any; ++y) {
            const uint8_t* row = data.data() + size_t(y) * stride;
            for (int x = 0; x < w; ++x)
                if (row[size_t(x) * 4 + 3]) {
                    any = true;
                    break;
                }
        }
        if (!any)
            alpha = plainAlpha = false;
    }
    if (info.bpp == 32 && info.useMasks && info.masks[3] == 0)
        alpha = false;
    res.fileHasAlpha = info.bpp == 32 || alpha;

    const int n = opt.factor;
    const int wo = ReducedSize(w, n);
    const int ho = ReducedSize(h, n);
    const int channels = OutputChannels(opt.request, res.fileHasAlpha);
    if (!CreateOutput(out, wo, ho, channels, res.problem))
        return false;

    const MaskChannel mr(info.masks[0]), mg(info.masks[1]), mb(info.masks[2]), ma(info.masks[3]);
    std::vector<uint8_t> bgra(size_t(wo) * 4);
    if (!Progress(0, ho, kLabel))
        return res.problem.Fail("Error reading BMP file");
    for (int j = 0; j < ho; ++j) {
        const int fileRow = j * n;
        const uint8_t* row = rle ? indices.data() + size_t(fileRow) * w : data.data() + size_t(fileRow) * stride;
        for (int k = 0; k < wo; ++k) {
            const int x = k * n;
            uint8_t* o = &bgra[size_t(k) * 4];
            if (rle) {
                std::memcpy(o, palette[row[x]], 4);
                continue;
            }
            switch (info.bpp) {
            case 1: std::memcpy(o, palette[(row[x >> 3] >> (7 - (x & 7))) & 1], 4); break;
            case 4: std::memcpy(o, palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15], 4); break;
            case 8: std::memcpy(o, palette[row[x]], 4); break;
            case 24:
                o[0] = row[x * 3];
                o[1] = row[x * 3 + 1];
                o[2] = row[x * 3 + 2];
                o[3] = 255;
                break;
            case 16:
            case 32: {
                if (plainAlpha || (info.bpp == 32 && !info.useMasks)) {
                    std::memcpy(o, row + size_t(x) * 4, 4);
                    if (!plainAlpha)
                        o[3] = 255;
                    break;
                }
                const uint32_t px = info.bpp == 16 ? Le16(row + size_t(x) * 2) : Le32(row + size_t(x) * 4);
                o[0] = mb.Get(px);
                o[1] = mg.Get(px);
                o[2] = mr.Get(px);
                o[3] = alpha ? ma.Get(px) : 255;
                break;
            }
            }
        }
        const int outRow = info.topDown ? ho - 1 - j : j;
        StoreBgra(bgra.data(), wo, out.Row(outRow), channels);
        if ((j & 63) == 63 && !Progress(j + 1, ho, kLabel)) {
            out.Release();
            return res.problem.Fail("Error reading BMP file");
        }
    }
    Progress(ho, ho, kLabel);
    return true;
}

} // namespace imaging::files
