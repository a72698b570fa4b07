// Kodak Photo CD image packs. The three small resolution levels are plain
// PhotoYCC planes: for every pair of rows, two rows of luma and one row each
// of the two chroma channels at half resolution. Base/16 (192 x 128) starts
// at sector 4, Base/4 (384 x 256) at sector 23, Base (768 x 512) at sector
// 96 (2048-byte sectors). The 4Base level (1536 x 1024) is built from Base
// by bilinear enlargement: its Huffman-coded residuals are not decoded.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/files/Decoders.h"

namespace imaging::files {

namespace {

constexpr const char* kLabel = "Loading Photo CD";
constexpr uint64_t kSector = 2048;

struct Level {
    int width;
    int height;
    uint64_t offset;
};

constexpr Level kBase16{192, 128, 4 * kSector};
constexpr Level kBase4{384, 256, 23 * kSector};
constexpr Level kBase{768, 512, 96 * kSector};

inline uint8_t Clamp(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

// PhotoYCC to display RGB (BGR order), the usual Photo CD transform.
inline void YccToBgr(int y, int c1, int c2, uint8_t* o)
{
    const double l = 1.3584 * y;
    const double cb = 2.2179 * (c1 - 156);
    const double cr = 1.8215 * (c2 - 137);
    o[2] = Clamp(l + cr);
    o[1] = Clamp(l - 0.194 * cb - 0.509 * cr);
    o[0] = Clamp(l + cb);
}

// Reads one level into a top-down BGR buffer.
bool ReadLevel(const ByteSource& src, const Level& lv, std::vector<uint8_t>& bgr)
{
    const uint64_t bytes = uint64_t(lv.width) * lv.height * 3 / 2;
    std::vector<uint8_t> storage;
    std::span<const uint8_t> d = src.Range(lv.offset, bytes, storage);
    if (d.empty())
        return false;
    bgr.resize(size_t(lv.width) * lv.height * 3);
    const int w = lv.width;
    for (int pair = 0; pair < lv.height / 2; ++pair) {
        const uint8_t* y0 = d.data() + size_t(pair) * w * 3;
        const uint8_t* y1 = y0 + w;
        const uint8_t* c1 = y1 + w;
        const uint8_t* c2 = c1 + w / 2;
        for (int r = 0; r < 2; ++r) {
            const uint8_t* yy = r ? y1 : y0;
            uint8_t* o = bgr.data() + size_t(pair * 2 + r) * w * 3;
            for (int x = 0; x < w; ++x)
                YccToBgr(yy[x], c1[x / 2], c2[x / 2], o + size_t(x) * 3);
        }
    }
    return true;
}

} // namespace

bool ProbePhotoCd(const ByteSource& src, int& width, int& height, Problem* why)
{
    char magic[7];
    if (!src.ReadAt(2048, magic, sizeof magic) || std::memcmp(magic, "PCD_IPI", 7) != 0)
        return why ? why->Fail("File is not a Photo CD image") : false;
    width = 1536;
    height = 1024;
    return true;
}

bool DecodePhotoCd(const ByteSource& src, const DecodeOptions& opt, CImage& out, DecodeResult& res)
{
    int w = 0, h = 0;
    if (!ProbePhotoCd(src, w, h))
        return res.problem.Fail("File is not a Photo CD image");
    const Level& lv = opt.factor >= 8 ? kBase16 : opt.factor == 4 ? kBase4 : kBase;
    std::vector<uint8_t> bgr;
    if (!Progress(0, h / opt.factor, kLabel))
        return res.problem.Fail("Error reading Photo CD image");
    if (!ReadLevel(src, lv, bgr))
        return res.problem.Fail("Error reading Photo CD image");
    res.fileHasAlpha = false;
    const int channels = OutputChannels(opt.request, false);
    const int scale = opt.factor == 1 ? 2 : 1; // 4Base from Base
    const int wo = lv.width * scale;
    const int ho = lv.height * scale;
    if (!CreateOutput(out, wo, ho, channels, res.problem))
        return false;
    std::vector<uint8_t> bgra(size_t(wo) * 4);
    // Bilinear enlargement by two, sample centres aligned: output pixel i
    // sits at source position (i - 0.5) / 2, i.e. weights 1/4 and 3/4.
    struct Tap {
        int a, b, wa, wb; // indices and weights (sum 4)
    };
    auto taps = [](int outSize, int inSize) {
        std::vector<Tap> t;
        t.resize(static_cast<size_t>(outSize));
        for (int i = 0; i < outSize; ++i) {
            const int k = i / 2;
            if (i & 1)
                t[size_t(i)] = {k, std::min(k + 1, inSize - 1), 3, 1};
            else
                t[size_t(i)] = {std::max(k - 1, 0), k, 1, 3};
        }
        return t;
    };
    const std::vector<Tap> tx = scale == 2 ? taps(wo, lv.width) : std::vector<Tap>();
    const std::vector<Tap> ty = scale == 2 ? taps(ho, lv.height) : std::vector<Tap>();
    for (int y = 0; y < ho; ++y) {
        if (scale == 1) {
            const uint8_t* s = bgr.data() + size_t(y) * wo * 3;
            for (int x = 0; x < wo; ++x) {
                std::memcpy(&bgra[size_t(x) * 4], s + size_t(x) * 3, 3);
                bgra[size_t(x) * 4 + 3] = 255;
            }
        } else {
            const Tap& v = ty[size_t(y)];
            const uint8_t* ra = bgr.data() + size_t(v.a) * lv.width * 3;
            const uint8_t* rb = bgr.data() + size_t(v.b) * lv.width * 3;
            for (int x = 0; x < wo; ++x) {
                const Tap& h = tx[size_t(x)];
                for (int c = 0; c < 3; ++c) {
                    const int top = ra[h.a * 3 + c] * h.wa + ra[h.b * 3 + c] * h.wb;
                    const int bottom = rb[h.a * 3 + c] * h.wa + rb[h.b * 3 + c] * h.wb;
                    bgra[size_t(x) * 4 + c] = uint8_t((top * v.wa + bottom * v.wb + 8) / 16);
                }
                bgra[size_t(x) * 4 + 3] = 255;
            }
        }
        StoreBgra(bgra.data(), wo, out.Row(ho - 1 - y), channels);
    }
    Progress(ho, ho, kLabel);
    return true;
}

} // namespace imaging::files
