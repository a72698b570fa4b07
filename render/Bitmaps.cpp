/*
 * Draws the program's small built-in pictures pixel by pixel into 4-channel images whose rows are
 * stored bottom-up. Each picture number has one fixed size and pattern, and Put hides the row
 * order so the drawing loops can count from the top.
 */
#include "render/Bitmaps.h"

#include <cmath>

namespace render {

namespace {

// Writes one pixel in blue, green, red, alpha byte order. yTop counts from the top, so on a 16-row
// image yTop 0 lands in stored row 15.
void Put(imaging::CImage& img, int x, int yTop, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    uint8_t* p = img.Row(img.Height() - 1 - yTop) + x * 4;
    p[0] = b;
    p[1] = g;
    p[2] = r;
    p[3] = a;
}

} // namespace

bool MakeProgramBitmap(int id, imaging::CImage& out)
{
    switch (id) {
    case kBitmapResizeHandle:
        // White square with a dark frame.
        if (!out.Create(16, 16, true))
            return false;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // The frame is two pixels wide on each side (columns 0-1 and 14-15), which leaves
                // a 12 x 12 white centre.
                const bool edge = x < 2 || y < 2 || x > 13 || y > 13;
                if (edge)
                    Put(out, x, y, 32, 32, 32, 255);
                else
                    Put(out, x, y, 255, 255, 255, 255);
            }
        return true;
    case kBitmapRotateHandle:
        // Green disc with a dark rim on a transparent ground.
        if (!out.Create(16, 16, true))
            return false;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // The distance is measured from the centre between the middle four pixels. Above
                // 7.8 is transparent, from 5.8 to 7.8 is the dark rim, and closer in is the bright
                // fill.
                const float d = std::hypot(x - 7.5f, y - 7.5f);
                if (d > 7.8f)
                    Put(out, x, y, 0, 0, 0, 0);
                else if (d > 5.8f)
                    Put(out, x, y, 20, 60, 20, 255);
                else
                    Put(out, x, y, 80, 220, 80, 255);
            }
        return true;
    case kBitmapPlaceholder:
        // Soft blue-grey diamonds: an empty photograph slot.
        if (!out.Create(256, 256, true))
            return false;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                // Diamonds come from the city-block distance to the centre. Each 16-unit ring
                // swaps shade, so d 0-15 uses v 210 and d 16-31 uses 232.
                const int d = std::abs(x - 128) + std::abs(y - 128);
                const bool band = (d / 16) % 2 == 0;
                const uint8_t v = band ? 210 : 232;
                // The red and green channels are lowered below blue to tint the grey. For v 210
                // this gives r 190, g 202, b 210.
                Put(out, x, y, uint8_t(v - 20), uint8_t(v - 8), v, 255);
            }
        return true;
    default: return false;
    }
}

} // namespace render
