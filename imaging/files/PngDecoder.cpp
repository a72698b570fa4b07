// PNG through libpng's simplified reading interface, with its alpha channel
// (an alpha channel or a transparent colour).

#include <cstring>

#include <png.h>

#include "imaging/files/Decoders.h"

namespace imaging::files {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

inline uint32_t Be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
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
    std::vector<uint8_t> storage;
    std::span<const uint8_t> data = src.All(storage);
    if (data.empty())
        return res.problem.Fail("Can't read PNG file");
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
    if (!IsValidImageSize(int(std::min<uint32_t>(w, 0x7FFFFFFF)), int(std::min<uint32_t>(h, 0x7FFFFFFF)))
        || uint64_t(w) * h > PixelLimit())
        return res.problem.Fail("PNG image of " + std::to_string(w) + " x " + std::to_string(h) + " pixels refused");
    res.fileHasAlpha = (img.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    const int channels = OutputChannels(opt.request, res.fileHasAlpha);
    img.format = channels == 4 ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    const int n = opt.factor;
    if (!Progress(0, int(h) / n, "Loading PNG"))
        return res.problem.Fail("PNG: cancelled");
    if (n == 1) {
        if (!CreateOutput(out, int(w), int(h), channels, res.problem))
            return false;
        // A negative stride fills the rows bottom-up.
        if (!png_image_finish_read(&img, nullptr, out.Bits(), -out.RowBytes(), nullptr)) {
            out.Release();
            return res.problem.Fail(std::string("PNG: ") + img.message);
        }
        return true;
    }
    std::vector<uint8_t> full;
    try {
        full.resize(size_t(w) * h * channels);
    } catch (const std::bad_alloc&) {
        return res.problem.Fail("Insufficient memory to load image");
    }
    if (!png_image_finish_read(&img, nullptr, full.data(), int(w) * channels, nullptr))
        return res.problem.Fail(std::string("PNG: ") + img.message);
    const int wo = ReducedSize(int(w), n);
    const int ho = ReducedSize(int(h), n);
    if (!CreateOutput(out, wo, ho, channels, res.problem))
        return false;
    for (int j = 0; j < ho; ++j) {
        const uint8_t* s = full.data() + size_t(j) * n * w * channels;
        uint8_t* d = out.Row(ho - 1 - j);
        for (int k = 0; k < wo; ++k)
            std::memcpy(d + size_t(k) * channels, s + size_t(k) * n * channels, size_t(channels));
    }
    return true;
}

} // namespace imaging::files
