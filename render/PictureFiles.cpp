#include "render/PictureFiles.h"

#include "imaging/Image.h"
#include "imaging/ImageFile.h"

#include <filesystem>

namespace render {

namespace {

bool Finish(bool ok, const std::string& path, const imaging::ImageLoadInfo& info, bool* fileHasAlpha,
            std::string* error)
{
    if (!ok) {
        if (error) {
            const std::string why = imaging::LastImageFileError();
            *error = "cannot read the picture " + path + (why.empty() ? std::string() : ": " + why);
        }
        return false;
    }
    if (fileHasAlpha)
        *fileHasAlpha = info.fileHasAlpha;
    return true;
}

} // namespace

bool ReadPictureSize(const std::string& path, int& width, int& height)
{
    return !path.empty() && imaging::GetImageFileSize(path, width, height) && width > 0 && height > 0;
}

bool DecodePicture(const std::string& path, imaging::CImage& out, bool convert, bool* fileHasAlpha, std::string* error)
{
    imaging::ImageLoadInfo info;
    const bool ok = !path.empty() && imaging::LoadImage(out, path, 2, 1, convert, &info) && out.Channels() == 4;
    return Finish(ok, path, info, fileHasAlpha, error);
}

bool DecodeReducedPicture(const std::string& path, imaging::CImage& out, int limit, bool keepCopy, bool* fileHasAlpha,
                          std::string* error)
{
    imaging::ImageLoadInfo info;
    const bool ok = !path.empty() && imaging::LoadReduced(out, path, 2, keepCopy, limit, false, false, &info)
                    && out.Channels() == 4;
    return Finish(ok, path, info, fileHasAlpha, error);
}

bool PictureFileExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

} // namespace render
