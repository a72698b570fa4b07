#pragma once
// The folders inside a project that the program writes or deletes in ("img",
// "rif", "prt", "recupero", temporary folders) are opened without following
// a link: a symbolic link or a file planted where such a folder should be is
// an error, never a path to follow, so no project folder can make the
// program write or delete outside the project.
//
// A CProjectSubfolder holds the folder open. Its Path() names the folder
// through that open descriptor ("/proc/self/fd/N"), so a file name joined to
// it reaches the folder that was opened and checked, whatever is put in its
// place afterwards, and the file readers and writers that take paths can be
// used unchanged. Names joined to it must be plain file names; writers still
// open the file itself without following a link (O_NOFOLLOW or O_EXCL).
#include <filesystem>
#include <string>

namespace model {

class CProjectSubfolder {
public:
    enum class Mode { OpenExisting, CreateIfMissing };

    CProjectSubfolder() = default;
    ~CProjectSubfolder();
    CProjectSubfolder(CProjectSubfolder&& other) noexcept;
    CProjectSubfolder& operator=(CProjectSubfolder&& other) noexcept;
    CProjectSubfolder(const CProjectSubfolder&) = delete;
    CProjectSubfolder& operator=(const CProjectSubfolder&) = delete;

    // Opens projectFolder/name, name being a plain folder name. The project
    // folder itself may be a link (the user chose it); name may not be.
    // With CreateIfMissing an absent folder is made. On failure the object
    // is not valid and error says why, naming the folder as the user knows it.
    static CProjectSubfolder Open(const std::filesystem::path& projectFolder, const std::string& name, Mode mode,
                                  std::string* error = nullptr);

    bool IsOpen() const { return m_fd >= 0; }
    int Descriptor() const { return m_fd; }
    // The folder through its descriptor; valid while this object lives.
    std::filesystem::path Path() const;
    // Path() / name for a plain file name; an empty path otherwise.
    std::filesystem::path File(const std::string& name) const;
    // The folder as the user knows it (projectFolder/name), for messages.
    const std::filesystem::path& ShownPath() const { return m_shown; }

private:
    int m_fd = -1;
    std::filesystem::path m_shown;
};

// Why projectFolder/name cannot serve as a folder the program writes in:
// empty when it is absent or a real folder; otherwise a sentence (a link,
// not a folder). For checks that report without opening.
std::string ProjectSubfolderProblem(const std::filesystem::path& projectFolder, const std::string& name);

} // namespace model
