/*
 * Checks that names read from project data are bare file names before they are joined to a folder,
 * and converts between UTF-8 strings and filesystem paths through std::u8string, so the bytes are
 * taken as UTF-8 whatever the native narrow encoding is.
 */
#include "model/FileNames.h"

namespace model {

bool IsPlainFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0' || c == ':')
            return false;
    return true;
}

std::filesystem::path JoinPlainName(const std::filesystem::path& folder, const std::string& name)
{
    if (!IsPlainFileName(name))
        return {};
    return folder / Utf8Path(name);
}

std::filesystem::path LibraryPictureRelative(const std::string& name)
{
    if (IsPlainFileName(name))
        return Utf8Path(name);
    // Only the first backslash splits the name: "a\\b\\c" gives style "a" and file "b\\c", which
    // fails IsPlainFileName, so a deeper path yields an empty path.
    const size_t cut = name.find('\\');
    if (cut == std::string::npos)
        return {};
    const std::string style = name.substr(0, cut), file = name.substr(cut + 1);
    if (!IsPlainFileName(style) || !IsPlainFileName(file))
        return {};
    return Utf8Path(style) / Utf8Path(file);
}

std::filesystem::path Utf8Path(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string PathUtf8(const std::filesystem::path& path)
{
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

} // namespace model
