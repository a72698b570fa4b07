#include "model/SendToLab.h"

#include "imaging/Image.h"
#include "imaging/ImageFile.h"
#include "model/FileNames.h"
#include "model/FileOperation.h"
#include "model/FontList.h"
#include "model/ImageList.h"
#include "model/Nodes.h"
#include "model/ProjectFile.h"
#include "model/TreeNodeHelper.h"
#include "model/UserPrompt.h"
#include "model/XmlText.h"

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace model {

namespace {

// One file to bring into the export.
struct SCopyJob {
    std::string source;     // file to copy
    std::string destSub;    // folder of the package it goes into ('/' separated)
    std::string targetName; // when set: the file's name there, else its own (a "Copy of" name when taken)
    std::string what;       // how a failure names it
    // A file of the project: the folder under the project folder and the
    // file's name there. Neither may be a link or anything but a folder and
    // a regular file, so no link planted in the project brings another file.
    std::string projectSub, projectName;
    // A photograph's preview: the reduced copy that showing it keeps in the
    // file is put in before the package is sealed.
    bool keepReducedCopy = false;
};

std::string SysText(const std::string& path, int err) { return path + ": " + std::strerror(err); }

class CFd {
public:
    explicit CFd(int fd = -1)
        : m_fd(fd)
    {}
    ~CFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int get() const { return m_fd; }
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// Why name in the folder dirFd could not be opened: a link, not a regular
// file (or folder), or the system's reason.
std::string RefusalText(int dirFd, const std::string& name, const std::string& shown, int err, bool folder)
{
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode))
            return shown + " is a symbolic link; links are not exported";
        if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
            return shown + (folder ? " is not a folder" : " is not a regular file; only regular files are exported");
    }
    return SysText(shown, err);
}

// Opens the source of a job for reading: a regular file, and for a file of
// the project one reached without following any link below the project
// folder (the project folder itself may be a link). -1 with the reason.
int OpenSource(const SCopyJob& job, const fs::path& project, std::string& error)
{
    const int readFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    CFd fd;
    std::string shown = job.source;
    if (!job.projectSub.empty()) {
        CFd projectFd(::open(project.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (projectFd.get() < 0) {
            error = SysText(PathUtf8(project), errno);
            return -1;
        }
        const std::string subShown = PathUtf8(project / Utf8Path(job.projectSub));
        CFd subFd(::openat(projectFd.get(), job.projectSub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (subFd.get() < 0) {
            error = RefusalText(projectFd.get(), job.projectSub, subShown, errno, true);
            return -1;
        }
        shown = subShown + "/" + job.projectName;
        fd.reset(::openat(subFd.get(), job.projectName.c_str(), readFlags | O_NOFOLLOW));
        if (fd.get() < 0) {
            error = errno == ENOENT ? shown + " not found"
                                    : RefusalText(subFd.get(), job.projectName, shown, errno, false);
            return -1;
        }
    } else {
        fd.reset(::open(job.source.c_str(), readFlags));
        if (fd.get() < 0) {
            error = errno == ENOENT ? shown + " not found" : SysText(shown, errno);
            return -1;
        }
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = shown + " is not a regular file; only regular files are exported";
        return -1;
    }
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd.release();
}

std::string Sha256OfFile(const fs::path& path, std::string& error)
{
    QFile file(QString::fromStdString(PathUtf8(path)));
    if (!file.open(QIODevice::ReadOnly)) {
        error = PathUtf8(path) + ": " + file.errorString().toStdString();
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) {
        error = PathUtf8(path) + ": cannot be read";
        return {};
    }
    return hash.result().toHex().toStdString();
}

// A line of the manifest in the form sha256sum reads and checks: the hash,
// two spaces and the path; a path holding a backslash or a line break starts
// the line with a backslash and has them escaped, as sha256sum writes it.
std::string ManifestLine(const std::string& hash, const std::string& rel)
{
    std::string escaped;
    bool escape = false;
    for (char c : rel) {
        if (c == '\\') {
            escaped += "\\\\";
            escape = true;
        } else if (c == '\n') {
            escaped += "\\n";
            escape = true;
        } else {
            escaped += c;
        }
    }
    return (escape ? "\\" : "") + hash + "  " + escaped + "\r\n";
}

// Every regular file below folder (the manifest excepted) with its SHA-256,
// in byte order of the relative paths.
bool HashPackage(const fs::path& folder, std::vector<std::pair<std::string, std::string>>& files, std::string& error)
{
    files.clear();
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->is_symlink(ec))
            continue;
        const std::u8string generic = it->path().lexically_relative(folder).generic_u8string();
        const std::string rel(generic.begin(), generic.end());
        if (rel == kLabManifestName)
            continue;
        files.emplace_back(rel, std::string());
    }
    if (ec) {
        error = PathUtf8(folder) + ": " + ec.message();
        return false;
    }
    std::sort(files.begin(), files.end());
    for (auto& [rel, hash] : files) {
        hash = Sha256OfFile(folder / Utf8Path(rel), error);
        if (hash.empty())
            return false;
    }
    return true;
}

bool WriteAllFd(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        size -= size_t(put);
    }
    return true;
}

// Writes a new file durably (it must not exist).
bool WriteNewFile(const fs::path& path, const std::string& bytes, std::string& error)
{
    CFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (fd.get() < 0 || !WriteAllFd(fd.get(), bytes.data(), bytes.size()) || ::fsync(fd.get()) != 0
        || ::close(fd.release()) != 0) {
        error = SysText(PathUtf8(path), errno);
        return false;
    }
    return true;
}

void SyncFolder(const fs::path& folder)
{
    CFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0)
        ::fsync(fd.get());
}

const char* LibraryFolderOfKind(int kind)
{
    switch (kind) {
    case treeNode::kKindFrame: return "frame";
    case treeNode::kKindEffect: return "effect";
    case treeNode::kKindLibraryImage: return "image";
    default: return nullptr;
    }
}

const char* KindText(int kind)
{
    switch (kind) {
    case treeNode::kKindFrame: return "frame";
    case treeNode::kKindEffect: return "effect";
    default: return "graphic";
    }
}

fs::path WithoutTrailingSeparators(fs::path p)
{
    while (!p.empty() && p.filename().empty() && p != p.root_path())
        p = p.parent_path();
    return p;
}

// True when inner is folder or lies below it (both made absolute, links resolved).
bool IsSameOrInside(const fs::path& inner, const fs::path& folder)
{
    std::error_code ec;
    const fs::path a = fs::weakly_canonical(fs::absolute(inner, ec), ec);
    const fs::path b = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    auto ia = a.begin();
    for (auto ib = b.begin(); ib != b.end(); ++ib, ++ia) {
        if (ib->empty())
            continue;
        if (ia == a.end() || *ia != *ib)
            return false;
    }
    return true;
}

class CLabExport {
public:
    CLabExport(const SLabExportSource& src, SLabExportResult& result)
        : m_src(src)
        , m_result(result)
    {}

    // Builds the whole package in folder (a new, empty folder). False when
    // the user stopped it; failures are collected in the result.
    bool Run(const fs::path& folder);

private:
    void Fail(const std::string& text) { m_result.failures.push_back(text); }
    void Walk(const treeNode::CTreeNode& node);
    void PlanLibraryPicture(int kind, const std::string& name);
    void PlanFont(const treeNode::SLogFont& font);
    void PlanImageList(const treeNode::CVelanzaTreeNode& copy);
    bool Execute();
    void Copy(const SCopyJob& job);
    void KeepReducedCopy(const std::string& rel);
    void WriteProject(treeNode::CVelanzaTreeNode& copy);
    void Seal();

    const SLabExportSource& m_src;
    SLabExportResult& m_result;
    fs::path m_folder;
    fs::path m_project;
    std::vector<SCopyJob> m_jobs;
    std::set<std::string> m_fontFiles;    // font files planned, by source path
    std::set<std::string> m_fontNames;    // their names in the export, lower case
    std::set<std::string> m_missingFaces; // faces already reported missing
    velz_imagelist::CMImageList m_list;
    // SHA-256 of what was read from each copied source, by path in the package.
    std::map<std::string, std::string> m_copied;
};

bool CLabExport::Run(const fs::path& folder)
{
    m_folder = folder;
    m_project = Utf8Path(m_src.projectFolder);
    std::error_code ec;
    for (const char* sub : {velz_imagelist::kPreviewFolder, velz_imagelist::kReferenceFolder}) {
        fs::create_directory(m_folder / sub, ec);
        if (!fs::is_directory(m_folder / sub))
            Fail(PathUtf8(m_folder / sub) + ": the folder cannot be created");
    }

    // Personal pictures and fonts of the album copy, each page's background
    // before its objects.
    auto copy = m_src.album->CloneAlbum(m_src.album->GetRenderer());
    for (int p = 0; p < copy->PageCount(); ++p) {
        const treeNode::CPaginaTreeNode* page = copy->Page(p);
        if (!page)
            continue;
        if (page->Background())
            Walk(*page->Background());
        for (const auto& child : page->Children())
            Walk(*child);
    }
    PlanImageList(*copy);

    if (!Execute())
        return false;
    std::string listError;
    if (!m_list.SaveImageList(PathUtf8(m_folder), &listError))
        Fail(PathUtf8(m_folder / velz_imagelist::kImageListFileName) + ": " + listError);
    // The project file last, so that a package cut short holds no project.
    WriteProject(*copy);
    if (m_result.failures.empty())
        Seal();
    return true;
}

// The album copy, written and signed as every save does.
void CLabExport::WriteProject(treeNode::CVelanzaTreeNode& copy)
{
    const std::string projectFile = PathUtf8(m_folder / "velanza.vzp");
    std::string error;
    if (!SaveTree(projectFile, copy, &error))
        Fail(projectFile + ": " + error);
    else if (!m_src.sign)
        Fail(projectFile + ": not signed (no key)");
    else if (!m_src.sign(projectFile, &error))
        Fail(projectFile + ": not signed: " + error);
}

// Reads every file of the package back from the disk, checks each copy
// against what was read from its source, and writes the manifest.
void CLabExport::Seal()
{
    std::vector<std::pair<std::string, std::string>> files;
    std::string error;
    if (!HashPackage(m_folder, files, error)) {
        Fail(error);
        return;
    }
    std::string text;
    m_result.files.clear();
    for (const auto& [rel, hash] : files) {
        const auto copied = m_copied.find(rel);
        if (copied != m_copied.end() && copied->second != hash)
            Fail(PathUtf8(m_folder / Utf8Path(rel)) + ": the copy differs from its source");
        text += ManifestLine(hash, rel);
        m_result.files.push_back(rel);
    }
    // A plain reference, not a structured binding, goes into the lambda:
    // clang 14, which builds the fuzz targets, cannot capture bindings.
    for (const auto& copied : m_copied) {
        const std::string& rel = copied.first;
        if (std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.first == rel; }) == files.end())
            Fail(PathUtf8(m_folder / Utf8Path(rel)) + ": missing from the package");
    }
    if (!m_result.failures.empty())
        return;
    // The manifest last: a package with one is complete.
    if (!WriteNewFile(m_folder / kLabManifestName, text, error))
        Fail(error);
}

void CLabExport::Walk(const treeNode::CTreeNode& node)
{
    switch (node.Kind()) {
    case treeNode::kKindText:
        if (auto* text = dynamic_cast<const treeNode::CTestoTreeNode*>(&node))
            PlanFont(text->Font());
        break;
    case treeNode::kKindEffect:
        if (auto* effect = dynamic_cast<const treeNode::CEffectTreeNode*>(&node); effect && effect->IsPersonal())
            PlanLibraryPicture(treeNode::kKindEffect, effect->PictureName());
        break;
    case treeNode::kKindFrame:
    case treeNode::kKindLibraryImage:
        if (auto* img = dynamic_cast<const treeNode::CImgTreeNode*>(&node); img && img->IsPersonal())
            PlanLibraryPicture(node.Kind(), img->PictureName());
        break;
    default: break;
    }
    for (const auto& child : node.Children())
        Walk(*child);
}

void CLabExport::PlanLibraryPicture(int kind, const std::string& name)
{
    const std::string what = std::string("personal ") + KindText(kind) + " \"" + name + "\"";
    if (!IsPlainFileName(name)) {
        Fail(what + ": not a plain file name, not exported");
        return;
    }
    treeNode::CTreeNodeHelper* host = m_src.host ? m_src.host : treeNode::GetTreeNodeHelper();
    for (bool low : {true, false}) {
        const char* resolution = low ? "lowres" : "highres";
        const std::string source = host ? host->GetPicturePath(kind, low, name, true) : std::string();
        if (source.empty()) {
            Fail(what + " (" + resolution + "): no personal library folder");
            continue;
        }
        SCopyJob job;
        job.source = source;
        job.destSub = std::string(LibraryFolderOfKind(kind)) + "/" + resolution;
        job.what = what + " (" + resolution + ")";
        m_jobs.push_back(std::move(job));
    }
}

// How far a found face is from the style asked for: a slant that differs
// weighs more than any difference of weight.
int StyleDistance(const SFontFace& found, int weight, bool italic)
{
    return std::abs(found.weight - (weight <= 0 ? 400 : weight)) + (found.italic != italic ? 10000 : 0);
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The extension of a font file (with the point, lower case), from its name
// or, when the name has none, from its first bytes.
std::string FontExtension(const std::string& path)
{
    const std::string name = PathUtf8(Utf8Path(path).filename());
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0 && HasFontFileExtension(name))
        return Lower(name.substr(dot));
    char head[4] = {};
    QFile file(QString::fromStdString(path));
    if (file.open(QIODevice::ReadOnly) && file.read(head, 4) == 4) {
        const std::string magic(head, 4);
        if (magic == "OTTO")
            return ".otf";
        if (magic == "ttcf")
            return ".ttc";
        if (magic == "wOFF")
            return ".woff";
        if (magic == "wOF2")
            return ".woff2";
        if (uint8_t(head[0]) == 0x80 && head[1] == 1)
            return ".pfb";
        if (magic == "%!PS" || magic == "%!Fo")
            return ".pfa";
    }
    return ".ttf";
}

void CLabExport::PlanFont(const treeNode::SLogFont& font)
{
    const std::string& face = font.faceName;
    const SLabFont plan = PlanLabFont(PathUtf8(m_project), face, font.weight, font.italic != 0, m_src.knownFonts);
    const std::string what = "font \"" + face + "\"";
    switch (plan.way) {
    case SLabFont::Way::Known: return;
    case SLabFont::Way::BadName:
        if (m_missingFaces.insert(face).second)
            Fail(what + ": the face name is not a plain file name, not exported");
        return;
    case SLabFont::Way::Missing:
        if (m_missingFaces.insert(face).second)
            Fail(what + ": no font file of that face on this computer");
        return;
    case SLabFont::Way::Carried:
    case SLabFont::Way::Sent: break;
    }
    const SFontFace& found = plan.found;
    if (!m_fontFiles.insert(found.file).second)
        return; // another text's style already brings this file
    std::string fileName = plan.fileName;
    const size_t dot = fileName.find_last_of('.');
    const std::string base = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : fileName.substr(dot);
    for (int n = 2; !m_fontNames.insert(Lower(fileName)).second; ++n)
        fileName = base + " " + std::to_string(n) + extension;
    SCopyJob job;
    job.source = found.file;
    job.destSub = "font";
    job.targetName = fileName;
    job.what = what + (found.style.empty() ? "" : " " + found.style)
               + (found.standIn ? " (drawn with " + found.family + ")" : "");
    // A font of the project's own folder is read as the project's pictures are.
    if (plan.way == SLabFont::Way::Carried) {
        const fs::path source = Utf8Path(found.file);
        job.projectSub = "font";
        job.projectName = PathUtf8(source.filename());
    }
    m_jobs.push_back(std::move(job));
}

void CLabExport::PlanImageList(const treeNode::CVelanzaTreeNode& copy)
{
    // Counted again on the copy: counts read from a file are only as good as
    // the last save, and a picture the album shows must not be left out.
    velz_imagelist::CMImageList& all = copy.ImageList();
    for (const std::string& name : all.RecountReferences(copy))
        Fail("photograph \"" + name + "\" is placed in the album but is not in the image list");
    m_list.lastThumb = all.lastThumb;
    m_list.lastReference = all.lastReference;
    for (const auto& e : all.Entries()) {
        if (e->useCount <= 0)
            continue;
        const std::string what = "photograph \"" + e->thumb + "\" (" + e->name + ")";
        const fs::path preview = JoinPlainName(m_project / velz_imagelist::kPreviewFolder, e->thumb);
        if (preview.empty()) {
            Fail(what + ": the preview name is not a plain file name, not exported");
            continue;
        }
        m_list.Append(std::make_unique<velz_imagelist::CMImg>(*e));
        SCopyJob job;
        job.source = PathUtf8(preview);
        job.destSub = velz_imagelist::kPreviewFolder;
        job.what = what + " preview";
        job.projectSub = velz_imagelist::kPreviewFolder;
        job.projectName = e->thumb;
        job.keepReducedCopy = true;
        m_jobs.push_back(job);
        if (e->kind == 0)
            continue;
        const fs::path reference = JoinPlainName(m_project / velz_imagelist::kReferenceFolder, e->reference);
        if (reference.empty()) {
            Fail(what
                 + (e->reference.empty()
                            ? std::string(": the entry names no reference picture")
                            : ": the reference name \"" + e->reference + "\" is not a plain file name, not exported"));
            continue;
        }
        job.source = PathUtf8(reference);
        job.destSub = velz_imagelist::kReferenceFolder;
        job.what = what + " reference";
        job.projectSub = velz_imagelist::kReferenceFolder;
        job.projectName = e->reference;
        job.keepReducedCopy = false;
        m_jobs.push_back(std::move(job));
    }
}

bool CLabExport::Execute()
{
    const int total = int(m_jobs.size());
    for (int i = 0; i < total; ++i) {
        if (m_src.progress && !m_src.progress(i, total))
            return false;
        Copy(m_jobs[size_t(i)]);
    }
    if (m_src.progress && !m_src.progress(total, total))
        return false;
    return true;
}

void CLabExport::Copy(const SCopyJob& job)
{
    std::string error;
    CFd in(OpenSource(job, m_project, error));
    if (in.get() < 0) {
        Fail(job.what + ": " + error);
        return;
    }
    const fs::path destFolder = m_folder / Utf8Path(job.destSub);
    std::error_code ec;
    fs::create_directories(destFolder, ec);
    if (!fs::is_directory(destFolder, ec)) {
        Fail(job.what + ": " + PathUtf8(destFolder) + ": the folder cannot be created");
        return;
    }
    // Its own name, or the next "Copy of" name when an earlier file took it
    // (the same personal picture used by two kinds of object).
    std::string name = !job.targetName.empty()    ? job.targetName
                       : !job.projectName.empty() ? job.projectName
                                                  : PathUtf8(Utf8Path(job.source).filename());
    const std::string ownName = name;
    struct stat st {};
    while (::lstat((destFolder / Utf8Path(name)).c_str(), &st) == 0)
        name = CFileOperation::NextCopyName(name);
    if (name != ownName && !job.targetName.empty()) {
        Fail(job.what + ": " + PathUtf8(destFolder / Utf8Path(ownName)) + " is already in the package");
        return;
    }
    const fs::path target = destFolder / Utf8Path(name);
    CFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (out.get() < 0) {
        Fail(job.what + ": " + SysText(PathUtf8(target), errno));
        return;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            Fail(job.what + ": " + SysText(job.source, errno));
            return;
        }
        if (got == 0)
            break;
        hash.addData(QByteArrayView(buffer.data(), got));
        if (!WriteAllFd(out.get(), buffer.data(), size_t(got))) {
            Fail(job.what + ": " + SysText(PathUtf8(target), errno));
            return;
        }
    }
    if (::fsync(out.get()) != 0 || ::close(out.release()) != 0) {
        Fail(job.what + ": " + SysText(PathUtf8(target), errno));
        return;
    }
    const std::u8string generic = target.lexically_relative(m_folder).generic_u8string();
    const std::string rel(generic.begin(), generic.end());
    m_copied[rel] = hash.result().toHex().toStdString();
    if (job.keepReducedCopy)
        KeepReducedCopy(rel);
}

// Showing a photograph keeps a reduced copy inside its preview file; it goes
// in now, so that opening and showing the package at the lab never changes
// a byte of what the manifest lists.
void CLabExport::KeepReducedCopy(const std::string& rel)
{
    const fs::path path = m_folder / Utf8Path(rel);
    std::string error;
    const std::string hash = Sha256OfFile(path, error);
    if (hash != m_copied[rel]) {
        Fail(PathUtf8(path) + (hash.empty() ? ": " + error : std::string(": the copy differs from its source")));
        return;
    }
    m_copied.erase(rel); // verified; its bytes change now
    if (imaging::DetectImageFile(PathUtf8(path)) < 0)
        return; // not a picture the program can show: nothing would be kept
    imaging::CImage image;
    imaging::LoadReduced(image, PathUtf8(path), {.channels = 2, .limit = 1024, .keepCopy = true, .followLinks = false});
}

} // namespace

SLabFont PlanLabFont(const std::string& projectFolder, const std::string& face, int weight, bool italic,
                     const CFontList* knownFonts)
{
    SLabFont plan;
    if (knownFonts && knownFonts->Knows(face)) {
        plan.way = SLabFont::Way::Known;
        return plan;
    }
    if (!IsPlainFileName(face) || !IsPlainFileName(face + ".ttf")) {
        plan.way = SLabFont::Way::BadName;
        return plan;
    }
    // The face in the text's style: among the fonts that travel with the
    // project and the installed ones, the nearer style (the project's on a
    // tie); else a project font stored under the face's own name; else the
    // stand-in fontconfig declares for the face (as the text is drawn).
    const fs::path fontFolder = Utf8Path(projectFolder) / "font";
    SFontFace found = FindFontFaceIn(PathUtf8(fontFolder), face, weight, italic);
    bool carried = !found.file.empty();
    const SFontFace installed = FindFontFace(face, weight, italic);
    if (!installed.file.empty()
        && (found.file.empty() || StyleDistance(installed, weight, italic) < StyleDistance(found, weight, italic))) {
        found = installed;
        carried = false;
    }
    if (found.file.empty()) {
        std::error_code ec;
        const fs::path own = fontFolder / Utf8Path(face + ".ttf");
        if (fs::exists(fs::symlink_status(own, ec))) {
            found.file = PathUtf8(own);
            found.family = face;
            carried = true;
        }
    }
    if (found.file.empty())
        found = FindFontFace(face, weight, italic, true);
    if (found.file.empty()) {
        plan.way = SLabFont::Way::Missing;
        return plan;
    }
    plan.way = carried ? SLabFont::Way::Carried : SLabFont::Way::Sent;
    if (found.standIn) {
        // The stand-in goes under its own file name: it is not the face.
        plan.fileName = PathUtf8(Utf8Path(found.file).filename());
        if (!HasFontFileExtension(plan.fileName))
            plan.fileName += FontExtension(found.file);
    } else {
        // "<face>.ttf" for the plain face, "<face> <style>.otf" for the
        // others, each with the extension of the file it is.
        std::string base = face;
        if (!found.IsPlain()) {
            std::string style = found.style;
            if (style.empty() || !IsPlainFileName(face + " " + style))
                style = std::to_string(found.weight) + (found.italic ? " Italic" : "");
            base += " " + style;
        }
        plan.fileName = base + FontExtension(found.file);
    }
    plan.found = std::move(found);
    return plan;
}

std::string LabFolderName(const std::string& chosenFolder, const std::string& projectFolder)
{
    const fs::path project = WithoutTrailingSeparators(Utf8Path(projectFolder));
    const std::string name = PathUtf8(project.filename());
    if (name.empty() || name == "." || name == "..")
        return {};
    return PathUtf8(Utf8Path(chosenFolder) / Utf8Path(name + kLabFolderSuffix));
}

bool IsIncompleteLabPackage(const std::string& folder)
{
    const std::string name = PathUtf8(WithoutTrailingSeparators(Utf8Path(folder)).filename());
    const size_t at = name.rfind(kLabIncompleteMarker);
    return at != std::string::npos && at > 0 && name.size() == at + std::strlen(kLabIncompleteMarker) + 6;
}

SLabExportResult SendToLab(const std::string& chosenFolder, const SLabExportSource& source)
{
    SLabExportResult result;
    if (!source.album) {
        result.failures.push_back("no project is open");
        return result;
    }
    result.folder = LabFolderName(chosenFolder, source.projectFolder);
    if (result.folder.empty()) {
        result.failures.push_back(source.projectFolder + ": the project folder has no name");
        return result;
    }
    const fs::path folder = Utf8Path(result.folder);
    const fs::path project = Utf8Path(source.projectFolder);
    // The package never goes into the project, and replacing an earlier
    // package must never delete the project.
    if (IsSameOrInside(folder, project)) {
        result.failures.push_back(result.folder + ": this folder lies inside the project " + source.projectFolder
                                  + "; choose a folder outside the project");
        return result;
    }
    if (IsSameOrInside(project, folder)) {
        result.failures.push_back(result.folder + ": the project lies inside this folder; choose another folder");
        return result;
    }
    std::error_code ec;
    const bool earlier = fs::exists(fs::symlink_status(folder, ec));
    if (earlier) {
        const PromptAnswer answer = source.prompt ? source.prompt->AskOkCancel(
                                            kAskOverwriteLabText, kAskOverwriteLabCaption, PromptIcon::Question)
                                                  : PromptAnswer::Cancel;
        if (answer != PromptAnswer::Ok) {
            result.declined = true;
            return result;
        }
    }

    // The package is built beside its place under a name that says it is
    // not complete (the program refuses to open such a folder), and takes
    // its place only when every file is in it and checked.
    fs::create_directories(folder.parent_path(), ec);
    std::string pattern = result.folder + kLabIncompleteMarker + "XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        result.failures.push_back(SysText(PathUtf8(folder.parent_path()), errno));
        return result;
    }
    const fs::path building = Utf8Path(pattern);
    ::chmod(building.c_str(), 0755);
    auto discard = [&] {
        std::error_code ignored;
        fs::remove_all(building, ignored);
    };
    if (!CLabExport(source, result).Run(building)) {
        // Stopped by the user: nothing is left behind.
        result.cancelled = true;
        result.files.clear();
        discard();
        return result;
    }
    if (!result.failures.empty()) {
        result.files.clear();
        discard();
        return result;
    }
    if (earlier) {
        CFileOperation op(source.prompt);
        const bool deleted = op.Delete(result.folder);
        if (!deleted || fs::exists(fs::symlink_status(folder, ec))) {
            result.failures.push_back(result.folder + ": the earlier export could not be removed"
                                      + (deleted ? std::string() : ": " + op.GetErrorText()));
            result.files.clear();
            discard();
            return result;
        }
    }
    SyncFolder(building);
    if (::renameat2(AT_FDCWD, building.c_str(), AT_FDCWD, folder.c_str(), RENAME_NOREPLACE) != 0) {
        result.failures.push_back(SysText(result.folder, errno));
        result.files.clear();
        discard();
        return result;
    }
    SyncFolder(folder.parent_path());
    return result;
}

bool WriteLabManifest(const std::string& folderUtf8, std::vector<std::string>* listed, std::string* error)
{
    const fs::path folder = Utf8Path(folderUtf8);
    std::vector<std::pair<std::string, std::string>> files;
    std::string reason;
    if (!HashPackage(folder, files, reason)) {
        if (error)
            *error = reason;
        return false;
    }
    std::string text;
    if (listed)
        listed->clear();
    for (const auto& [rel, hash] : files) {
        text += ManifestLine(hash, rel);
        if (listed)
            listed->push_back(rel);
    }
    return WriteFileAtomically(PathUtf8(folder / kLabManifestName), text, error);
}

} // namespace model
