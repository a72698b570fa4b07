#pragma once
// Pictures and JPEG helpers shared by the JPEG, reduced-copy and writer tests.

#include <cstdio>
#include <jpeglib.h>

#include "imaging/ImageFile.h"
#include "tests/imagefiles/Fixtures.h"

namespace fixtures {

// A smooth picture with a distinct top-left quadrant, so that orientation
// and scaling mistakes show: red top-left, blue-green elsewhere with soft
// gradients (JPEG-friendly).
inline CImage MakePicture(int w, int h, int channels = 3)
{
    CImage img;
    img.CreateChannels(w, h, channels);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = img.Row(h - 1 - y);
        for (int x = 0; x < w; ++x) {
            uint8_t* p = row + size_t(x) * channels;
            const bool quadrant = x < w / 2 && y < h / 2;
            const uint8_t r = quadrant ? 220 : uint8_t(30 + 100 * x / w);
            const uint8_t g = quadrant ? 40 : uint8_t(60 + 150 * y / h);
            const uint8_t b = quadrant ? 50 : 200;
            if (channels == 1) {
                p[0] = uint8_t((r + g + b) / 3);
                continue;
            }
            p[0] = b;
            p[1] = g;
            p[2] = r;
            if (channels == 4)
                p[3] = uint8_t(255 * x / std::max(1, w - 1));
        }
    }
    return img;
}

struct JpegHeader {
    int width = 0, height = 0, components = 0;
    int hSamp = 0, vSamp = 0; // of the first component
    int densityUnit = 0, xDensity = 0, yDensity = 0;
    std::vector<uint8_t> icc;
    bool ok = false;
};

// Header of the JPEG stream at `offset` in the file, read with libjpeg.
inline JpegHeader ReadJpegHeader(const std::string& path, long offset = 0)
{
    JpegHeader h;
    Bytes bytes = ReadFile(path);
    if (offset < 0 || size_t(offset) >= bytes.size())
        return h;
    jpeg_decompress_struct c;
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    e.error_exit = [](j_common_ptr) { throw std::runtime_error("jpeg"); };
    try {
        jpeg_create_decompress(&c);
        jpeg_mem_src(&c, bytes.data() + offset, bytes.size() - size_t(offset));
        jpeg_save_markers(&c, JPEG_APP0 + 2, 0xFFFF);
        jpeg_read_header(&c, TRUE);
        h.width = int(c.image_width);
        h.height = int(c.image_height);
        h.components = c.num_components;
        h.hSamp = c.comp_info[0].h_samp_factor;
        h.vSamp = c.comp_info[0].v_samp_factor;
        h.densityUnit = c.density_unit;
        h.xDensity = c.X_density;
        h.yDensity = c.Y_density;
        JOCTET* icc = nullptr;
        unsigned len = 0;
        if (jpeg_read_icc_profile(&c, &icc, &len)) {
            h.icc.assign(icc, icc + len);
            free(icc);
        }
        h.ok = true;
    } catch (const std::exception&) {}
    jpeg_destroy_decompress(&c);
    return h;
}

// A JPEG with an EXIF APP1 block holding `orientation` right after SOI.
inline Bytes WithExifOrientation(const Bytes& jpeg, int orientation)
{
    Bytes app1 = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0};
    // IFD0 entry: tag 0x0112, SHORT, count 1, value.
    Bytes entry = {0x12, 0x01, 3, 0, 1, 0, 0, 0, uint8_t(orientation), 0, 0, 0};
    app1.insert(app1.end(), entry.begin(), entry.end());
    app1.insert(app1.end(), {0, 0, 0, 0});
    const size_t length = app1.size() + 2;
    Bytes out = {0xFF, 0xD8, 0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length)};
    out.reserve(out.size() + app1.size() + jpeg.size());
    out.insert(out.end(), app1.begin(), app1.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// Mean absolute difference of the colour channels of two images of one size.
inline double MeanDifference(const CImage& a, const CImage& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return 1e9;
    double sum = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            const Rgba p = PixelAt(a, x, y), q = PixelAt(b, x, y);
            sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
        }
    return sum / (3.0 * a.Width() * a.Height());
}

// Mean absolute difference against ImageMagick's decoding of the file.
inline double MeanDifferenceToReference(const CImage& img, const std::string& path, bool& ok)
{
    int w = 0, h = 0;
    const std::vector<Rgba> ref = ReferenceRgba(path, w, h);
    ok = !ref.empty() && w == img.Width() && h == img.Height();
    if (!ok)
        return 1e9;
    double sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgba p = PixelAt(img, x, y), q = ref[size_t(y) * w + x];
            sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
        }
    return sum / (3.0 * w * h);
}

} // namespace fixtures
