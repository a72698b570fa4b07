#pragma once
// The project's photographs ("immagini.xml"): every picture a page can show,
// keyed by its preview file name (thumb), with the number of placed
// photographs that use it.
//
// Adding a picture copies it into the project folder: the full-resolution
// file into "rif/" (the reference picture, used for printing and by the lab)
// and a reduced JPEG into "img/" (the preview shown on screen). Pictures from
// a lab CD ("cd.xml") bring only their reduced picture; the lab keeps the
// full-resolution one.
//
// Every name read from a file (thumbs, references, CD picture names) is a
// plain file name confined to its folder: entries naming anything else are
// skipped with a warning when a list is read, and are never copied or deleted.
//
// Failures are return values with a reason; nothing here shows a message.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace treeNode {
class CVelanzaTreeNode;
}
namespace model {
class CProjectSubfolder;
class CVelanzaDoc;
}

namespace velz_imagelist {

inline constexpr const char* kImageListFileName = "immagini.xml";
inline constexpr const char* kPreviewFolder = "img";
inline constexpr const char* kReferenceFolder = "rif";
// Longest side of a preview picture, and its JPEG quality.
inline constexpr int kPreviewSize = 1024;
inline constexpr int kPreviewQuality = 90;
// Caption of the box that shows a failed copy (the text is the copy's error).
inline constexpr const char* kCopyErrorCaption = "Error";

class CMImg {
public:
    std::string name;      // "nome": display name (source file name)
    std::string thumb;     // "thumb": preview file in img/, the key
    int kind = 1;          // "tipo": 1 loaded by the user, 0 from a lab CD
    std::string reference; // "riferimento": reference file in rif/ (kind 1)
    std::string cdKey;     // "cdkey": key of the lab CD (kind 0)
    int useCount = 0;      // "refCount", never below 0
    float cropX = 0.0f;
    float cropY = 0.0f;
    float ratio = 0.0f;
};

// The entry holds a cut made by the crop tool: a TIFF reference with its
// crop geometry.
bool IsCutEntry(const CMImg& entry);

// Writes the cropped full-resolution picture for AddCroppedImage (the crop
// tool's dialog implements it).
class ICroppedPictureSource {
public:
    virtual ~ICroppedPictureSource() = default;
    // Writes the cropped picture to path (a TIFF); returns whether it did,
    // with the placement values of the crop.
    virtual bool WriteCroppedPicture(const std::string& path, float& cropX, float& cropY, float& ratio) = 0;
};

// Progress of a batch: (done, total); returning false stops the batch.
using ProgressFn = std::function<bool(int done, int total)>;

// One picture of an import batch.
struct SImportResult {
    std::string source;           // the path or CD picture name that was imported
    const CMImg* entry = nullptr; // the new entry, or nothing
    std::string error;            // why it failed
    std::string sameAs;           // thumb of an entry that already held this very picture
};

// Told of every picture of a batch as soon as it is done: its result and
// how many of the total are done.
using ResultFn = std::function<void(const SImportResult& result, int done, int total)>;

// Temporary files of an import (a copy on its way into rif/ or img/) start
// with this; whatever an import left under such a name is a broken copy.
inline constexpr const char* kImportTemporaryPrefix = ".import-";

// What RecoverInterruptedImport did, one line per file for the user.
struct SRecovery {
    std::vector<std::string> adopted; // "rif/93.jpg as 93.jpg (preview img/57.jpg)"
    std::vector<std::string> removed; // "img/57.jpg"
    std::vector<std::string> failures;
    bool Changed() const { return !adopted.empty() || !removed.empty(); }
};

class CMImageList {
public:
    CMImageList() = default;
    CMImageList(const CMImageList& other);
    CMImageList& operator=(const CMImageList& other);

    CMImg* Find(const std::string& thumb) const;
    // Appends an entry (replacing the index of an entry with the same thumb).
    CMImg* Append(std::unique_ptr<CMImg> entry);
    // Removes the entry; false when there is none.
    bool Erase(const std::string& thumb);
    // Moves the entry to position `to` of the list (the entries between
    // shift by one); false when there is no such entry or position.
    bool Move(const std::string& thumb, size_t to);
    std::vector<std::string> ThumbNames() const;
    const std::vector<std::unique_ptr<CMImg>>& Entries() const { return m_entries; }
    size_t Size() const { return m_entries.size(); }

    // --- files

    // Reads projectFolder/immagini.xml. Nothing (with a reason) when the file
    // is missing, unreadable, not well-formed or holds no element. Entries
    // without "nome" or "thumb", or whose thumb or reference is not a plain
    // file name, are skipped; each skip adds a warning.
    static std::unique_ptr<CMImageList> LoadImageList(const std::string& projectFolder, std::string* error = nullptr,
                                                      std::vector<std::string>* warnings = nullptr);
    static std::unique_ptr<CMImageList> FromText(const std::string& bytes, std::string* error = nullptr,
                                                 std::vector<std::string>* warnings = nullptr);
    // Writes projectFolder/immagini.xml (replacing it through a temporary file).
    bool SaveImageList(const std::string& projectFolder, std::string* error = nullptr) const;
    std::string ToText() const;

    // --- adding and removing pictures

    // Copies sourcePath into rif/ under the next reference name (number +
    // the source's extension) and writes its 1024-pixel preview as JPEG
    // quality 90 into img/ under the next thumb name (number + ".jpg").
    // Nothing (with a reason) when the source is missing or a folder, the copy
    // fails or the picture cannot be decoded; numbers handed out stay used.
    CMImg* AddImageFile(const std::string& sourcePath, const std::string& projectFolder, std::string* error = nullptr);
    // The crop tool's "Crea ritaglio": the source writes the cropped picture
    // into rif/ under the next reference name (number + ".tif"); its preview
    // goes into img/. The entry's name is its reference name.
    CMImg* AddCroppedImage(const std::string& projectFolder, ICroppedPictureSource& source,
                           std::string* error = nullptr);
    // Copies cdFolder/pictureName into img/ under the next thumb name (number
    // + the picture's extension) as an entry of kind 0 with the CD key.
    CMImg* ImportCdImage(const std::string& projectFolder, const std::string& pictureName, const std::string& cdKey,
                         const std::string& cdFolder, std::string* error = nullptr);
    // Removes the entry, deletes its preview and reference pictures (only
    // inside img/ and rif/) and writes the list. False when there is no such
    // entry.
    bool RemoveImage(const std::string& thumb, const std::string& projectFolder, std::string* error = nullptr);

    // Imports the files in ascending byte order of their paths (the order
    // "Carica immagini..." uses). One result per file; stops early when
    // progress returns false. The list is written into the project folder
    // after every picture added, so a batch that is stopped or killed
    // part-way loses nothing it had already imported. A picture whose bytes
    // an entry already holds is imported again, with sameAs naming that
    // entry.
    std::vector<SImportResult> ImportImageFiles(std::vector<std::string> sources, const std::string& projectFolder,
                                                const ProgressFn& progress = {}, const ResultFn& each = {});

    // What an import that was killed part-way left in img/ and rif/: run by
    // the project's writer (who holds its lock) before it imports or edits,
    // with the list read from the folder. Files no entry names, numbered
    // above the list's counters (so handed out after the list was last
    // written) and not named by a page of the album: a reference that can be
    // read becomes an entry again (its name is its file name, its preview is
    // made anew); a preview, a reference that cannot be read and any
    // temporary copy are removed. Files the list or the pages name, and
    // files numbered at or below the counters, are never touched. The list
    // is written when anything changed.
    SRecovery RecoverInterruptedImport(const std::string& projectFolder, const treeNode::CVelanzaTreeNode* album);

    // --- use counts

    // One more (one fewer) use of the entry; the new count, or -1 when there
    // is no such entry. The count never goes below 0. Asks the host to
    // repaint.
    int AddReference(const std::string& thumb);
    int RemoveReference(const std::string& thumb);
    // Counts again every "immagine" node of every page (frame windows and
    // group members included) and every page background photograph. Returns
    // the names placed on pages that have no entry.
    std::vector<std::string> RecountReferences(const treeNode::CVelanzaTreeNode& album);

    int lastThumb = 0;
    int lastReference = 0;

private:
    void Reindex();
    // The next number for a new preview (reference) name: the counter grows
    // past any number whose file already exists in the folder or whose name
    // is already an entry, so no picture is ever written over another.
    std::string NextThumbName(const model::CProjectSubfolder& previews, const std::string& extension);
    std::string NextReferenceName(const model::CProjectSubfolder& references, const std::string& extension);
    // The entry of kind 1 whose reference file holds the same bytes as path.
    const CMImg* EntryHoldingSameFile(const std::string& path, const std::string& projectFolder) const;
    // Writes the preview of picture into img/thumb.
    bool WritePreview(const std::string& picture, const std::string& previewPath, std::string* error);

    std::vector<std::unique_ptr<CMImg>> m_entries;
    std::map<std::string, CMImg*> m_index;
};

// The list of a restored recovery copy: every entry of copy in its order,
// then every entry of project that the copy lacks, in the project's order
// (imports write the project's list at once, so it may know pictures the
// copy never saw); each counter is the larger of the two. The use counts are
// for the caller to recount on the album it restores.
CMImageList MergeImageLists(const CMImageList& copy, const CMImageList& project);

// The extension of a file name: from its last "." (with the point), empty
// when it has none.
std::string FileExtension(const std::string& name);

// Makes every CVelanzaDoc::SaveProject recount the use counts and write the
// image list into the project folder with the project file. Called once at start-up by the
// program, the command line and the tests.
void InstallImageListWriter();

// After opening a project: reads its image list into the album. False (the
// album keeps its list) when the folder has no readable list.
bool LoadProjectImageList(model::CVelanzaDoc& doc, std::string* error = nullptr,
                          std::vector<std::string>* warnings = nullptr);

// What opening a project does with its image list, the same in the program
// and on the command line: the list is read into the album; a list that is
// there but cannot be read refuses the open (ok false, error naming it: a
// save would forget every picture); for the project's writer (who holds its
// lock) a list that was read is then tidied of what an interrupted import
// left (RecoverInterruptedImport: orphan references adopted, broken copies
// removed).
struct SOpenedImageList {
    bool ok = true;
    std::string error;
    std::vector<std::string> warnings; // entries skipped while reading
    SRecovery recovery;                // what the writer adopted or removed
};
SOpenedImageList ReadOpenedProjectImageList(model::CVelanzaDoc& doc, bool writer);

} // namespace velz_imagelist

namespace cd_imagelist {

inline constexpr const char* kCdListFileName = "cd.xml";
// Caption of the message shown when a chosen folder has no readable list
// (its text is the folder).
inline constexpr const char* kNoCdListCaption = "Il CD selezionato non contiene la lista immagini.";

class CCDImg {
public:
    std::string name; // "nome": a picture in the CD folder
};

class CCDImageList {
public:
    std::string cdKey; // "cdKey"
    std::vector<CCDImg> images;

    // Imports every picture in list order with the CD's key into list; one
    // result per picture; stops early when progress returns false.
    // The list is written after every picture added; sameAs names an entry
    // that already held the picture of this CD (same key and name).
    std::vector<velz_imagelist::SImportResult> ImportInto(velz_imagelist::CMImageList& list,
                                                          const std::string& projectFolder, const std::string& cdFolder,
                                                          const velz_imagelist::ProgressFn& progress = {},
                                                          const velz_imagelist::ResultFn& each = {}) const;
};

// Reads cdFolder/cd.xml: the first element's "cdKey" and the "nome" of each
// of its child elements (element names play no part). Nothing (with a
// reason) when the file is missing, unreadable or holds no element. Pictures
// without a name or whose name is not a plain file name are skipped with a
// warning.
std::unique_ptr<CCDImageList> LoadCdList(const std::string& cdFolder, std::string* error = nullptr,
                                         std::vector<std::string>* warnings = nullptr);
std::unique_ptr<CCDImageList> CdListFromText(const std::string& bytes, std::string* error = nullptr,
                                             std::vector<std::string>* warnings = nullptr);

} // namespace cd_imagelist
