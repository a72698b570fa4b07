/*
 * Turns the seven colour values into the matrices and tone tables that Processing applies. Six of
 * them multiply into one 4x4 matrix, built from per-factor matrices in a luma / colour-difference
 * space, and contrast becomes a 256-entry curve. ApplyColourAdjustment hands both to
 * TwistAndStretch in a single pass. CombineFrameColour merges a frame's values with a child's
 * before any of this.
 */
#include "imaging/ImgColor.h"

#include <algorithm>
#include <cmath>

namespace imaging {

namespace {

ColourMatrix Rows3(float r00, float r01, float r02, float r10, float r11, float r12, float r20, float r21, float r22)
{
    // Only the 3x3 colour part is set. The fourth row and column keep the identity from
    // ColourMatrix, so these matrices never add an offset.
    ColourMatrix m;
    m.m[0][0] = r00;
    m.m[0][1] = r01;
    m.m[0][2] = r02;
    m.m[1][0] = r10;
    m.m[1][1] = r11;
    m.m[1][2] = r12;
    m.m[2][0] = r20;
    m.m[2][1] = r21;
    m.m[2][2] = r22;
    return m;
}

// (B, G, R) -> (Y, B - Y, R - Y).
const ColourMatrix& ToColourDifference()
{
    static const ColourMatrix f = Rows3(0.114f, 0.587f, 0.299f,   //
                                        0.886f, -0.587f, -0.299f, //
                                        -0.114f, -0.587f, 0.701f);
    return f;
}

// (Y, B - Y, R - Y) -> (B, G, R).
const ColourMatrix& FromColourDifference()
{
    static const ColourMatrix i = Rows3(1.0f, 1.0f, 0.0f,       //
                                        1.0f, -0.194f, -0.509f, //
                                        1.0f, 0.0f, 1.0f);
    return i;
}

ColourMatrix Diagonal(float v) { return Rows3(v, 0, 0, 0, v, 0, 0, 0, v); }

float SqrtFactor(float x) { return std::sqrt(std::max(x, 0.0f)); }

ColourMatrix RedMatrix(float x)
{
    // With x = 1, a is 0 and the matrix is the identity, so a neutral red changes nothing; the
    // same holds for the green and blue matrices.
    const float a = SqrtFactor(x) - 1.0f;
    return Rows3(1.0f, 0.0f, 0.299f * a,                      //
                 -0.299f * a, 1.0f - 0.299f * a, -0.299f * a, //
                 0.701f * a, 0.0f, 1.0f + 0.402f * a);
}

ColourMatrix GreenMatrix(float x)
{
    const float a = SqrtFactor(x) - 1.0f;
    return Rows3(1.0f, -0.114f * a, 0.299f * a,              //
                 -0.587f * a, 1.0f - 0.473f * a, 0.299f * a, //
                 -0.587f * a, 0.114f * a, 1.0f - 0.288f * a);
}

ColourMatrix BlueMatrix(float x)
{
    const float a = SqrtFactor(x) - 1.0f;
    return Rows3(1.0f, 0.114f * a, 0.0f,              //
                 0.886f * a, 1.0f + 0.772f * a, 0.0f, //
                 -0.114f * a, -0.114f * a, 1.0f - 0.114f * a);
}

ColourMatrix SaturationMatrix(float x)
{
    // Scales only the two colour-difference rows: 0 leaves luma alone and gives grey, and 2
    // doubles each colour's distance from its grey.
    x = std::max(x, 0.0f);
    return Rows3(1.0f, 0.0f, 0.0f, 0.0f, x, 0.0f, 0.0f, 0.0f, x);
}

// Scales luma and both differences alike, so every channel is multiplied by sqrt(x): brightness 2
// multiplies levels by about 1.414.
ColourMatrix BrightnessMatrix(float x) { return Diagonal(SqrtFactor(x)); }

} // namespace

ColourMatrix MultiplyMatrix(const ColourMatrix& a, const ColourMatrix& b)
{
    ColourMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

std::array<float, 4> TransformColour(const ColourMatrix& m, const std::array<float, 4>& v)
{
    std::array<float, 4> r{};
    for (int i = 0; i < 4; ++i)
        r[i] = m.m[i][0] * v[0] + m.m[i][1] * v[1] + m.m[i][2] * v[2] + m.m[i][3] * v[3];
    return r;
}

// The comparisons are exact: any value not exactly equal to its neutral value, such as 1.0001,
// needs the matrix.
bool ColourMatrixNeeded(const CImgColor& c, bool forImages)
{
    const bool colour =
            c.red != 1.0f || c.green != 1.0f || c.blue != 1.0f || c.brightness != 1.0f || c.saturation != 1.0f;
    return colour || (forImages && c.alpha != 1.0f);
}

bool ContrastTableNeeded(const CImgColor& c) { return c.contrast != 0.5f; }

ColourMatrix BuildColourMatrix(const CImgColor& c, bool forImages)
{
    // Read right to left: to colour difference, brightness, saturation,
    // blue, green, red, back to blue-green-red.
    ColourMatrix m = FromColourDifference();
    m = MultiplyMatrix(m, RedMatrix(c.red));
    m = MultiplyMatrix(m, GreenMatrix(c.green));
    m = MultiplyMatrix(m, BlueMatrix(c.blue));
    m = MultiplyMatrix(m, SaturationMatrix(c.saturation));
    m = MultiplyMatrix(m, BrightnessMatrix(c.brightness));
    m = MultiplyMatrix(m, ToColourDifference());
    if (forImages) {
        // Pixel levels are brought to about 0..1 and back.
        m = MultiplyMatrix(Diagonal(247.1f), m);
        // The two scales multiply to about 1.00001, so neutral values give a matrix that leaves
        // pixel levels practically unchanged.
        m = MultiplyMatrix(m, Diagonal(0.004047f));
    }
    return m;
}

ProcStatus ApplyColourTwist(const CImage& src, const ColourMatrix& m, CImage& dst, const ProcControl& ctl)
{
    const ColorTwist twist = ColorTwist::FromMatrix(m.m);
    return ApplyColorTwist(src, dst, twist, ctl);
}

Lut256 CLut::Table() const
{
    Lut256 t{};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<uint8_t>(std::clamp(values[i], 0, 255));
    return t;
}

void BuildContrastTable(float contrast, CLut& lut)
{
    // Outside 0..1 the curve divides by zero; such values are clipped.
    double c = std::isnan(contrast) ? 0.5 : std::clamp(static_cast<double>(contrast), 0.0, 1.0);
    // Worked example, contrast 0.75: k = 0.25 and d = 2 x (1 - 2t). Level 64 (t = 0.251) gives
    // 0.251 / 1.996 = 0.126, that is 32, and level 192 gives 223, so tones are pushed away from
    // middle grey. At 0.5, d is 0 and the curve is the identity.
    const double k = 1.0 - c;
    for (int i = 0; i < 256; ++i) {
        const double t = i / 255.0;
        double g;
        // Contrast 0 gives a flat middle grey: 255 x 0.5 truncates to 127.
        if (k == 1.0) {
            g = 0.5;
        } else if (k == 0.0) {
            g = t < 0.5 ? 0.0 : 1.0;
        } else {
            const double d = (1.0 / k - 2.0) * (1.0 - 2.0 * t);
            g = t < 0.5 ? t / (d + 1.0) : (d - t) / (d - 1.0);
        }
        // A hair above the product so that exact levels (i / 255 x 255) do
        // not truncate one level down.
        lut.values[i] = std::clamp(static_cast<int>(255.0 * g + 1e-9), 0, 255);
    }
}

ProcStatus ApplyColourAdjustment(const CImage& src, CImage& dst, const CImgColor& c, const ProcControl& ctl)
{
    // For images, an alpha other than 1 is enough on its own to run the twist; the matrix is then
    // the near-identity of the neutral colour values.
    const bool twist = ColourMatrixNeeded(c, true);
    const bool curve = ContrastTableNeeded(c);
    if (!twist && !curve)
        return CopyRegion(src, dst, ctl);
    ColorTwist tw;
    if (twist)
        tw = ColorTwist::FromMatrix(BuildColourMatrix(c, true).m);
    Lut256 table{};
    if (curve) {
        CLut lut;
        BuildContrastTable(c.contrast, lut);
        table = lut.Table();
    }
    // Alpha goes through the identity table. Within each row the twist comes before the tone
    // curve.
    return TwistAndStretch(src, dst, twist ? &tw : nullptr, curve ? &table : nullptr, &IdentityLut(), ctl);
}

CImgColor CombineFrameColour(const CImgColor& frame, const CImgColor* childOwn)
{
    if (!childOwn)
        return frame;
    CImgColor r = *childOwn;
    auto combine = [](float& v, float f) {
        if (f != 1.0f)
            v *= f;
    };
    combine(r.red, frame.red);
    combine(r.green, frame.green);
    combine(r.blue, frame.blue);
    combine(r.brightness, frame.brightness);
    combine(r.saturation, frame.saturation);
    combine(r.alpha, frame.alpha);
    if (frame.contrast != 0.5f)
        r.contrast = childOwn->contrast * frame.contrast * 2.0f;
    return r;
}

} // namespace imaging
