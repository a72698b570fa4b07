#include "model/SendToLab.h"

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
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace model {

namespace {

// One file to bring into the export.
struct SCopyJob {
    std::string source;     // file to copy
    fs::path destFolder;    // folder it goes into (under its own name)
    std::string targetName; // when set: the file's name there, replacing an existing one
    std::string what;       // how a failure names it
};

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

    void Run(const fs::path& folder);

private:
    void Fail(const std::string& text) { m_result.failures.push_back(text); }
    void Walk(const treeNode::CTreeNode& node);
    void PlanLibraryPicture(int kind, const std::string& name);
    void PlanFont(const treeNode::SLogFont& font);
    void PlanImageList(const treeNode::CVelanzaTreeNode& copy);
    bool Execute();
    void Copy(const SCopyJob& job);

    const SLabExportSource& m_src;
    SLabExportResult& m_result;
    fs::path m_folder;
    fs::path m_project;
    std::vector<SCopyJob> m_jobs;
    std::set<std::string> m_fontFiles;    // font files planned, by source path
    std::set<std::string> m_fontNames;    // their names in the export, lower case
    std::set<std::string> m_missingFaces; // faces already reported missing
    velz_imagelist::CMImageList m_list;
};

void CLabExport::Run(const fs::path& folder)
{
    m_folder = folder;
    m_project = Utf8Path(m_src.projectFolder);
    std::error_code ec;
    fs::create_directories(m_folder, ec);
    if (!fs::is_directory(m_folder, ec)) {
        Fail(PathUtf8(m_folder) + ": the folder cannot be created");
        return;
    }
    for (const char* sub : {velz_imagelist::kPreviewFolder, velz_imagelist::kReferenceFolder}) {
        fs::create_directory(m_folder / sub, ec);
        if (!fs::is_directory(m_folder / sub))
            Fail(PathUtf8(m_folder / sub) + ": the folder cannot be created");
    }

    // The album copy, written and signed as every save does.
    auto copy = m_src.album->CloneAlbum(m_src.album->GetRenderer());
    const std::string projectFile = PathUtf8(m_folder / "velanza.vzp");
    std::string error;
    if (!SaveTree(projectFile, *copy, &error)) {
        Fail(projectFile + ": " + error);
    } else if (!m_src.sign) {
        Fail(projectFile + ": not signed (no key)");
    } else if (!m_src.sign(projectFile, &error)) {
        Fail(projectFile + ": not signed: " + error);
    }

    // Personal pictures and fonts, each page's background before its objects.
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

    if (!Execute()) {
        // Stopped by the user: what was written is removed, so no half
        // package is left that looks like a whole one.
        m_result.cancelled = true;
        fs::remove_all(m_folder, ec);
        m_result.files.clear();
        return;
    }

    std::string listError;
    if (!m_list.SaveImageList(PathUtf8(m_folder), &listError))
        Fail(PathUtf8(m_folder / velz_imagelist::kImageListFileName) + ": " + listError);

    std::string manifestError;
    if (!WriteLabManifest(PathUtf8(m_folder), &m_result.files, &manifestError))
        Fail(manifestError);
}

void CLabExport::Walk(const treeNode::CTreeNode& node)
{
    if (node.IsNamed("testo")) {
        if (auto* text = dynamic_cast<const treeNode::CTestoTreeNode*>(&node))
            PlanFont(text->Font());
    } else if (node.IsNamed("effetto")) {
        if (auto* effect = dynamic_cast<const treeNode::CEffectTreeNode*>(&node); effect && effect->IsPersonal())
            PlanLibraryPicture(treeNode::kKindEffect, effect->PictureName());
    } else if (node.IsNamed("cornice") || node.IsNamed("image")) {
        if (auto* img = dynamic_cast<const treeNode::CImgTreeNode*>(&node); img && img->IsPersonal())
            PlanLibraryPicture(node.IsNamed("cornice") ? treeNode::kKindFrame : treeNode::kKindLibraryImage,
                               img->PictureName());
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
        m_jobs.push_back(
                {source, m_folder / LibraryFolderOfKind(kind) / resolution, {}, what + " (" + resolution + ")"});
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
    if (m_src.knownFonts && m_src.knownFonts->Knows(face))
        return;
    const std::string what = "font \"" + face + "\"";
    if (!IsPlainFileName(face) || !IsPlainFileName(face + ".ttf")) {
        if (m_missingFaces.insert(face).second)
            Fail(what + ": the face name is not a plain file name, not exported");
        return;
    }
    // The face in the text's style: among the fonts that travel with the
    // project and the installed ones, the nearer style (the project's on a
    // tie); else a project font stored under the face's own name.
    const bool italic = font.italic != 0;
    const std::string fontFolder = PathUtf8(m_project / "font");
    SFontFace found = FindFontFaceIn(fontFolder, face, font.weight, italic);
    const SFontFace installed = FindFontFace(face, font.weight, italic);
    if (!installed.file.empty()
        && (found.file.empty()
            || StyleDistance(installed, font.weight, italic) < StyleDistance(found, font.weight, italic)))
        found = installed;
    if (found.file.empty()) {
        std::error_code ec;
        const fs::path own = m_project / "font" / Utf8Path(face + ".ttf");
        if (fs::is_regular_file(fs::symlink_status(own, ec)))
            found.file = PathUtf8(own);
    }
    if (found.file.empty()) {
        if (m_missingFaces.insert(face).second)
            Fail(what + ": no font file of that face on this computer");
        return;
    }
    if (!m_fontFiles.insert(found.file).second)
        return; // another text's style already brings this file

    // "<face>.ttf" for the plain face, "<face> <style>.otf" for the others,
    // each with the extension of the file it is.
    std::string base = face;
    if (!found.IsPlain()) {
        std::string style = found.style;
        if (style.empty() || !IsPlainFileName(face + " " + style))
            style = std::to_string(found.weight) + (found.italic ? " Italic" : "");
        base += " " + style;
    }
    const std::string extension = FontExtension(found.file);
    std::string fileName = base + extension;
    for (int n = 2; !m_fontNames.insert(Lower(fileName)).second; ++n)
        fileName = base + " " + std::to_string(n) + extension;
    m_jobs.push_back({found.file, m_folder / "font", fileName, what + (found.style.empty() ? "" : " " + found.style)});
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
        m_jobs.push_back({PathUtf8(preview), m_folder / velz_imagelist::kPreviewFolder, {}, what + " preview"});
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
        m_jobs.push_back({PathUtf8(reference), m_folder / velz_imagelist::kReferenceFolder, {}, what + " reference"});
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
    std::error_code ec;
    const fs::path source = Utf8Path(job.source);
    if (!fs::is_regular_file(source, ec)) {
        Fail(job.what + ": " + job.source + " not found");
        return;
    }
    fs::create_directories(job.destFolder, ec);
    if (!fs::is_directory(job.destFolder, ec)) {
        Fail(job.what + ": " + PathUtf8(job.destFolder) + ": the folder cannot be created");
        return;
    }
    if (!job.targetName.empty()) {
        const fs::path target = job.destFolder / Utf8Path(job.targetName);
        fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
        if (ec)
            Fail(job.what + ": " + PathUtf8(target) + ": " + ec.message());
        return;
    }
    CFileOperation op;
    if (!op.Copy(job.source, PathUtf8(job.destFolder)))
        Fail(job.what + ": " + op.GetErrorText());
}

} // namespace

std::string LabFolderName(const std::string& chosenFolder, const std::string& projectFolder)
{
    const fs::path project = WithoutTrailingSeparators(Utf8Path(projectFolder));
    const std::string name = PathUtf8(project.filename());
    if (name.empty() || name == "." || name == "..")
        return {};
    return PathUtf8(Utf8Path(chosenFolder) / Utf8Path(name + kLabFolderSuffix));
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
    // Replacing the export must never delete the project itself.
    if (IsSameOrInside(Utf8Path(source.projectFolder), folder)) {
        result.failures.push_back(result.folder + ": the project lies inside this folder; choose another folder");
        return result;
    }
    std::error_code ec;
    if (fs::exists(fs::symlink_status(folder, ec))) {
        const PromptAnswer answer = source.prompt ? source.prompt->AskOkCancel(
                                            kAskOverwriteLabText, kAskOverwriteLabCaption, PromptIcon::Question)
                                                  : PromptAnswer::Cancel;
        if (answer != PromptAnswer::Ok) {
            result.declined = true;
            return result;
        }
        CFileOperation op(source.prompt);
        const bool deleted = op.Delete(result.folder);
        if (!deleted || fs::exists(fs::symlink_status(folder, ec))) {
            result.failures.push_back(result.folder + ": the earlier export could not be removed"
                                      + (deleted ? std::string() : ": " + op.GetErrorText()));
            return result;
        }
    }
    CLabExport(source, result).Run(folder);
    return result;
}

bool WriteLabManifest(const std::string& folderUtf8, std::vector<std::string>* listed, std::string* error)
{
    const fs::path folder = Utf8Path(folderUtf8);
    std::vector<std::pair<std::string, fs::path>> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec) || it->is_symlink(ec))
            continue;
        const std::u8string generic = it->path().lexically_relative(folder).generic_u8string();
        const std::string rel(generic.begin(), generic.end());
        if (rel == kLabManifestName)
            continue;
        files.emplace_back(rel, it->path());
    }
    if (ec) {
        if (error)
            *error = folderUtf8 + ": " + ec.message();
        return false;
    }
    std::sort(files.begin(), files.end());
    std::string text;
    if (listed)
        listed->clear();
    for (const auto& [rel, path] : files) {
        QFile file(QString::fromStdString(PathUtf8(path)));
        if (!file.open(QIODevice::ReadOnly)) {
            if (error)
                *error = PathUtf8(path) + ": " + file.errorString().toStdString();
            return false;
        }
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!hash.addData(&file)) {
            if (error)
                *error = PathUtf8(path) + ": cannot be read";
            return false;
        }
        text += hash.result().toHex().toStdString() + " " + std::to_string(file.size()) + " " + rel + "\r\n";
        if (listed)
            listed->push_back(rel);
    }
    return WriteFileAtomically(PathUtf8(folder / kLabManifestName), text, error);
}

} // namespace model
