// The "Test" mark of proof prints, drawn with FreeType into the page image.
#include "imaging/TiledImage.h"
#include "render/PrintJob.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <vector>

namespace render {

namespace {

// The file and face index fontconfig gives for a family name.
bool FindFontFile(const char* family, std::string& file, int& index)
{
    // The family name is parsed as a fontconfig pattern, then the configuration and default
    // substitutions fill in what FcFontMatch needs before it picks the closest installed font, so
    // a system without Arial still gets a file.
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    if (!pattern)
        return false;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    FcChar8* path = nullptr;
    int faceIndex = 0;
    // The path string belongs to `match`, so it is copied into `file` before the pattern is
    // destroyed below.
    bool ok = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
    if (ok) {
        file = reinterpret_cast<const char*>(path);
        // A match without an index is taken as the first face of the file.
        if (FcPatternGetInteger(match, FC_INDEX, 0, &faceIndex) != FcResultMatch)
            faceIndex = 0;
        index = faceIndex;
    }
    FcPatternDestroy(match);
    return ok;
}

// Coverage of the text (one byte per pixel, top row first).
struct Coverage {
    // The width is the horizontal extent of the ink only; the height is the font's ascender plus
    // descender.
    int width = 0;
    int height = 0;
    std::vector<uint8_t> alpha;
};

// Each call opens and closes its own FreeType library and face, so nothing is shared between
// calls. The text is read one byte per character. Fails with `error` set when the font cannot be
// found or loaded, a glyph cannot be rendered, or no glyph has any ink.
bool RenderText(const char* text, int pixelHeight, Coverage& out, std::string* error)
{
    std::string file;
    int index = 0;
    if (!FindFontFile("Arial", file, index)) {
        if (error)
            *error = "no font for the proof mark";
        return false;
    }
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        if (error)
            *error = "cannot start FreeType";
        return false;
    }
    FT_Face face = nullptr;
    bool ok = FT_New_Face(library, file.c_str(), index, &face) == 0;
    if (ok)
        ok = FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelHeight)) == 0;
    if (ok) {
        // Two passes: the extent of the ink, then the glyphs.
        const int ascender = int(face->size->metrics.ascender >> 6);
        // Size metrics are 26.6 fixed point, so `>> 6` gives whole pixels; the descender is
        // negative below the baseline, and negating it gives a positive row count.
        const int descender = int(-(face->size->metrics.descender >> 6));
        // The inverted sentinels stay as they are when no glyph has a width, and the check after
        // the loop catches that case.
        int penX = 0, minX = 1 << 30, maxX = -(1 << 30);
        struct Placed {
            int x, y;
            std::vector<uint8_t> bits;
            int w, h;
        };
        std::vector<Placed> glyphs;
        for (const char* c = text; *c && ok; ++c) {
            // The cast through unsigned char keeps bytes above 127 from becoming negative code
            // points.
            if (FT_Load_Char(face, FT_ULong(static_cast<unsigned char>(*c)), FT_LOAD_RENDER) != 0) {
                ok = false;
                break;
            }
            const FT_GlyphSlot g = face->glyph;
            Placed p;
            p.x = penX + g->bitmap_left;
            // `bitmap_top` is the glyph's top row measured up from the baseline, so ascender minus
            // it is that row counted down from the top of the coverage.
            p.y = ascender - g->bitmap_top;
            p.w = int(g->bitmap.width);
            p.h = int(g->bitmap.rows);
            // Rows are copied one at a time because the bitmap pitch can be larger than its width.
            p.bits.resize(size_t(p.w) * size_t(p.h));
            for (int r = 0; r < p.h; ++r)
                std::copy_n(g->bitmap.buffer + ptrdiff_t(r) * g->bitmap.pitch, p.w,
                            p.bits.begin() + ptrdiff_t(r) * p.w);
            // Glyphs without ink, such as a space, do not widen the extent but still move the pen.
            if (p.w > 0) {
                minX = std::min(minX, p.x);
                maxX = std::max(maxX, p.x + p.w);
            }
            penX += int(g->advance.x >> 6);
            glyphs.push_back(std::move(p));
        }
        if (ok && maxX > minX) {
            out.width = maxX - minX;
            out.height = ascender + descender;
            // Where glyphs overlap, `max` keeps the stronger coverage instead of a sum that could
            // pass 255.
            out.alpha.assign(size_t(out.width) * size_t(out.height), 0);
            for (const Placed& p : glyphs)
                for (int r = 0; r < p.h; ++r) {
                    const int y = p.y + r;
                    // Rows that reach above the ascender or below the descender are cut. Columns
                    // need no check, because minX and maxX span every glyph with ink.
                    if (y < 0 || y >= out.height)
                        continue;
                    for (int x = 0; x < p.w; ++x) {
                        uint8_t& a = out.alpha[size_t(y) * size_t(out.width) + size_t(p.x - minX + x)];
                        a = std::max(a, p.bits[size_t(r) * size_t(p.w) + size_t(x)]);
                    }
                }
        } else if (ok) {
            // Text with no ink at all, such as an empty string or only spaces, counts as a
            // failure.
            ok = false;
        }
        if (!ok && error)
            *error = "cannot draw the proof mark";
    } else if (error) {
        *error = "cannot load the font " + file;
    }
    if (face)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok;
}

} // namespace

bool DrawProofMark(imaging::CImage& image, std::string* error)
{
    // Only the first three bytes of each pixel are changed; a fourth channel is left as it is.
    if (!image.IsValid() || image.Channels() < 3) {
        if (error)
            *error = "no page image for the proof mark";
        return false;
    }
    const int W = image.Width(), H = image.Height();
    // A quarter of the page height, narrowed when "Test" would not fit.
    int size = std::max(8, H / 4);
    Coverage text;
    if (!RenderText("Test", size, text, error))
        return false;
    // The size is scaled by the overshoot. For example, W = 1000 and a width of 1200 at size 500
    // gives 500 × 900 / 1200 = 375. The second rendering is not measured again, and any overflow
    // is cut by the clipping below.
    if (text.width > W * 9 / 10) {
        size = std::max(8, int(double(size) * W * 0.9 / text.width));
        if (!RenderText("Test", size, text, error))
            return false;
    }
    // The text's box on the image, centred, cut to the image.
    const int left = (W - text.width) / 2, top = (H - text.height) / 2;
    const int x0 = std::max(0, left), y0 = std::max(0, top);
    const int x1 = std::min(W, left + text.width), y1 = std::min(H, top + text.height);
    // A box that lies entirely off the image draws nothing and still counts as success.
    if (x1 <= x0 || y1 <= y0)
        return true;
    const int w = x1 - x0, h = y1 - y0, ch = image.Channels();
    // Image rows are bottom-up: the box's top row is memory row H - 1 - y0.
    const int memBottom = H - y1;
    std::vector<uint8_t> band;
    const ptrdiff_t stride = ptrdiff_t(w) * ch;
    // The static_cast relies on IsTiled meaning that the object is a CTiledImage.
    auto* tiled = image.IsTiled() ? static_cast<imaging::CTiledImage*>(&image) : nullptr;
    // A tiled image is read into `band`, blended there and written back; a plain image is blended
    // in place through Row.
    if (tiled) {
        band.resize(size_t(stride) * size_t(h));
        if (!tiled->ReadRect(x0, memBottom, w, h, band.data(), stride)) {
            if (error)
                *error = "cannot read the page image";
            return false;
        }
    }
    for (int r = 0; r < h; ++r) {
        // r counts memory rows from memBottom up; its text row from the top:
        const int y = y1 - 1 - r;
        uint8_t* row = tiled ? band.data() + ptrdiff_t(r) * stride : image.Row(memBottom + r) + ptrdiff_t(x0) * ch;
        // The offsets undo the clipping: row y − top and column x0 − left of the coverage match
        // the first visible pixel.
        const uint8_t* cov = text.alpha.data() + size_t(y - top) * size_t(text.width) + size_t(x0 - left);
        for (int x = 0; x < w; ++x) {
            const int a = cov[x];
            if (!a)
                continue;
            uint8_t* px = row + ptrdiff_t(x) * ch;
            // Red (255, 0, 0) over the page, B G R order.
            px[0] = uint8_t((px[0] * (255 - a) + 127) / 255);
            px[1] = uint8_t((px[1] * (255 - a) + 127) / 255);
            px[2] = uint8_t((px[2] * (255 - a) + 255 * a + 127) / 255);
        }
    }
    // Only the tiled path needs a write-back; plain rows were changed in place.
    if (tiled && !tiled->WriteRect(x0, memBottom, w, h, band.data(), stride)) {
        if (error)
            *error = "cannot write the page image";
        return false;
    }
    return true;
}

} // namespace render
