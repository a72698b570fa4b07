#pragma once
// The project's "prt" folder, where a print leaves its page images for the
// lab ("pag01 (200,100).jpg", ..., a cover as "retro.jpg" and "fronte.jpg").
//
// prt always holds the pages of one print. A print writes its pages into a
// private folder of the project ("TempPrt-XXXXXX", made with exclusive
// creation), so prt keeps the previous set while it runs. When it ends the
// pages are moved into prt and every earlier page of ours that it did not
// write is removed (only regular files with our names: anything else in prt
// stays). Before the first page is moved a marker is written beside prt
// ("prt-incompleta.txt" in the project folder); it is removed once a print
// that wrote every page has replaced the set. So a print that was stopped
// or failed after writing some pages, or a crash while the pages are moved,
// leaves the marker, and the check says the set is incomplete. A print that
// wrote no page leaves prt as it was.
//
// prt and the private folder are opened without following links (see
// ProjectSubfolder.h): a link or a file in prt's place is an error.
#include "model/ProjectSubfolder.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace model {

// Whether a name is one a print gives its files: "pagNN (W,H).jpg" (two or
// more digits), "retro.jpg", "fronte.jpg".
bool IsPrintFileName(const std::string& name);

// The marker beside prt, in the project folder.
inline constexpr const char* kPrintIncompleteMarker = "prt-incompleta.txt";

// Whether the project's prt folder holds the pages of a print that did not
// finish (the marker is there).
bool PrintSetIncomplete(const std::filesystem::path& projectFolder);

class CPrintOutput {
public:
    // Opens projectFolder/prt (made when missing) and makes the private
    // folder for the new pages. Null with the reason when prt is a link or
    // not a folder, or a folder cannot be made.
    static std::unique_ptr<CPrintOutput> Open(const std::filesystem::path& projectFolder, std::string* error);
    ~CPrintOutput();
    CPrintOutput(const CPrintOutput&) = delete;
    CPrintOutput& operator=(const CPrintOutput&) = delete;

    // Where a page named `name` is written before it is moved into prt.
    std::filesystem::path PendingFile(const std::string& name) const;
    // The page in prt as the user knows it (projectFolder/prt/name).
    std::filesystem::path ShownFile(const std::string& name) const;
    // The page in prt, reached through the folder that was opened.
    std::filesystem::path ReadableFile(const std::string& name) const;

    // Moves the pages `names` (written at PendingFile) into prt and removes
    // the earlier pages of ours that are not among them. `complete`: the
    // print wrote every page it was asked for; otherwise the set is left
    // marked incomplete. Nothing changes when `names` is empty and the
    // print is not complete. False with the reason when a step fails (prt
    // is then left marked incomplete, unless nothing in it was changed).
    bool Commit(const std::vector<std::string>& names, bool complete, std::string* error);

private:
    CPrintOutput() = default;
    bool WriteMarker(std::string* error);
    bool RemoveMarker(std::string* error);
    void RemovePending();

    std::filesystem::path m_projectFolder;
    int m_projectFd = -1;
    CProjectSubfolder m_prt;
    std::string m_pendingName; // the private folder, in the project folder
    int m_pendingFd = -1;
};

} // namespace model
