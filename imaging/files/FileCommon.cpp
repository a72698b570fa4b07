#include "imaging/files/FileCommon.h"

#include <atomic>
#include <cstring>
#include <limits>

namespace imaging {

namespace {
std::atomic<ImageProgressHook> g_progressHook{nullptr};
std::atomic<uint64_t> g_pixelLimit{uint64_t(CImage::kMaxSide) * CImage::kMaxSide};
} // namespace

void SetImageProgressHook(ImageProgressHook hook) { g_progressHook.store(hook); }

void SetImageDecodePixelLimit(uint64_t pixels) { g_pixelLimit.store(pixels ? pixels : 1); }

namespace files {

std::span<const uint8_t> ByteSource::Range(uint64_t offset, uint64_t n, std::vector<uint8_t>& storage) const
{
    if (offset > Size() || n > Size() - offset)
        return {};
    storage.resize(n);
    if (n && !ReadAt(offset, storage.data(), n))
        return {};
    return {storage.data(), storage.size()};
}

bool MemorySource::ReadAt(uint64_t offset, void* dst, size_t n) const
{
    if (offset > m_bytes.size() || n > m_bytes.size() - offset)
        return false;
    if (n)
        std::memcpy(dst, m_bytes.data() + offset, n);
    return true;
}

FileSource::~FileSource()
{
    if (m_file)
        std::fclose(m_file);
}

bool FileSource::Open(const std::string& path)
{
    if (m_file)
        std::fclose(m_file);
    m_path = path;
    m_size = 0;
    m_file = std::fopen(path.c_str(), "rb");
    if (!m_file)
        return false;
    if (fseeko(m_file, 0, SEEK_END) != 0) {
        std::fclose(m_file);
        m_file = nullptr;
        return false;
    }
    const off_t end = ftello(m_file);
    if (end < 0) {
        std::fclose(m_file);
        m_file = nullptr;
        return false;
    }
    m_size = uint64_t(end);
    return true;
}

bool FileSource::ReadAt(uint64_t offset, void* dst, size_t n) const
{
    if (!m_file || offset > m_size || n > m_size - offset)
        return false;
    if (offset > uint64_t(std::numeric_limits<off_t>::max()) || fseeko(m_file, off_t(offset), SEEK_SET) != 0)
        return false;
    return std::fread(dst, 1, n, m_file) == n;
}

std::span<const uint8_t> FileSource::All(std::vector<uint8_t>& storage) const
{
    if (!m_file || m_size > std::numeric_limits<size_t>::max() / 2)
        return {};
    try {
        storage.resize(m_size);
    } catch (const std::bad_alloc&) {
        return {};
    }
    if (m_size && !ReadAt(0, storage.data(), m_size))
        return {};
    return {storage.data(), storage.size()};
}

bool Progress(int row, int total, const char* label)
{
    ImageProgressHook hook = g_progressHook.load();
    return hook ? hook(row, total, label) : true;
}

uint64_t PixelLimit() { return g_pixelLimit.load(); }

bool CreateOutput(CImage& out, int width, int height, int channels, Problem& problem)
{
    if (!IsValidImageSize(width, height))
        return problem.Fail("Image size " + std::to_string(width) + " x " + std::to_string(height)
                            + " is out of range");
    if (uint64_t(width) * uint64_t(height) > PixelLimit())
        return problem.Fail("Image of " + std::to_string(width) + " x " + std::to_string(height)
                            + " pixels is larger than allowed");
    if (!out.CreateChannels(width, height, channels))
        return problem.Fail("Insufficient memory to load image");
    return true;
}

void StoreBgra(const uint8_t* bgra, int count, uint8_t* dst, int channels)
{
    if (channels == 4) {
        std::memcpy(dst, bgra, size_t(count) * 4);
        return;
    }
    for (int i = 0; i < count; ++i) {
        dst[0] = bgra[0];
        dst[1] = bgra[1];
        dst[2] = bgra[2];
        dst += 3;
        bgra += 4;
    }
}

bool ApplyOrientation(CImage& image, int orientation, Problem& problem)
{
    if (orientation < 2 || orientation > 8 || !image.IsValid())
        return true;
    const int ws = image.Width();
    const int hs = image.Height();
    const int ch = image.Channels();
    const bool swap = orientation >= 5;
    const int wd = swap ? hs : ws;
    const int hd = swap ? ws : hs;
    CImage result;
    if (!result.CreateChannels(wd, hd, ch))
        return problem.Fail("Insufficient memory to load image");
    result.SetTargetProfile(image.TargetProfile());
    // Coordinates below are top-down (y = 0 the top row); memory rows are
    // bottom-up.
    for (int y = 0; y < hd; ++y) {
        uint8_t* dst = result.Row(hd - 1 - y);
        for (int x = 0; x < wd; ++x) {
            int sy = 0, sx = 0;
            switch (orientation) {
            case 2:
                sy = y;
                sx = ws - 1 - x;
                break;
            case 3:
                sy = hs - 1 - y;
                sx = ws - 1 - x;
                break;
            case 4:
                sy = hs - 1 - y;
                sx = x;
                break;
            case 5:
                sy = x;
                sx = y;
                break;
            case 6:
                sy = hs - 1 - x;
                sx = y;
                break;
            case 7:
                sy = hs - 1 - x;
                sx = ws - 1 - y;
                break;
            case 8:
                sy = x;
                sx = ws - 1 - y;
                break;
            }
            const uint8_t* src = image.Row(hs - 1 - sy) + size_t(sx) * ch;
            std::memcpy(dst + size_t(x) * ch, src, size_t(ch));
        }
    }
    image = std::move(result);
    return true;
}

} // namespace files
} // namespace imaging
