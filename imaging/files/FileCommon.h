#pragma once
// Shared pieces of the image file readers and writers: byte sources with
// bounds-checked reads, the progress hook, the channel request and the row
// placement used by every decoder. Problems travel back to the caller in
// the results (no reader prints anything).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "imaging/Image.h"
#include "imaging/ImageFile.h"

namespace imaging::files {

// ---- bytes -----------------------------------------------------------------

// Random access to the bytes of a file or of a memory block.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Reads exactly n bytes at offset; false when the range is not all there.
    virtual bool ReadAt(uint64_t offset, void* dst, size_t n) const = 0;
    // The whole content (a file is read into `storage`); empty span on failure.
    virtual std::span<const uint8_t> All(std::vector<uint8_t>& storage) const = 0;
    // Bytes [offset, offset + n) (copied into `storage` for a file).
    virtual std::span<const uint8_t> Range(uint64_t offset, uint64_t n, std::vector<uint8_t>& storage) const;
    // The path for diagnostics ("" for memory).
    virtual std::string Name() const { return {}; }
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const uint8_t> bytes)
        : m_bytes(bytes)
    {}
    uint64_t Size() const override { return m_bytes.size(); }
    bool ReadAt(uint64_t offset, void* dst, size_t n) const override;
    std::span<const uint8_t> All(std::vector<uint8_t>&) const override { return m_bytes; }
    std::span<const uint8_t> Range(uint64_t offset, uint64_t n, std::vector<uint8_t>&) const override
    {
        if (offset > m_bytes.size() || n > m_bytes.size() - offset)
            return {};
        return m_bytes.subspan(size_t(offset), size_t(n));
    }

private:
    std::span<const uint8_t> m_bytes;
};

// Which file a descriptor holds, to tell whether two opens reached the same one.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Opens `path` (flags as for open(2), O_CLOEXEC added) when it is a regular
// file; with O_NOFOLLOW a symbolic link is refused too. -1 with the reason
// in `why` ("Symbolic link refused", "Not a regular file", "Can't open file").
int OpenRegularFile(const std::string& path, int flags, std::string& why, FileIdentity* identity = nullptr);

// A regular file, read with positioned reads (several sources may share it).
class FileSource final : public ByteSource {
public:
    FileSource() = default;
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    // Opens a regular file for reading; with `followLinks` false a symbolic
    // link is refused. False with the reason in `why`.
    bool Open(const std::string& path, bool followLinks = true, std::string* why = nullptr);
    // Reads through a descriptor opened elsewhere (it stays the caller's).
    bool Attach(int fd, const std::string& path);
    bool IsOpen() const { return m_fd >= 0; }
    const FileIdentity& Identity() const { return m_identity; }
    uint64_t Size() const override { return m_size; }
    bool ReadAt(uint64_t offset, void* dst, size_t n) const override;
    std::span<const uint8_t> All(std::vector<uint8_t>& storage) const override;
    std::string Name() const override { return m_path; }

private:
    void Close();
    int m_fd = -1;
    bool m_owned = false;
    uint64_t m_size = 0;
    FileIdentity m_identity;
    std::string m_path;
};

// A window [offset, offset + size) of another source.
class SubSource final : public ByteSource {
public:
    SubSource(const ByteSource& base, uint64_t offset, uint64_t size)
        : m_base(base)
        , m_offset(offset)
        , m_size(offset <= base.Size() ? std::min(size, base.Size() - offset) : 0)
    {}
    uint64_t Size() const override { return m_size; }
    bool ReadAt(uint64_t offset, void* dst, size_t n) const override
    {
        return offset <= m_size && n <= m_size - offset && m_base.ReadAt(m_offset + offset, dst, n);
    }
    std::span<const uint8_t> All(std::vector<uint8_t>& storage) const override
    {
        return m_base.Range(m_offset, m_size, storage);
    }
    std::string Name() const override { return m_base.Name(); }

private:
    const ByteSource& m_base;
    uint64_t m_offset;
    uint64_t m_size;
};

// Little-endian reads from a span; callers check the size first.
inline uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void PutLe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// ---- problems and progress -------------------------------------------------

// What went wrong in a reader or writer: the first failure is the cause and
// is kept; later ones are consequences.
struct Problem {
    std::string text;
    // Records the failure and returns false, so code can `return p.Fail("...")`.
    bool Fail(std::string message)
    {
        if (text.empty())
            text = std::move(message);
        return false;
    }
    explicit operator bool() const { return !text.empty(); }
};

// Calls the installed progress hook; false when the caller asked to stop.
bool Progress(int row, int total, const char* label);

// Largest image (pixels) a decoder accepts before allocating, and what a
// decoder says of a file above it.
uint64_t PixelLimit();
std::string TooLarge(uint64_t width, uint64_t height);

// ---- channels and rows -----------------------------------------------------

// Channels of the decoded image for a channel request (0: 3; 1: 4 when the
// file has an alpha or fourth channel; 2: 4).
inline int OutputChannels(int request, bool fileHasAlpha)
{
    return request == 2 || (request == 1 && fileHasAlpha) ? 4 : 3;
}

inline bool IsValidFactor(int factor) { return factor == 1 || factor == 2 || factor == 4 || factor == 8; }

// Size after keeping every n-th pixel (at least one pixel).
inline int ReducedSize(int size, int factor)
{
    const int r = size / factor;
    return r < 1 ? 1 : r;
}

// Creates `out` (w x h, channels) after checking the size against the limits;
// reports "Insufficient memory to load image" or the size problem.
bool CreateOutput(CImage& out, int width, int height, int channels, Problem& problem);

// Writes one row of BGRA pixels (count pixels) into a 3- or 4-channel row.
void StoreBgra(const uint8_t* bgra, int count, uint8_t* dst, int channels);

// Turns an image decoded as stored (bottom-up) into its upright form for an
// orientation 2..8 (1 and others: nothing to do).
bool ApplyOrientation(CImage& image, int orientation, Problem& problem);

// Whether a file of `available` bytes can hold an image of `pixels` pixels
// when the densest coding of the format gives `pixelsPerByte` pixels a byte.
inline bool PlausibleSize(uint64_t pixels, uint64_t available, uint64_t pixelsPerByte)
{
    return pixels <= (available + 1) * pixelsPerByte;
}

} // namespace imaging::files
