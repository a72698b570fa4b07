// TIFF through libtiff: the acceptance rules of the probe, decoding through
// the RGBA interface in bands of rows (into straight colours), and the
// uncompressed writer.

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <vector>

#include <tiffio.h>

#include "imaging/files/Decoders.h"
#include "imaging/files/RowWriter.h"

namespace imaging::files {

namespace {

constexpr const char* kLabel = "Loading TIFF";
// Largest single buffer libtiff may allocate for one file.
constexpr tmsize_t kMaxLibtiffAlloc = tmsize_t(512) << 20;

// Per-file state that libtiff hands back to every callback: the source, the offset of the next
// read, and the last error text that OnError records. Each function declares its Handle before its
// TiffPtr, so the Handle outlives TIFFClose, which can still call back into it.
struct Handle {
    const ByteSource* src;
    uint64_t pos;
    std::string lastError;
};

// Reads at most what is left of the source. For example, with a 100-byte source, pos 90 and size
// 64, it copies 10 bytes and advances pos to 100. A non-positive size, a position at or past the
// end, or a failed ReadAt all return 0.
tsize_t ReadProc(thandle_t h, tdata_t buf, tsize_t size)
{
    auto* s = static_cast<Handle*>(h);
    const uint64_t total = s->src->Size();
    if (size <= 0 || s->pos >= total)
        return 0;
    const size_t n = size_t(std::min<uint64_t>(uint64_t(size), total - s->pos));
    if (!s->src->ReadAt(s->pos, buf, n))
        return 0;
    s->pos += n;
    return tsize_t(n);
}
// The file is opened read-only ("rm"), so a write reports that nothing was written.
tsize_t WriteProc(thandle_t, tdata_t, tsize_t) { return 0; }
// SEEK_SET counts from 0, SEEK_CUR from pos and SEEK_END from the source size. A position past the
// end is kept as it is, and ReadProc then returns 0 there.
toff_t SeekProc(thandle_t h, toff_t off, int whence)
{
    auto* s = static_cast<Handle*>(h);
    uint64_t base = whence == SEEK_CUR ? s->pos : whence == SEEK_END ? s->src->Size() : 0;
    s->pos = base + off;
    return s->pos;
}
// The ByteSource belongs to the caller, so closing releases nothing. MapProc refuses mapping, and
// the "m" in the open mode asks libtiff not to map in any case.
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<Handle*>(h)->src->Size(); }
int MapProc(thandle_t, tdata_t*, toff_t*) { return 0; }
void UnmapProc(thandle_t, tdata_t, toff_t) {}

// Formats the message into a fixed 512-byte buffer, so long texts are cut short. A later error
// overwrites an earlier one, so the decoders report only the last.
int OnError(TIFF*, void* user, const char* module, const char* fmt, va_list ap)
{
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    if (user)
        static_cast<Handle*>(user)->lastError = text;
    return 1;
}
// Warnings are dropped; only errors reach the Handle.
int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// h is reset and then given to libtiff as the callbacks' handle and as the user data of both
// message handlers, so it must stay alive as long as the returned TIFF. Any single libtiff
// allocation is capped at kMaxLibtiffAlloc (512 MiB).
TiffPtr OpenTiff(const ByteSource& src, Handle& h)
{
    h.src = &src;
    h.pos = 0;
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, kMaxLibtiffAlloc);
    TIFFOpenOptionsSetErrorHandlerExtR(opts, OnError, &h);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, OnWarning, &h);
    TIFF* t = TIFFClientOpenExt("image", "rm", &h, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                                UnmapProc, opts);
    TIFFOpenOptionsFree(opts);
    return TiffPtr(t);
}

// The acceptance rules; fills the size and orientation.
bool Acceptable(TIFF* t, uint32_t& w, uint32_t& h, int& orientation, std::string& why)
{
    // The defaults stand when a tag is absent. A file without a photometric tag is treated as grey
    // when it has one sample per pixel and as RGB otherwise.
    uint16_t bps = 1, spp = 1, planar = PLANARCONFIG_CONTIG, photometric = 0, inkset = INKSET_CMYK;
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = spp == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
    if (!(bps == 1 || bps == 2 || bps == 4 || bps == 8 || bps == 16)) {
        why = "TIFF: unsupported bits per sample";
        return false;
    }
    if (planar != PLANARCONFIG_CONTIG) {
        why = "TIFF: separate planes are not supported";
        return false;
    }
    if (photometric == PHOTOMETRIC_SEPARATED) {
        TIFFGetFieldDefaulted(t, TIFFTAG_INKSET, &inkset);
        if (inkset != INKSET_CMYK) {
            why = "TIFF: unsupported ink set";
            return false;
        }
    } else if (!(photometric <= PHOTOMETRIC_PALETTE || photometric == PHOTOMETRIC_YCBCR)) {
        why = "TIFF: unsupported photometric interpretation";
        return false;
    }
    // A missing width or height, or one of zero, refuses the file.
    if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h) || !w || !h) {
        why = "TIFF: no image size";
        return false;
    }
    uint16_t o = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &o);
    // Orientation values outside 1..8 are read as 1 (top-left).
    orientation = o >= 1 && o <= 8 ? o : 1;
    return true;
}

// Whether some pixel of the file has a colour above its alpha, read through
// the RGBA interface in bands of rows.
bool SomeColourExceedsAlpha(TIFF* t, uint32_t w, uint32_t h)
{
    // If the RGBA interface cannot start, or a band fails to read, the answer is false as far as
    // the scan got, so the file is then treated as premultiplied.
    char emsg[1024] = {};
    TIFFRGBAImage img{};
    if (!TIFFRGBAImageBegin(&img, t, 0, emsg))
        return false;
    // Asking for the stored orientation keeps the RGBA interface from flipping rows.
    img.req_orientation = img.orientation;
    // Rows per band so that one band holds about 4M pixels. For example, w = 1000 gives 4194 rows
    // (capped at h), and a width above 4M pixels gives 0, which is raised to 1.
    const uint32_t band = std::max<uint32_t>(1, std::min<uint32_t>(h, uint32_t(4u << 20) / w));
    std::vector<uint32_t> raster(size_t(w) * band);
    bool found = false;
    for (uint32_t y0 = 0; y0 < h && !found; y0 += band) {
        const uint32_t rows = std::min(band, h - y0);
        img.row_offset = int(y0);
        img.col_offset = 0;
        if (!TIFFRGBAImageGet(&img, raster.data(), w, rows))
            break;
        for (size_t i = 0; i < size_t(w) * rows && !found; ++i) {
            const uint32_t v = raster[i], a = TIFFGetA(v);
            found = TIFFGetR(v) > a || TIFFGetG(v) > a || TIFFGetB(v) > a;
        }
    }
    TIFFRGBAImageEnd(&img);
    return found;
}

// Prepares the alpha of a file for reading straight colours; true when the
// decoded colours must still be divided by their alpha.
//
// The RGBA interface multiplies unassociated (straight) alpha into the
// colours and passes associated alpha through. A straight file is marked
// associated in memory, so that its colours arrive as stored. A file marked
// associated is premultiplied, as other programs write it, unless some
// colour exceeds its alpha: the program's earlier cuts were marked
// associated but hold straight colours (with the source's colours kept
// where the cut is transparent), and those are read as stored.
bool PrepareStraightAlpha(TIFF* t, uint32_t w, uint32_t h)
{
    uint16_t count = 0;
    uint16_t* info = nullptr;
    if (!TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &count, &info) || count == 0 || !info)
        return false;
    // Only the first extra sample is taken as alpha. The tag's array is copied, changed and set
    // again, which alters only the in-memory directory of this read-only file. This has to happen
    // before TIFFRGBAImageBegin reads the tag.
    if (info[0] == EXTRASAMPLE_UNASSALPHA) {
        std::vector<uint16_t> marked(info, info + count);
        marked[0] = EXTRASAMPLE_ASSOCALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, count, marked.data());
        return false;
    }
    // For an associated file this scans the pixels a second time, before decoding, and stops at
    // the first colour above its alpha.
    return info[0] == EXTRASAMPLE_ASSOCALPHA && !SomeColourExceedsAlpha(t, w, h);
}

// Divides the colours of count BGRA pixels by their alpha.
void Unpremultiply(uint8_t* bgra, int count)
{
    // Opaque pixels stay as they are, and a zero alpha gives black. The division rounds: colour 64
    // at alpha 128 gives (16320 + 64) / 128 = 128. A colour above its alpha is clamped, so 200 at
    // alpha 100 gives 255.
    for (int i = 0; i < count; ++i, bgra += 4) {
        const unsigned a = bgra[3];
        if (a == 255)
            continue;
        for (int c = 0; c < 3; ++c)
            bgra[c] = a ? uint8_t(std::min(255u, (bgra[c] * 255u + a / 2) / a)) : 0;
    }
}

} // namespace

bool ProbeTiff(const ByteSource& src, int& width, int& height, Problem* why)
{
    Handle h{};
    TiffPtr t = OpenTiff(src, h);
    if (!t)
        return why ? why->Fail(h.lastError.empty() ? "Not a TIFF file" : "TIFF: " + h.lastError) : false;
    uint32_t w = 0, ht = 0;
    int orientation = 1;
    std::string reason;
    if (!Acceptable(t.get(), w, ht, orientation, reason))
        return why ? why->Fail(reason) : false;
    if (w > uint32_t(INT32_MAX) || ht > uint32_t(INT32_MAX))
        return why ? why->Fail("TIFF: image size out of range") : false;
    // Orientations 5 to 8 swap the axes, so the probe reports the size as the picture will be
    // shown. A 300 x 200 file with orientation 6 reports 200 x 300.
    width = int(orientation >= 5 ? ht : w);
    height = int(orientation >= 5 ? w : ht);
    return true;
}

bool DecodeTiff(const ByteSource& src, const DecodeOptions& opt, CImage& out, DecodeResult& res)
{
    Handle h{};
    TiffPtr t = OpenTiff(src, h);
    if (!t)
        return res.problem.Fail(h.lastError.empty() ? "Not a TIFF file" : "TIFF: " + h.lastError);
    uint32_t w = 0, ht = 0;
    int orientation = 1;
    std::string why;
    if (!Acceptable(t.get(), w, ht, orientation, why))
        return res.problem.Fail(why);
    // The sides are checked against kMaxSide before their product is checked against the pixel
    // limit.
    if (w > uint32_t(CImage::kMaxSide) || ht > uint32_t(CImage::kMaxSide))
        return res.problem.Fail("TIFF image of " + std::to_string(w) + " x " + std::to_string(ht) + " pixels refused");
    if (uint64_t(w) * ht > PixelLimit())
        return res.problem.Fail(TooLarge(w, ht));
    uint16_t compression = COMPRESSION_NONE, bps = 1, spp = 1;
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(t.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
    // Only uncompressed data can be checked this early. For example, 100 pixels of 3 eight-bit
    // samples need (2400 + 7) / 8 = 300 bytes per row, and ht such rows must fit in the file.
    if (compression == COMPRESSION_NONE && (uint64_t(w) * spp * bps + 7) / 8 * ht > src.Size())
        return res.problem.Fail("TIFF: the file is shorter than its image");

    if (opt.wantProfile) {
        uint32_t len = 0;
        void* data = nullptr;
        if (TIFFGetField(t.get(), TIFFTAG_ICCPROFILE, &len, &data) && data && len)
            res.icc.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + len);
    }

    // Must run before TIFFRGBAImageBegin so that a re-marked alpha is the one the RGBA interface
    // sees.
    const bool unpremultiply = PrepareStraightAlpha(t.get(), w, ht);
    char emsg[1024] = {};
    TIFFRGBAImage img{};
    if (!TIFFRGBAImageOK(t.get(), emsg) || !TIFFRGBAImageBegin(&img, t.get(), 0, emsg))
        return res.problem.Fail(std::string("TIFF: ") + emsg);
    // Ends the RGBA reader on every return from here on, including returns on failure.
    struct Ender {
        TIFFRGBAImage* i;
        ~Ender() { TIFFRGBAImageEnd(i); }
    } ender{&img};
    // Rows as stored; the orientation is applied afterwards.
    img.req_orientation = img.orientation;
    res.fileHasAlpha = img.alpha != 0;

    const int n = opt.factor;
    // A factor of 1 never averages. When averaging, BoxReducer sets the output size; otherwise
    // every n-th pixel of every n-th row is kept.
    const bool average = opt.average && n > 1;
    BoxReducer reducer;
    if (average && !reducer.Begin(int(w), int(ht), n))
        return res.problem.Fail("Insufficient memory to load image");
    const int wo = average ? reducer.Width() : ReducedSize(int(w), n);
    const int ho = average ? reducer.Height() : ReducedSize(int(ht), n);
    const int channels = OutputChannels(opt.request, res.fileHasAlpha);
    if (!CreateOutput(out, wo, ho, channels, res.problem))
        return false;
    const uint32_t band = std::max<uint32_t>(1, std::min<uint32_t>(ht, uint32_t(4u << 20) / w));
    std::vector<uint32_t> raster;
    std::vector<uint8_t> bgra;
    try {
        raster.resize(size_t(w) * band);
        // Averaging needs every pixel of a row, so the buffer is the full file width; point
        // sampling converts only the wo kept pixels.
        bgra.resize(size_t(average ? w : uint32_t(wo)) * 4);
    } catch (const std::bad_alloc&) {
        out.Release();
        return res.problem.Fail("Insufficient memory to load image");
    }
    if (!Progress(0, ho, kLabel)) {
        out.Release();
        return res.problem.Fail("TIFF: cancelled");
    }
    // Alpha is forced to 255 when the file has none. A premultiplied file is divided per pixel
    // here, before sampling or averaging.
    const auto toBgra = [&](uint32_t v, uint8_t* o) {
        o[0] = uint8_t(TIFFGetB(v));
        o[1] = uint8_t(TIFFGetG(v));
        o[2] = uint8_t(TIFFGetR(v));
        o[3] = res.fileHasAlpha ? uint8_t(TIFFGetA(v)) : 255;
        if (unpremultiply)
            Unpremultiply(o, 1);
    };
    for (uint32_t y0 = 0; y0 < ht; y0 += band) {
        const uint32_t rows = std::min(band, ht - y0);
        // Skip bands holding no sampled row (an average uses them all).
        const uint32_t firstSampled = average ? y0 : (y0 + n - 1) / n * n;
        if (firstSampled >= y0 + rows)
            continue;
        // RowIndex() + 1 is the number of reduced rows completed, so once all ho are done, the
        // remaining file rows are never read.
        if (average && reducer.RowIndex() + 1 >= ho)
            break; // the rest lies past the last whole block
        img.row_offset = int(y0);
        img.col_offset = 0;
        if (!TIFFRGBAImageGet(&img, raster.data(), w, rows)) {
            out.Release();
            return res.problem.Fail("TIFF: "
                                    + (h.lastError.empty() ? std::string("error reading image data") : h.lastError));
        }
        if (average) {
            for (uint32_t y = y0; y < y0 + rows; ++y) {
                const uint32_t* src = raster.data() + size_t(y - y0) * w;
                for (uint32_t k = 0; k < w; ++k)
                    toBgra(src[k], &bgra[size_t(k) * 4]);
                if (reducer.Add(bgra.data()))
                    StoreBgra(reducer.Row(), wo, out.Row(ho - 1 - reducer.RowIndex()), channels);
            }
        } else {
            for (uint32_t y = firstSampled; y < y0 + rows; y += n) {
                const int j = int(y / n);
                // File rows that sample past the last kept row are dropped.
                if (j >= ho)
                    break;
                const uint32_t* src = raster.data() + size_t(y - y0) * w;
                for (int k = 0; k < wo; ++k)
                    toBgra(src[size_t(k) * n], &bgra[size_t(k) * 4]);
                StoreBgra(bgra.data(), wo, out.Row(ho - 1 - j), channels);
            }
        }
        // Progress counts kept rows and is capped at ho. With ht = 1000, n = 4 and bands of 300
        // rows, the first band reports 75.
        if (!Progress(std::min<int>(ho, int((y0 + rows) / n)), ho, kLabel)) {
            out.Release();
            return res.problem.Fail("TIFF: cancelled");
        }
    }
    // The reported orientation is 1 unless it was actually applied, so callers need not apply it
    // again.
    res.orientation = orientation;
    if (opt.applyOrientation && orientation != 1) {
        if (!ApplyOrientation(out, orientation, res.problem)) {
            out.Release();
            return false;
        }
    } else {
        res.orientation = 1;
    }
    return true;
}

// Uncompressed RGB(A) TIFF, one scanline per row from the top. The image's
// colours are straight, so its alpha is marked unassociated.
bool WriteTiff(const CImage& image, const std::string& path, Problem& problem)
{
    // Tiled images and invalid images are refused before any file is created.
    if (!image.IsValid() || image.IsTiled())
        return problem.Fail("TIFF: no image to write");
    // Here the Handle only collects error text, since the file is opened by path rather than
    // through the callbacks.
    Handle h{};
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(opts, OnError, &h);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, OnWarning, &h);
    TiffPtr t(TIFFOpenExt(path.c_str(), "w", opts));
    TIFFOpenOptionsFree(opts);
    if (!t)
        return problem.Fail("TIFF: the file cannot be created");
    const int w = image.Width();
    const int ht = image.Height();
    const int ch = image.Channels();
    TIFFSetField(t.get(), TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(t.get(), TIFFTAG_IMAGELENGTH, uint32_t(ht));
    TIFFSetField(t.get(), TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t.get(), TIFFTAG_PHOTOMETRIC, ch == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(t.get(), TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t.get(), TIFFTAG_SAMPLESPERPIXEL, ch);
    // The written colours are straight, so marking the alpha unassociated lets
    // PrepareStraightAlpha read them back unchanged.
    if (ch == 4) {
        const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(t.get(), TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    std::vector<uint8_t> row(size_t(w) * ch);
    // The TIFF is written top row first, and the image's top row is its last row.
    for (int y = 0; y < ht; ++y) {
        const uint8_t* s = image.Row(ht - 1 - y);
        if (ch == 1) {
            std::memcpy(row.data(), s, row.size());
        } else {
            // Swaps B and R, turning the image's BGR(A) pixels into the file's RGB(A).
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = s + size_t(x) * ch;
                uint8_t* o = row.data() + size_t(x) * ch;
                o[0] = p[2];
                o[1] = p[1];
                o[2] = p[0];
                if (ch == 4)
                    o[3] = p[3];
            }
        }
        if (TIFFWriteScanline(t.get(), row.data(), uint32_t(y), 0) < 0)
            return problem.Fail("TIFF: " + (h.lastError.empty() ? std::string("write error") : h.lastError));
    }
    // Buffered data is written out here; TiffPtr closes the file on every return.
    if (!TIFFFlush(t.get()))
        return problem.Fail("TIFF: write error");
    return true;
}

} // namespace imaging::files
