// PNG through libpng's simplified reading interface, with its alpha channel
// (an alpha channel or a transparent colour).
//
// A reduced read never holds the whole picture: the rows are read one at a
// time through libpng's row interface, untransformed, and only every n-th
// sample of every n-th row is kept. The kept samples are then written as a
// small PNG of the same kind (palette, transparency and colour chunks
// copied) and that one goes through the simplified interface, so that a
// reduced picture has exactly the pixels of the whole one at those places.
//
// An averaged reduction reads the rows the same way, a band at a time: each
// band becomes a small PNG of its own (stored, not compressed) that goes
// through the simplified interface, and its rows are averaged into the
// result as they come, so the colours are those of a whole decode and the
// picture is never held at full size.

#include <csetjmp>
#include <cstring>

#include <png.h>
#include <zlib.h>

#include "imaging/files/Decoders.h"
#include "imaging/files/RowWriter.h"

namespace imaging::files {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

inline uint32_t Be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

inline void PutBe32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size)
{
    PutBe32(out, uint32_t(size));
    const size_t at = out.size();
    out.insert(out.end(), type, type + 4);
    if (size)
        out.insert(out.end(), data, data + size);
    PutBe32(out, uint32_t(crc32(crc32(0, nullptr, 0), out.data() + at, uInt(4 + size))));
}

// The chunks before the first IDAT that decide how samples become colours
// (palette, transparency, gamma, colour space, and any the simplified reader
// may learn to use), copied as they stand; IHDR and texts are left out.
bool ChunksBeforeData(const ByteSource& src, std::vector<uint8_t>& chunks, Problem& problem)
{
    uint64_t at = 8;
    for (;;) {
        uint8_t head[8];
        if (!src.ReadAt(at, head, 8))
            return problem.Fail("PNG: no image data");
        const uint64_t length = Be32(head);
        if (length > 0x7FFFFFFFu || at + 12 + length > src.Size())
            return problem.Fail("PNG: damaged chunk");
        const std::string type(reinterpret_cast<const char*>(head + 4), 4);
        if (type == "IDAT")
            return true;
        if (type == "IEND")
            return problem.Fail("PNG: no image data");
        const bool text = type == "tEXt" || type == "zTXt" || type == "iTXt" || type == "eXIf" || type == "tIME";
        if (type != "IHDR" && !text) {
            const size_t old = chunks.size();
            chunks.resize(old + size_t(12 + length));
            if (!src.ReadAt(at, chunks.data() + old, size_t(12 + length)))
                return problem.Fail("PNG: damaged chunk");
        }
        at += 12 + length;
    }
}

// State of a row-by-row read, kept out of the frame that calls setjmp.
struct RowRead {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::jmp_buf jump;
    const ByteSource* src = nullptr;
    uint64_t offset = 0;
    std::string error;
    // The file.
    uint32_t width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0, samples = 0;
    // What is kept: every factor-th sample of every factor-th row.
    int factor = 1, keptWidth = 0, keptHeight = 0;
    size_t sampleBytes = 1; // 2 for 16-bit files, 1 otherwise (packed samples unpacked)
    std::vector<uint8_t> row, kept;
    bool cancelled = false;

    ~RowRead()
    {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

void ReadBytes(png_structp png, png_bytep data, size_t n)
{
    auto* r = static_cast<RowRead*>(png_get_io_ptr(png));
    if (!r->src->ReadAt(r->offset, data, n))
        png_error(png, "Not enough image data");
    r->offset += n;
}

[[noreturn]] void OnError(png_structp png, png_const_charp message)
{
    auto* r = static_cast<RowRead*>(png_get_error_ptr(png));
    r->error = message ? message : "error";
    std::longjmp(r->jump, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Reads the header; in the setjmp frame (plain values only).
void ReadHeader(RowRead& r, bool unpack = true)
{
    png_set_read_fn(r.png, &r, ReadBytes);
    png_read_info(r.png, r.info);
    png_uint_32 w = 0, h = 0;
    png_get_IHDR(r.png, r.info, &w, &h, &r.depth, &r.colourType, &r.interlace, nullptr, nullptr);
    r.width = w;
    r.height = h;
    r.samples = png_get_channels(r.png, r.info);
    if (r.depth < 8 && unpack)
        png_set_packing(r.png); // one byte a sample, values unchanged
    png_read_update_info(r.png, r.info);
}

// Reads every row of every pass and keeps the samples on the reduced grid;
// in the setjmp frame (plain values only).
void ReadRows(RowRead& r)
{
    const size_t pixelBytes = r.sampleBytes * size_t(r.samples);
    const size_t keptRow = size_t(r.keptWidth) * pixelBytes;
    const int passes = r.interlace == PNG_INTERLACE_ADAM7 ? PNG_INTERLACE_ADAM7_PASSES : 1;
    int total = 0, done = 0;
    for (int pass = 0; pass < passes; ++pass)
        if (passes == 1 || (PNG_PASS_COLS(r.width, pass) && PNG_PASS_ROWS(r.height, pass)))
            total += int(passes == 1 ? r.height : PNG_PASS_ROWS(r.height, pass));
    for (int pass = 0; pass < passes; ++pass) {
        const uint32_t cols = passes == 1 ? r.width : PNG_PASS_COLS(r.width, pass);
        const uint32_t rows = passes == 1 ? r.height : PNG_PASS_ROWS(r.height, pass);
        if (!cols || !rows)
            continue; // libpng skips empty passes
        for (uint32_t i = 0; i < rows; ++i, ++done) {
            if ((done & 63) == 0 && !Progress(done, total, "Loading PNG")) {
                r.cancelled = true;
                return;
            }
            png_read_row(r.png, r.row.data(), nullptr);
            const uint32_t y = passes == 1 ? i : PNG_ROW_FROM_PASS_ROW(i, pass);
            if (y % uint32_t(r.factor) || y / uint32_t(r.factor) >= uint32_t(r.keptHeight))
                continue;
            uint8_t* dst = r.kept.data() + size_t(y / uint32_t(r.factor)) * keptRow;
            for (uint32_t c = 0; c < cols; ++c) {
                const uint32_t x = passes == 1 ? c : PNG_COL_FROM_PASS_COL(c, pass);
                if (x % uint32_t(r.factor) || x / uint32_t(r.factor) >= uint32_t(r.keptWidth))
                    continue;
                std::memcpy(dst + size_t(x / uint32_t(r.factor)) * pixelBytes, r.row.data() + size_t(c) * pixelBytes,
                            pixelBytes);
            }
        }
    }
}

// The kept samples of the file as a PNG of their own (not interlaced, bit
// depth and colour type as in the file).
bool KeptAsPng(RowRead& r, const std::vector<uint8_t>& chunks, std::vector<uint8_t>& out, Problem& problem)
{
    const size_t pixelBytes = r.sampleBytes * size_t(r.samples);
    const size_t rowBytes = (size_t(r.keptWidth) * size_t(r.samples) * size_t(r.depth) + 7) / 8;
    std::vector<uint8_t> filtered;
    try {
        filtered.assign((rowBytes + 1) * size_t(r.keptHeight), 0);
    } catch (const std::bad_alloc&) {
        return problem.Fail("Insufficient memory to load image");
    }
    for (int j = 0; j < r.keptHeight; ++j) {
        const uint8_t* s = r.kept.data() + size_t(j) * size_t(r.keptWidth) * pixelBytes;
        uint8_t* d = filtered.data() + size_t(j) * (rowBytes + 1) + 1; // filter type 0
        if (r.depth >= 8) {
            std::memcpy(d, s, rowBytes);
            continue;
        }
        const size_t count = size_t(r.keptWidth) * size_t(r.samples);
        const int perByte = 8 / r.depth;
        for (size_t k = 0; k < count; ++k) {
            const int shift = 8 - r.depth * (1 + int(k % size_t(perByte)));
            d[k / size_t(perByte)] |= uint8_t(s[k] << shift);
        }
    }
    std::vector<uint8_t>().swap(r.kept);
    uLongf packedSize = compressBound(uLong(filtered.size()));
    std::vector<uint8_t> packed;
    try {
        packed.resize(packedSize);
    } catch (const std::bad_alloc&) {
        return problem.Fail("Insufficient memory to load image");
    }
    if (compress2(packed.data(), &packedSize, filtered.data(), uLong(filtered.size()), Z_BEST_SPEED) != Z_OK)
        return problem.Fail("Insufficient memory to load image");
    std::vector<uint8_t>().swap(filtered);
    out.assign(kSignature, kSignature + 8);
    std::vector<uint8_t> ihdr;
    PutBe32(ihdr, uint32_t(r.keptWidth));
    PutBe32(ihdr, uint32_t(r.keptHeight));
    ihdr.insert(ihdr.end(), {uint8_t(r.depth), uint8_t(r.colourType), 0, 0, 0});
    PutChunk(out, "IHDR", ihdr.data(), ihdr.size());
    out.insert(out.end(), chunks.begin(), chunks.end());
    PutChunk(out, "IDAT", packed.data(), packedSize);
    PutChunk(out, "IEND", nullptr, 0);
    return true;
}

// Every n-th sample of every n-th row of the file, as a PNG in `small`.
bool ReducedPng(const ByteSource& src, int factor, std::vector<uint8_t>& small, Problem& problem)
{
    std::vector<uint8_t> chunks;
    if (!ChunksBeforeData(src, chunks, problem))
        return false;
    RowRead r;
    r.src = &src;
    r.factor = factor;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, OnError, OnWarning);
    if (!r.png || !(r.info = png_create_info_struct(r.png)))
        return problem.Fail("Insufficient memory to load image");
    if (setjmp(r.jump))
        return problem.Fail("PNG: " + r.error);
    ReadHeader(r);
    r.sampleBytes = r.depth == 16 ? 2 : 1;
    r.keptWidth = ReducedSize(int(r.width), factor);
    r.keptHeight = ReducedSize(int(r.height), factor);
    try {
        r.row.resize(png_get_rowbytes(r.png, r.info));
        r.kept.resize(size_t(r.keptWidth) * size_t(r.keptHeight) * r.sampleBytes * size_t(r.samples));
    } catch (const std::bad_alloc&) {
        return problem.Fail("Insufficient memory to load image");
    }
    if (setjmp(r.jump))
        return problem.Fail("PNG: " + r.error);
    ReadRows(r);
    if (r.cancelled)
        return problem.Fail("PNG: cancelled");
    return KeptAsPng(r, chunks, small, problem);
}

// The header, rows left as the file packs them; or false with libpng's
// reason in r.error.
bool ReadPackedHeader(RowRead& r)
{
    if (setjmp(r.jump))
        return false;
    ReadHeader(r, false);
    return true;
}

// The next `rows` rows, as the file has them, into `band` (rowBytes each);
// or false with libpng's reason in r.error.
bool ReadBand(RowRead& r, uint8_t* band, int rows, size_t rowBytes)
{
    if (setjmp(r.jump))
        return false;
    for (int i = 0; i < rows; ++i)
        png_read_row(r.png, band + size_t(i) * rowBytes, nullptr);
    return true;
}

// The buffers of an averaged read, kept from band to band.
struct BandBuffers {
    std::vector<uint8_t> rows;     // the band's rows as the file has them
    std::vector<uint8_t> filtered; // each row after its filter byte (0)
    std::vector<uint8_t> png;      // the band as a PNG of its own
    std::vector<uint8_t> bgra;     // the band decoded, top row first
};

// `count` rows of the file (as it packs them) as a PNG of their own in
// b.png: IHDR, the chunks that decide colours, one IDAT of stored deflate
// blocks (nothing to compress or to inflate), IEND.
void BandAsPng(const RowRead& r, int count, size_t rowBytes, const std::vector<uint8_t>& chunks, BandBuffers& b)
{
    const size_t data = (rowBytes + 1) * size_t(count);
    b.filtered.resize(data);
    for (int i = 0; i < count; ++i) {
        uint8_t* d = b.filtered.data() + size_t(i) * (rowBytes + 1);
        d[0] = 0;
        std::memcpy(d + 1, b.rows.data() + size_t(i) * rowBytes, rowBytes);
    }
    constexpr size_t kBlock = 65535;
    const size_t blocks = (data + kBlock - 1) / kBlock;
    b.png.clear();
    b.png.insert(b.png.end(), kSignature, kSignature + 8);
    std::vector<uint8_t> ihdr;
    PutBe32(ihdr, r.width);
    PutBe32(ihdr, uint32_t(count));
    ihdr.insert(ihdr.end(), {uint8_t(r.depth), uint8_t(r.colourType), 0, 0, 0});
    PutChunk(b.png, "IHDR", ihdr.data(), ihdr.size());
    b.png.insert(b.png.end(), chunks.begin(), chunks.end());
    PutBe32(b.png, uint32_t(2 + blocks * 5 + data + 4));
    const size_t at = b.png.size();
    b.png.insert(b.png.end(), {'I', 'D', 'A', 'T', 0x78, 0x01});
    for (size_t done = 0; done < data; done += kBlock) {
        const size_t n = std::min(kBlock, data - done);
        const uint8_t last = done + n == data ? 1 : 0;
        b.png.insert(b.png.end(), {last, uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
        b.png.insert(b.png.end(), b.filtered.begin() + long(done), b.filtered.begin() + long(done + n));
    }
    PutBe32(b.png, uint32_t(adler32(adler32(0, nullptr, 0), b.filtered.data(), uInt(data))));
    PutBe32(b.png, uint32_t(crc32(crc32(0, nullptr, 0), b.png.data() + at, uInt(b.png.size() - at))));
    PutChunk(b.png, "IEND", nullptr, 0);
}

// Decodes b.png (one band) into b.bgra, top row first; the format's alpha
// flag in `alpha`.
bool DecodeBand(BandBuffers& b, bool& alpha, Problem& problem)
{
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, b.png.data(), b.png.size()))
        return problem.Fail(std::string("PNG: ") + img.message);
    struct Freer {
        png_image* i;
        ~Freer() { png_image_free(i); }
    } freer{&img};
    alpha = (img.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    img.format = PNG_FORMAT_BGRA;
    if (!png_image_finish_read(&img, nullptr, b.bgra.data(), int(img.width) * 4, nullptr))
        return problem.Fail(std::string("PNG: ") + img.message);
    return true;
}

// A non-interlaced PNG reduced by averaging blocks (see the top of the file).
bool AveragedPng(const ByteSource& src, const DecodeOptions& opt, CImage& out, DecodeResult& res)
{
    std::vector<uint8_t> chunks;
    if (!ChunksBeforeData(src, chunks, res.problem))
        return false;
    RowRead r;
    r.src = &src;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, OnError, OnWarning);
    if (!r.png || !(r.info = png_create_info_struct(r.png)))
        return res.problem.Fail("Insufficient memory to load image");
    if (!ReadPackedHeader(r))
        return res.problem.Fail("PNG: " + r.error);
    const int w = int(r.width), h = int(r.height);
    const size_t rowBytes = png_get_rowbytes(r.png, r.info);
    // Bands of about 8 MB of decoded pixels.
    const int bandRows = int(std::clamp<size_t>((size_t(8) << 20) / (size_t(w) * 4), 1, size_t(h)));
    BoxReducer reducer;
    BandBuffers b;
    try {
        b.rows.resize(rowBytes * size_t(bandRows));
        b.filtered.reserve((rowBytes + 1) * size_t(bandRows));
        b.png.reserve((rowBytes + 1) * size_t(bandRows) + chunks.size() + size_t(bandRows) * 8 + 4096);
        b.bgra.resize(size_t(w) * 4 * size_t(bandRows));
    } catch (const std::bad_alloc&) {
        return res.problem.Fail("Insufficient memory to load image");
    }
    if (!reducer.Begin(w, h, opt.factor))
        return res.problem.Fail("Insufficient memory to load image");
    const int wo = reducer.Width(), ho = reducer.Height();
    std::vector<uint8_t> composed(size_t(wo) * 4);
    int channels = 0;
    for (int y0 = 0; y0 < h && reducer.RowIndex() + 1 < ho; y0 += bandRows) {
        if (!Progress(y0, h, "Loading PNG")) {
            out.Release();
            return res.problem.Fail("PNG: cancelled");
        }
        const int rows = std::min(bandRows, h - y0);
        if (!ReadBand(r, b.rows.data(), rows, rowBytes)) {
            out.Release();
            return res.problem.Fail("PNG: " + r.error);
        }
        BandAsPng(r, rows, rowBytes, chunks, b);
        bool alpha = false;
        if (!DecodeBand(b, alpha, res.problem)) {
            out.Release();
            return false;
        }
        if (channels == 0) {
            res.fileHasAlpha = alpha;
            channels = OutputChannels(opt.request, alpha);
            if (!CreateOutput(out, wo, ho, channels, res.problem))
                return false;
        }
        for (int i = 0; i < rows; ++i) {
            if (!reducer.Add(b.bgra.data() + size_t(i) * size_t(w) * 4))
                continue;
            const uint8_t* reduced = reducer.Row();
            if (channels == 3 && res.fileHasAlpha) {
                // As a whole decode into three channels: composed on black.
                for (int k = 0; k < wo * 4; k += 4) {
                    const unsigned a = reduced[k + 3];
                    for (int c = 0; c < 3; ++c)
                        composed[size_t(k + c)] = uint8_t((reduced[k + c] * a + 127) / 255);
                }
                reduced = composed.data();
            }
            StoreBgra(reduced, wo, out.Row(ho - 1 - reducer.RowIndex()), channels);
        }
    }
    Progress(h, h, "Loading PNG");
    return true;
}

// Decodes a whole PNG held in memory into `out` (bottom-up rows, as every
// reader stores them).
bool DecodeWhole(std::span<const uint8_t> data, const DecodeOptions& opt, CImage& out, DecodeResult& res)
{
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, data.data(), data.size()))
        return res.problem.Fail(std::string("PNG: ") + img.message);
    struct Freer {
        png_image* i;
        ~Freer() { png_image_free(i); }
    } freer{&img};
    const uint32_t w = img.width, h = img.height;
    res.fileHasAlpha = (img.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    const int channels = OutputChannels(opt.request, res.fileHasAlpha);
    img.format = channels == 4 ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    if (!CreateOutput(out, int(w), int(h), channels, res.problem))
        return false;
    // A negative stride fills the rows bottom-up; without an alpha channel
    // in the result, transparent pixels are composed on the (black) buffer.
    if (!png_image_finish_read(&img, nullptr, out.Bits(), -out.RowBytes(), nullptr)) {
        out.Release();
        return res.problem.Fail(std::string("PNG: ") + img.message);
    }
    return true;
}

} // namespace

bool ProbePng(const ByteSource& src, int& width, int& height, Problem* why)
{
    uint8_t h[24];
    if (!src.ReadAt(0, h, sizeof h) || std::memcmp(h, kSignature, 8) != 0 || std::memcmp(h + 12, "IHDR", 4) != 0)
        return why ? why->Fail("Not a PNG file") : false;
    const uint32_t w = Be32(h + 16), ht = Be32(h + 20);
    if (!w || !ht || w > 0x7FFFFFFFu || ht > 0x7FFFFFFFu)
        return why ? why->Fail("PNG: no image size") : false;
    width = int(w);
    height = int(ht);
    return true;
}

bool DecodePng(const ByteSource& src, const DecodeOptions& opt, CImage& out, DecodeResult& res)
{
    int w = 0, h = 0;
    if (!ProbePng(src, w, h, &res.problem))
        return false;
    if (!IsValidImageSize(w, h))
        return res.problem.Fail("Image size " + std::to_string(w) + " x " + std::to_string(h) + " is out of range");
    if (uint64_t(w) * uint64_t(h) > PixelLimit())
        return res.problem.Fail(TooLarge(uint64_t(w), uint64_t(h)));
    if (!Progress(0, h / opt.factor, "Loading PNG"))
        return res.problem.Fail("PNG: cancelled");
    // libpng's simplified reader mangles the alpha of interlaced 16-bit
    // files (their rows are combined at the wrong depth): those go row by
    // row even when read whole.
    uint8_t ihdr[13] = {};
    const bool interlaced16 = src.ReadAt(16, ihdr, sizeof ihdr) && ihdr[8] == 16 && ihdr[12] != 0;
    if (opt.factor == 1 && !interlaced16) {
        std::vector<uint8_t> storage;
        const std::span<const uint8_t> data = src.All(storage);
        if (data.empty())
            return res.problem.Fail("Can't read PNG file");
        return DecodeWhole(data, opt, out, res);
    }
    if (opt.average && ihdr[12] == 0)
        return AveragedPng(src, opt, out, res);
    std::vector<uint8_t> small;
    if (!ReducedPng(src, opt.factor, small, res.problem))
        return false;
    return DecodeWhole(small, opt, out, res);
}

} // namespace imaging::files
