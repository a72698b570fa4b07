#include "render/PictureFiles.h"

#include "imaging/Image.h"
#include "imaging/ImageFile.h"

#include <filesystem>

namespace render {

namespace {

bool Finish(bool ok, const std::string& path, const imaging::ImageLoadResult& result, bool* fileHasAlpha,
            std::string* error)
{
    if (!ok) {
        if (error)
            *error = result.error.empty() ? "cannot read the picture " + path : result.error;
        return false;
    }
    if (fileHasAlpha)
        *fileHasAlpha = result.fileHasAlpha;
    return true;
}

} // namespace

bool ReadPictureSize(const std::string& path, int& width, int& height, std::string* error)
{
    if (path.empty())
        return false;
    const imaging::ImageFileProbe probe = imaging::ProbeImageFile(path, false);
    width = probe.width;
    height = probe.height;
    if (!probe && error)
        *error = probe.error;
    return probe && width > 0 && height > 0;
}

bool DecodePicture(const std::string& path, imaging::CImage& out, bool convert, bool* fileHasAlpha, std::string* error,
                   int factor)
{
    imaging::ImageLoadResult result;
    if (!path.empty())
        result = imaging::LoadImage(
                out, path,
                {.channels = 2, .factor = factor, .convert = convert, .followLinks = false, .average = true});
    const bool ok = result && out.Channels() == 4;
    return Finish(ok, path, result, fileHasAlpha, error);
}

bool DecodeReducedPicture(const std::string& path, imaging::CImage& out, int limit, bool keepCopy, bool* fileHasAlpha,
                          std::string* error)
{
    imaging::ImageLoadResult result;
    if (!path.empty())
        result = imaging::LoadReduced(out, path,
                                      {.channels = 2, .limit = limit, .keepCopy = keepCopy, .followLinks = false});
    const bool ok = result && out.Channels() == 4;
    return Finish(ok, path, result, fileHasAlpha, error);
}

bool PictureFileExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec));
}

} // namespace render
