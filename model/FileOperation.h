#pragma once
// CFileOperation: copying and deleting files and folders for picture import,
// lab CD import and the export for the lab. One object per job, made on the
// stack; it keeps the text and code of the last error.
//
// Copy never replaces an existing file (unless overwrite is on): it picks the
// next free name "Copy of x", "Copy (1) of x", "Copy (2) of x", ...
// Delete removes a file or a folder with everything in it. A read-only file
// (no write permission for its owner) is deleted only after the user said Yes
// to "<name> is read olny. Do you want delete it?" (when asking is on).
// Symbolic links are never followed while deleting: a link is removed itself,
// never what it points to.
#include <cstdint>
#include <string>

namespace model {

class CUserPrompt;

class CFileOperation {
public:
    // prompt answers the read-only question; without one, read-only files are
    // kept (as if the answer were No).
    explicit CFileOperation(CUserPrompt* prompt = nullptr);

    bool Copy(const std::string& source, const std::string& destination);
    bool Delete(const std::string& path);

    const std::string& GetErrorText() const { return m_sError; }
    // errno of the last error; 0 for errors of the operation itself and for
    // a cancelled deletion.
    int32_t GetErrorCode() const { return m_dwError; }
    // Set when the user answered No or Cancel to the read-only question.
    bool WasAborted() const { return m_bAborted; }

    void SetAskIfReadOnly(bool ask) { m_bAskIfReadOnly = ask; }
    void SetOverwrite(bool overwrite) { m_bOverwrite = overwrite; }

    // The next name tried when `name` is taken in its folder: "Copy of name",
    // then "Copy (1) of ...", "Copy (n+1) of ...".
    static std::string NextCopyName(const std::string& name);

    // Texts of the read-only question.
    static constexpr const char* kReadOnlyCaption = "Warning";
    static constexpr const char* kReadOnlyQuestion = " is read olny. Do you want delete it?";
    static constexpr const char* kNoErrorText = "No error";
    static constexpr const char* kNotFoundText = " not found";
    static constexpr const char* kWrongOperationText = "Wrong operation";
    static constexpr const char* kCancelledText = "Operation cancelled";

private:
    enum class Kind { Missing, File, Folder };

    bool classify(const std::string& path, Kind& kind, bool followLinks);
    bool copyFolder(const std::string& source, const std::string& destFolder);
    bool copyFile(const std::string& source, const std::string& target);
    bool deleteAt(int dirFd, const std::string& name, const std::string& shownPath, bool& skipped);
    bool deleteFolderContents(int fd, const std::string& shownPath, bool& skipped);
    // The read-only rule; returns false to stop (Cancel or error); `keep` is set
    // when the file must stay.
    bool readOnlyRule(int dirFd, const std::string& name, bool& keep);
    bool systemError(int code);
    bool ownError(const std::string& text);

    CUserPrompt* m_pPrompt;
    std::string m_sError = kNoErrorText;
    int32_t m_dwError = 0;
    bool m_bAskIfReadOnly = true;
    bool m_bOverwrite = false;
    bool m_bAborted = false;
    int32_t m_nRecursionDepth = -1;
};

} // namespace model
