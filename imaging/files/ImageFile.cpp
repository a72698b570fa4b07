// The image loader: detection, LoadImage, LoadReduced with the reduced copy
// kept at the end of image files, and the writers.
//
// Reduced-copy record, appended after the image data: width and height of
// the reduced image (32-bit little-endian), a baseline JPEG of it (quality
// 90), then the 64-byte trailer:
//   0 magic 0x87251997, 4 magic 0xD5327C31, 8 record offset (a thumbnail-first
//   file without copy: the trailer's own offset), 12 flags (bit 0 copy
//   present, bit 2 thumbnail first), 16-31 zero, 32 full-image offset
//   (thumbnail first), 36-63 zero.
// Older files end with a 12-byte trailer instead: magic 0x162FA927, magic
// 0xC53E9B71, size of the record including this trailer.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "imaging/ImageFile.h"
#include "imaging/Processing.h"
#include "imaging/files/Decoders.h"

namespace imaging {

using namespace files;

namespace {

constexpr int kCopyLimit = 1024;
constexpr int kCopyQuality = 90;
constexpr int kThumbSide = 256;

ImageTrailer ReadTrailer(const ByteSource& src)
{
    ImageTrailer t;
    t.fileSize = src.Size();
    uint8_t b[64];
    if (t.fileSize >= 64 && src.ReadAt(t.fileSize - 64, b, 64) && Le32(b) == kTrailerMagic1
        && Le32(b + 4) == kTrailerMagic2) {
        const uint64_t at = t.fileSize - 64;
        const uint32_t copy = Le32(b + 8), flags = Le32(b + 12), full = Le32(b + 32);
        const bool copyOk = !(flags & kTrailerHasCopy) || uint64_t(copy) + 8 <= at;
        const bool fullOk = !(flags & kTrailerThumbFirst) || (full < at && copy <= at && full < copy);
        if (copyOk && fullOk) {
            t.kind = ImageTrailer::New64;
            t.trailerOffset = at;
            t.copyOffset = copy;
            t.flags = flags;
            t.fullOffset = full;
            std::memcpy(t.raw, b, 64);
            return t;
        }
    }
    if (t.fileSize >= 12 && src.ReadAt(t.fileSize - 12, b, 12) && Le32(b) == kOldTrailerMagic1
        && Le32(b + 4) == kOldTrailerMagic2) {
        const uint32_t size = Le32(b + 8);
        if (size >= 12 + 8 && size <= t.fileSize) {
            t.kind = ImageTrailer::Old12;
            t.trailerOffset = t.fileSize - 12;
            t.copyOffset = uint32_t(t.fileSize - size);
            return t;
        }
    }
    return t;
}

// The JPEG stream of the reduced copy.
uint64_t CopyJpegEnd(const ImageTrailer& t) { return t.trailerOffset; }

// The full image of a thumbnail-first file: from the full-image offset to the
// record or trailer that follows it.
uint64_t FullImageEnd(const ImageTrailer& t) { return (t.flags & kTrailerHasCopy) ? t.copyOffset : t.trailerOffset; }

// The format a file claims to be by its first bytes (for the diagnostic when
// no probe accepts it); -1 when it claims none.
int ClaimedType(const ByteSource& src)
{
    uint8_t b[8] = {};
    const size_t n = size_t(std::min<uint64_t>(src.Size(), sizeof b));
    if (!src.ReadAt(0, b, n) || n < 2)
        return -1;
    if (b[0] == 0xFF && b[1] == 0xD8)
        return kImageJpeg;
    if (b[0] == 'B' && b[1] == 'M')
        return kImageBmp;
    if (b[0] == 10)
        return kImagePcx;
    if (n >= 4 && ((b[0] == 'I' && b[1] == 'I' && b[2] == 42) || (b[0] == 'M' && b[1] == 'M' && b[3] == 42)))
        return kImageTiff;
    if (n >= 4 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G')
        return kImagePng;
    return -1;
}

// The type of the file and its upright size, or -1 with, in `reason`, what
// the format the file claims by its first bytes found wrong with it
// ("Unknown image file type" when it claims none).
int DetectSource(const ByteSource& src, const ImageTrailer& t, int& width, int& height, std::string* reason = nullptr)
{
    const int claimed = ClaimedType(src);
    Problem why;
    auto whyIf = [&](int type) { return type == claimed ? &why : nullptr; };
    try {
        int w = 0, h = 0, orientation = 1;
        if (t.ThumbFirst()) {
            SubSource full(src, t.fullOffset, FullImageEnd(t) - t.fullOffset);
            if (ProbeJpeg(full, w, h, &orientation)) {
                width = orientation >= 5 ? h : w;
                height = orientation >= 5 ? w : h;
                return kImageJpegThumbFirst;
            }
        }
        for (const FormatReader& reader : FormatReaders())
            if (reader.probe(src, width, height, whyIf(reader.type)))
                return reader.type;
    } catch (const std::exception&) {}
    if (reason)
        *reason = why ? why.text : "Unknown image file type";
    return -1;
}

// "What is wrong: PATH", the form of every failure the loader reports.
std::string OnFile(const std::string& what, const std::string& path) { return what + ": " + path; }

// Whether the bytes before `end` still hold the image, so that a reduced copy
// starting there may be cut off or overwritten. A trailer pointing into the
// image itself (a damaged or forged file) is never trusted with a write.
bool ImageBefore(const ByteSource& src, const ImageTrailer& t, uint64_t end)
{
    if (end == 0 || end > src.Size())
        return false;
    SubSource prefix(src, 0, end);
    ImageTrailer none;
    int w = 0, h = 0;
    if (t.ThumbFirst()) {
        if (t.fullOffset >= end)
            return false;
        SubSource full(src, t.fullOffset, end - t.fullOffset);
        return ProbeJpeg(full, w, h);
    }
    return DetectSource(prefix, none, w, h) >= 0;
}

bool Decode(int type, const ByteSource& src, const ImageTrailer& t, const DecodeOptions& opt, CImage& out,
            DecodeResult& res)
{
    if (type == kImageJpegThumbFirst) {
        SubSource full(src, t.fullOffset, FullImageEnd(t) - t.fullOffset);
        return DecodeJpeg(full, opt, out, res);
    }
    const FormatReader* reader = ReaderFor(type);
    return reader ? reader->decode(src, opt, out, res) : res.problem.Fail("Unknown image file type");
}

bool CheckArguments(int channels, int factor, Problem& problem)
{
    if (channels < 0 || channels > 2)
        return problem.Fail("Channel request " + std::to_string(channels) + " is not 0, 1 or 2");
    if (!IsValidFactor(factor))
        return problem.Fail("Reduction factor " + std::to_string(factor) + " is not 1, 2, 4 or 8");
    return true;
}

// Converts from the file's embedded profile, when it has one; a profile that
// cannot be used leaves the colours as decoded, with a note saying why.
void Convert(CImage& image, const DecodeResult& res, const std::string& path, ImageLoadResult& result)
{
    if (res.icc.empty())
        return;
    const ImageFileResult converted = ConvertFromProfile(image, res.icc);
    result.profileConverted = converted.ok;
    if (!converted)
        result.notes.push_back(OnFile(converted.error + "; colours left as they are", path));
}

bool WriteAll(std::FILE* f, const void* data, size_t n) { return std::fwrite(data, 1, n, f) == n; }

// Result of trying the reduced copy.
enum class CopyRead { None, Ok, Broken, Failed };

// Step 1 of LoadReduced: decode the reduced copy at the smallest power-of-two
// reduction that fits the limit.
CopyRead ReadCopy(const ByteSource& src, const ImageTrailer& t, int channels, int limit, CImage& image,
                  DecodeResult& res)
{
    if (!t.HasCopy())
        return CopyRead::None;
    uint8_t wh[8];
    if (!src.ReadAt(t.copyOffset, wh, 8))
        return CopyRead::Broken;
    const uint32_t w = Le32(wh), h = Le32(wh + 4);
    if (!w || !h || w > uint32_t(CImage::kMaxSide) || h > uint32_t(CImage::kMaxSide))
        return CopyRead::Broken;
    int f = 1;
    while (f < 8 && (w / f > uint32_t(limit) || h / f > uint32_t(limit)))
        f *= 2;
    SubSource jpeg(src, t.copyOffset + 8, CopyJpegEnd(t) - (t.copyOffset + 8));
    DecodeOptions opt;
    opt.request = channels;
    opt.factor = f;
    opt.strictEnd = true; // copies are written whole; one without its end was cut short
    if (DecodeJpeg(jpeg, opt, image, res))
        return CopyRead::Ok;
    return res.notData ? CopyRead::Failed : CopyRead::Broken;
}

// A picture file opened to change it in place: a regular file reached
// without following a link, with no other name (through a hard link the
// change would reach a file outside the folder it was read from), and, when
// `expected` is given, the file that was read. Reads and writes go through
// the one descriptor, so what is checked is what is written.
class UpdateFile {
public:
    UpdateFile() = default;
    UpdateFile(const UpdateFile&) = delete;
    UpdateFile& operator=(const UpdateFile&) = delete;
    ~UpdateFile()
    {
        if (m_file)
            std::fclose(m_file);
    }
    bool Open(const std::string& path, const FileIdentity* expected, std::string& why)
    {
        FileIdentity identity;
        const int fd = OpenRegularFile(path, O_RDWR | O_NOFOLLOW, why, &identity);
        if (fd < 0)
            return false;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || st.st_nlink != 1) {
            ::close(fd);
            why = "File has other names (hard links)";
            return false;
        }
        if (expected && identity != *expected) {
            ::close(fd);
            why = "File was replaced while it was read";
            return false;
        }
        m_file = ::fdopen(fd, "r+b");
        if (!m_file) {
            ::close(fd);
            why = "Can't open file for writing";
            return false;
        }
        m_source.Attach(fd, path);
        return true;
    }
    std::FILE* Stream() const { return m_file; }
    const FileSource& Source() const { return m_source; }
    bool Resize(uint64_t size) const
    {
        return std::fflush(m_file) == 0 && ::ftruncate(::fileno(m_file), off_t(size)) == 0;
    }
    bool Close()
    {
        const bool ok = std::fclose(m_file) == 0;
        m_file = nullptr;
        return ok;
    }

private:
    std::FILE* m_file = nullptr;
    FileSource m_source; // reads through m_file's descriptor
};

// Removes a reduced copy that cannot be decoded: the file is cut back to the
// record. A thumbnail-first file keeps a trailer that still points at its
// full image.
bool CutCopy(const std::string& path, const FileIdentity& read, Problem& problem)
{
    UpdateFile file;
    std::string why;
    if (!file.Open(path, &read, why))
        return problem.Fail(why);
    const ImageTrailer t = ReadTrailer(file.Source());
    if (!t.HasCopy() || !ImageBefore(file.Source(), t, t.copyOffset))
        return problem.Fail("The picture itself would be cut");
    bool ok = file.Resize(t.copyOffset);
    if (ok && t.ThumbFirst()) {
        uint8_t trailer[64];
        std::memcpy(trailer, t.raw, 64);
        PutLe32(trailer + 8, t.copyOffset);
        PutLe32(trailer + 12, t.flags & ~kTrailerHasCopy);
        ok = fseeko(file.Stream(), off_t(t.copyOffset), SEEK_SET) == 0 && WriteAll(file.Stream(), trailer, 64);
    }
    ok = file.Close() && ok;
    return ok || problem.Fail("Can't write file");
}

// Appends (or replaces) the reduced copy of the file that was decoded (`read`)
// with `image`.
bool AppendCopy(const std::string& path, const CImage& image, const FileIdentity& read, Problem& problem)
{
    UpdateFile file;
    std::string why;
    if (!file.Open(path, &read, why))
        return problem.Fail(why);
    const FileSource& src = file.Source();
    std::FILE* f = file.Stream();
    const ImageTrailer t = ReadTrailer(src);
    uint64_t recordOffset = src.Size();
    uint8_t trailer[64] = {};
    PutLe32(trailer, kTrailerMagic1);
    PutLe32(trailer + 4, kTrailerMagic2);
    if (t.kind == ImageTrailer::New64) {
        std::memcpy(trailer, t.raw, 64);
        const uint64_t at = t.flags & (kTrailerHasCopy | kTrailerThumbFirst) ? t.copyOffset : t.trailerOffset;
        if (ImageBefore(src, t, at))
            recordOffset = at;
        else
            std::memset(trailer + 8, 0, 56);
    } else if (t.kind == ImageTrailer::Old12) {
        if (ImageBefore(src, t, t.copyOffset))
            recordOffset = t.copyOffset;
    }
    if (recordOffset > 0xFFFFFFF0u)
        return problem.Fail("File too large for a reduced copy");
    PutLe32(trailer + 8, uint32_t(recordOffset));
    PutLe32(trailer + 12, Le32(trailer + 12) | kTrailerHasCopy);

    // What the record overwrites, to put it back if writing fails.
    std::vector<uint8_t> oldTail;
    if (recordOffset < src.Size() && src.Range(recordOffset, src.Size() - recordOffset, oldTail).empty())
        return problem.Fail("Can't read file");
    const uint64_t oldSize = src.Size();

    uint8_t wh[8];
    PutLe32(wh, uint32_t(image.Width()));
    PutLe32(wh + 4, uint32_t(image.Height()));
    JpegWriteOptions jo;
    jo.quality = kCopyQuality;
    bool ok = fseeko(f, off_t(recordOffset), SEEK_SET) == 0 && WriteAll(f, wh, 8) && WriteJpeg(image, f, jo, problem);
    off_t end = ok ? ftello(f) : -1;
    ok = ok && end > 0 && WriteAll(f, trailer, 64) && std::fflush(f) == 0;
    if (ok)
        ok = file.Resize(uint64_t(end) + 64);
    if (!ok) {
        // Put the file back as it was.
        file.Resize(recordOffset);
        if (!oldTail.empty() && fseeko(f, off_t(recordOffset), SEEK_SET) == 0)
            WriteAll(f, oldTail.data(), oldTail.size());
        std::fflush(f);
        file.Resize(oldSize);
    }
    const bool closed = file.Close();
    return ok && closed ? true : problem.Fail("Can't write the reduced copy");
}

// Crash-safe writing: a temporary file in the same folder, renamed over the
// target when complete.
class TempFile {
public:
    explicit TempFile(const std::string& path)
        : m_target(path)
    {
        std::random_device rd;
        for (int attempt = 0; attempt < 8 && !m_file; ++attempt) {
            m_temp = path + ".~" + std::to_string(rd() % 1000000u);
            m_file = std::fopen(m_temp.c_str(), "wbx");
        }
    }
    ~TempFile()
    {
        if (m_file)
            std::fclose(m_file);
        if (!m_committed && !m_temp.empty())
            std::remove(m_temp.c_str());
    }
    std::FILE* File() const { return m_file; }
    const std::string& TempPath() const { return m_temp; }
    // Closes the stream (when open) and renames the temporary over the target.
    bool Commit()
    {
        if (m_file) {
            bool ok = std::fflush(m_file) == 0 && fsync(fileno(m_file)) == 0;
            ok = std::fclose(m_file) == 0 && ok;
            m_file = nullptr;
            if (!ok)
                return false;
        }
        std::error_code ec;
        std::filesystem::rename(m_temp, m_target, ec);
        m_committed = !ec;
        return m_committed;
    }
    // For writers that open the path themselves.
    void CloseStream()
    {
        if (m_file)
            std::fclose(m_file);
        m_file = nullptr;
    }

private:
    std::string m_target;
    std::string m_temp;
    std::FILE* m_file = nullptr;
    bool m_committed = false;
};

bool SaveThumbFirst(const CImage& image, std::FILE* f, int quality, Problem& problem)
{
    const int w = image.Width(), h = image.Height();
    CImage reduced;
    const CImage* thumb = &image;
    if (w > kThumbSide || h > kThumbSide) {
        const int longSide = std::max(w, h);
        const int tw = w >= h ? kThumbSide : std::max(1, int(int64_t(w) * kThumbSide / longSide));
        const int th = w >= h ? std::max(1, int(int64_t(h) * kThumbSide / longSide)) : kThumbSide;
        if (!reduced.CreateChannels(tw, th, image.Channels())
            || Decimate(image, reduced, Interpolation::Cubic) != ProcStatus::Ok)
            return problem.Fail("Can't make the thumbnail");
        thumb = &reduced;
    }
    JpegWriteOptions jo;
    jo.quality = kCopyQuality;
    if (!WriteJpeg(*thumb, f, jo, problem))
        return false;
    const off_t full = ftello(f);
    jo.quality = quality;
    if (full <= 0 || !WriteJpeg(image, f, jo, problem))
        return problem.Fail("JPEG: write error");
    const off_t at = ftello(f);
    if (at <= 0 || uint64_t(at) > 0xFFFFFFFFu)
        return problem.Fail("File too large for the trailer");
    uint8_t trailer[64] = {};
    PutLe32(trailer, kTrailerMagic1);
    PutLe32(trailer + 4, kTrailerMagic2);
    PutLe32(trailer + 8, uint32_t(at));
    PutLe32(trailer + 12, kTrailerThumbFirst);
    PutLe32(trailer + 32, uint32_t(full));
    return WriteAll(f, trailer, 64) || problem.Fail("Write error");
}

} // namespace

ImageTrailer ReadImageTrailer(const std::string& path)
{
    FileSource src;
    if (!src.Open(path))
        return {};
    return ReadTrailer(src);
}

ImageFileProbe ProbeImageFile(const std::string& path, bool followLinks)
{
    ImageFileProbe probe;
    FileSource src;
    std::string why;
    if (!src.Open(path, followLinks, &why)) {
        probe.error = OnFile(why, path);
        return probe;
    }
    std::string reason;
    probe.type = DetectSource(src, ReadTrailer(src), probe.width, probe.height, &reason);
    probe.ok = probe.type >= 0;
    if (!probe.ok) {
        probe.width = probe.height = 0;
        probe.error = OnFile(reason, path);
    }
    return probe;
}

int DetectImageFile(const std::string& path, int* width, int* height)
{
    const ImageFileProbe probe = ProbeImageFile(path);
    if (probe.ok) {
        if (width)
            *width = probe.width;
        if (height)
            *height = probe.height;
    }
    return probe.type;
}

bool GetImageFileSize(const std::string& path, int& width, int& height)
{
    return DetectImageFile(path, &width, &height) >= 0;
}

ImageLoadResult LoadImage(CImage& image, const std::string& path, const LoadRequest& request)
{
    ImageLoadResult result;
    auto fail = [&](const std::string& why) {
        image.Release();
        result.error = OnFile(why, path);
        return result;
    };
    Problem problem;
    if (!CheckArguments(request.channels, request.factor, problem))
        return fail(problem.text);
    FileSource src;
    std::string why;
    if (!src.Open(path, request.followLinks, &why))
        return fail(why);
    const ImageTrailer t = ReadTrailer(src);
    int w = 0, h = 0;
    std::string reason;
    const int type = DetectSource(src, t, w, h, &reason);
    if (type < 0)
        return fail(reason);
    DecodeOptions opt;
    opt.request = request.channels;
    opt.factor = request.factor;
    opt.average = request.average;
    opt.wantProfile = request.convert;
    DecodeResult res;
    if (!Decode(type, src, t, opt, image, res))
        return fail(res.problem ? res.problem.text : "Can't decode the image");
    result.ok = true;
    result.type = type;
    result.fileHasAlpha = res.fileHasAlpha;
    result.orientation = res.orientation;
    if (request.convert)
        Convert(image, res, path, result);
    return result;
}

ImageLoadResult LoadReduced(CImage& image, const std::string& path, const ReducedRequest& request)
{
    ImageLoadResult result;
    auto fail = [&](const std::string& why) {
        image.Release();
        result.ok = false;
        result.error = OnFile(why, path);
        return result;
    };
    Problem problem;
    if (!CheckArguments(request.channels, 1, problem))
        return fail(problem.text);
    if (request.limit < 1)
        return fail("Size limit " + std::to_string(request.limit) + " is not positive");
    std::string why;
    {
        FileSource src;
        if (!src.Open(path, request.followLinks, &why))
            return fail(why);
        const ImageTrailer t = ReadTrailer(src);
        // 1. The reduced copy.
        DecodeResult res;
        switch (ReadCopy(src, t, request.channels, request.limit, image, res)) {
        case CopyRead::Ok:
            result.ok = true;
            result.type = kImageJpeg;
            result.fileHasAlpha = res.fileHasAlpha;
            result.fromReducedCopy = true;
            return result;
        case CopyRead::Broken:
            // 2. Cut the broken copy off and decode the file itself.
            {
                Problem cutProblem;
                const bool cut = CutCopy(path, src.Identity(), cutProblem);
                result.notes.push_back(OnFile(cut ? "Reduced copy is unreadable; removed"
                                                  : "Reduced copy is unreadable; kept (" + cutProblem.text + ")",
                                              path));
            }
            break;
        case CopyRead::Failed: return fail(res.problem ? res.problem.text : "Can't read the reduced copy");
        case CopyRead::None: break;
        }
    }

    auto src = std::make_unique<FileSource>();
    if (!src->Open(path, request.followLinks, &why))
        return fail(why);
    const ImageTrailer t = ReadTrailer(*src);
    // 3. Type and size.
    int w = 0, h = 0;
    std::string reason;
    const int type = DetectSource(*src, t, w, h, &reason);
    if (type < 0)
        return fail(reason);
    const int longSide = std::max(w, h);
    const int target = request.keepCopy ? kCopyLimit : request.limit;
    // 4. Power-of-two reduction.
    int q = 1;
    if (request.fit) {
        while (longSide / q > 2 * target && q <= 7)
            q *= 2;
    } else {
        while (longSide / q > target && q < 8)
            q *= 2;
    }
    // 5. Decode, and reach the exact size when fitting.
    DecodeOptions opt;
    opt.request = request.keepCopy ? 1 : request.channels;
    opt.factor = q;
    opt.wantProfile = request.convert;
    DecodeResult res;
    CImage decoded;
    decoded.SetTargetProfile(image.TargetProfile());
    if (!Decode(type, *src, t, opt, decoded, res))
        return fail(res.problem ? res.problem.text : "Can't decode the image");
    const int dw = decoded.Width(), dh = decoded.Height();
    if (request.fit && std::max(dw, dh) > target) {
        const int rw = dw >= dh ? target : std::max(1, int(int64_t(dw) * target / dh));
        const int rh = dw >= dh ? std::max(1, int(int64_t(dh) * target / dw)) : target;
        if (!image.CreateChannels(rw, rh, decoded.Channels())
            || Decimate(decoded, image, Interpolation::Cubic) != ProcStatus::Ok)
            return fail("Insufficient memory to load image");
    } else {
        std::string profile = image.TargetProfile();
        image = std::move(decoded);
        image.SetTargetProfile(std::move(profile));
    }
    result.ok = true;
    // 6. Colour profile.
    if (request.convert)
        Convert(image, res, path, result);
    result.type = type;
    result.fileHasAlpha = res.fileHasAlpha;
    result.orientation = res.orientation;
    if (!request.keepCopy)
        return result;
    // 7. Keep the copy in the file and read it back at the caller's limit.
    const FileIdentity decodedFile = src->Identity();
    src.reset();
    Problem appendProblem;
    if (AppendCopy(path, image, decodedFile, appendProblem)) {
        FileSource again;
        DecodeResult back;
        if (again.Open(path, request.followLinks)
            && ReadCopy(again, ReadTrailer(again), request.channels, request.limit, image, back) == CopyRead::Ok) {
            result.fromReducedCopy = true;
            return result;
        }
    } else {
        result.notes.push_back(OnFile("No reduced copy kept: " + appendProblem.text, path));
    }
    // The copy cannot be kept (a read-only file or folder, a full disk): the
    // caller still gets the picture at the size asked for.
    ReducedRequest withoutCopy = request;
    withoutCopy.keepCopy = false;
    ImageLoadResult again = LoadReduced(image, path, withoutCopy);
    again.notes.insert(again.notes.begin(), result.notes.begin(), result.notes.end());
    return again;
}

ImageFileResult SaveImage(const CImage& image, const std::string& path, int type, int quality, int)
{
    ImageFileResult result;
    auto fail = [&](const std::string& why) {
        result.error = OnFile(why, path);
        return result;
    };
    if (!image.IsValid() || image.IsTiled())
        return fail("No image to save");
    if (type != kImageJpeg && type != kImageTiff && type != kImageJpegThumbFirst)
        return fail("Can't save image type " + std::to_string(type));
    TempFile tmp(path);
    if (!tmp.File())
        return fail("Can't open file");
    Problem problem;
    bool ok = false;
    if (type == kImageTiff) {
        tmp.CloseStream();
        ok = WriteTiff(image, tmp.TempPath(), problem);
    } else if (type == kImageJpeg) {
        JpegWriteOptions jo;
        jo.quality = quality;
        ok = WriteJpeg(image, tmp.File(), jo, problem);
    } else {
        ok = SaveThumbFirst(image, tmp.File(), quality, problem);
    }
    if (!ok)
        return fail(problem ? problem.text : "Write error");
    if (!tmp.Commit())
        return fail("Can't write file");
    result.ok = true;
    return result;
}

ImageFileResult SaveJpeg(const CImage& image, const std::string& path, const JpegSaveOptions& options)
{
    ImageFileResult result;
    auto fail = [&](const std::string& why) {
        result.error = OnFile(why, path);
        return result;
    };
    if (!image.IsValid())
        return fail("No image to save");
    const std::vector<uint8_t>& srgb = ProgramProfile("ICC_sRGB");
    if (options.embedSrgb && srgb.empty())
        return fail("The sRGB profile is not available");
    TempFile tmp(path);
    if (!tmp.File())
        return fail("Can't open file");
    JpegWriteOptions jo;
    jo.quality = options.quality;
    jo.dpi = options.dpi;
    jo.icc = options.embedSrgb ? &srgb : nullptr;
    jo.dropAlpha = true;
    Problem problem;
    if (!WriteJpeg(image, tmp.File(), jo, problem))
        return fail(problem.text);
    if (!tmp.Commit())
        return fail("Can't write file");
    result.ok = true;
    return result;
}

ImageFileResult SaveJpegWithResolution(const CImage& image, const std::string& path, int dpi, bool embedSrgb)
{
    return SaveJpeg(image, path, {100, dpi, embedSrgb});
}

} // namespace imaging
