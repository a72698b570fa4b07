#pragma once
// Pixel processing on CImage regions: resampling, colour twists, tone tables,
// histograms, masks and region copies between plain and tiled images.
//
// Every operation works on the region of interest of its images (see
// CImage::SelectRect / SelectChannel) and reports failures as a ProcStatus;
// nothing throws. Large jobs run on several threads (split by rows), can be
// cancelled and report progress through a ProcControl.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

#include "imaging/Image.h"

namespace imaging {

enum class ProcStatus {
    Ok = 0,
    EmptyImage,     // an image has no pixels
    BadArgument,    // a parameter is out of range
    SizeMismatch,   // the regions do not have the sizes the operation needs
    LayoutMismatch, // channel counts / channels of interest do not fit together
    NoMemory,       // a work buffer could not be allocated
    IoError,        // a tiled image could not read or write its swap file
    Cancelled,      // the caller's cancel flag was set
};

// Short English description of a status, for logs and test messages.
const char* ProcStatusText(ProcStatus s);

// Optional control of a long job.
struct ProcControl {
    // When set and true, the job stops at the next band of rows and returns
    // ProcStatus::Cancelled (the destination is then partly written).
    const std::atomic<bool>* cancel = nullptr;
    // Called on the calling thread with (rows done, rows in all) now and then.
    std::function<void(int, int)> progress;
    // Worker threads to use: 0 = as many as the machine has, 1 = no threads.
    int threads = 0;
};

enum class Interpolation {
    Nearest, // nearest neighbour
    Linear,  // bilinear (triangle filter when reducing)
    Cubic,   // bicubic (Catmull-Rom, a = -0.5; widened when reducing so that
             // every source pixel contributes and no moire appears)
};

// Resamples the source region into the destination region (each its own
// size; the factors are the ratio of the sizes). Enlarges or reduces. With a
// channel of interest on both images one channel is resampled (e.g. a mask
// channel into the alpha of another image); otherwise both need the same
// channel count. Source and destination must be different images. Neither
// may be tiled.
ProcStatus Resize(const CImage& src, CImage& dst, Interpolation interp = Interpolation::Cubic,
                  const ProcControl& ctl = {});

// Reduction: as Resize, but the destination region may not be larger than the
// source region in either direction (BadArgument otherwise).
ProcStatus Decimate(const CImage& src, CImage& dst, Interpolation interp = Interpolation::Cubic,
                    const ProcControl& ctl = {});

// Reduces by an integer factor, every destination pixel being the rounded
// mean of a factor x factor block of the source (the resolve of a page
// rendered with multisampling). The destination region must be exactly
// (source region / factor) in size, integer division; the remainder rows and
// columns of the source are not used. The source may be tiled. Channels:
// same count, or 4 -> 3 / 3 -> 4 as in CopyRegion. Factor 1 is a copy.
ProcStatus DecimateBlur(const CImage& src, CImage& dst, int factor, const ProcControl& ctl = {});

// Copies the source region into the destination region (equal sizes). Either
// image, or both, may be tiled. Channels: equal counts; 4 -> 3 drops alpha;
// 3 -> 4 leaves the destination's alpha untouched; with channels of interest
// on both sides, that one channel.
ProcStatus CopyRegion(const CImage& src, CImage& dst, const ProcControl& ctl = {});

// A colour twist: out = M x (B, G, R, 1) for the three colour channels, each
// coefficient in fixed point with `scaleBits` fractional bits (24 as a rule).
// The fourth column is an offset in pixel levels. With 24 fractional bits in
// 32-bit integers, coefficients and offsets lie within -128..128 (larger
// values saturate).
struct ColorTwist {
    int32_t m[3][4] = {};
    int scaleBits = 24;

    // Coefficients of a 4x4 row-major float matrix acting on (B, G, R, 1):
    // value x 2^24, truncated to 32 bits (the fourth row is not used).
    static ColorTwist FromMatrix(const float m[4][4]);
    static ColorTwist Identity();
};

// Applies a twist from the source region into the destination region (equal
// sizes; may be the same image and region). Both need 3 or 4 channels; the
// results are rounded and clipped to 0..255. When both have alpha, the
// source's alpha is copied unchanged; when only the destination has alpha it
// keeps its own.
ProcStatus ApplyColorTwist(const CImage& src, CImage& dst, const ColorTwist& twist, const ProcControl& ctl = {});

using Lut256 = std::array<uint8_t, 256>;

// An identity table (value[i] = i).
const Lut256& IdentityLut();

// Tone tables from the source region into the destination region (equal
// sizes and channel counts, or channels of interest on both). luts[c] is the
// table of channel c (0 blue, 1 green, 2 red, 3 alpha; with a channel of
// interest luts[0] is used); null means identity.
ProcStatus ContrastStretch(const CImage& src, CImage& dst, const std::array<const Lut256*, 4>& luts,
                           const ProcControl& ctl = {});

// Twist (optional, null = none) then tone tables for colour and alpha
// (optional, null = identity) in one pass over the pixels: the same result as
// ApplyColorTwist followed by ContrastStretch with {colour, colour, colour,
// alpha}, at the cost of one pass.
ProcStatus TwistAndStretch(const CImage& src, CImage& dst, const ColorTwist* twist, const Lut256* colourLut,
                           const Lut256* alphaLut, const ProcControl& ctl = {});

// Pixel counts per value of every channel of the region (counts[c][v]);
// with a channel of interest only counts[0] is filled. Other entries are 0.
using Histogram = std::array<std::array<uint32_t, 256>, 4>;
ProcStatus ComputeHistogram(const CImage& image, Histogram& counts);

// Multiplies the colour channels of the region by alpha / 255 (rounded), in
// place. Needs 4 channels.
ProcStatus PremultiplyAlpha(CImage& image, const ProcControl& ctl = {});

// dst = src >> bits for every selected channel (equal sizes and layouts, or
// channels of interest on both); bits 0..7.
ProcStatus RightShift(const CImage& src, CImage& dst, int bits, const ProcControl& ctl = {});

// dst = round(a x b / 255) for every selected channel (all three regions the
// same size and layout, or channels of interest on all three).
ProcStatus MultiplyScale(const CImage& a, const CImage& b, CImage& dst, const ProcControl& ctl = {});

} // namespace imaging
