/*
 * Keeps a project's image list: one entry per photograph, indexed by its preview ("thumb") name,
 * saved as XML in the project folder. Ordinary photographs are copied under a new number into the
 * reference folder and get a reduced JPEG preview in the preview folder; a lab CD photograph gets
 * only its preview. Every file is created, probed and removed through a CProjectSubfolder
 * descriptor. Imports save the list after each picture so a killed batch keeps its work, and
 * RecoverInterruptedImport later removes or adopts what was left half done. Use counts are kept in
 * step with the pages before each document save.
 */
#include "model/ImageList.h"

#include "imaging/Image.h"
#include "imaging/ImageFile.h"
#include "model/FileNames.h"
#include "model/FileOperation.h"
#include "model/Nodes.h"
#include "model/ProjectSubfolder.h"
#include "model/TreeNodeHelper.h"
#include "model/VelanzaDoc.h"
#include "model/XmlText.h"

#include <tinyxml.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// A null list drops the warning, so callers that do not want warnings pass nullptr.
void Warn(std::vector<std::string>* warnings, const std::string& text)
{
    if (warnings)
        warnings->push_back(text);
}

} // namespace

namespace velz_imagelist {

namespace {

// Always returns false so callers can write "return Fail(...)"; a null error pointer only loses
// the text.
bool Fail(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

// Gives an imported file the attributes of a normal file (the source may
// have been read-only, on a CD for example).
void MakeWritable(const fs::path& path)
{
    std::error_code ec;
    // Adds the owner read and write bits and keeps the others; the error_code overload means a
    // failure here is ignored and the copy is still placed.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
}

using model::CProjectSubfolder;

// The picture folder ("img" or "rif") of a project, opened without following
// a link: every picture of it is written, read and removed through it, so a
// link planted in the folder's place never leads outside the project.
CProjectSubfolder OpenPictureFolder(const std::string& projectFolder, const char* name, CProjectSubfolder::Mode mode,
                                    std::string* error)
{
    return CProjectSubfolder::Open(model::Utf8Path(projectFolder), name, mode, error);
}

// The folder as the user knows it, with a file name, for messages.
std::string Shown(const CProjectSubfolder& folder, const std::string& name)
{
    return model::PathUtf8(folder.ShownPath() / model::Utf8Path(name));
}

// Whether anything (a link included) has the name in the folder.
bool Taken(const CProjectSubfolder& folder, const std::string& name)
{
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW makes a link, even one pointing nowhere, count as taken, so a new
    // picture is never written through it.
    return ::fstatat(folder.Descriptor(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Removes the name from the folder (a link itself, never what it points to).
void UnlinkQuietly(const CProjectSubfolder& folder, const std::string& name)
{
    // A closed folder or a name with a path in it deletes nothing. Flags 0 removes only
    // non-directories, and the unlinkat error is ignored.
    if (folder.IsOpen() && model::IsPlainFileName(name))
        ::unlinkat(folder.Descriptor(), name.c_str(), 0);
}

// Copies a file to exactly name in folder (which the caller found free). The
// copy is made under a temporary name of this process and takes its own name
// only when complete, so a file under a picture's name is never a cut-off
// copy.
bool CopyInto(const std::string& source, const CProjectSubfolder& folder, const std::string& name, std::string* error)
{
    // For example, process 4242 copying "12.jpg" uses the prefix followed by "4242-12.jpg".
    // RecoverInterruptedImport deletes any name with this prefix.
    const std::string temporaryName =
            std::string(kImportTemporaryPrefix) + std::to_string(long(::getpid())) + "-" + name;
    const fs::path temporary = folder.File(temporaryName);
    // File returns an empty path for a name that cannot stay inside the folder.
    if (temporary.empty())
        return Fail(error, Shown(folder, name) + ": not a plain file name");
    // Clears what an earlier run with the same process id may have left under this temporary name.
    UnlinkQuietly(folder, temporaryName);
    model::CFileOperation op;
    if (!op.Copy(source, model::PathUtf8(temporary))) {
        UnlinkQuietly(folder, temporaryName);
        return Fail(error, op.GetErrorText());
    }
    struct stat st {};
    // Checked without following links, so the temporary name must hold a regular file and not a
    // link put there during the copy.
    if (::fstatat(folder.Descriptor(), temporaryName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
        UnlinkQuietly(folder, temporaryName);
        return Fail(error, Shown(folder, name) + ": the copy did not arrive under its name");
    }
    MakeWritable(temporary);
    // link never replaces a file: a name taken meanwhile is an error, not a
    // picture lost.
    const bool placed = ::linkat(folder.Descriptor(), temporaryName.c_str(), folder.Descriptor(), name.c_str(), 0) == 0;
    // errno is saved first because the unlinkat in UnlinkQuietly may overwrite it.
    const int err = errno;
    // The temporary name is removed whether or not the link was made.
    UnlinkQuietly(folder, temporaryName);
    if (!placed)
        return Fail(error, Shown(folder, name) + ": " + std::strerror(err));
    return true;
}

// The number a picture file of the project was named with ("93.jpg" -> 93);
// -1 for any other name.
long long PictureNumber(const std::string& name)
{
    // At most 18 digits are read, so std::stoll cannot overflow. "93.jpg" and "93" give 93;
    // "93a.jpg", ".jpg" and a name of 19 digits give -1.
    size_t digits = 0;
    while (digits < name.size() && digits < 18 && name[digits] >= '0' && name[digits] <= '9')
        ++digits;
    if (digits == 0 || (digits < name.size() && name[digits] != '.'))
        return -1;
    return std::stoll(name.substr(0, digits));
}

bool SameBytes(const fs::path& a, const fs::path& b)
{
    // Compares in 64 KiB chunks. Unopenable files, differing chunk lengths or differing bytes give
    // false; both streams ending together (a read of 0 bytes) gives true.
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    if (!x || !y)
        return false;
    std::vector<char> bx(1 << 16), by(1 << 16);
    for (;;) {
        x.read(bx.data(), std::streamsize(bx.size()));
        y.read(by.data(), std::streamsize(by.size()));
        if (x.gcount() != y.gcount() || !std::equal(bx.begin(), bx.begin() + x.gcount(), by.begin()))
            return false;
        if (x.gcount() == 0)
            return true;
    }
}

} // namespace

// The copy's entries come first and win on a shared thumb. Project entries with a new thumb follow
// in their order, and each counter takes the larger value so later names collide with neither
// list.
CMImageList MergeImageLists(const CMImageList& copy, const CMImageList& project)
{
    CMImageList merged(copy);
    for (const auto& e : project.Entries())
        if (!merged.Find(e->thumb))
            merged.Append(std::make_unique<CMImg>(*e));
    merged.lastThumb = std::max(copy.lastThumb, project.lastThumb);
    merged.lastReference = std::max(copy.lastReference, project.lastReference);
    return merged;
}

std::string FileExtension(const std::string& name)
{
    // Keeps the dot: "a.b.tif" gives ".tif", and a name without a dot gives "".
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

// ---------------------------------------------------------------- data

CMImageList::CMImageList(const CMImageList& other) { *this = other; }

// Each entry is copied into a new object, then the index is rebuilt because it holds raw pointers
// into m_entries.
CMImageList& CMImageList::operator=(const CMImageList& other)
{
    if (this == &other)
        return *this;
    m_entries.clear();
    for (const auto& e : other.m_entries)
        m_entries.push_back(std::make_unique<CMImg>(*e));
    lastThumb = other.lastThumb;
    lastReference = other.lastReference;
    Reindex();
    return *this;
}

// With two entries of the same thumb, the later one ends up in the index.
void CMImageList::Reindex()
{
    m_index.clear();
    for (const auto& e : m_entries)
        m_index[e->thumb] = e.get();
}

CMImg* CMImageList::Find(const std::string& thumb) const
{
    auto it = m_index.find(thumb);
    return it == m_index.end() ? nullptr : it->second;
}

// Does not check for duplicates: a second entry with a known thumb takes the index slot while both
// stay in the list. FromText and MergeImageLists call Find first.
CMImg* CMImageList::Append(std::unique_ptr<CMImg> entry)
{
    CMImg* raw = entry.get();
    m_entries.push_back(std::move(entry));
    m_index[raw->thumb] = raw;
    return raw;
}

// Removes only the first entry with the thumb. The index is rebuilt because it may still point at
// the destroyed object.
bool CMImageList::Erase(const std::string& thumb)
{
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e->thumb == thumb; });
    if (it == m_entries.end())
        return false;
    m_entries.erase(it);
    Reindex();
    return true;
}

// `to` is the position after the move. With [a,b,c], Move("a", 2) erases a to give [b,c] and
// inserts at 2 to give [b,c,a]. The index needs no change because the entry objects themselves do
// not move.
bool CMImageList::Move(const std::string& thumb, size_t to)
{
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& e) { return e->thumb == thumb; });
    if (it == m_entries.end() || to >= m_entries.size())
        return false;
    std::unique_ptr<CMImg> entry = std::move(*it);
    m_entries.erase(it);
    m_entries.insert(m_entries.begin() + std::ptrdiff_t(to), std::move(entry));
    return true;
}

std::vector<std::string> CMImageList::ThumbNames() const
{
    std::vector<std::string> names;
    names.reserve(m_entries.size());
    for (const auto& e : m_entries)
        names.push_back(e->thumb);
    return names;
}

// ---------------------------------------------------------------- file

std::string CMImageList::ToText() const
{
    // Elements are created with new and handed to the document by LinkEndChild, which owns and
    // frees them.
    TiXmlDocument doc;
    auto* root = new TiXmlElement("immagini");
    doc.LinkEndChild(root);
    model::SetIntAttribute(root, "lastThumb", lastThumb);
    model::SetIntAttribute(root, "lastRif", lastReference);
    for (const auto& e : m_entries) {
        auto* el = new TiXmlElement("immagine");
        root->LinkEndChild(el);
        model::SetStringAttribute(el, "nome", e->name);
        model::SetStringAttribute(el, "thumb", e->thumb);
        model::SetIntAttribute(el, "tipo", e->kind);
        // Kind 0 is a lab CD photograph, identified by its CD key; any other kind names its
        // reference file.
        if (e->kind != 0)
            model::SetStringAttribute(el, "riferimento", e->reference);
        else
            model::SetStringAttribute(el, "cdkey", e->cdKey);
        model::SetIntAttribute(el, "refCount", e->useCount);
        // Zero crop values and a zero ratio are not written at all.
        if (e->cropX != 0.0f)
            model::SetRealAttribute(el, "cropX", e->cropX);
        if (e->cropY != 0.0f)
            model::SetRealAttribute(el, "cropY", e->cropY);
        if (e->ratio != 0.0f)
            model::SetRealAttribute(el, "ratioH", e->ratio);
    }
    return model::PrintXml(doc);
}

std::unique_ptr<CMImageList> CMImageList::FromText(const std::string& bytes, std::string* error,
                                                   std::vector<std::string>* warnings)
{
    // Damaged entries are skipped with a warning and reading goes on, so one bad entry never costs
    // the whole list.
    TiXmlDocument doc;
    if (!model::ParseXml(bytes, doc, error))
        return nullptr;
    const TiXmlElement* root = doc.FirstChildElement();
    auto list = std::make_unique<CMImageList>();
    model::ReadInt(root, "lastThumb", list->lastThumb);
    model::ReadInt(root, "lastRif", list->lastReference);
    int position = 0;
    for (const TiXmlElement* el = root->FirstChildElement(); el; el = el->NextSiblingElement()) {
        ++position;
        const std::string where = "entry " + std::to_string(position);
        if (!el->Attribute("nome") || !el->Attribute("thumb")) {
            Warn(warnings, where + " skipped: it has no \"nome\" or no \"thumb\"");
            continue;
        }
        auto e = std::make_unique<CMImg>();
        e->name = model::ReadString(el, "nome");
        e->thumb = model::ReadString(el, "thumb");
        // Set to 0 first so the entry keeps kind 0 unless ReadInt stores a value from "tipo".
        e->kind = 0;
        model::ReadInt(el, "tipo", e->kind);
        if (e->kind != 0)
            e->reference = model::ReadString(el, "riferimento");
        else
            e->cdKey = model::ReadString(el, "cdkey");
        model::ReadInt(el, "refCount", e->useCount);
        // A negative count read from the file is treated as unused.
        if (e->useCount < 0)
            e->useCount = 0;
        model::ReadFloatAttribute(el, "cropX", e->cropX);
        model::ReadFloatAttribute(el, "cropY", e->cropY);
        model::ReadFloatAttribute(el, "ratioH", e->ratio);
        // Thumb and reference name files inside the picture folders, so a name with a path in it
        // would reach elsewhere and the entry is dropped.
        if (!model::IsPlainFileName(e->thumb)) {
            Warn(warnings, where + " skipped: the thumb " + Quoted(e->thumb) + " is not a plain file name");
            continue;
        }
        // An empty reference passes this check.
        if (e->kind != 0 && !e->reference.empty() && !model::IsPlainFileName(e->reference)) {
            Warn(warnings, where + " (" + e->thumb + ") skipped: the reference " + Quoted(e->reference)
                                   + " is not a plain file name");
            continue;
        }
        // Of two entries with the same thumb, the first is kept.
        if (list->Find(e->thumb)) {
            Warn(warnings, where + " skipped: the thumb " + Quoted(e->thumb) + " is already listed");
            continue;
        }
        list->Append(std::move(e));
    }
    return list;
}

std::unique_ptr<CMImageList> CMImageList::LoadImageList(const std::string& projectFolder, std::string* error,
                                                        std::vector<std::string>* warnings)
{
    const std::string path = model::PathUtf8(model::Utf8Path(projectFolder) / kImageListFileName);
    std::string bytes;
    if (!model::ReadFileBytes(path, bytes, error))
        return nullptr;
    return FromText(bytes, error, warnings);
}

bool CMImageList::SaveImageList(const std::string& projectFolder, std::string* error) const
{
    const std::string path = model::PathUtf8(model::Utf8Path(projectFolder) / kImageListFileName);
    // The list file is replaced in one step through WriteFileAtomically.
    return model::WriteFileAtomically(path, ToText(), error);
}

// ---------------------------------------------------------------- names

std::string CMImageList::NextThumbName(const model::CProjectSubfolder& previews, const std::string& extension)
{
    // The counter grows on every try and is left at the number returned. With lastThumb 5 and
    // "6.jpg" on disk, the result is "7.jpg" and lastThumb becomes 7. Names are compared whole, so
    // a listed "6.png" does not block "6.jpg".
    for (;;) {
        const std::string name = std::to_string(++lastThumb) + extension;
        if (!Find(name) && !Taken(previews, name))
            return name;
    }
}

// Only references of non-CD entries are compared, since CD entries have none; a name is also
// skipped when anything has it on disk.
std::string CMImageList::NextReferenceName(const model::CProjectSubfolder& references, const std::string& extension)
{
    for (;;) {
        const std::string name = std::to_string(++lastReference) + extension;
        bool listed = false;
        for (const auto& e : m_entries)
            listed = listed || (e->kind != 0 && e->reference == name);
        if (!listed && !Taken(references, name))
            return name;
    }
}

bool CMImageList::WritePreview(const std::string& picture, const std::string& previewPath, std::string* error)
{
    // The picture is reduced to fit kPreviewSize and converted on reading, then saved as JPEG at
    // kPreviewQuality.
    imaging::CImage image;
    const imaging::ImageLoadResult read =
            imaging::LoadReduced(image, picture, {.channels = 0, .limit = kPreviewSize, .fit = true, .convert = true});
    if (!read)
        return Fail(error, "the picture cannot be read: " + read.error);
    // The preview was converted to sRGB on reading; it says so for the lab.
    const imaging::ImageFileResult saved = imaging::SaveJpeg(image, previewPath, {kPreviewQuality, 0, true});
    if (!saved)
        return Fail(error, "the preview cannot be written: " + saved.error);
    return true;
}

// ---------------------------------------------------------------- adding

CMImg* CMImageList::AddImageFile(const std::string& sourcePath, const std::string& projectFolder, std::string* error)
{
    // Anything that exists and is not a directory is accepted here; a file that is not a picture
    // fails later in WritePreview.
    const fs::path source = model::Utf8Path(sourcePath);
    std::error_code ec;
    if (!fs::exists(source, ec) || fs::is_directory(source, ec)) {
        Fail(error, sourcePath + " not found");
        return nullptr;
    }
    // The entry keeps the source's own file name, but the files are stored under new numbered
    // names.
    const std::string name = model::PathUtf8(source.filename());
    if (!model::IsPlainFileName(name)) {
        Fail(error, sourcePath + ": not a file name");
        return nullptr;
    }
    const CProjectSubfolder references =
            OpenPictureFolder(projectFolder, kReferenceFolder, CProjectSubfolder::Mode::CreateIfMissing, error);
    if (!references.IsOpen())
        return nullptr;
    const CProjectSubfolder previews =
            OpenPictureFolder(projectFolder, kPreviewFolder, CProjectSubfolder::Mode::CreateIfMissing, error);
    if (!previews.IsOpen())
        return nullptr;
    // The reference copy is made before the preview, because the preview is read from the source
    // and both must exist before the entry does.
    const std::string reference = NextReferenceName(references, FileExtension(name));
    if (!CopyInto(sourcePath, references, reference, error))
        return nullptr;

    const std::string thumb = NextThumbName(previews, ".jpg");
    // The counters are not rolled back on failure, so the numbers of a failed attempt are not used
    // again.
    if (!WritePreview(sourcePath, model::PathUtf8(previews.File(thumb)), error)) {
        // A picture that cannot be shown does not become an entry.
        UnlinkQuietly(references, reference);
        UnlinkQuietly(previews, thumb);
        return nullptr;
    }
    auto e = std::make_unique<CMImg>();
    e->name = name;
    e->thumb = thumb;
    e->kind = 1;
    e->reference = reference;
    // The entry is only appended in memory; the caller saves the list.
    return Append(std::move(e));
}

bool IsCutEntry(const CMImg& entry)
{
    // Matches what AddCroppedImage produces: a non-CD entry with a ratio whose reference ends in
    // ".tif". The comparison is case-sensitive.
    return entry.kind != 0 && entry.ratio != 0.0f && FileExtension(entry.reference) == ".tif";
}

CMImg* CMImageList::AddCroppedImage(const std::string& projectFolder, ICroppedPictureSource& source, std::string* error)
{
    const CProjectSubfolder references =
            OpenPictureFolder(projectFolder, kReferenceFolder, CProjectSubfolder::Mode::CreateIfMissing, error);
    if (!references.IsOpen())
        return nullptr;
    const CProjectSubfolder previews =
            OpenPictureFolder(projectFolder, kPreviewFolder, CProjectSubfolder::Mode::CreateIfMissing, error);
    if (!previews.IsOpen())
        return nullptr;
    const std::string reference = NextReferenceName(references, ".tif");
    const fs::path referencePath = references.File(reference);
    float cropX = 0.0f, cropY = 0.0f, ratio = 0.0f;
    // The source writes the cropped picture straight to the reference path and returns the crop
    // values through its arguments.
    if (!source.WriteCroppedPicture(model::PathUtf8(referencePath), cropX, cropY, ratio)) {
        Fail(error, Shown(references, reference) + ": the cropped picture was not written");
        return nullptr;
    }
    const std::string thumb = NextThumbName(previews, ".jpg");
    // The preview is made from the written cropped file, not from the original picture.
    if (!WritePreview(model::PathUtf8(referencePath), model::PathUtf8(previews.File(thumb)), error)) {
        UnlinkQuietly(references, reference);
        UnlinkQuietly(previews, thumb);
        return nullptr;
    }
    auto e = std::make_unique<CMImg>();
    // A cropped picture has no outside name, so its reference name serves as its name.
    e->name = reference;
    e->thumb = thumb;
    e->kind = 1;
    e->reference = reference;
    e->cropX = cropX;
    e->cropY = cropY;
    e->ratio = ratio;
    return Append(std::move(e));
}

CMImg* CMImageList::ImportCdImage(const std::string& projectFolder, const std::string& pictureName,
                                  const std::string& cdKey, const std::string& cdFolder, std::string* error)
{
    // JoinPlainName gives an empty path when pictureName is not a plain file name, so a CD list
    // cannot name a file outside cdFolder.
    const fs::path source = model::JoinPlainName(model::Utf8Path(cdFolder), pictureName);
    if (source.empty()) {
        Fail(error, Quoted(pictureName) + " is not a plain file name");
        return nullptr;
    }
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) {
        Fail(error, model::PathUtf8(source) + " not found");
        return nullptr;
    }
    const CProjectSubfolder previews =
            OpenPictureFolder(projectFolder, kPreviewFolder, CProjectSubfolder::Mode::CreateIfMissing, error);
    if (!previews.IsOpen())
        return nullptr;
    // The copied CD file itself becomes the preview and keeps the picture's extension; no
    // reference file is made.
    const std::string thumb = NextThumbName(previews, FileExtension(pictureName));
    if (!CopyInto(model::PathUtf8(source), previews, thumb, error))
        return nullptr;
    auto e = std::make_unique<CMImg>();
    e->name = pictureName;
    e->thumb = thumb;
    e->kind = 0;
    e->cdKey = cdKey;
    return Append(std::move(e));
}

// Sizes are compared first, so the byte comparison only runs on candidates of equal size. CD
// entries are never matched, and null comes back when the source has no size or the reference
// folder does not exist.
const CMImg* CMImageList::EntryHoldingSameFile(const std::string& path, const std::string& projectFolder) const
{
    std::error_code ec;
    const fs::path source = model::Utf8Path(path);
    const auto size = fs::file_size(source, ec);
    if (ec)
        return nullptr;
    const CProjectSubfolder references =
            OpenPictureFolder(projectFolder, kReferenceFolder, CProjectSubfolder::Mode::OpenExisting, nullptr);
    if (!references.IsOpen())
        return nullptr;
    for (const auto& e : m_entries) {
        if (e->kind == 0)
            continue;
        const fs::path reference = references.File(e->reference);
        // symlink_status makes a link in the reference folder count as not a regular file, so it
        // is skipped.
        if (reference.empty() || !fs::is_regular_file(fs::symlink_status(reference, ec)))
            continue;
        if (fs::file_size(reference, ec) == size && !ec && SameBytes(source, reference))
            return e.get();
    }
    return nullptr;
}

std::vector<SImportResult> CMImageList::ImportImageFiles(std::vector<std::string> sources,
                                                         const std::string& projectFolder, const ProgressFn& progress,
                                                         const ResultFn& each)
{
    // Sorting makes the numbers follow the order of the file names, whatever order the caller
    // passed them in.
    std::sort(sources.begin(), sources.end());
    std::vector<SImportResult> results;
    const int total = int(sources.size());
    for (int i = 0; i < total; ++i) {
        // The callback runs before each picture with the number already done; returning false
        // stops the batch, and the pictures added so far stay.
        if (progress && !progress(i, total))
            break;
        SImportResult r;
        r.source = sources[size_t(i)];
        // A picture matching an entry is still added; sameAs only tells the caller which entry
        // already holds it.
        if (const CMImg* same = EntryHoldingSameFile(r.source, projectFolder))
            r.sameAs = same->thumb;
        r.entry = AddImageFile(r.source, projectFolder, &r.error);
        // Written at once: a batch killed from here on still has this picture.
        // A list that cannot be written now is reported by the save at the end.
        if (r.entry)
            SaveImageList(projectFolder);
        results.push_back(std::move(r));
        if (each)
            each(results.back(), i + 1, total);
    }
    if (progress)
        progress(int(results.size()), total);
    return results;
}

SRecovery CMImageList::RecoverInterruptedImport(const std::string& projectFolder,
                                                const treeNode::CVelanzaTreeNode* album)
{
    SRecovery recovery;
    // Both folders are opened without following a link; a link or a file in
    // the place of one is reported, and nothing is tidied through it.
    std::string why;
    const CProjectSubfolder previewFolder =
            OpenPictureFolder(projectFolder, kPreviewFolder, CProjectSubfolder::Mode::OpenExisting, &why);
    // A folder that does not exist only stays closed and is skipped later; a link or file in its
    // place stops recovery with the reason.
    if (!previewFolder.IsOpen()
        && !model::ProjectSubfolderProblem(model::Utf8Path(projectFolder), kPreviewFolder).empty()) {
        recovery.failures.push_back(why);
        return recovery;
    }
    const CProjectSubfolder referenceFolder =
            OpenPictureFolder(projectFolder, kReferenceFolder, CProjectSubfolder::Mode::OpenExisting, &why);
    if (!referenceFolder.IsOpen()
        && !model::ProjectSubfolderProblem(model::Utf8Path(projectFolder), kReferenceFolder).empty()) {
        recovery.failures.push_back(why);
        return recovery;
    }
    // Names that must stay: those of the list and those the pages use.
    std::set<std::string> previews, references;
    for (const auto& e : m_entries) {
        previews.insert(e->thumb);
        if (e->kind != 0)
            references.insert(e->reference);
    }
    if (album) {
        for (int p = 0; p < album->PageCount(); ++p) {
            treeNode::CPaginaTreeNode* page = album->Page(p);
            if (!page)
                continue;
            treeNode::NodeList photos;
            page->CollectByName("immagine", photos);
            // A page's background picture is also kept.
            if (treeNode::CSfondoTreeNode* bg = page->Background(); bg && bg->Image())
                photos.push_back(bg->Image());
            for (treeNode::CTreeNode* n : photos) {
                if (auto* img = dynamic_cast<treeNode::CImgTreeNode*>(n)) {
                    previews.insert(img->PictureName());
                    references.insert(img->PictureName());
                }
            }
        }
    }
    // The files of a folder that an interrupted import left: its temporary
    // copies, and pictures numbered above the counter that no name keeps.
    auto leftovers = [&](const CProjectSubfolder& opened, const char* folder, long long counter,
                         const std::set<std::string>& keep, std::vector<std::pair<long long, std::string>>& pictures) {
        if (!opened.IsOpen())
            return;
        std::error_code ec;
        for (fs::directory_iterator it(opened.Path(), ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = model::PathUtf8(it->path().filename());
            std::error_code sec;
            if (!fs::is_regular_file(it->symlink_status(sec)))
                continue; // links and folders are not the program's pictures
            const std::string shown = std::string(folder) + "/" + name;
            if (name.rfind(kImportTemporaryPrefix, 0) == 0) {
                UnlinkQuietly(opened, name);
                recovery.removed.push_back(shown);
                continue;
            }
            const long long number = PictureNumber(name);
            if (number > counter && !keep.count(name))
                pictures.emplace_back(number, name);
        }
        // Sorted by number, so left-over references are adopted in the order they were numbered.
        std::sort(pictures.begin(), pictures.end());
    };
    std::vector<std::pair<long long, std::string>> strayPreviews, strayReferences;
    leftovers(previewFolder, kPreviewFolder, lastThumb, previews, strayPreviews);
    leftovers(referenceFolder, kReferenceFolder, lastReference, references, strayReferences);
    // A preview is made from its reference again; on its own it is nothing.
    for (const auto& [number, name] : strayPreviews) {
        UnlinkQuietly(previewFolder, name);
        recovery.removed.push_back(std::string(kPreviewFolder) + "/" + name);
    }
    CProjectSubfolder madePreviews;
    // The preview folder is created only when a reference needs a preview and the folder did not
    // exist.
    if (!strayReferences.empty() && !previewFolder.IsOpen())
        madePreviews = OpenPictureFolder(projectFolder, kPreviewFolder, CProjectSubfolder::Mode::CreateIfMissing, &why);
    const CProjectSubfolder& previewsOut = previewFolder.IsOpen() ? previewFolder : madePreviews;
    for (const auto& [number, name] : strayReferences) {
        const std::string shown = std::string(kReferenceFolder) + "/" + name;
        // Without a preview folder no reference can be adopted; the reason is reported once and
        // the rest stay on disk.
        if (!previewsOut.IsOpen()) {
            recovery.failures.push_back(why);
            break;
        }
        const std::string thumb = NextThumbName(previewsOut, ".jpg");
        std::string error;
        if (!WritePreview(model::PathUtf8(referenceFolder.File(name)), model::PathUtf8(previewsOut.File(thumb)),
                          &error)) {
            // A picture that cannot be read is a broken copy.
            UnlinkQuietly(previewsOut, thumb);
            UnlinkQuietly(referenceFolder, name);
            recovery.removed.push_back(shown);
            continue;
        }
        auto e = std::make_unique<CMImg>();
        // An adopted picture has lost its outside name, so its reference file name is used.
        e->name = name;
        e->thumb = thumb;
        e->kind = 1;
        e->reference = name;
        Append(std::move(e));
        // Raises the counter to the adopted number so the next import starts above it. A number
        // beyond int range leaves the counter unchanged.
        if (number > lastReference && number <= std::numeric_limits<int>::max())
            lastReference = int(number);
        recovery.adopted.push_back(shown + " as " + name + " (preview " + kPreviewFolder + "/" + thumb + ")");
    }
    // The list is saved only when something was removed or adopted.
    if (recovery.Changed()) {
        std::string error;
        if (!SaveImageList(projectFolder, &error))
            recovery.failures.push_back(error);
    }
    return recovery;
}

bool CMImageList::RemoveImage(const std::string& thumb, const std::string& projectFolder, std::string* error)
{
    // Nothing is deleted for a thumb that is not listed.
    CMImg* entry = Find(thumb);
    if (!entry)
        return Fail(error, Quoted(thumb) + " is not in the image list");
    // Only files inside img/ and rif/ are deleted, through the folders opened
    // without following a link; a name that is not a plain file name (a list
    // made by hand) deletes nothing. A link or a file in the place of either
    // folder keeps the entry: nothing is deleted through it.
    const fs::path root = model::Utf8Path(projectFolder);
    for (const char* name : {kPreviewFolder, kReferenceFolder})
        if (const std::string problem = model::ProjectSubfolderProblem(root, name); !problem.empty())
            return Fail(error, problem);
    const CProjectSubfolder previews =
            OpenPictureFolder(projectFolder, kPreviewFolder, CProjectSubfolder::Mode::OpenExisting, nullptr);
    const CProjectSubfolder references =
            OpenPictureFolder(projectFolder, kReferenceFolder, CProjectSubfolder::Mode::OpenExisting, nullptr);
    // Copied before Erase, which destroys the object that entry points to.
    const CMImg removed = *entry;
    Erase(thumb);
    UnlinkQuietly(previews, removed.thumb);
    if (removed.kind != 0)
        UnlinkQuietly(references, removed.reference);
    std::string saveError;
    // Returns true even when the save fails; the error text then tells the caller that the file
    // still lists the entry.
    if (!SaveImageList(projectFolder, &saveError)) {
        // The entry is gone from memory either way; the caller learns that
        // the list on disk still names it.
        Fail(error, saveError);
    }
    return true;
}

// ---------------------------------------------------------------- use counts

namespace {
// Without a registered helper nothing is repainted.
void RepaintHost()
{
    if (treeNode::CTreeNodeHelper* host = treeNode::GetTreeNodeHelper())
        host->Invalidate();
}
} // namespace

// Gives the new count, or -1 for a thumb that is not listed.
int CMImageList::AddReference(const std::string& thumb)
{
    CMImg* e = Find(thumb);
    if (!e)
        return -1;
    ++e->useCount;
    RepaintHost();
    return e->useCount;
}

int CMImageList::RemoveReference(const std::string& thumb)
{
    CMImg* e = Find(thumb);
    if (!e)
        return -1;
    // The count never goes below 0.
    if (e->useCount > 0)
        --e->useCount;
    RepaintHost();
    return e->useCount;
}

// Recomputes every count from the pages: photo nodes first, then backgrounds. Returns each name
// used by a page but missing from the list once, in the order first met, ignoring empty names.
std::vector<std::string> CMImageList::RecountReferences(const treeNode::CVelanzaTreeNode& album)
{
    for (auto& e : m_entries)
        e->useCount = 0;
    std::vector<std::string> missing;
    auto count = [&](const std::string& name) {
        CMImg* e = Find(name);
        if (e)
            ++e->useCount;
        else if (!name.empty() && std::find(missing.begin(), missing.end(), name) == missing.end())
            missing.push_back(name);
    };
    for (int p = 0; p < album.PageCount(); ++p) {
        treeNode::CPaginaTreeNode* page = album.Page(p);
        if (!page)
            continue;
        treeNode::NodeList photos;
        page->CollectByKind(treeNode::kKindPhoto, photos);
        for (treeNode::CTreeNode* n : photos)
            if (auto* img = dynamic_cast<treeNode::CImgTreeNode*>(n))
                count(img->PictureName());
    }
    for (int p = 0; p < album.PageCount(); ++p) {
        treeNode::CPaginaTreeNode* page = album.Page(p);
        treeNode::CSfondoTreeNode* bg = page ? page->Background() : nullptr;
        treeNode::CImgTreeNode* img = bg ? bg->Image() : nullptr;
        // A library picture as background is not a photograph of the list.
        if (img && img->Kind() == treeNode::kKindPhoto)
            count(img->PictureName());
    }
    RepaintHost();
    return missing;
}

// ---------------------------------------------------------------- the document

void InstallImageListWriter()
{
    // Counts are recomputed from the tree before every save so the stored "refCount" matches the
    // pages. The writer never reports failure and ignores the error pointer.
    model::CVelanzaDoc::SetImageListWriter([](model::CVelanzaDoc& doc, std::string& text, std::string*) {
        CMImageList& list = doc.Root().ImageList();
        list.RecountReferences(doc.Root());
        text = list.ToText();
        return true;
    });
}

bool LoadProjectImageList(model::CVelanzaDoc& doc, std::string* error, std::vector<std::string>* warnings)
{
    // On failure the document keeps its current list.
    auto list = CMImageList::LoadImageList(doc.ProjectFolder(), error, warnings);
    if (!list)
        return false;
    doc.Root().SetImageList(std::move(list));
    return true;
}

// When the list file cannot be read, the project is kept from saving over it. When there is no
// file, opening goes on without a list, and nothing is recovered.
SOpenedImageList ReadOpenedProjectImageList(model::CVelanzaDoc& doc, bool writer)
{
    SOpenedImageList opened;
    std::string error;
    const bool listRead = LoadProjectImageList(doc, &error, &opened.warnings);
    if (!listRead) {
        // A list that exists but cannot be read would be replaced by an empty
        // one on the next save, and every picture of the project forgotten.
        const fs::path list = model::Utf8Path(doc.ProjectFolder()) / kImageListFileName;
        std::error_code ec;
        // symlink_status counts a link in the list's place, even a dangling one, as an existing
        // list.
        if (fs::exists(fs::symlink_status(list, ec))) {
            opened.ok = false;
            opened.error = model::PathUtf8(list) + ": " + error;
            return opened;
        }
    }
    // The writer tidies what an import killed part-way left behind (a folder
    // without a list is left as it is: nothing tells what is whose).
    if (writer && listRead)
        opened.recovery = doc.Root().ImageList().RecoverInterruptedImport(doc.ProjectFolder(), &doc.Root());
    return opened;
}

} // namespace velz_imagelist

// ---------------------------------------------------------------- lab CD

namespace cd_imagelist {

// The root's "cdKey" identifies the disc. Each entry whose "nome" is missing or not a plain file
// name is skipped with a warning; repeated names are kept.
std::unique_ptr<CCDImageList> CdListFromText(const std::string& bytes, std::string* error,
                                             std::vector<std::string>* warnings)
{
    TiXmlDocument doc;
    if (!model::ParseXml(bytes, doc, error))
        return nullptr;
    const TiXmlElement* root = doc.FirstChildElement();
    auto list = std::make_unique<CCDImageList>();
    list->cdKey = model::ReadString(root, "cdKey");
    int position = 0;
    for (const TiXmlElement* el = root->FirstChildElement(); el; el = el->NextSiblingElement()) {
        ++position;
        CCDImg img;
        img.name = model::ReadString(el, "nome");
        if (!model::IsPlainFileName(img.name)) {
            Warn(warnings, "picture " + std::to_string(position) + " skipped: "
                                   + (img.name.empty() ? std::string("it has no \"nome\"")
                                                       : Quoted(img.name) + " is not a plain file name"));
            continue;
        }
        list->images.push_back(std::move(img));
    }
    return list;
}

std::unique_ptr<CCDImageList> LoadCdList(const std::string& cdFolder, std::string* error,
                                         std::vector<std::string>* warnings)
{
    const std::string path = model::PathUtf8(model::Utf8Path(cdFolder) / kCdListFileName);
    std::string bytes;
    if (!model::ReadFileBytes(path, bytes, error))
        return nullptr;
    return CdListFromText(bytes, error, warnings);
}

// Pictures are imported in the order of the CD list, each into the preview folder, and the list is
// saved after each one. sameAs names the last entry with the same CD key and name, but the picture
// is imported again all the same.
std::vector<velz_imagelist::SImportResult> CCDImageList::ImportInto(velz_imagelist::CMImageList& list,
                                                                    const std::string& projectFolder,
                                                                    const std::string& cdFolder,
                                                                    const velz_imagelist::ProgressFn& progress,
                                                                    const velz_imagelist::ResultFn& each) const
{
    std::vector<velz_imagelist::SImportResult> results;
    const int total = int(images.size());
    for (int i = 0; i < total; ++i) {
        if (progress && !progress(i, total))
            break;
        velz_imagelist::SImportResult r;
        r.source = images[size_t(i)].name;
        // Only CD entries are compared, since they alone have a CD key.
        for (const auto& e : list.Entries())
            if (e->kind == 0 && e->cdKey == cdKey && e->name == r.source)
                r.sameAs = e->thumb;
        r.entry = list.ImportCdImage(projectFolder, r.source, cdKey, cdFolder, &r.error);
        if (r.entry)
            list.SaveImageList(projectFolder);
        results.push_back(std::move(r));
        if (each)
            each(results.back(), i + 1, total);
    }
    if (progress)
        progress(int(results.size()), total);
    return results;
}

} // namespace cd_imagelist
