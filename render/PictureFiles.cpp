/*
 * Wraps the image library's probe and loaders for the render code, with followLinks off for every
 * load. Each decoder sends its outcome through Finish. Finish turns a failed load, or a result
 * without 4 channels, into false with a reason, and passes the file's alpha flag out on success.
 * With keepCopy, DecodeReducedPicture opens the picture's parent folder through CProjectSubfolder
 * and loads the file through the path that folder returns. It then rewrites that path in error
 * texts back to the one the caller gave.
 */
#include "render/PictureFiles.h"

#include "imaging/Image.h"
#include "imaging/ImageFile.h"
#include "model/FileNames.h"
#include "model/ProjectSubfolder.h"

#include <filesystem>

namespace render {

namespace {

// A failed load may carry no text, so a generic reason naming the path fills in. fileHasAlpha is
// written only on success.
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
    // An empty path returns false with error left untouched.
    if (path.empty())
        return false;
    // width and height are written even when the probe fails, so callers must go by the return
    // value; a zero or negative size also counts as failure.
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
    // A load that succeeds but gives other than 4 channels is still a failure, reported with the
    // loader's error text or the generic one.
    const bool ok = result && out.Channels() == 4;
    return Finish(ok, path, result, fileHasAlpha, error);
}

bool DecodeReducedPicture(const std::string& path, imaging::CImage& out, int limit, bool keepCopy, bool* fileHasAlpha,
                          std::string* error)
{
    // An empty path never reaches the loader; Finish reports it with the generic reason.
    imaging::ImageLoadResult result;
    if (path.empty())
        return Finish(false, path, result, fileHasAlpha, error);
    // Keeping the copy writes into the file: it is reached through its
    // folder opened without following a link, so a link in the place of the
    // folder (a photograph folder of the project) is refused, never written
    // through.
    model::CProjectSubfolder folder;
    // through starts as the given path, so without keepCopy the loader reads the file exactly as
    // named.
    std::string through = path;
    if (keepCopy) {
        const std::filesystem::path file = model::Utf8Path(path);
        const std::filesystem::path parent = file.parent_path();
        std::string why;
        // The grandparent folder is the base and the parent's name is the subfolder opened as
        // existing. An empty path from File is treated as failure, with why as the reason when it
        // has one.
        folder = model::CProjectSubfolder::Open(parent.parent_path(), model::PathUtf8(parent.filename()),
                                                model::CProjectSubfolder::Mode::OpenExisting, &why);
        through = model::PathUtf8(folder.File(model::PathUtf8(file.filename())));
        if (through.empty()) {
            if (error)
                *error = why.empty() ? "cannot read the picture " + path : why;
            return false;
        }
    }
    result = imaging::LoadReduced(out, through,
                                  {.channels = 2, .limit = limit, .keepCopy = keepCopy, .followLinks = false});
    // Reasons name the file as the user knows it.
    for (size_t at = result.error.find(through); keepCopy && at != std::string::npos;
         at = result.error.find(through, at + path.size()))
        result.error.replace(at, through.size(), path);
    // Same channel check as DecodePicture, after the error text has had its path restored.
    const bool ok = result && out.Channels() == 4;
    return Finish(ok, path, result, fileHasAlpha, error);
}

bool PictureFileExists(const std::string& path)
{
    std::error_code ec;
    // symlink_status looks at the link itself, so a link to a regular file counts as absent. The
    // error_code overload turns a missing or unreadable path into plain false.
    return !path.empty() && std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec));
}

} // namespace render
