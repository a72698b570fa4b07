// ZSoft PCX: 256-colour images with the palette at the end of the file,
// 24-bit images in three planes, and the 2-, 4-, 8- and 16-colour images of
// 1 to 4 bit planes with the header's palette; run-length coded or raw.

#include <algorithm>
#include <cstring>

#include "imaging/files/RowWriter.h"

namespace imaging::files {

namespace {

constexpr const char* kLabel = "Loading PCX";

struct PcxInfo {
    int width = 0;
    int height = 0;
    int bpp = 0;
    int planes = 0;
    int bytesPerLine = 0;
    bool rle = true;
    uint8_t headerPalette[48] = {};
};

bool ParseHeader(const ByteSource& src, PcxInfo& info, Problem* why)
{
    auto fail = [why](const char* msg) { return why ? why->Fail(msg) : false; };
    uint8_t h[128];
    if (!src.ReadAt(0, h, 1))
        return fail("Error reading PCX header");
    if (h[0] != 10)
        return fail("File is not a PCX file");
    if (!src.ReadAt(0, h, sizeof h))
        return fail("Error reading PCX header");
    if (h[2] > 1)
        return fail("File is not a PCX file");
    info.rle = h[2] == 1;
    info.bpp = h[3];
    const int xmin = Le16(h + 4), ymin = Le16(h + 6), xmax = Le16(h + 8), ymax = Le16(h + 10);
    if (xmax < xmin || ymax < ymin)
        return fail("File is not a PCX file");
    info.width = xmax - xmin + 1;
    info.height = ymax - ymin + 1;
    std::memcpy(info.headerPalette, h + 16, 48);
    info.planes = h[65];
    info.bytesPerLine = Le16(h + 66);
    const bool palette8 = info.bpp == 8 && info.planes == 1;
    const bool rgb24 = info.bpp == 8 && info.planes == 3;
    const bool planar = (info.bpp == 1 && info.planes >= 1 && info.planes <= 4)
                        || ((info.bpp == 2 || info.bpp == 4) && info.planes == 1);
    if (!palette8 && !rgb24 && !planar)
        return fail("File is not a PCX file");
    if (info.bytesPerLine < (info.width * info.bpp + 7) / 8)
        return fail("File is not a PCX file");
    return true;
}

// The palette: 256 colours after a 12 at 769 bytes from the end of the
// file (the pixel data then ends there), or the header's 16 colours, or
// black and white for monochrome files.
bool ReadPalette(const ByteSource& src, const PcxInfo& info, uint8_t (&palette)[256][4], uint64_t& dataEnd,
                 Problem& problem)
{
    std::memset(palette, 0, sizeof palette);
    const uint64_t size = src.Size();
    dataEnd = size;
    if (info.bpp == 8 && info.planes == 1) {
        uint8_t tail[769];
        if (size < 128 + 769 || !src.ReadAt(size - 769, tail, sizeof tail) || tail[0] != 12)
            return problem.Fail("Error allocating PCX palette");
        for (int i = 0; i < 256; ++i) {
            palette[i][0] = tail[1 + i * 3 + 2];
            palette[i][1] = tail[1 + i * 3 + 1];
            palette[i][2] = tail[1 + i * 3];
            palette[i][3] = 255;
        }
        dataEnd = size - 769;
    } else if (info.planes == 3) {
        // 24 bits: no palette.
    } else if (info.bpp == 1 && info.planes == 1) {
        // Monochrome: black and white whatever the header says.
        std::memset(palette[1], 255, 4);
        palette[0][3] = 255;
    } else {
        for (int i = 0; i < 16; ++i) {
            palette[i][0] = info.headerPalette[i * 3 + 2];
            palette[i][1] = info.headerPalette[i * 3 + 1];
            palette[i][2] = info.headerPalette[i * 3];
            palette[i][3] = 255;
        }
    }
    return true;
}

// Scan lines (all planes of one row), run-length coded or raw; a run may
// carry over into the next line.
class LineReader {
public:
    LineReader(ByteStream& data, bool rle)
        : m_data(data)
        , m_rle(rle)
    {}
    bool Next(std::vector<uint8_t>& line)
    {
        if (!m_rle)
            return m_data.Read(line.data(), line.size());
        size_t filled = 0;
        while (filled < line.size()) {
            if (m_pending) {
                const size_t take = std::min<size_t>(size_t(m_pending), line.size() - filled);
                std::memset(line.data() + filled, m_value, take);
                filled += take;
                m_pending -= int(take);
                continue;
            }
            uint8_t c = 0;
            if (!m_data.Next(c))
                return false;
            if ((c & 0xC0) == 0xC0) {
                if (!m_data.Next(m_value))
                    return false;
                m_pending = c & 0x3F;
            } else {
                line[filled++] = c;
            }
        }
        return true;
    }

private:
    ByteStream& m_data;
    bool m_rle;
    int m_pending = 0; // bytes of a run not used yet
    uint8_t m_value = 0;
};

// Every n-th pixel of one scan line into `bgra`.
void ConvertLine(const PcxInfo& info, const uint8_t (&palette)[256][4], const uint8_t* l, int n, int count,
                 uint8_t* bgra)
{
    const int bpl = info.bytesPerLine;
    for (int k = 0; k < count; ++k) {
        const int x = k * n;
        uint8_t* o = bgra + size_t(k) * 4;
        if (info.planes == 3) {
            o[0] = l[2 * bpl + x];
            o[1] = l[bpl + x];
            o[2] = l[x];
            o[3] = 255;
        } else if (info.bpp == 8) {
            std::memcpy(o, palette[l[x]], 4);
        } else if (info.bpp == 1) {
            int index = 0;
            for (int p = 0; p < info.planes; ++p)
                index |= ((l[p * bpl + (x >> 3)] >> (7 - (x & 7))) & 1) << p;
            std::memcpy(o, palette[index], 4);
        } else if (info.bpp == 2) {
            std::memcpy(o, palette[(l[x >> 2] >> (6 - 2 * (x & 3))) & 3], 4);
        } else { // 4 bits, one plane
            std::memcpy(o, palette[(l[x >> 1] >> ((x & 1) ? 0 : 4)) & 15], 4);
        }
    }
}

} // namespace

bool ProbePcx(const ByteSource& src, int& width, int& height, Problem* why)
{
    PcxInfo info;
    if (!ParseHeader(src, info, why))
        return false;
    width = info.width;
    height = info.height;
    return true;
}

bool DecodePcx(const ByteSource& src, const DecodeOptions& opt, CImage& out, DecodeResult& res)
{
    PcxInfo info;
    if (!ParseHeader(src, info, &res.problem))
        return false;
    const int w = info.width;
    const int h = info.height;
    uint8_t palette[256][4];
    uint64_t dataEnd = 0;
    if (!ReadPalette(src, info, palette, dataEnd, res.problem))
        return false;

    const uint64_t lineBytes = uint64_t(info.bytesPerLine) * info.planes;
    const uint64_t total = lineBytes * uint64_t(h);
    const uint64_t dataBytes = dataEnd > 128 ? dataEnd - 128 : 0;
    // A run codes at most 63 bytes in two; raw data needs every byte.
    if (!info.rle ? total > dataBytes : !PlausibleSize(total, dataBytes, 32))
        return res.problem.Fail("Problems reading PCX file");
    if (!IsValidImageSize(w, h))
        return res.problem.Fail("Unable to create image");
    if (uint64_t(w) * uint64_t(h) > PixelLimit())
        return res.problem.Fail("Unable to create image (" + TooLarge(uint64_t(w), uint64_t(h)) + ")");
    if (dataBytes == 0)
        return res.problem.Fail("Problems reading PCX file");

    res.fileHasAlpha = false;
    RowWriter rows(out, opt, kLabel, res.problem);
    if (!rows.Begin(w, h, false, true))
        return false;
    std::vector<uint8_t> line(lineBytes);
    ByteStream data(src, 128, dataEnd);
    LineReader lines(data, info.rle);
    // Every line is read (a file cut short is refused), the kept ones converted.
    for (int y = 0; y < h; ++y) {
        if (!lines.Next(line))
            return rows.Fail("Problems reading PCX file");
        if (!rows.Keeps(y))
            continue;
        ConvertLine(info, palette, line.data(), rows.Factor(), rows.Width(), rows.Pixels());
        if (!rows.Store(y / rows.Factor()))
            return false;
    }
    return rows.Finish();
}

} // namespace imaging::files
