// Windows bitmaps: core (12-byte) and information (40-byte) headers, and the
// 108- and 124-byte headers of today's tools with their masks and alpha;
// 1, 4, 8 bits with a palette, 16 and 32 bits with bit fields, 24 and 32 bits
// plain, RLE8 and RLE4 compression, bottom-up and top-down rows.

#include <algorithm>
#include <bit>
#include <cstring>

#include "imaging/files/RowWriter.h"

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

// RLE8 / RLE4 data expanded one row at a time into palette indices, rows in
// file order (bottom-up). Pixels the data skips (deltas, short rows, rows
// after the end-of-bitmap mark) are index 0.
class RleRows {
public:
    RleRows(ByteStream& data, bool rle4, int width)
        : m_data(data)
        , m_rle4(rle4)
        , m_width(width)
    {}
    // The next row; false when the data ends before the end-of-bitmap mark.
    bool Next(uint8_t* row)
    {
        std::memset(row, 0, size_t(m_width));
        const int64_t r = m_next++;
        while (!m_done && m_y == r) {
            uint8_t c = 0, v = 0;
            if (!m_data.Next(c) || !m_data.Next(v))
                return false;
            if (c) {
                for (int i = 0; i < c && m_x < m_width; ++i)
                    Put(row, m_rle4 ? uint8_t((i & 1) ? (v & 15) : (v >> 4)) : v);
            } else if (v == 0) { // end of line
                m_x = 0;
                ++m_y;
            } else if (v == 1) { // end of bitmap
                m_done = true;
            } else if (v == 2) { // delta
                uint8_t dx = 0, dy = 0;
                if (!m_data.Next(dx) || !m_data.Next(dy))
                    return false;
                m_x += dx;
                m_y += dy;
            } else { // absolute run of v pixels, padded to 16 bits
                const size_t bytes = m_rle4 ? (size_t(v) + 1) / 2 : v;
                uint8_t run[256];
                if (!m_data.Read(run, bytes + (bytes & 1)))
                    return false;
                for (int i = 0; i < v; ++i)
                    Put(row, m_rle4 ? uint8_t((i & 1) ? (run[i / 2] & 15) : (run[i / 2] >> 4)) : run[i]);
            }
        }
        return true;
    }

private:
    void Put(uint8_t* row, uint8_t v)
    {
        if (m_x < m_width)
            row[m_x] = v;
        ++m_x;
    }
    ByteStream& m_data;
    bool m_rle4;
    int m_width;
    int64_t m_x = 0, m_y = 0; // where the data writes next
    int64_t m_next = 0;       // the row Next() gives
    bool m_done = false;
};

// Palette (every index beyond the stored entries reads black).
bool ReadPalette(const ByteSource& src, const BmpInfo& info, uint8_t (&palette)[256][4], Problem& problem)
{
    std::memset(palette, 0, sizeof palette);
    if (info.bpp > 8)
        return true;
    uint32_t count = info.colorsUsed ? info.colorsUsed : (1u << info.bpp);
    count = std::min<uint32_t>(count, 256);
    const uint64_t bytes = uint64_t(count) * info.paletteEntry;
    uint8_t raw[256 * 4];
    if (!src.ReadAt(info.paletteOffset, raw, size_t(bytes)))
        return problem.Fail(info.paletteEntry == 3 ? "Error reading RGBTRIPLE" : "Error reading RGBQUAD");
    for (uint32_t i = 0; i < count; ++i) {
        std::memcpy(palette[i], raw + i * info.paletteEntry, 3);
        palette[i][3] = 255;
    }
    return true;
}

// How the pixels of a row become BGRA.
struct RowFormat {
    const BmpInfo& info;
    const uint8_t (&palette)[256][4];
    MaskChannel r, g, b, a;
    bool alpha;      // masked alpha is used
    bool plainAlpha; // 32 bits without masks: the fourth byte is alpha
    bool indices;    // rows hold one palette index per pixel (expanded RLE)
};

// Every n-th pixel of one row (file bytes, or indices) into `bgra`.
void ConvertRow(const RowFormat& f, const uint8_t* row, int n, int count, uint8_t* bgra)
{
    const BmpInfo& info = f.info;
    for (int k = 0; k < count; ++k) {
        const int x = k * n;
        uint8_t* o = bgra + size_t(k) * 4;
        if (f.indices) {
            std::memcpy(o, f.palette[row[x]], 4);
            continue;
        }
        switch (info.bpp) {
        case 1: std::memcpy(o, f.palette[(row[x >> 3] >> (7 - (x & 7))) & 1], 4); break;
        case 4: std::memcpy(o, f.palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15], 4); break;
        case 8: std::memcpy(o, f.palette[row[x]], 4); break;
        case 24:
            o[0] = row[x * 3];
            o[1] = row[x * 3 + 1];
            o[2] = row[x * 3 + 2];
            o[3] = 255;
            break;
        case 16:
        case 32: {
            if (info.bpp == 32 && !info.useMasks) {
                std::memcpy(o, row + size_t(x) * 4, 4);
                if (!f.plainAlpha)
                    o[3] = 255;
                break;
            }
            const uint32_t px = info.bpp == 16 ? Le16(row + size_t(x) * 2) : Le32(row + size_t(x) * 4);
            o[0] = f.b.Get(px);
            o[1] = f.g.Get(px);
            o[2] = f.r.Get(px);
            o[3] = f.alpha ? f.a.Get(px) : 255;
            break;
        }
        }
    }
}

// Whether any pixel of a plain 32-bit file has a fourth byte other than 0.
bool AnyFourthByte(const ByteSource& src, const BmpInfo& info, uint64_t stride, std::vector<uint8_t>& row)
{
    for (int y = 0; y < info.height; ++y) {
        if (!src.ReadAt(info.dataOffset + uint64_t(y) * stride, row.data(), size_t(stride)))
            return true; // the row loop reports the read error
        for (int x = 0; x < info.width; ++x)
            if (row[size_t(x) * 4 + 3])
                return true;
    }
    return false;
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
    uint8_t palette[256][4];
    if (!ReadPalette(src, info, palette, res.problem))
        return false;

    const int w = info.width;
    const int h = info.height;
    const uint64_t size = src.Size();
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
        return res.problem.Fail(TooLarge(w, h));

    std::vector<uint8_t> row;
    try {
        row.resize(rle ? size_t(w) : size_t(stride));
    } catch (const std::bad_alloc&) {
        return res.problem.Fail("Insufficient memory to load image");
    }
    RowFormat format{info,
                     palette,
                     MaskChannel(info.masks[0]),
                     MaskChannel(info.masks[1]),
                     MaskChannel(info.masks[2]),
                     MaskChannel(info.masks[3]),
                     false,
                     false,
                     rle};
    format.alpha = info.bpp == 32 || (info.useMasks && info.masks[3] != 0);
    format.plainAlpha = info.bpp == 32 && !info.useMasks;
    // A 32-bit file whose fourth byte is zero everywhere carries no alpha
    // (many writers leave it as padding); it is opaque, not invisible.
    if (format.plainAlpha && !AnyFourthByte(src, info, stride, row))
        format.alpha = format.plainAlpha = false;
    if (info.bpp == 32 && info.useMasks && info.masks[3] == 0)
        format.alpha = false;
    res.fileHasAlpha = info.bpp == 32 || format.alpha;

    RowWriter rows(out, opt, kLabel, res.problem);
    if (!rows.Begin(w, h, res.fileHasAlpha, info.topDown))
        return false;
    ByteStream data(src, info.dataOffset, size);
    RleRows rleRows(data, info.compression == kBiRle4, w);
    // Run-length data is walked row by row to its end (a file cut short is
    // refused); plain rows are read only when kept.
    const int last = rle ? h : (rows.Height() - 1) * rows.Factor() + 1;
    for (int y = 0; y < last; ++y) {
        const bool keep = rows.Keeps(y);
        if (rle ? !rleRows.Next(row.data())
                : keep && !src.ReadAt(info.dataOffset + uint64_t(y) * stride, row.data(), size_t(stride)))
            return rows.Fail("Error reading BMP file");
        if (!keep)
            continue;
        ConvertRow(format, row.data(), rows.Factor(), rows.Width(), rows.Pixels());
        if (!rows.Store(y / rows.Factor()))
            return false;
    }
    return rows.Finish();
}

} // namespace imaging::files
