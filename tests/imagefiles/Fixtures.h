/*
 * Builds small BMP, PCX and TGA files byte by byte from one synthetic 13 x 7 picture, writes them
 * to a shared temporary folder, and decodes them again through ImageMagick for comparison. Every
 * pixel comes from IndexAt and PaletteColour, so a test can recompute any expected colour without
 * reading the file. The layout and spec structs pick the encoding variant, and the RLE helpers
 * produce the compressed rows or packets that each Make function wraps in headers. PixelAt reads a
 * decoded CImage whose rows are stored bottom-up in B, G, R(, A) order.
 */
#pragma once
// Small image files written byte by byte for the reader tests, a reference
// decoding through ImageMagick, and helpers to compare pixels.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/Image.h"
#include "tests/common/TempFolder.h"

namespace fixtures {

using Bytes = std::vector<uint8_t>;

// Plain colour with member-wise equality, the unit in which expected and decoded pixels are
// compared.
struct Rgba {
    uint8_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

// The test picture: 13 x 7 pixels (odd width for row padding), colours from
// a palette of `colours` entries; y = 0 is the top row.
constexpr int kW = 13;
constexpr int kH = 7;
// Result is always in [0, colours) for non-negative x and y; for example x = 2, y = 1, colours =
// 16 gives (6 + 5 + 2) % 16 = 13.
inline int IndexAt(int x, int y, int colours) { return (x * 3 + y * 5 + x * y) % colours; }
inline Rgba PaletteColour(int i)
{
    // Each channel wraps modulo 256 through the uint8_t conversion; i = 1 gives {48, 151, 253,
    // 238}, and i = 2 gives blue 306 wrapped to 50.
    return {uint8_t(i * 37 + 11), uint8_t(i * 91 + 60), uint8_t(i * 53 + 200), uint8_t(255 - i * 17)};
}

// Little-endian, low byte first; only the low 16 bits of v are written, so 0x1234 becomes 34 12.
inline void Put16(Bytes& b, unsigned v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// Low half first, so the four bytes come out in little-endian order.
inline void Put32(Bytes& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// ---- BMP -------------------------------------------------------------------

struct BmpLayout {
    // Bits per pixel; 1, 4 and 8 store palette indices, while 16, 24 and 32 store colours
    // directly.
    int bpp = 24;
    int compression = 0; // 0 plain, 1 RLE8, 2 RLE4, 3 bit fields
    int headerSize = 40; // 12, 40, 108, 124
    // When set, rows are written top row first and the height field is negative.
    bool topDown = false;
    uint32_t masks[4] = {}; // bit fields (r, g, b, a)
    bool alpha = false;     // 32-bit plain: store alpha in the fourth byte
};

// Palette size for indexed depths, e.g. bpp 4 gives 16; deeper formats still use 256 indices for
// the picture pattern but write no palette.
inline int BmpColours(const BmpLayout& s) { return s.bpp <= 8 ? (1 << s.bpp) : 256; }

// Encodes one row of 8-bit indices as BMP RLE8 without the end-of-line escape, which the caller
// appends. Runs of 2 to 255 equal indices become (count, index). Stretches of 3 or more literals
// use absolute mode (0, n, bytes, pad). Shorter stretches are written as runs of length 1, because
// 0 followed by 1 or 2 would be read as an escape.
inline Bytes RleRow8(const std::vector<int>& row)
{
    Bytes out;
    size_t i = 0;
    while (i < row.size()) {
        size_t r = 1;
        // The count is capped at 255 so that it fits in one byte.
        while (i + r < row.size() && row[i + r] == row[i] && r < 255)
            ++r;
        if (r >= 2) {
            out.push_back(uint8_t(r));
            out.push_back(uint8_t(row[i]));
            i += r;
            continue;
        }
        size_t n = 1;
        // A literal stretch stops before a pair of equal neighbours so that the pair can start the
        // next run; row 1 2 3 3 gives n = 2, written as (1,1)(1,2), and then the run (2,3).
        while (i + n < row.size() && n < 255 && !(i + n + 1 < row.size() && row[i + n] == row[i + n + 1]))
            ++n;
        if (n >= 3) {
            out.push_back(0);
            out.push_back(uint8_t(n));
            for (size_t k = 0; k < n; ++k)
                out.push_back(uint8_t(row[i + k]));
            // Absolute data must end on a 16-bit boundary, so an odd count gets a pad byte.
            if (n & 1)
                out.push_back(0);
        } else {
            // With only 1 or 2 literals, absolute mode is not possible, so each pixel becomes its
            // own run of one.
            for (size_t k = 0; k < n; ++k) {
                out.push_back(1);
                out.push_back(uint8_t(row[i + k]));
            }
        }
        i += n;
    }
    return out;
}

// Encodes one row of 4-bit indices as RLE4. In a run byte, the index is repeated in both nibbles,
// so alternating nibbles still give the same index.
inline Bytes RleRow4(const std::vector<int>& row)
{
    // Literal groups of up to 6 nibbles in absolute mode, runs of equal
    // nibbles as encoded runs.
    Bytes out;
    size_t i = 0;
    while (i < row.size()) {
        size_t r = 1;
        while (i + r < row.size() && row[i + r] == row[i] && r < 255)
            ++r;
        if (r >= 2) {
            out.push_back(uint8_t(r));
            out.push_back(uint8_t(row[i] << 4 | row[i]));
            i += r;
            continue;
        }
        // A literal group takes up to 6 pixels without looking for runs inside it. With 1 or 2
        // pixels left, a single pixel is emitted instead.
        size_t n = std::min<size_t>(6, row.size() - i);
        if (n >= 3) {
            out.push_back(0);
            out.push_back(uint8_t(n));
            Bytes packed((n + 1) / 2, 0);
            for (size_t k = 0; k < n; ++k)
                packed[k / 2] |= uint8_t(row[i + k] << ((k & 1) ? 0 : 4));
            out.insert(out.end(), packed.begin(), packed.end());
            // The packed bytes are padded to an even count: n = 5 or 6 gives 3 bytes plus a pad,
            // and n = 4 gives 2 bytes with no pad.
            if (packed.size() & 1)
                out.push_back(0);
            i += n;
        } else {
            out.push_back(1);
            // A run of length 1 uses only the high nibble, so the low nibble stays zero.
            out.push_back(uint8_t(row[i] << 4));
            i += 1;
        }
    }
    return out;
}

// Pixel data and palette are built before the headers, because the file size, data offset and
// image size fields depend on their lengths. The result is header, then palette, then pixels in
// one vector.
inline Bytes MakeBmp(const BmpLayout& s)
{
    const int colours = BmpColours(s);
    // The 12-byte core header uses 3-byte palette entries and 16-bit dimension fields.
    const bool core = s.headerSize == 12;
    Bytes header, palette, pixels;
    // Palette.
    if (s.bpp <= 8)
        for (int i = 0; i < colours; ++i) {
            const Rgba c = PaletteColour(i);
            // Palette entries are stored as B, G, R, with a fourth zero byte except in core
            // headers.
            palette.push_back(c.b);
            palette.push_back(c.g);
            palette.push_back(c.r);
            if (!core)
                palette.push_back(0);
        }
    // Pixel rows in file order.
    const int stride = ((kW * s.bpp + 31) / 32) * 4;
    for (int fr = 0; fr < kH; ++fr) {
        // Bottom-up files store picture row kH - 1 first.
        const int y = s.topDown ? fr : kH - 1 - fr;
        std::vector<int> idx(kW);
        for (int x = 0; x < kW; ++x)
            idx[x] = IndexAt(x, y, colours);
        // RLE rows are not padded to the stride. Each ends with the escape 0,0, except the last,
        // which ends with 0,1.
        if (s.compression == 1 || s.compression == 2) {
            Bytes r = s.compression == 1 ? RleRow8(idx) : RleRow4(idx);
            pixels.insert(pixels.end(), r.begin(), r.end());
            pixels.push_back(0);
            pixels.push_back(fr == kH - 1 ? 1 : 0);
            continue;
        }
        Bytes row(stride, 0);
        for (int x = 0; x < kW; ++x) {
            const Rgba c = PaletteColour(idx[x]);
            switch (s.bpp) {
            // With 1 bpp there are only 2 colours, so the index is 0 or 1; the leftmost pixel goes
            // in the most significant bit.
            case 1: row[x / 8] |= uint8_t((idx[x] & 1) << (7 - x % 8)); break;
            case 4: row[x / 2] |= uint8_t(idx[x] << ((x & 1) ? 0 : 4)); break;
            case 8: row[x] = uint8_t(idx[x]); break;
            case 24:
                row[x * 3] = c.b;
                row[x * 3 + 1] = c.g;
                row[x * 3 + 2] = c.r;
                break;
            case 16:
            case 32: {
                uint32_t v = 0;
                // Each channel's top `bits` bits are placed at the mask's lowest set bit. For
                // example, mask 0xF800 gives shift 11 and bits 5, so red 220 becomes 27 << 11.
                // Zero masks are skipped, which also keeps __builtin_ctz away from zero, where its
                // result is undefined.
                if (s.compression == 3) {
                    const uint8_t ch[4] = {c.r, c.g, c.b, c.a};
                    for (int k = 0; k < 4; ++k) {
                        const uint32_t m = s.masks[k];
                        if (!m)
                            continue;
                        const int shift = __builtin_ctz(m);
                        const int bits = __builtin_popcount(m);
                        v |= (uint32_t(ch[k]) >> (8 - bits)) << shift;
                    }
                } else if (s.bpp == 16) {
                    // Plain 16-bit is 5-5-5, with red in bits 10 to 14 and the top bit clear.
                    v = (uint32_t(c.r >> 3) << 10) | (uint32_t(c.g >> 3) << 5) | (c.b >> 3);
                } else {
                    // Plain 32-bit gives the byte order B, G, R, A in the file; alpha is zero
                    // unless s.alpha is set.
                    v = c.b | (uint32_t(c.g) << 8) | (uint32_t(c.r) << 16) | (uint32_t(s.alpha ? c.a : 0) << 24);
                }
                // Writes the low bpp/8 bytes of v, little-endian.
                for (int k = 0; k < s.bpp / 8; ++k)
                    row[x * (s.bpp / 8) + k] = uint8_t(v >> (8 * k));
                break;
            }
            }
        }
        pixels.insert(pixels.end(), row.begin(), row.end());
    }
    // Headers.
    const bool extraMasks = s.headerSize == 40 && s.compression == 3;
    // Example: an 8-bit file with a 40-byte header gives 14 + 40 + 1024 = 1078.
    const uint32_t offset = 14 + s.headerSize + (extraMasks ? 12 : 0) + uint32_t(palette.size());
    header = {'B', 'M'};
    // File size, then a reserved zero, then the data offset.
    Put32(header, offset + uint32_t(pixels.size()));
    Put32(header, 0);
    Put32(header, offset);
    Put32(header, s.headerSize);
    if (core) {
        Put16(header, kW);
        Put16(header, kH);
        Put16(header, 1);
        Put16(header, s.bpp);
    } else {
        Put32(header, kW);
        // A top-down height is stored as the two's complement of -kH.
        Put32(header, uint32_t(s.topDown ? -kH : kH));
        Put16(header, 1);
        Put16(header, s.bpp);
        Put32(header, s.compression);
        // Image size field, set to the byte count of the pixel data including RLE escapes.
        Put32(header, uint32_t(pixels.size()));
        Put32(header, 2835);
        Put32(header, 2835);
        // Colours-used count, nonzero only for indexed depths; the bad-input tests patch this
        // field at offset 46.
        Put32(header, s.bpp <= 8 ? colours : 0);
        Put32(header, 0);
        // Extended headers: four masks and a colour-space tag, then zero fill up to 14 +
        // headerSize. Only then may extraMasks append; it is false here because it requires a
        // 40-byte header.
        if (s.headerSize >= 108) {
            for (int k = 0; k < 4; ++k)
                Put32(header, s.masks[k]);
            Put32(header, 0x73524742); // 'sRGB'
            header.resize(14 + s.headerSize, 0);
        }
        if (extraMasks)
            for (int k = 0; k < 3; ++k)
                Put32(header, s.masks[k]);
    }
    header.insert(header.end(), palette.begin(), palette.end());
    header.insert(header.end(), pixels.begin(), pixels.end());
    return header;
}

// ---- PCX -------------------------------------------------------------------

struct PcxSpec {
    // Bits per pixel in each plane; together with planes this picks palette mode, planar bits or
    // 24-bit colour.
    int bpp = 8;
    int planes = 1;
};

// PCX RLE: a byte whose top two bits are set is a count (low 6 bits) for the next byte. Runs are
// capped at 63. A lone byte with both top bits set is still written as count 1; for example, 0xC5
// becomes C1 C5, so it is not misread as a count.
inline void PcxRle(const Bytes& line, Bytes& out)
{
    size_t i = 0;
    while (i < line.size()) {
        size_t r = 1;
        while (i + r < line.size() && line[i + r] == line[i] && r < 63)
            ++r;
        if (r > 1 || (line[i] & 0xC0) == 0xC0) {
            out.push_back(uint8_t(0xC0 | r));
            out.push_back(line[i]);
        } else {
            out.push_back(line[i]);
        }
        i += r;
    }
}

// A 1 bpp image with 4 planes gives 16 colours and 8 x 1 gives 256; 3 planes store colour directly
// but use 256 indices for the pattern.
inline int PcxColours(const PcxSpec& s) { return s.planes == 3 ? 256 : 1 << (s.bpp * s.planes); }

inline Bytes MakePcx(const PcxSpec& s)
{
    const int colours = PcxColours(s);
    // Bytes per line for each plane, rounded up to even: 13 pixels at 8 bpp gives 14, and at 1 bpp
    // gives 2.
    int bpl = (kW * s.bpp + 7) / 8;
    bpl += bpl & 1;
    Bytes h(128, 0);
    h[0] = 10;
    h[1] = 5;
    h[2] = 1;
    h[3] = uint8_t(s.bpp);
    // The window is stored as min and max coordinates, so max is size minus one; min at offsets 4
    // and 6 stays zero.
    h[8] = kW - 1;
    h[10] = kH - 1;
    h[12] = 72;
    h[14] = 72;
    // The 16-entry header palette at bytes 16 to 63 is filled only for pictures of up to 16
    // colours.
    if (colours <= 16)
        for (int i = 0; i < 16; ++i) {
            const Rgba c = PaletteColour(i);
            h[16 + i * 3] = c.r;
            h[17 + i * 3] = c.g;
            h[18 + i * 3] = c.b;
        }
    // Planes at 65, bytes per line at 66 (the bad-input tests patch 66 and the window at 4 and 8).
    h[65] = uint8_t(s.planes);
    h[66] = uint8_t(bpl);
    h[68] = 1;
    for (int y = 0; y < kH; ++y) {
        // One scan line holds every plane, each bpl bytes long, one after another, and is encoded
        // as a single unit.
        Bytes line(size_t(bpl) * s.planes, 0);
        for (int x = 0; x < kW; ++x) {
            const int i = IndexAt(x, y, colours);
            const Rgba c = PaletteColour(i);
            // 24-bit colour: R, G and B planes of one byte per pixel.
            if (s.planes == 3) {
                line[x] = c.r;
                line[bpl + x] = c.g;
                line[2 * bpl + x] = c.b;
            } else if (s.bpp == 8) {
                line[x] = uint8_t(i);
            } else { // 1 bit per plane
                // Bit p of the index goes into plane p, with the leftmost pixel in the most
                // significant bit.
                for (int p = 0; p < s.planes; ++p)
                    line[p * bpl + x / 8] |= uint8_t(((i >> p) & 1) << (7 - x % 8));
            }
        }
        // Encoded lines follow the 128-byte header directly.
        PcxRle(line, h);
    }
    // A 256-colour file ends with the marker byte 12 and 768 palette bytes; pcx_no_palette clears
    // that marker at size - 769.
    if (s.bpp == 8 && s.planes == 1) {
        h.push_back(12);
        for (int i = 0; i < 256; ++i) {
            const Rgba c = PaletteColour(i);
            h.push_back(c.r);
            h.push_back(c.g);
            h.push_back(c.b);
        }
    }
    return h;
}

// ---- TGA -------------------------------------------------------------------

struct TgaSpec {
    int type = 2;   // 1, 2, 3, 9, 10, 11
    int depth = 24; // pixel depth (8 for mapped and grey)
    // When set, rows are written top row first and descriptor bit 0x20 is set.
    bool topOrigin = false;
    int mapBits = 24;       // colour map entry size
    int alphaBits = -1;     // alpha-bit count in the header; -1: 8 for 32 bits, else 0
    bool zeroAlpha = false; // 32 bits: every alpha byte 0
};

// The low three bits of the type give the kind: 1 mapped, 2 true colour, 3 grey. Types 9 to 11 are
// the same kinds with RLE packets.
inline Bytes MakeTga(const TgaSpec& s)
{
    const int base = s.type & 7;
    // A mapped picture uses a 64-entry colour map.
    const int colours = base == 1 ? 64 : 256;
    // Starts with an ID length of 3, matching the 3 bytes inserted after the 18-byte header, then
    // the map flag and the type.
    Bytes b = {3, uint8_t(base == 1 ? 1 : 0), uint8_t(s.type)};
    Put16(b, 0);
    // Map fields are first index (bytes 3-4), length (5-6) and entry size (7); the bad-input cases
    // patch these offsets.
    Put16(b, base == 1 ? colours : 0);
    b.push_back(uint8_t(base == 1 ? s.mapBits : 0));
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, kW);
    Put16(b, kH);
    b.push_back(uint8_t(s.depth));
    const int alphaBits = s.alphaBits >= 0 ? s.alphaBits : s.depth == 32 ? 8 : 0;
    // Descriptor byte: the alpha bit count in the low nibble, plus 0x20 for top origin.
    b.push_back(uint8_t(alphaBits | (s.topOrigin ? 0x20 : 0)));
    b.insert(b.end(), {'i', 'd', '!'});
    // Encodes one colour: 15 and 16 bits are little-endian 5-5-5 with the top bit set; other
    // depths are B, G, R, plus A at 32 bits.
    auto pixel = [&](const Rgba& c, int bits, Bytes& out) {
        if (bits == 16 || bits == 15)
            Put16(out, unsigned(c.b >> 3) | unsigned(c.g >> 3) << 5 | unsigned(c.r >> 3) << 10 | 0x8000u);
        else {
            out.push_back(c.b);
            out.push_back(c.g);
            out.push_back(c.r);
            if (bits == 32)
                out.push_back(s.zeroAlpha ? 0 : c.a);
        }
    };
    if (base == 1)
        for (int i = 0; i < colours; ++i)
            pixel(PaletteColour(i), s.mapBits, b);
    // Holds each pixel's bytes in file order, so that the RLE pass can compare whole pixels.
    std::vector<Bytes> px;
    for (int fr = 0; fr < kH; ++fr) {
        const int y = s.topOrigin ? fr : kH - 1 - fr;
        for (int x = 0; x < kW; ++x) {
            const int i = IndexAt(x, y, colours);
            Bytes p;
            if (base == 1)
                p.push_back(uint8_t(i));
            else if (base == 3)
                p.push_back(PaletteColour(i).g);
            else
                pixel(PaletteColour(i), s.depth, p);
            // Make runs: every pixel of the top row repeats its left neighbour.
            if (y == 0 && x > 0 && !px.empty())
                p = px.back();
            // Each copy takes the already-replaced neighbour, so the whole top row carries the
            // colour of its first pixel.
            px.push_back(p);
        }
    }
    // Types below 9 store the pixels raw, one after another.
    if (s.type < 9) {
        for (const Bytes& p : px)
            b.insert(b.end(), p.begin(), p.end());
        return b;
    }
    // Packets may span rows. A run of 2 to 128 gives 0x80 | (count - 1) followed by one pixel,
    // e.g. 13 equal pixels give 0x8C. A raw packet gives count - 1 followed by its pixels.
    size_t i = 0;
    while (i < px.size()) {
        size_t r = 1;
        while (i + r < px.size() && px[i + r] == px[i] && r < 128)
            ++r;
        if (r >= 2) {
            b.push_back(uint8_t(0x80 | (r - 1)));
            b.insert(b.end(), px[i].begin(), px[i].end());
            i += r;
            continue;
        }
        size_t n = 1;
        // A raw stretch stops before a pair of equal pixels, so that the pair can start a run.
        while (i + n < px.size() && n < 128 && !(i + n + 1 < px.size() && px[i + n] == px[i + n + 1]))
            ++n;
        b.push_back(uint8_t(n - 1));
        for (size_t k = 0; k < n; ++k)
            b.insert(b.end(), px[i + k].begin(), px[i + k].end());
        i += n;
    }
    return b;
}

// ---- files and reference ---------------------------------------------------

// One temporary folder for the whole test program, removed when it ends.
inline std::string TempDir()
{
    // A function-local static is created on the first call and kept until the program ends, so
    // every call returns the same folder.
    static const testutil::TempFolder folder;
    return folder.str();
}

// Overwrites any existing file of that name. The temporary stream closes at the end of the
// statement, so the file is complete when the path is returned.
inline std::string WriteFile(const std::string& name, const Bytes& bytes)
{
    const std::string path = TempDir() + "/" + name;
    std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

inline Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from parsing as a function declaration. A missing file gives
    // an empty vector.
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ImageMagick's decoding as top-down RGBA rows; empty when it fails.
inline std::vector<Rgba> ReferenceRgba(const std::string& path, int& w, int& h)
{
    // Two commands: the first reads the size of frame [0] after orientation, and the second dumps
    // 8-bit RGBA into Rgba structs, relying on their four byte members.
    w = h = 0;
    std::string cmd = "convert '" + path + "[0]' -auto-orient +repage -format '%w %h' info: 2>/dev/null";
    // (a "format:" prefix names the format of a file without a signature)
    if (std::FILE* p = popen(cmd.c_str(), "r")) {
        // An unparsable answer resets the size to zero, which the next check turns into an empty
        // result.
        if (std::fscanf(p, "%d %d", &w, &h) != 2)
            w = h = 0;
        pclose(p);
    }
    std::vector<Rgba> px;
    if (w <= 0 || h <= 0)
        return px;
    cmd = "convert '" + path + "[0]' -auto-orient +repage -depth 8 rgba:- 2>/dev/null";
    if (std::FILE* p = popen(cmd.c_str(), "r")) {
        px.resize(size_t(w) * h);
        // A short read clears the pixels, so a partial decode counts as a failure.
        if (std::fread(px.data(), 4, px.size(), p) != px.size())
            px.clear();
        pclose(p);
    }
    return px;
}

// Size ImageMagick reads from the file's header (0 x 0 when it cannot).
inline void ReferenceSize(const std::string& path, int& w, int& h)
{
    w = h = 0;
    // -ping asks only for the header size without decoding pixels.
    const std::string cmd = "identify -ping -format '%w %h' '" + path + "[0]' 2>/dev/null";
    if (std::FILE* p = popen(cmd.c_str(), "r")) {
        if (std::fscanf(p, "%d %d", &w, &h) != 2)
            w = h = 0;
        pclose(p);
    }
}

// Pixel (x, y) of a decoded image, y = 0 the top row.
inline Rgba PixelAt(const CImage& img, int x, int y)
{
    // Reads row Height() - 1 - y, taking CImage rows as stored bottom-up in B, G, R order; alpha
    // is reported as 255 below 4 channels.
    const uint8_t* p = img.Row(img.Height() - 1 - y) + size_t(x) * img.Channels();
    return {p[2], p[1], p[0], uint8_t(img.Channels() == 4 ? p[3] : 255)};
}

} // namespace fixtures
