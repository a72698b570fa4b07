/*
 * Creates a uniquely named folder under the system temp directory when constructed, and deletes it
 * with everything inside when destroyed. path() and operator/ build paths inside it, and ReadFile
 * and WriteFile move whole files as raw bytes.
 */
#pragma once
// A private temporary folder for one test, removed with everything in it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testutil {

class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern is copied into a writable,
        // NUL-terminated buffer first.
        std::string pattern = (std::filesystem::temp_directory_path() / "orlimba-doc-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!::mkdtemp(name.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = name.data();
    }
    ~TempFolder()
    {
        // Every filesystem call here reports into ec instead of throwing, so a failed cleanup
        // cannot throw from the destructor.
        std::error_code ec;
        // Give back write permission first: tests make folders read-only.
        for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            // Symlinked folders are skipped, so a link's target outside the temp folder keeps its
            // permissions.
            if (it->is_directory(ec) && !it->is_symlink(ec))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        }
        // The iterator never visits the root itself, so the root gets its write permission back
        // separately before remove_all.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return m_path; }
    // Joins with '/' as plain text, so a name such as "Rossi/velanza.vzp" gives a nested path.
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A path that cannot be opened yields an empty string, because the iterator starts at
    // end-of-stream.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

} // namespace testutil
