/*
 * Implements CImage's pixel storage and its region-of-interest operations. CreateChannels and Wrap
 * both go through Setup, which records ownership and stride and, via SetGeometry, resets aspect,
 * scale and the ROI to the whole image. Release returns every pixel field to the empty state that
 * the create paths start from. Fill, Mirror and CopyFrom find each ROI row through Row(), step r.x
 * × channels bytes into it, and with a channel of interest touch every channels-th byte from
 * offset coi - 1. Image numbers come from one process-wide counter.
 */
#include "imaging/Image.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace imaging {

namespace {

// Each constructed image takes the next value, so the first image is number 1. Relaxed ordering is
// enough because only the uniqueness of each number matters.
std::atomic<int> g_imageCounter{0};

bool IsValidChannelCount(int channels) { return channels == 1 || channels == 3 || channels == 4; }

} // namespace

CImage::CImage() { TakeNumber(); }

CImage::~CImage()
{
    // Not virtual dispatch on purpose: a derived class releases its own part
    // in its destructor.
    CImage::Release();
}

CImage::CImage(CImage&& other) noexcept
{
    // The new object takes its own number first, because move assignment never touches m_number.
    // When either side is tiled, the new object stays empty with that number.
    TakeNumber();
    *this = std::move(other);
}

CImage& CImage::operator=(CImage&& other) noexcept
{
    // Tiled images keep their pixels in the tile cache; they do not move.
    if (this == &other || IsTiled() || other.IsTiled())
        return *this;
    // Freeing this image's own pixels first means the takeover cannot leak them. The source is
    // then left empty with the values Release sets, plus scale 1.
    Release();
    m_owned = std::move(other.m_owned);
    m_bits = std::exchange(other.m_bits, nullptr);
    m_width = std::exchange(other.m_width, -1);
    m_height = std::exchange(other.m_height, -1);
    m_channels = std::exchange(other.m_channels, 0);
    m_stride = std::exchange(other.m_stride, -1);
    m_aspect = std::exchange(other.m_aspect, 1.0f);
    m_scale = std::exchange(other.m_scale, 1.0f);
    m_roi = std::exchange(other.m_roi, ImageRoi{});
    m_targetProfile = std::move(other.m_targetProfile);
    // Clearing the string makes the moved-from profile reliably empty instead of unspecified.
    other.m_targetProfile.clear();
    return *this;
}

void CImage::TakeNumber() { m_number = g_imageCounter.fetch_add(1, std::memory_order_relaxed) + 1; }

void CImage::SetGeometry(int width, int height, int channels)
{
    m_width = width;
    m_height = height;
    m_channels = channels;
    // The aspect ratio is width / height, so 640 × 480 gives about 1.333. Both create paths check
    // the height to be at least 1 before this runs.
    m_aspect = static_cast<float>(width) / static_cast<float>(height);
    m_scale = 1.0f;
    m_roi = ImageRoi{0, 0, 0, width, height};
}

bool CImage::Setup(int width, int height, int channels, int stride, uint8_t* bits, bool own)
{
    // Only owned memory goes into the unique_ptr, which frees it with std::free. This matches the
    // calloc in CreateChannels.
    if (own)
        m_owned.reset(bits);
    m_bits = bits;
    m_stride = stride;
    SetGeometry(width, height, channels);
    return true;
}

bool CImage::Create(int width, int height, bool withAlpha, bool fill, uint8_t fillValue, uint8_t* external,
                    int externalStride)
{
    return CreateChannels(width, height, withAlpha ? 4 : 3, fill, fillValue, external, externalStride);
}

bool CImage::CreateChannels(int width, int height, int channels, bool fill, uint8_t fillValue, uint8_t* external,
                            int externalStride)
{
    Release();
    if (!IsValidImageSize(width, height) || !IsValidChannelCount(channels))
        return false;
    // A row of width × channels bytes is rounded up to 4. For example, width 5 with 3 channels
    // gives 15 bytes, rounded up to 16.
    const int natural = AlignedRowBytes(width, channels);
    if (external) {
        // An externalStride of 0 means the natural row size. Any larger stride is accepted, and
        // the padding belongs to the memory's owner.
        const int stride = externalStride ? externalStride : natural;
        if (stride < width * channels)
            return false;
        Setup(width, height, channels, stride, external, false);
    } else {
        // The size is computed in size_t because the largest image, 32768 rows of 131072 bytes,
        // needs 4 GiB, which exceeds int.
        const size_t bytes = static_cast<size_t>(natural) * static_cast<size_t>(height);
        // calloc supplies the zero content that Create promises when fill is false.
        auto* bits = static_cast<uint8_t*>(std::calloc(bytes, 1));
        if (!bits)
            return false;
        Setup(width, height, channels, natural, bits, true);
    }
    if (fill) {
        // Only width × channels bytes per row are filled, so an owned image's row padding stays
        // zero.
        for (int r = 0; r < height; ++r)
            std::memset(Row(r), fillValue, static_cast<size_t>(width) * channels);
    }
    return true;
}

bool CImage::Wrap(uint8_t* bits, int width, int height, int channels, int stride)
{
    Release();
    if (!bits || !IsValidImageSize(width, height) || !IsValidChannelCount(channels) || stride < width * channels)
        return false;
    return Setup(width, height, channels, stride, bits, false);
}

void CImage::Release()
{
    m_owned.reset();
    m_bits = nullptr;
    m_width = -1;
    m_height = -1;
    m_channels = 0;
    m_stride = -1;
    m_aspect = 1.0f;
    m_roi = ImageRoi{};
}

uint8_t* CImage::Row(int r)
{
    if (!m_bits || r < 0 || r >= m_height)
        return nullptr;
    // Casting to ptrdiff_t keeps r × stride from overflowing int on large images.
    return m_bits + static_cast<ptrdiff_t>(r) * m_stride;
}

const uint8_t* CImage::Row(int r) const { return const_cast<CImage*>(this)->Row(r); }

size_t CImage::ByteSize() const
{
    if (!m_bits)
        return 0;
    return static_cast<size_t>(m_stride) * static_cast<size_t>(m_height);
}

bool CImage::SelectChannel(int c)
{
    // Valid values of c are 0, meaning all channels, up to the channel count.
    if (!IsValid() || c < 0 || c > m_channels)
        return false;
    m_roi = ImageRoi{c, 0, 0, m_width, m_height};
    return true;
}

bool CImage::SelectRect(int c, int x, int y, int w, int h)
{
    if (!IsValid() || c < 0 || c > m_channels)
        return false;
    // The rectangle is cut to the image; a rectangle that lies wholly
    // outside selects nothing (rather than a pixel at the nearest edge).
    if (w <= 0 || h <= 0)
        return false;
    // Working in long long keeps x + w from overflowing int. For example, a 100 × 50 image with
    // x=-10, y=40, w=30, h=20 gives left 0, bottom 40, right 20 and top 50, so the ROI becomes (0,
    // 40, 20 × 10).
    const long long left = std::max<long long>(x, 0);
    const long long bottom = std::max<long long>(y, 0);
    const long long right = std::min<long long>(static_cast<long long>(x) + w, m_width);
    const long long top = std::min<long long>(static_cast<long long>(y) + h, m_height);
    const long long cw = right - left;
    const long long ch = top - bottom;
    if (cw <= 0 || ch <= 0)
        return false;
    const int cx = static_cast<int>(left);
    const int cy = static_cast<int>(bottom);
    m_roi = ImageRoi{c, cx, cy, static_cast<int>(cw), static_cast<int>(ch)};
    return true;
}

void CImage::ResetRoi()
{
    if (IsValid())
        m_roi = ImageRoi{0, 0, 0, m_width, m_height};
    else
        m_roi = ImageRoi{};
}

bool CImage::Fill(uint8_t v)
{
    if (!m_bits)
        return false;
    const ImageRoi& r = m_roi;
    const int ch = m_channels;
    for (int y = r.y; y < r.y + r.height; ++y) {
        uint8_t* p = Row(y) + static_cast<size_t>(r.x) * ch;
        if (r.coi == 0) {
            std::memset(p, v, static_cast<size_t>(r.width) * ch);
        } else {
            p += r.coi - 1;
            for (int x = 0; x < r.width; ++x)
                p[static_cast<size_t>(x) * ch] = v;
        }
    }
    return true;
}

namespace {

template<int CH>
void ReverseRow(uint8_t* p, int width, int coi)
{
    uint8_t* a = p;
    // b starts at the row's last pixel, and pixels are swapped pairwise until the pointers meet.
    // The middle pixel of an odd width stays in place.
    uint8_t* b = p + static_cast<size_t>(width - 1) * CH;
    while (a < b) {
        if (coi == 0) {
            for (int c = 0; c < CH; ++c)
                std::swap(a[c], b[c]);
        } else {
            std::swap(a[coi - 1], b[coi - 1]);
        }
        a += CH;
        b -= CH;
    }
}

void ReverseRowAny(uint8_t* p, int width, int channels, int coi)
{
    switch (channels) {
    case 1: ReverseRow<1>(p, width, coi); break;
    case 3: ReverseRow<3>(p, width, coi); break;
    // The default case handles 4 channels, since the create paths admit only 1, 3 or 4.
    default: ReverseRow<4>(p, width, coi); break;
    }
}

} // namespace

bool CImage::Mirror(int axis)
{
    if (!m_bits || axis < -1 || axis > 1)
        return false;
    const ImageRoi& r = m_roi;
    const int ch = m_channels;
    const size_t off = static_cast<size_t>(r.x) * ch;
    const size_t len = static_cast<size_t>(r.width) * ch;
    // For a vertical flip, ROI row i swaps with ROI row height-1-i. Only the ROI's columns are
    // exchanged, or only its channel of interest.
    if (axis == 0 || axis == -1) {
        for (int i = 0, j = r.height - 1; i < j; ++i, --j) {
            uint8_t* a = Row(r.y + i) + off;
            uint8_t* b = Row(r.y + j) + off;
            if (r.coi == 0) {
                std::swap_ranges(a, a + len, b);
            } else {
                for (size_t x = static_cast<size_t>(r.coi - 1); x < len; x += ch)
                    std::swap(a[x], b[x]);
            }
        }
    }
    if (axis == 1 || axis == -1) {
        for (int y = r.y; y < r.y + r.height; ++y)
            ReverseRowAny(Row(y) + off, r.width, ch, r.coi);
    }
    return true;
}

bool CImage::CopyFrom(const CImage& src)
{
    if (!m_bits || !src.m_bits)
        return false;
    const ImageRoi& s = src.m_roi;
    const ImageRoi& d = m_roi;
    if (s.width != d.width || s.height != d.height)
        return false;
    const int sc = src.m_channels;
    const int dc = m_channels;
    // The regions can overlap only when both images point at the same buffer. That happens with
    // the same object or with two images wrapping the same memory.
    const bool overlap = src.m_bits == m_bits;
    if ((s.coi != 0) != (d.coi != 0))
        return false;
    // Without channels of interest, the channel counts must be equal or be 3 and 4 in either
    // order. For example, 1 → 3 is refused.
    if (s.coi == 0 && sc != dc && !(sc == 4 && dc == 3) && !(sc == 3 && dc == 4))
        return false;
    // Copying within one buffer: go from the far end when the destination
    // lies after the source, so that overlapping rows are read before written.
    const bool backwards = overlap && d.y > s.y;
    for (int i = 0; i < s.height; ++i) {
        const int row = backwards ? s.height - 1 - i : i;
        const uint8_t* sp = src.Row(s.y + row) + static_cast<size_t>(s.x) * sc;
        uint8_t* dp = Row(d.y + row) + static_cast<size_t>(d.x) * dc;
        if (s.coi != 0) {
            const uint8_t* a = sp + (s.coi - 1);
            uint8_t* b = dp + (d.coi - 1);
            for (int x = 0; x < s.width; ++x)
                b[static_cast<size_t>(x) * dc] = a[static_cast<size_t>(x) * sc];
        } else if (sc == dc) {
            std::memmove(dp, sp, static_cast<size_t>(s.width) * sc);
        } else {
            // 4 -> 3 drops alpha; 3 -> 4 keeps the destination's alpha.
            for (int x = 0; x < s.width; ++x) {
                dp[0] = sp[0];
                dp[1] = sp[1];
                dp[2] = sp[2];
                sp += sc;
                dp += dc;
            }
        }
    }
    return true;
}

bool CImage::CloneFrom(const CImage& src)
{
    // Cloning an image into itself keeps the content as it is and reports whether the image holds
    // pixels.
    if (&src == this)
        return IsValid();
    if (!src.m_bits) {
        Release();
        return false;
    }
    // The clone is always freshly allocated and owned, with a whole-image ROI. The source's ROI is
    // not copied; its scale and profile are copied below.
    if (!CreateChannels(src.m_width, src.m_height, src.m_channels))
        return false;
    const size_t len = static_cast<size_t>(m_width) * m_channels;
    // Only width × channels bytes are copied per row, because the source may be wrapped with a
    // larger stride than this image's natural one.
    for (int r = 0; r < m_height; ++r)
        std::memcpy(Row(r), src.Row(r), len);
    m_scale = src.m_scale;
    m_targetProfile = src.m_targetProfile;
    return true;
}

ImageView CImage::View() const
{
    ImageView v;
    if (!m_bits)
        return v;
    v.bits = m_bits;
    v.width = m_width;
    v.height = m_height;
    v.bytesPerLine = m_stride;
    v.channels = m_channels;
    // The channel count alone picks the format: 4 gives Argb32, 3 gives Bgr888, and 1 gives Gray8.
    v.format = m_channels == 4 ? ViewFormat::Argb32 : m_channels == 3 ? ViewFormat::Bgr888 : ViewFormat::Gray8;
    v.bottomUp = true;
    return v;
}

} // namespace imaging
