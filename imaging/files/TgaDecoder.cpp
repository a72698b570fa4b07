// Truevision TGA: colour-mapped, true-colour and grey images, raw or
// run-length coded, with the origin at either corner.

#include <algorithm>
#include <cstring>

#include "imaging/files/RowWriter.h"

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

// The colour map as BGRA entries.
bool ReadColourMap(const ByteSource& src, const TgaInfo& t, std::vector<uint8_t>& cmap, Problem& problem)
{
    if (t.baseType() != 1)
        return true;
    const int eb = (t.cmapEntryBits + 7) / 8;
    std::vector<uint8_t> raw(size_t(t.cmapLength) * eb);
    if (!src.ReadAt(t.cmapOffset, raw.data(), raw.size()))
        return problem.Fail("Error reading TGA colour map");
    cmap.resize(size_t(t.cmapLength) * 4);
    const bool mapAlpha = t.cmapEntryBits == 32 || (t.cmapEntryBits == 16 && (t.descriptor & 15) > 0);
    for (int i = 0; i < t.cmapLength; ++i)
        ToBgra(raw.data() + size_t(i) * eb, t.cmapEntryBits, mapAlpha, &cmap[size_t(i) * 4]);
    return true;
}

// The rows of pixel data in file order, each w * bytes-per-pixel bytes:
// read in place when raw, expanded packet by packet when run-length coded
// (packets may run on into the next row).
class PixelRows {
public:
    PixelRows(const ByteSource& src, const TgaInfo& t)
        : m_src(src)
        , m_info(t)
        , m_bpb((t.depth + 7) / 8)
        , m_data(src, t.dataOffset, src.Size())
    {}
    // File row y (rows asked for in order; raw rows may be skipped).
    bool Row(int y, uint8_t* row)
    {
        const size_t rowBytes = size_t(m_info.width) * m_bpb;
        if (!m_info.rle())
            return m_src.ReadAt(m_info.dataOffset + uint64_t(y) * rowBytes, row, rowBytes);
        for (int x = 0; x < m_info.width;) {
            if (m_left == 0) {
                // A packet: one pixel repeated, or up to 128 pixels as they are.
                uint8_t head = 0;
                if (!m_data.Next(head))
                    return false;
                m_count = (head & 0x7F) + 1;
                m_left = m_count;
                m_repeat = head & 0x80;
                if (!m_data.Read(m_packet, size_t(m_repeat ? 1 : m_count) * m_bpb))
                    return false;
            }
            const int take = std::min(m_left, m_info.width - x);
            uint8_t* dst = row + size_t(x) * m_bpb;
            if (m_repeat) {
                for (int i = 0; i < take; ++i)
                    std::memcpy(dst + size_t(i) * m_bpb, m_packet, size_t(m_bpb));
            } else {
                std::memcpy(dst, m_packet + size_t(m_count - m_left) * m_bpb, size_t(take) * m_bpb);
            }
            m_left -= take;
            x += take;
        }
        return true;
    }

private:
    const ByteSource& m_src;
    const TgaInfo& m_info;
    int m_bpb;
    ByteStream m_data;
    int m_count = 0; // pixels of the current packet
    int m_left = 0;  // of them not used yet
    bool m_repeat = false;
    uint8_t m_packet[128 * 4] = {};
};

// Whether any pixel of a 32-bit file has a fourth byte other than 0.
bool AnyFourthByte(const ByteSource& src, const TgaInfo& t, std::vector<uint8_t>& row)
{
    PixelRows rows(src, t);
    for (int y = 0; y < t.height; ++y) {
        if (!rows.Row(y, row.data()))
            return false; // the row loop reports the data error
        for (int x = 0; x < t.width; ++x)
            if (row[size_t(x) * 4 + 3])
                return true;
    }
    return false;
}

// How pixels become BGRA.
struct PixelFormat {
    const TgaInfo& info;
    const std::vector<uint8_t>& cmap;
    bool useAlpha;
};

// Every n-th pixel of one file row into `bgra` (mirrored for files stored
// right to left).
void ConvertRow(const PixelFormat& f, const uint8_t* row, int n, int count, uint8_t* bgra)
{
    const TgaInfo& t = f.info;
    const int type = t.baseType();
    const int bpb = (t.depth + 7) / 8;
    const bool rightToLeft = t.descriptor & 0x10;
    for (int k = 0; k < count; ++k) {
        const uint8_t* p = row + size_t(k) * n * bpb;
        uint8_t* o = bgra + size_t(rightToLeft ? count - 1 - k : k) * 4;
        if (type == 1) {
            const int index = int(p[0]) - t.cmapFirst;
            if (index >= 0 && index < t.cmapLength)
                std::memcpy(o, &f.cmap[size_t(index) * 4], 4);
            else
                o[0] = o[1] = o[2] = 0, o[3] = 255;
        } else if (type == 3) {
            o[0] = o[1] = o[2] = p[0];
            o[3] = t.depth == 16 ? p[1] : 255;
        } else {
            ToBgra(p, t.depth, f.useAlpha, o);
        }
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
    std::vector<uint8_t> cmap;
    if (!ReadColourMap(src, t, cmap, res.problem))
        return false;

    bool useAlpha = false;
    if (type == 2)
        useAlpha = t.depth == 32 ? alphaBits > 0 : (t.depth == 16 && alphaBits > 0);
    else if (type == 3)
        useAlpha = t.depth == 16;
    else
        useAlpha = t.cmapEntryBits == 32 || (t.cmapEntryBits == 16 && alphaBits > 0);
    res.fileHasAlpha = useAlpha || (type == 2 && t.depth == 32);

    const uint64_t pixels = uint64_t(w) * uint64_t(h);
    const uint64_t dataBytes = src.Size() - t.dataOffset;
    // A run packet gives at most 128 pixels for at least two bytes.
    if (t.rle() ? !PlausibleSize(pixels, dataBytes, 64) : pixels * bpb > dataBytes)
        return res.problem.Fail("Error reading TGA pixel data");
    if (pixels > PixelLimit())
        return res.problem.Fail(TooLarge(uint64_t(w), uint64_t(h)));

    std::vector<uint8_t> row;
    try {
        row.resize(size_t(w) * bpb);
    } catch (const std::bad_alloc&) {
        return res.problem.Fail("Insufficient memory to load image");
    }
    // Many writers leave the alpha-bit count at 0 in 32-bit files that do
    // carry alpha: the fourth byte is alpha unless it is 0 everywhere.
    if (type == 2 && t.depth == 32 && !useAlpha)
        useAlpha = AnyFourthByte(src, t, row);

    RowWriter rows(out, opt, kLabel, res.problem);
    if (!rows.Begin(w, h, res.fileHasAlpha, t.descriptor & 0x20))
        return false;
    const PixelFormat format{t, cmap, useAlpha};
    PixelRows data(src, t);
    // Run-length data is walked to its end (a file cut short is refused);
    // raw rows are read only when kept.
    for (int y = 0; y < h; ++y) {
        const bool keep = rows.Keeps(y);
        if ((keep || t.rle()) && !data.Row(y, row.data()))
            return rows.Fail("Error reading TGA pixel data");
        if (!keep)
            continue;
        ConvertRow(format, row.data(), rows.Factor(), rows.Width(), rows.Pixels());
        if (!rows.Store(y / rows.Factor()))
            return false;
    }
    return rows.Finish();
}

} // namespace imaging::files
