#pragma once
// CImage: the program's in-memory image.
//
// Layout (relied on everywhere): 8 bits per channel, 1, 3 or 4 channels stored
// blue, green, red (, alpha); the first row in memory is the BOTTOM row of the
// picture; every row starts 4-byte aligned (row size = width x channels rounded
// up to 4). Width and height are 1 to 32768.
//
// An image either owns its pixels or wraps memory that belongs to someone else
// (a mapped texture, a read-back buffer); a wrapped image must be released
// before that memory goes away.
//
// Region of interest: operations of the processing layer (Processing.h) work
// on the selected rectangle and, when a channel of interest is set (1 to 4),
// on that channel only. Rectangle coordinates count rows in memory order, so
// y = 0 is the bottom row.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace imaging {

// Region of interest: channel of interest (0 = all channels, 1..4 = one
// channel) and a rectangle in pixels (y counted from the bottom row).
struct ImageRoi {
    int coi = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Pixel formats of a view, named after the QImage formats with the same
// memory layout (little-endian): 4 channels = QImage::Format_ARGB32,
// 3 channels = QImage::Format_BGR888, 1 channel = QImage::Format_Grayscale8.
enum class ViewFormat { None, Gray8, Bgr888, Argb32 };

// A cheap, non-owning description of an image's pixels for drawing. Valid
// while the image lives and is not re-created. Rows are bottom-up: `bits` is
// the bottom row; the top row is at bits + (height - 1) * bytesPerLine.
// imaging/ImageQt.h turns it into a QImage for code that links QtGui.
struct ImageView {
    const uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int bytesPerLine = 0;
    int channels = 0;
    ViewFormat format = ViewFormat::None;
    bool bottomUp = true;
};

class CImage {
public:
    static constexpr int kMaxSide = 32768;

    CImage();
    virtual ~CImage();
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;
    // Moves the pixels and the region of interest; the image numbers stay
    // with their objects. Tiled images are not moved (nothing happens).
    CImage(CImage&& other) noexcept;
    CImage& operator=(CImage&& other) noexcept;

    // Releases the old content and creates a 3- or 4-channel image (4 with
    // alpha). With `fill`, every byte of every channel is set to `fillValue`;
    // otherwise the content is zero. With `external` the image wraps that
    // memory (rows of `externalStride` bytes, 0 = the natural 4-byte aligned
    // row size) and does not own it. Fails (image stays empty) for sizes
    // outside 1..32768, a stride too small for a row, or no memory.
    bool Create(int width, int height, bool withAlpha, bool fill = false, uint8_t fillValue = 0,
                uint8_t* external = nullptr, int externalStride = 0);

    // General form: 1, 3 or 4 channels. Same rules as Create.
    bool CreateChannels(int width, int height, int channels, bool fill = false, uint8_t fillValue = 0,
                        uint8_t* external = nullptr, int externalStride = 0);

    // Wraps external memory without owning it. `stride` may be any value of
    // at least width x channels (a texture lock's pitch). Same size rules.
    bool Wrap(uint8_t* bits, int width, int height, int channels, int stride);

    // Frees owned pixels, forgets wrapped memory; the image becomes empty.
    virtual void Release();

    // Basic properties: -1 (width, height, row size) or 0 (channels) when empty.
    virtual bool IsValid() const { return m_bits != nullptr; }
    bool IsEmpty() const { return !IsValid(); }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Channels() const { return m_channels; }
    int RowBytes() const { return m_stride; }
    bool HasAlpha() const { return m_channels == 4; }
    bool OwnsPixels() const { return m_owned != nullptr; }
    virtual bool IsTiled() const { return false; }

    // Row r counted from the start of memory (r = 0 is the bottom row of the
    // picture). Null for an empty or tiled image or a row out of range.
    uint8_t* Row(int r);
    const uint8_t* Row(int r) const;
    uint8_t* Bits() { return m_bits; }
    const uint8_t* Bits() const { return m_bits; }
    // Total bytes of pixel memory (row size x height), 0 when empty.
    size_t ByteSize() const;

    // Unique number of this image object in the process (a new one for every
    // constructed image); names the swap file of a tiled image.
    int ImageNumber() const { return m_number; }
    float Aspect() const { return m_aspect; }
    float Scale() const { return m_scale; }
    void SetScale(float s) { m_scale = s; }
    // Name of the colour space for profile conversion of decoded files;
    // empty means sRGB.
    const std::string& TargetProfile() const { return m_targetProfile; }
    void SetTargetProfile(std::string name) { m_targetProfile = std::move(name); }

    // Region of interest.
    const ImageRoi& Roi() const { return m_roi; }
    // Whole image, channel of interest c (0 = all, 1..channels = one). False
    // (and ROI unchanged) when the image is empty or c is out of range.
    bool SelectChannel(int c);
    // Rectangle cut to the image (the part of it inside the image). False
    // and ROI unchanged when the image is empty, c is out of range, or no
    // part of the rectangle lies inside the image.
    bool SelectRect(int c, int x, int y, int w, int h);
    // Whole image, all channels.
    void ResetRoi();

    // Sets every selected byte of the region of interest to v.
    virtual bool Fill(uint8_t v);
    // Mirrors the region of interest in place. axis 0: about the horizontal
    // axis (rows top to bottom); 1: about the vertical axis (columns left to
    // right); -1: both.
    bool Mirror(int axis);
    // Copies the source's region of interest into this image's region of
    // interest. Both regions must have the same size. With channels of
    // interest on both sides one channel is copied; otherwise both images
    // need the same channel count, except that 4 -> 3 drops alpha and 3 -> 4
    // leaves the destination's alpha as it was.
    bool CopyFrom(const CImage& src);
    // A new owned image with the source's size, channels and pixels.
    bool CloneFrom(const CImage& src);

    // Non-owning view of the pixels for drawing; format None when empty.
    ImageView View() const;

protected:
    void TakeNumber();
    bool Setup(int width, int height, int channels, int stride, uint8_t* bits, bool own);
    void SetGeometry(int width, int height, int channels);

    struct FreeDeleter {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, FreeDeleter> m_owned;
    uint8_t* m_bits = nullptr;
    int m_width = -1;
    int m_height = -1;
    int m_channels = 0;
    int m_stride = -1;
    int m_number = 0;
    float m_aspect = 1.0f;
    float m_scale = 1.0f;
    ImageRoi m_roi;
    std::string m_targetProfile;
};

// Natural row size of an image: width x channels rounded up to 4 bytes.
inline int AlignedRowBytes(int width, int channels) { return (width * channels + 3) & ~3; }

// Whether width and height are acceptable image sizes (1..32768 each).
inline bool IsValidImageSize(int width, int height)
{
    return width >= 1 && height >= 1 && width <= CImage::kMaxSide && height <= CImage::kMaxSide;
}

} // namespace imaging

using imaging::CImage;
