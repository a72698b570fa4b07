// The project check: pictures, resolution, fonts, trim, slots, pages (see
// Preflight.h).
#include "model/Preflight.h"

#include "imaging/Image.h"
#include "imaging/ImageFile.h"
#include "model/FileNames.h"
#include "model/FontList.h"
#include "model/ImageList.h"
#include "model/Nodes.h"
#include "model/PrintFolder.h"
#include "model/ProjectSubfolder.h"
#include "model/Recovery.h"
#include "model/SendToLab.h"
#include "model/TreeNodeHelper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <tuple>

namespace model {

namespace {

using treeNode::CImgTreeNode;
using treeNode::CTreeNode;

// Converts pixels per millimetre into pixels per inch in the resolution check.
constexpr double kMmPerInch = 25.4;
// The folders of a project the program writes or deletes in.
constexpr const char* kProjectFolderNames[] = {"img", "rif", "font", "prt", kRecoveryFolderName};
// Less than this far past the trim line counts as on it.
constexpr double kTrimToleranceMm = 0.05;

// The output is cut at 63 characters. Each format holds exactly one double conversion.
std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Any kind not listed, such as a bare node, is named "object".
const char* KindWord(int kind)
{
    switch (kind) {
    case treeNode::kKindPhoto: return "photo";
    case treeNode::kKindFrame: return "frame";
    case treeNode::kKindEffect: return "effect";
    case treeNode::kKindLibraryImage: return "graphic";
    case treeNode::kKindGroup: return "group";
    case treeNode::kKindText: return "text";
    default: return "object";
    }
}

// Walks an album and appends findings to the report. Make stamps each finding with the current
// page, m_path and m_inBackground. Each check must therefore set that state before it builds a
// finding. FindingNode later follows the same path back to the node.
class Checker {
public:
    // A page is one unit high, so m_mmPerUnit is the page height in mm. A height that is not
    // positive gives 0, which turns off the resolution and trim checks. With no host in the
    // options, the global helper is used.
    Checker(const treeNode::CVelanzaTreeNode& album, const PreflightOptions& options, PreflightReport& report)
        : m_album(album)
        , m_options(options)
        , m_report(report)
        , m_host(options.host ? options.host : treeNode::GetTreeNodeHelper())
        , m_mmPerUnit(album.PageHeightMm() > 0 ? double(album.PageHeightMm()) : 0.0)
    {}

    // When onlyPage is 0 or more, only that page is checked and the album-wide checks are skipped;
    // an index past the end gives no findings at all. Otherwise the page size is checked first,
    // because it sets m_pageSizeRefused, which CheckExtendedPageSize reads for each page.
    void Run()
    {
        const int pages = m_album.PageCount();
        if (m_options.onlyPage >= 0) {
            if (const treeNode::CPaginaTreeNode* page =
                        m_options.onlyPage < pages ? m_album.Page(m_options.onlyPage) : nullptr)
                CheckPage(m_options.onlyPage, *page);
            return;
        }
        CheckPageSize();
        CheckProjectFolders();
        // The || stops calling IsCover once a cover is found. NoCover is raised only when the page
        // count is above pagesWithoutCover. For example, with a limit of 2, three pages and no
        // cover give "3 pages".
        bool cover = false;
        for (int i = 0; i < pages; ++i)
            cover = cover || (m_album.Page(i) && m_album.Page(i)->IsCover());
        if (!cover && pages > m_options.pagesWithoutCover) {
            PreflightFinding f = Make(PreflightIssue::NoCover, PreflightSeverity::Warning, -1);
            f.object = "album";
            f.value = pages;
            f.figure = CountText(pages, "page", "pages");
            Add(std::move(f));
        }
        // The print folder is only looked at when a project folder is given.
        if (!m_options.projectFolder.empty() && PrintSetIncomplete(Utf8Path(m_options.projectFolder))) {
            PreflightFinding f = Make(PreflightIssue::IncompletePrint, PreflightSeverity::Error, -1);
            f.object = "album";
            f.figure = kPrintIncompleteMarker;
            Add(std::move(f));
        }
        for (int i = 0; i < pages; ++i)
            if (const treeNode::CPaginaTreeNode* page = m_album.Page(i))
                CheckPage(i, *page);
    }

private:
    // Page -1 marks a finding about the whole album. The finding takes a copy of the current
    // m_path and background flag.
    PreflightFinding Make(PreflightIssue issue, PreflightSeverity severity, int page) const
    {
        PreflightFinding f;
        f.issue = issue;
        f.severity = severity;
        f.page = page;
        f.path = m_path;
        f.inBackground = m_inBackground;
        return f;
    }
    // Findings are kept in the order they are found.
    void Add(PreflightFinding f) { m_report.findings.push_back(std::move(f)); }

    // The folders the program writes or deletes in must be real folders: a
    // link (or a file) in the place of one is refused by every writer, so
    // the project cannot be imported into, printed or sent as it stands.
    void CheckProjectFolders()
    {
        // With no project folder, its subfolders are not checked.
        if (m_options.projectFolder.empty())
            return;
        // Folder findings carry no object path.
        m_path.clear();
        // Each folder gets its own finding, carrying the problem text; an empty text means the
        // folder is sound.
        for (const char* name : kProjectFolderNames) {
            const std::string problem = ProjectSubfolderProblem(Utf8Path(m_options.projectFolder), name);
            if (problem.empty())
                continue;
            PreflightFinding f = Make(PreflightIssue::ProjectFolderNotReal, PreflightSeverity::Error, -1);
            f.object = std::string("folder ") + name;
            f.figure = problem;
            Add(std::move(f));
        }
    }

    // For example, "300 x 200 mm". The pixel part, with antialiasing and the side limit, is added
    // only when a print dpi is set.
    std::string SizeText(const SPrintedPageSize& size) const
    {
        std::string text = Format("%.0f x ", size.widthMm) + Format("%.0f mm", size.heightMm);
        if (m_options.printDpi > 0)
            text += ": " + std::to_string(size.width) + " x " + std::to_string(size.height) + " pixels at "
                    + std::to_string(m_options.printDpi) + " dpi"
                    + (m_options.printMultisampling > 1
                               ? " x" + std::to_string(m_options.printMultisampling) + " antialiasing"
                               : std::string())
                    + " (print makes 1 to " + std::to_string(imaging::CImage::kMaxSide) + " each way)";
        return text;
    }

    // The album's page size, as print takes it.
    void CheckPageSize()
    {
        m_path.clear();
        // The size is refused when either side is not positive. When a dpi is set, it is also
        // refused if the pixel size is not printable; without a dpi, only the signs of the sides
        // are checked.
        const int w = m_album.PageWidthMm(), h = m_album.PageHeightMm();
        const SPrintedPageSize size = PrintedPageSize(w, h, 0, m_options.printDpi, m_options.printMultisampling);
        if (w > 0 && h > 0 && (m_options.printDpi <= 0 || size.Printable()))
            return;
        // This stops each extended page from repeating a fault already reported for the album.
        m_pageSizeRefused = true;
        PreflightFinding f = Make(PreflightIssue::PageSize, PreflightSeverity::Error, -1);
        f.object = "album";
        f.figure = "page size "
                   + (w > 0 && h > 0 ? SizeText(size)
                                     : std::to_string(w) + " x " + std::to_string(h) + " mm: not a page size");
        Add(std::move(f));
    }

    // An extended page printed wider than a page image can be.
    void CheckExtendedPageSize(int index, const treeNode::CPaginaTreeNode& page)
    {
        // The check is skipped when the album size was already refused, when no dpi is set, or
        // when the page has no extension.
        if (m_pageSizeRefused || m_options.printDpi <= 0 || page.Extension() == 0)
            return;
        const SPrintedPageSize size = PrintedPageSize(m_album.PageWidthMm(), m_album.PageHeightMm(), page.Extension(),
                                                      m_options.printDpi, m_options.printMultisampling);
        if (size.Printable())
            return;
        m_path.clear();
        PreflightFinding f = Make(PreflightIssue::PageSize, PreflightSeverity::Error, index);
        f.object = "page";
        f.figure = "extended page " + SizeText(size);
        f.node = &page;
        Add(std::move(f));
    }

    // m_page goes into every finding made below this call. m_pageWidthUnits, which depends on the
    // extension, is used by the trim check and the background resolution check.
    void CheckPage(int index, const treeNode::CPaginaTreeNode& page)
    {
        m_page = index;
        CheckExtendedPageSize(index, page);
        m_pageWidthUnits = m_album.PageAspect(page.Extension());
        const treeNode::CSfondoTreeNode* background = page.Background();
        const CImgTreeNode* backgroundImage = background ? background->Image() : nullptr;
        // A page with no children and no background picture gives one warning, and nothing more is
        // checked on it.
        if (page.ChildCount() == 0 && !backgroundImage) {
            m_path.clear();
            PreflightFinding f = Make(PreflightIssue::EmptyPage, PreflightSeverity::Warning, index);
            f.object = "page";
            f.node = &page;
            Add(std::move(f));
            return;
        }
        if (backgroundImage) {
            m_path.clear();
            // The flag is set only while the background picture is checked. Its findings then
            // carry inBackground, and FindingNode starts from that picture.
            m_inBackground = true;
            CheckNode(*backgroundImage);
            m_inBackground = false;
        }
        // Both checks run with the path [i], so their findings point at the top-level child. Trim
        // is checked only for top-level objects; nested ones are covered by their parent's bounds.
        for (size_t i = 0; i < page.ChildCount(); ++i) {
            m_path.assign(1, int(i));
            const CTreeNode& child = *page.Child(i);
            CheckNode(child);
            m_path.assign(1, int(i));
            CheckTrim(child);
        }
    }

    // Each child's index is pushed while it is checked and popped afterwards, so nested findings
    // record the full path and the caller's path comes back unchanged. A frame, graphic or effect
    // with no picture name has no file check.
    void CheckNode(const CTreeNode& node)
    {
        switch (node.Kind()) {
        case treeNode::kKindPhoto: CheckPhoto(static_cast<const CImgTreeNode&>(node)); break;
        case treeNode::kKindFrame:
        case treeNode::kKindLibraryImage: {
            const auto& img = static_cast<const CImgTreeNode&>(node);
            if (!img.PictureName().empty())
                CheckLibraryPicture(node, img.Kind(), img.PictureName(), img.IsPersonal());
            break;
        }
        case treeNode::kKindEffect: {
            const auto& effect = static_cast<const treeNode::CEffectTreeNode&>(node);
            if (!effect.PictureName().empty())
                CheckLibraryPicture(node, treeNode::kKindEffect, effect.PictureName(), effect.IsPersonal());
            break;
        }
        case treeNode::kKindText: CheckFont(static_cast<const treeNode::CTestoTreeNode&>(node)); break;
        default: break;
        }
        for (size_t i = 0; i < node.ChildCount(); ++i) {
            m_path.push_back(int(i));
            CheckNode(*node.Child(i));
            m_path.pop_back();
        }
    }

    // The "background " prefix is added only for the background picture itself, not for nodes
    // below it. For example, "photo beach.jpg".
    std::string ObjectName(const CTreeNode& node, const std::string& picture) const
    {
        std::string name = m_inBackground && m_path.empty() ? std::string("background ") : std::string();
        name += KindWord(node.Kind());
        if (!picture.empty())
            name += " " + picture;
        return name;
    }

    // Header of a picture file (cached: albums use the same picture often).
    const imaging::ImageFileProbe& Probe(const std::string& path, bool projectFile)
    {
        // The cache is keyed by path, so each header is read at most once per run. The returned
        // reference stays valid because std::map does not move its elements.
        auto it = m_probes.find(path);
        if (it == m_probes.end())
            it = m_probes.emplace(path, imaging::ProbeImageFile(path, !projectFile)).first;
        return it->second;
    }

    // A finding for a picture file that is missing or unreadable; true when
    // the file is sound.
    bool CheckFile(const CTreeNode& node, const std::string& picture, const std::string& path, bool projectFile,
                   const std::string& which)
    {
        // symlink_status does not follow links, so a dangling link counts as present and then
        // fails the probe as unreadable. A filesystem error leaves ec set, and the file counts as
        // missing. An empty path means the host had no folder for the picture.
        std::error_code ec;
        const bool there =
                !path.empty() && std::filesystem::exists(std::filesystem::symlink_status(Utf8Path(path), ec));
        if (there && Probe(path, projectFile).ok)
            return true;
        PreflightFinding f = Make(there ? PreflightIssue::UnreadablePicture : PreflightIssue::MissingPicture,
                                  PreflightSeverity::Error, m_page);
        f.object = ObjectName(node, picture);
        f.figure = which + (path.empty() ? std::string(" (no folder for it)") : ": " + path);
        // When the probe gives an error text, it replaces the path in the figure.
        if (there && !Probe(path, projectFile).error.empty())
            f.figure = which + ": " + Probe(path, projectFile).error;
        f.node = &node;
        Add(std::move(f));
        return false;
    }

    std::string PicturePath(int kind, bool low, const std::string& name, bool personal) const
    {
        return m_host ? m_host->GetPicturePath(kind, low, name, personal) : std::string();
    }

    void CheckLibraryPicture(const CTreeNode& node, int kind, const std::string& name, bool personal)
    {
        // The highres file is checked only when the lowres one is sound, so one library picture
        // gives at most one file finding.
        if (CheckFile(node, name, PicturePath(kind, true, name, personal), false, "lowres"))
            CheckFile(node, name, PicturePath(kind, false, name, personal), false, "highres");
    }

    void CheckPhoto(const CImgTreeNode& photo)
    {
        const std::string& name = photo.PictureName();
        // An empty photograph is reported only when it is a numbered slot (bookmark 1 or more). An
        // empty photograph that is not a slot gives nothing.
        if (name.empty()) {
            if (photo.Bookmark() >= 1) {
                PreflightFinding f = Make(PreflightIssue::EmptySlot, PreflightSeverity::Warning, m_page);
                f.object = "slot " + std::to_string(photo.Bookmark());
                f.value = photo.Bookmark();
                f.figure = "no photo";
                f.node = &photo;
                Add(std::move(f));
            }
            return;
        }
        const velz_imagelist::CMImg* entry = m_album.ImageList().Find(name);
        if (!entry) {
            PreflightFinding f = Make(PreflightIssue::NotInImageList, PreflightSeverity::Error, m_page);
            f.object = ObjectName(photo, name);
            f.figure = velz_imagelist::kImageListFileName;
            f.node = &photo;
            Add(std::move(f));
            return;
        }
        // A missing or unreadable preview ends the check for this photograph; no reference or
        // resolution check follows.
        if (!CheckFile(photo, name, PicturePath(treeNode::kKindPhoto, true, name, false), true, "preview"))
            return;
        if (entry->kind == 0)
            return; // a lab CD's photograph: the lab has the full picture
        // Resolution is measured on the reference file's pixel size, not on the preview's.
        const std::string reference = PicturePath(treeNode::kKindPhoto, false, name, false);
        if (!CheckFile(photo, name, reference, true, "reference"))
            return;
        const imaging::ImageFileProbe& probe = Probe(reference, true);
        CheckResolution(photo, name, probe.width, probe.height);
    }

    void CheckResolution(const CImgTreeNode& photo, const std::string& name, int pixelsWide, int pixelsHigh)
    {
        // The check is skipped when the pixel size or the page height is unknown.
        if (pixelsWide < 1 || pixelsHigh < 1 || m_mmPerUnit <= 0.0)
            return;
        double widthMm = 0.0, heightMm = 0.0;
        if (m_inBackground && m_path.empty()) {
            // A background picture covers the page (turned a quarter, its
            // sides swap).
            const double pageWidthMm = m_pageWidthUnits * m_mmPerUnit;
            // Taking the angle modulo π makes a half turn leave the sides as they are. The
            // tolerance is 0.0175 rad. For example, 3π/2 reduces to π/2, which counts as a quarter
            // turn.
            const double turn = std::fmod(std::fabs(double(photo.GetRotation())), M_PI);
            const bool quarter = std::fabs(turn - M_PI / 2) < 0.0175;
            widthMm = quarter ? m_mmPerUnit : pageWidthMm;
            heightMm = quarter ? pageWidthMm : m_mmPerUnit;
        } else {
            // The height in units is |scaleY|, and the width is |scaleX| times the picture's
            // aspect. For example, 3000×2000 px at scale 0.5 on a page 200 mm high is 150×100 mm,
            // which gives 3000·25.4/150 = 508 ppi.
            const double aspect = double(pixelsWide) / double(pixelsHigh);
            widthMm = std::fabs(double(photo.GetScaleX())) * aspect * m_mmPerUnit;
            heightMm = std::fabs(double(photo.GetScaleY())) * m_mmPerUnit;
        }
        if (widthMm <= 0.0 || heightMm <= 0.0)
            return;
        // The weaker axis decides. Below warningPpi the finding is a warning; below errorPpi it is
        // an error.
        const double ppi = std::min(pixelsWide * kMmPerInch / widthMm, pixelsHigh * kMmPerInch / heightMm);
        if (ppi >= m_options.warningPpi)
            return;
        const bool error = ppi < m_options.errorPpi;
        PreflightFinding f = Make(PreflightIssue::LowResolution,
                                  error ? PreflightSeverity::Error : PreflightSeverity::Warning, m_page);
        f.object = ObjectName(photo, name);
        f.value = ppi;
        // The value is floored, so 199.7 shows as "199 ppi" and never reads as a threshold it did
        // not reach.
        f.figure = Format("%.0f ppi", std::floor(ppi)) + Format(" (%.0f x ", widthMm) + Format("%.0f mm)", heightMm);
        f.node = &photo;
        Add(std::move(f));
    }

    // The first characters of a text, whole characters only.
    static std::string Words(const std::string& text)
    {
        // The text is cut at 24 bytes. The cut then moves back while the byte at that point is a
        // UTF-8 continuation byte (10xxxxxx), so a multi-byte character is never split.
        size_t end = std::min<size_t>(text.size(), 24);
        while (end > 0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        return text.substr(0, end);
    }

    void CheckFont(const treeNode::CTestoTreeNode& text)
    {
        const treeNode::SLogFont& font = text.Font();
        const std::string& face = font.faceName;
        const bool italic = font.italic != 0;
        // Missing characters are checked even when the face name is empty; only the lab plan needs
        // a name.
        const std::string missing = CharactersWithoutFont(text.Text(), face, font.weight, italic);
        if (!missing.empty()) {
            PreflightFinding f = Make(PreflightIssue::MissingCharacters, PreflightSeverity::Warning, m_page);
            f.object = "text \"" + Words(text.Text()) + "\"";
            f.figure = "no installed font has \"" + missing + "\"";
            f.node = &text;
            Add(std::move(f));
        }
        if (face.empty())
            return;
        // Plans are cached per face, weight and italic, so each style is planned once per run.
        const auto key = std::make_tuple(face, font.weight, italic);
        auto planned = m_fontPlans.find(key);
        if (planned == m_fontPlans.end())
            planned = m_fontPlans
                              .emplace(key, PlanLabFont(m_options.projectFolder, face, font.weight, italic,
                                                        m_options.knownFonts))
                              .first;
        const SLabFont& plan = planned->second;
        // A font the lab knows, or one carried with the project, gives no finding. Missing and
        // BadName are errors; the other ways are warnings that say what is sent.
        if (plan.way == SLabFont::Way::Known || plan.way == SLabFont::Way::Carried)
            return;
        const bool fails = plan.way == SLabFont::Way::Missing || plan.way == SLabFont::Way::BadName;
        PreflightFinding f = Make(PreflightIssue::UnknownFont,
                                  fails ? PreflightSeverity::Error : PreflightSeverity::Warning, m_page);
        f.object = "text \"" + Words(text.Text()) + "\"";
        if (plan.way == SLabFont::Way::BadName)
            f.figure = "\"" + face + "\" (not a plain font name: send-to-lab cannot carry it)";
        else if (fails)
            f.figure = "\"" + face + "\" (not on this computer: send-to-lab cannot carry it)";
        else if (plan.found.standIn)
            f.figure = "\"" + face + "\" (on this computer as " + plan.found.family
                       + ", drawn and sent in its place as " + plan.fileName + ")";
        else
            f.figure = "\"" + face + "\" (on this computer: sent with the project as " + plan.fileName + ")";
        // value is 1 when a different family is drawn and sent in place of the face.
        f.value = plan.found.standIn ? 1.0 : 0.0;
        f.node = &text;
        Add(std::move(f));
    }

    // The natural width of a picture node as the program sees it (the
    // proportions of its screen picture), else as the tree holds it.
    float NaturalWidth(const CImgTreeNode& img)
    {
        // The aspect is width over height of the lowres picture. For example, 1200×800 gives 1.5.
        // The tree's value is used when there is no name or path, the file is unreadable, or its
        // height is 0.
        if (!img.PictureName().empty()) {
            const bool projectFile = img.Kind() == treeNode::kKindPhoto;
            const std::string path = PicturePath(img.Kind(), true, img.PictureName(), img.IsPersonal());
            if (!path.empty()) {
                const imaging::ImageFileProbe& probe = Probe(path, projectFile);
                if (probe.ok && probe.height > 0)
                    return float(probe.width) / float(probe.height);
            }
        }
        return img.GetNaturalWidth();
    }

    // The page-unit bounds of a placed object; inverted when it has none
    // that can be known here (texts: their size comes from the font).
    treeNode::SRect Bounds(const CTreeNode& node)
    {
        // A group joins the bounds of its children, leaving out effects. A node that is not a
        // picture, or an empty photograph that is not a slot, returns the default SRect. An empty
        // slot is measured with natural width 1.
        treeNode::SRect r;
        if (node.Kind() == treeNode::kKindGroup) {
            for (const auto& child : node.Children())
                if (child->Kind() != treeNode::kKindEffect)
                    r.Add(Bounds(*child));
            return r;
        }
        const auto* img = dynamic_cast<const CImgTreeNode*>(&node);
        if (!img)
            return r;
        if (img->PictureName().empty() && img->Bookmark() < 1)
            return r;
        treeNode::CObjectGeometry g = img->Geometry();
        g.naturalWidth = img->PictureName().empty() ? 1.0f : NaturalWidth(*img);
        return g.Bounds();
    }

    void CheckTrim(const CTreeNode& node)
    {
        if (m_mmPerUnit <= 0.0)
            return;
        // Objects with unknown bounds are not checked against the page.
        const treeNode::SRect b = Bounds(node);
        if (b.IsInverted())
            return;
        // The page spans ±halfW across and ±0.5 up and down, with top as the larger y. An object
        // wholly beyond any edge is reported as off the page, with no trim check.
        const double halfW = m_pageWidthUnits / 2.0, halfH = 0.5;
        std::string picture;
        if (const auto* img = dynamic_cast<const CImgTreeNode*>(&node))
            picture = img->PictureName();
        if (b.right < -halfW || b.left > halfW || b.top < -halfH || b.bottom > halfH) {
            PreflightFinding f = Make(PreflightIssue::OutsidePage, PreflightSeverity::Warning, m_page);
            f.object = ObjectName(node, picture);
            f.figure = "off the page";
            f.node = &node;
            Add(std::move(f));
            return;
        }
        // A negative trim counts as 0. past is the furthest any edge reaches beyond the trim line,
        // and it is negative when the object lies wholly inside. For example, on a page 200 mm
        // high with a 3 mm trim (0.015 units), a right edge at halfW − 0.005 is 0.010 units past,
        // which is 2.0 mm.
        const double trim = std::max(0, m_album.Trim()) / m_mmPerUnit;
        const double past = std::max({b.right - (halfW - trim), (-halfW + trim) - b.left, b.top - (halfH - trim),
                                      (-halfH + trim) - b.bottom});
        const double pastMm = past * m_mmPerUnit;
        if (pastMm <= kTrimToleranceMm)
            return;
        PreflightFinding f = Make(PreflightIssue::AcrossTrim, PreflightSeverity::Warning, m_page);
        f.object = ObjectName(node, picture);
        f.value = pastMm;
        f.figure = Format("%.1f mm past the trim line", pastMm);
        f.node = &node;
        Add(std::move(f));
    }

    const treeNode::CVelanzaTreeNode& m_album;
    const PreflightOptions& m_options;
    PreflightReport& m_report;
    treeNode::CTreeNodeHelper* m_host;
    double m_mmPerUnit;
    // This is the width used until the first page sets it.
    double m_pageWidthUnits = 2.0;
    int m_page = -1;
    // Child indexes from the page, or from its background picture when m_inBackground is set.
    std::vector<int> m_path;
    bool m_inBackground = false;
    std::map<std::string, imaging::ImageFileProbe> m_probes;
    // How each face and style reaches the lab.
    std::map<std::tuple<std::string, int, bool>, SLabFont> m_fontPlans;
    // Set by CheckPageSize; read by CheckExtendedPageSize.
    bool m_pageSizeRefused = false;
};

} // namespace

// Errors() counts the error findings. Warnings() counts everything else, since a finding has only
// these two severities.
int PreflightReport::Errors() const
{
    return int(std::count_if(findings.begin(), findings.end(),
                             [](const auto& f) { return f.severity == PreflightSeverity::Error; }));
}

int PreflightReport::Warnings() const { return int(findings.size()) - Errors(); }

// 2 when any finding is an error, 1 when there are only warnings, 0 when there are no findings.
int PreflightReport::Status() const
{
    if (Errors() > 0)
        return 2;
    return findings.empty() ? 0 : 1;
}

// Each call fills a new report, so results never carry over from an earlier run.
PreflightReport RunPreflight(const treeNode::CVelanzaTreeNode& album, const PreflightOptions& options)
{
    PreflightReport report;
    Checker(album, options, report).Run();
    return report;
}

const char* SeverityName(PreflightSeverity severity)
{
    return severity == PreflightSeverity::Error ? "error" : "warning";
}

const char* IssueName(PreflightIssue issue)
{
    switch (issue) {
    case PreflightIssue::LowResolution: return "low resolution";
    case PreflightIssue::MissingPicture: return "missing picture";
    case PreflightIssue::UnreadablePicture: return "unreadable picture";
    case PreflightIssue::NotInImageList: return "not in the image list";
    case PreflightIssue::UnknownFont: return "font unknown to the lab";
    case PreflightIssue::AcrossTrim: return "across the trim";
    case PreflightIssue::OutsidePage: return "outside the page";
    case PreflightIssue::EmptySlot: return "empty slot";
    case PreflightIssue::EmptyPage: return "empty page";
    case PreflightIssue::NoCover: return "no cover";
    case PreflightIssue::PageSize: return "page size print refuses";
    case PreflightIssue::MissingCharacters: return "characters without a font";
    case PreflightIssue::IncompletePrint: return "incomplete print in prt";
    case PreflightIssue::ProjectFolderNotReal: return "project folder is not a real folder";
    }
    // This is reached only by a value outside the listed issues.
    return "";
}

// For example, (1, "page", "pages") gives "1 page", and 0 gives "0 pages".
std::string CountText(long long count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

bool SPrintedPageSize::Printable() const { return imaging::IsValidImageSize(width, height); }

SPrintedPageSize PrintedPageSize(int pageWidthMm, int pageHeightMm, int extension, int dpi, int multisampling)
{
    // Millimetres to inches, as print has always converted them.
    constexpr double kInchPerMm = 0.03937008;
    SPrintedPageSize s;
    s.widthMm = pageWidthMm;
    s.heightMm = pageHeightMm;
    // Extensions 1 and 2 make the width 1.5 times; extension 3 doubles it. Other values leave the
    // width as it is.
    switch (extension) {
    case 1:
    case 2: s.widthMm *= 1.5; break;
    case 3: s.widthMm *= 2.0; break;
    default: break;
    }
    // The pixel count is truncated, then multiplied by the multisampling factor. For example, 300
    // mm at 300 dpi is 3543.3, which becomes 3543, and ×2 gives 7086. A result that is not
    // positive (no dpi) or is 1e6 or more becomes 0, which Printable refuses.
    const auto pixels = [&](double mm) {
        const double v = mm * double(dpi) * kInchPerMm;
        return v > 0 && v < 1e6 ? int(v) * multisampling : 0;
    };
    s.width = pixels(s.widthMm);
    s.height = pixels(s.heightMm);
    return s;
}

void ScaleThresholds(PreflightOptions& options, int warningPpi)
{
    // A warning threshold that is not positive is treated as 200.
    const int oldWarning = options.warningPpi > 0 ? options.warningPpi : 200;
    // The ratio of the error threshold to the warning threshold is kept. For example, 150/200
    // moved to a warning of 300 gives an error threshold of round(300·150/200) = 225.
    options.errorPpi = int(std::lround(double(warningPpi) * options.errorPpi / oldWarning));
    options.warningPpi = warningPpi;
}

treeNode::CTreeNode* FindingNode(const treeNode::CVelanzaTreeNode& album, const PreflightFinding& finding)
{
    // Album-wide findings (page -1) have no node.
    if (finding.page < 0 || finding.page >= album.PageCount())
        return nullptr;
    treeNode::CPaginaTreeNode* page = album.Page(finding.page);
    if (!page)
        return nullptr;
    CTreeNode* node = page;
    // The walk goes page, then the background picture if the finding is marked as in the
    // background, then each path index. It gives nullptr as soon as a step does not exist, for
    // example when the tree has changed since the check. An empty path gives the page itself, or
    // its background picture.
    if (finding.inBackground) {
        if (!page->Background() || !page->Background()->Image())
            return nullptr;
        node = page->Background()->Image();
    }
    for (int index : finding.path) {
        if (index < 0 || size_t(index) >= node->ChildCount())
            return nullptr;
        node = node->Child(size_t(index));
    }
    return node;
}

} // namespace model
