#pragma once
// Colour parameters of a placed picture or text: seven factors, neutral
// values 1, 1, 1, 1, 0.5, 1, 1 (contrast 0.5 leaves the tones unchanged).
// The matrices and tone curves built from them live beside this class.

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

} // namespace imaging

using imaging::CImgColor;
