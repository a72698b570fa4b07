#pragma once
// Names that come from project files, image lists and font lists are plain
// file names: never a path that could lead outside the folder they belong to.
#include <filesystem>
#include <string>

namespace model {

// True for a non-empty name without '/', '\\', NUL or a drive colon, that is
// neither "." nor "..".
bool IsPlainFileName(const std::string& name);

// A picture of a graphics library (frame, effect, library image) may carry
// one style folder in front, written with a backslash as project files store
// it ("fiori\\cornice1.png"); both parts must be plain names. The name as a
// path below the library's resolution folder ("fiori/cornice1.png"), or an
// empty path for anything else (a deeper path, "..", another separator).
std::filesystem::path LibraryPictureRelative(const std::string& name);

// folder / name when name is a plain file name; an empty path otherwise.
std::filesystem::path JoinPlainName(const std::filesystem::path& folder, const std::string& name);

// A UTF-8 string as a filesystem path, and back.
std::filesystem::path Utf8Path(const std::string& utf8);
std::string PathUtf8(const std::filesystem::path& path);

} // namespace model
