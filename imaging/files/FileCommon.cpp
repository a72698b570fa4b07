/*
 * Keeps the process-wide progress hook and pixel limit in atomics, so any thread can read them
 * while another sets them. It also supplies byte sources over memory or an open descriptor, each
 * with bounds-checked positional reads, and opens only regular files. The remaining helpers
 * size-check and allocate decoder output, copy BGRA pixels into three or four channels, and rotate
 * or mirror an image for an EXIF orientation. A FileSource must be opened or attached before
 * ReadAt or All return data; Close resets it to the empty state.
 */
#include "imaging/files/FileCommon.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imaging {

namespace {
std::atomic<ImageProgressHook> g_progressHook{nullptr};
// The default limit is kMaxSide squared, computed in 64 bits so the product cannot overflow.
std::atomic<uint64_t> g_pixelLimit{uint64_t(CImage::kMaxSide) * CImage::kMaxSide};
} // namespace

void SetImageProgressHook(ImageProgressHook hook) { g_progressHook.store(hook); }

// A request of zero is stored as 1, so the limit can never be switched off: afterwards every image
// of more than one pixel is refused.
void SetImageDecodePixelLimit(uint64_t pixels) { g_pixelLimit.store(pixels ? pixels : 1); }

namespace files {

std::span<const uint8_t> ByteSource::Range(uint64_t offset, uint64_t n, std::vector<uint8_t>& storage) const
{
    // The test is written as n > Size() - offset rather than offset + n > Size(), so a huge n
    // cannot wrap around and pass.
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

int OpenRegularFile(const std::string& path, int flags, std::string& why, FileIdentity* identity)
{
    // Not blocking, so that opening a pipe cannot hang; regular files ignore it.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        // With O_NOFOLLOW, a symbolic link as the last path component makes open fail with ELOOP,
        // and that case gets its own message.
        why = (flags & O_NOFOLLOW) && err == ELOOP ? "Symbolic link refused"
                                                   : "Can't open file (" + std::string(std::strerror(err)) + ")";
        return -1;
    }
    struct stat st {};
    // fstat is run on the descriptor that was opened, so the check applies to the file actually
    // held, not to whatever the path names now.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = "Not a regular file";
        return -1;
    }
    if (identity)
        *identity = {uint64_t(st.st_dev), uint64_t(st.st_ino)};
    return fd;
}

FileSource::~FileSource() { Close(); }

void FileSource::Close()
{
    // Only descriptors this object opened itself are closed; one given through Attach stays open
    // for the code that owns it.
    if (m_fd >= 0 && m_owned)
        ::close(m_fd);
    m_fd = -1;
    m_owned = false;
    m_size = 0;
    m_identity = {};
}

bool FileSource::Open(const std::string& path, bool followLinks, std::string* why)
{
    Close();
    m_path = path;
    std::string reason;
    const int fd = OpenRegularFile(path, O_RDONLY | (followLinks ? 0 : O_NOFOLLOW), reason);
    if (fd < 0) {
        if (why)
            *why = reason;
        return false;
    }
    // Ownership is not set yet at this point, so Open closes the descriptor itself when Attach
    // refuses it.
    if (!Attach(fd, path)) {
        ::close(fd);
        if (why)
            *why = "Can't read file";
        return false;
    }
    m_owned = true;
    return true;
}

bool FileSource::Attach(int fd, const std::string& path)
{
    // Attaching the descriptor that is already held does not close it and keeps m_owned unchanged.
    if (m_fd >= 0 && m_fd != fd)
        Close();
    m_path = path;
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        m_fd = -1;
        m_owned = false;
        return false;
    }
    m_fd = fd;
    m_size = uint64_t(st.st_size);
    m_identity = {uint64_t(st.st_dev), uint64_t(st.st_ino)};
    return true;
}

bool FileSource::ReadAt(uint64_t offset, void* dst, size_t n) const
{
    if (m_fd < 0 || offset > m_size || n > m_size - offset)
        return false;
    // pread takes an off_t, so offsets beyond its range are refused instead of being cast to a
    // negative value.
    if (offset > uint64_t(std::numeric_limits<off_t>::max()))
        return false;
    auto* out = static_cast<uint8_t*>(dst);
    while (n > 0) {
        // pread may return fewer bytes than asked for, so the loop advances and reads again. A
        // return of 0, such as when the file has shrunk since fstat, ends the loop with failure.
        const ssize_t got = ::pread(m_fd, out, n, off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        offset += uint64_t(got);
        n -= size_t(got);
    }
    return true;
}

std::span<const uint8_t> FileSource::All(std::vector<uint8_t>& storage) const
{
    // Sizes above half of size_t are refused before any allocation is attempted.
    if (m_fd < 0 || m_size > std::numeric_limits<size_t>::max() / 2)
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
    // This returns the hook's answer, or true when no hook is set.
    return hook ? hook(row, total, label) : true;
}

uint64_t PixelLimit() { return g_pixelLimit.load(); }

std::string TooLarge(uint64_t width, uint64_t height)
{
    return "Image of " + std::to_string(width) + " x " + std::to_string(height)
           + " pixels refused: larger than the limit of " + std::to_string(PixelLimit()) + " pixels";
}

bool CreateOutput(CImage& out, int width, int height, int channels, Problem& problem)
{
    if (!IsValidImageSize(width, height))
        return problem.Fail("Image size " + std::to_string(width) + " x " + std::to_string(height)
                            + " is out of range");
    // The product is taken in 64 bits, so sides up to the valid maximum cannot overflow it.
    if (uint64_t(width) * uint64_t(height) > PixelLimit())
        return problem.Fail(TooLarge(uint64_t(width), uint64_t(height)));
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
    // With three channels, the alpha byte of each pixel is dropped and B, G, R keep their order.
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
    // Orientations 5 to 8 swap width and height; for example, a 4 x 3 image with orientation 6
    // becomes 3 x 4.
    const bool swap = orientation >= 5;
    const int wd = swap ? hs : ws;
    const int hd = swap ? ws : hs;
    CImage result;
    if (!result.CreateChannels(wd, hd, ch))
        return problem.Fail("Insufficient memory to load image");
    // The new image starts without a target profile, so the old one is copied across.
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
                // Tracing orientation 6: the top-left destination pixel comes from the source's
                // bottom-left pixel (sy = hs - 1, sx = 0), which is a quarter turn clockwise.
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
    // The image is replaced only after the result is complete, so an allocation failure leaves the
    // original unchanged.
    image = std::move(result);
    return true;
}

} // namespace files
} // namespace imaging
