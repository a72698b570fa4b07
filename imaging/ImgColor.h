#pragma once
// Colour parameters of a placed picture or text: seven factors, neutral
// values 1, 1, 1, 1, 0.5, 1, 1 (contrast 0.5 leaves the tones unchanged).
// The matrices and tone curves built from them live beside this class.
//
// Six values become one 4x4 matrix in a luma / colour-difference space that
// acts on column vectors (blue, green, red, 1) in the images' channel order;
// contrast becomes a 256-entry tone curve; alpha is applied when drawing.

#include <array>

#include "imaging/Image.h"
#include "imaging/Processing.h"

namespace imaging {

class CImgColor {
public:
    virtual ~CImgColor() = default;

    float red = 1.0f;
    float green = 1.0f;
    float blue = 1.0f;
    float brightness = 1.0f;
    float contrast = 0.5f;
    float saturation = 1.0f;
    float alpha = 1.0f;

    bool operator==(const CImgColor& o) const
    {
        return red == o.red && green == o.green && blue == o.blue && brightness == o.brightness
               && contrast == o.contrast && saturation == o.saturation && alpha == o.alpha;
    }
    bool IsNeutral() const { return *this == CImgColor(); }
};

// 4x4 row-major matrix of floats acting on column vectors.
struct ColourMatrix {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

// Row-major product a x b.
ColourMatrix MultiplyMatrix(const ColourMatrix& a, const ColourMatrix& b);

// m x (v0, v1, v2, v3) as a column vector; v is (blue, green, red, 1).
std::array<float, 4> TransformColour(const ColourMatrix& m, const std::array<float, 4>& v);

// Whether the colour matrix has to be applied: for images when red, green,
// blue, brightness, saturation or alpha differs from 1 (alpha takes part in
// the test only); for texts when red, green, blue, brightness or saturation
// differs from 1.
bool ColourMatrixNeeded(const CImgColor& c, bool forImages);
// Whether the tone curve has to be applied (contrast differs from 0.5).
bool ContrastTableNeeded(const CImgColor& c);

// The colour matrix of the values. For images it works on pixel levels
// 0..255: S x I x R x G x B x Sat x Br x F x s; for texts on 0..1:
// I x R x G x B x Sat x Br x F. Factors below 0 count as 0.
ColourMatrix BuildColourMatrix(const CImgColor& c, bool forImages);

// Applies the matrix to the colour channels from the source region into the
// destination region (equal sizes, 3 or 4 channels each, in 24-bit fixed
// point). Alpha is never changed: with alpha on both sides the source's is
// copied.
ProcStatus ApplyColourTwist(const CImage& src, const ColourMatrix& m, CImage& dst, const ProcControl& ctl = {});

// The tone-curve table of the contrast stretch: keys 0..256, 256 values.
class CLut {
public:
    static constexpr int kKeys = 257;
    std::array<int, 256> values{};

    // The values as bytes (clipped to 0..255).
    Lut256 Table() const;
};

// Fills the 256 values for contrast c (clipped to 0..1): 0 gives 127
// everywhere, 0.5 the identity, 1 a hard step at the middle grey.
void BuildContrastTable(float contrast, CLut& lut);

// The whole adjustment of a picture from the source region into the
// destination region, in one pass: the colour twist when needed, then the
// tone curve on the colour channels (alpha through the identity) when needed;
// a plain copy when neither. Alpha (the value) is not applied here.
ProcStatus ApplyColourAdjustment(const CImage& src, CImage& dst, const CImgColor& c, const ProcControl& ctl = {});

// The values a frame gives to one of its children: red, green, blue,
// brightness, saturation and alpha multiplied by the frame's when that is not
// 1; contrast = child x frame x 2 when the frame's is not 0.5. A child
// without its own values (null) takes the frame's.
CImgColor CombineFrameColour(const CImgColor& frame, const CImgColor* childOwn);

} // namespace imaging

using imaging::CImgColor;
