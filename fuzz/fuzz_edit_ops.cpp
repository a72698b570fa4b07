// Random editing sessions: an album generated from the input, then commands
// of the command table, selections, undo and redo in the order the input
// gives. After every step the album must hold together: selection lists
// point into their page, only pages in the album keep a history, use counts equal a
// recount, at most one page is the cover, neighbouring pages agree on their joins, and
// saving and reading back gives the same file.
#include "app/core/CommandEngine.h"
#include "model/ImageList.h"
#include "model/Nodes.h"
#include "model/ProjectFile.h"
#include "model/UndoSupport.h"
#include "model/XmlText.h"

#include <tinyxml.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using namespace treeNode;

namespace {

// The bytes of the input, read front to back. Every value is read into a
// named local before it is passed on: the order in which a call's arguments
// are evaluated differs between compilers, and one input must decode to the
// same session under GCC and clang.
class Input {
public:
    Input(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size)
    {}
    bool Empty() const { return m_pos >= m_size; }
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    int Below(int n) { return n <= 0 ? 0 : Byte() % n; }
    float Unit() { return float(Byte()) / 255.0f; } // 0..1
    float Signed() { return Unit() * 2.0f - 1.0f; } // -1..1

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

[[noreturn]] void Fail(const char* what, int step)
{
    std::fprintf(stderr, "invariant broken after step %d: %s\n", step, what);
    std::abort();
}

const char* const kThumbs[] = {"1.jpg", "2.jpg", "3.jpg", "4.jpg"};

void Place(CImgTreeNode& n, Input& in)
{
    n.SetNaturalSize(0.5f + in.Unit() * 1.5f, 1.0f);
    const float x = in.Signed();
    const float y = in.Signed() * 0.5f;
    n.SetPosition(x, y);
    const float sx = 0.05f + in.Unit() * 0.5f;
    const float sy = 0.05f + in.Unit() * 0.5f;
    n.SetScale(sx, sy);
    if (in.Below(4) == 0)
        n.SetRotation(in.Signed() * 3.0f);
}

CImgTreeNode* AddPhoto(CVelanzaTreeNode& album, CTreeNode& parent, Input& in)
{
    const char* thumb = kThumbs[in.Below(4)];
    auto node = std::make_unique<CImgTreeNode>("immagine", &parent, kKindPhoto, thumb);
    CImgTreeNode* raw = node.get();
    Place(*raw, in);
    if (in.Below(4) == 0)
        raw->SetEffect(std::make_unique<CEffectTreeNode>(raw, "glow.png"));
    parent.AddChild(std::move(node), true);
    album.ImageList().AddReference(thumb);
    return raw;
}

void AddObject(CVelanzaTreeNode& album, CPaginaTreeNode& page, Input& in)
{
    switch (in.Below(6)) {
    case 0:
    case 1: AddPhoto(album, page, in); break;
    case 2: {
        auto node = std::make_unique<CImageTreeNode>(&page, "flower.png");
        Place(*node, in);
        page.AddChild(std::move(node), true);
        break;
    }
    case 3: {
        auto frame = std::make_unique<CCorniceTreeNode>(&page, "oval.png");
        Place(*frame, in);
        frame->SetMasked(in.Below(3) == 0);
        if (in.Below(2))
            frame->SetEffect(std::make_unique<CEffectTreeNode>(frame.get(), "glow.png"));
        CCorniceTreeNode* raw = frame.get();
        page.AddChild(std::move(frame), true);
        for (int k = in.Below(3); k > 0; --k)
            AddPhoto(album, *raw, in)->SetLevel(k);
        break;
    }
    case 4: {
        auto group = std::make_unique<CGruppoTreeNode>(&page);
        CGruppoTreeNode* raw = group.get();
        page.AddChild(std::move(group), true);
        AddPhoto(album, *raw, in);
        auto member = std::make_unique<CImageTreeNode>(raw, "star.png");
        Place(*member, in);
        raw->AddChild(std::move(member), true);
        raw->FitToMembers();
        break;
    }
    default: {
        auto text = std::make_unique<CTestoTreeNode>(&page);
        text->SetText("Sposi");
        const float x = in.Signed();
        const float y = in.Signed() * 0.5f;
        text->SetPosition(x, y);
        const float sx = 0.1f + in.Unit();
        const float sy = 0.1f + in.Unit();
        text->SetScale(sx, sy);
        page.AddChild(std::move(text), true);
        break;
    }
    }
}

std::unique_ptr<CVelanzaTreeNode> MakeAlbum(Input& in)
{
    auto album = std::make_unique<CVelanzaTreeNode>(nullptr);
    const int widthMm = 200 + in.Below(200);
    const int heightMm = 100 + in.Below(200);
    album->SetPageSizeMm(widthMm, heightMm);
    for (const char* thumb : kThumbs) {
        auto e = std::make_unique<velz_imagelist::CMImg>();
        e->thumb = thumb;
        e->name = thumb;
        e->cropX = in.Signed() * 0.2f;
        e->ratio = in.Unit();
        album->ImageList().Append(std::move(e));
    }
    const int pages = 1 + in.Below(4);
    const int minPages = in.Below(3);
    const int maxPages = pages + 1 + in.Below(3);
    album->SetPageLimits(minPages, maxPages);
    for (int p = 0; p < pages; ++p) {
        album->NewPage();
        CPaginaTreeNode& page = *album->CurrentPage();
        for (int k = in.Below(6); k > 0; --k)
            AddObject(*album, page, in);
    }
    album->GoToPage(in.Below(pages));
    // Small bounds make the fuzzer trim the stacks too.
    if (in.Below(2))
        album->SetUndoMemoryLimit(size_t(2000) + size_t(in.Byte()) * 200);
    return album;
}

// Every node below `node` (the node included) on the way down, with a check
// that each child names its parent.
void Walk(CTreeNode& node, std::vector<CTreeNode*>& out, int step)
{
    out.push_back(&node);
    for (const auto& c : node.Children()) {
        if (c->GetParent() != &node)
            Fail("a child does not point to its parent", step);
        Walk(*c, out, step);
    }
}

void CheckPage(CPaginaTreeNode& page, int step)
{
    std::vector<CTreeNode*> nodes;
    Walk(page, nodes, step);
    if (CSfondoTreeNode* bg = page.Background()) {
        if (bg->GetParent() != &page)
            Fail("background does not point to its page", step);
        Walk(*bg, nodes, step);
    }
    const std::set<CTreeNode*> inPage(nodes.begin(), nodes.end());
    std::set<CTreeNode*> listed;
    for (CTreeNode* n : page.SelectionList()) {
        if (!inPage.count(n) || n == &page)
            Fail("selection list points outside its page", step);
        if (!n->IsSelected())
            Fail("selection list holds an unselected node", step);
        if (!listed.insert(n).second)
            Fail("selection list holds a node twice", step);
    }
    for (CTreeNode* n : nodes)
        if (n != &page && n->IsSelected() && !listed.count(n))
            Fail("a selected node is missing from the selection list", step);
    if (page.HandleOwner() && !inPage.count(page.HandleOwner()))
        Fail("handle owner outside its page", step);
    for (const auto& c : page.Children())
        if (c->Kind() == kKindEffect || c->Kind() == kKindPage || c->Kind() == kKindBackground)
            Fail("a page holds an effect, a page or a background as object", step);
}

void CheckAlbum(CVelanzaTreeNode& album, int step, bool snapshots)
{
    const int count = album.PageCount();
    if (album.PageClipboard() && !album.PageClipboard()->UndoRecord().Empty())
        Fail("the page clipboard keeps a history", step);
    if (album.CurrentPageIndex() < -1 || album.CurrentPageIndex() >= count)
        Fail("current page index outside the page list", step);
    int covers = 0;
    for (int i = 0; i < count; ++i) {
        CPaginaTreeNode* page = album.Page(i);
        if (!page || page->GetParent() != &album)
            Fail("page does not belong to the album", step);
        CheckPage(*page, step);
        covers += page->IsCover() ? 1 : 0;
        // (A join toward the album's end is allowed: "Estendi" sets it.)
        if (const CPaginaTreeNode* next = album.Page(i + 1))
            if (((page->Extension() & CVelanzaTreeNode::kJoinedRight) != 0)
                != ((next->Extension() & CVelanzaTreeNode::kJoinedLeft) != 0))
                Fail("a page is joined to a neighbour that does not join back", step);
        if (!snapshots)
            continue;
        for (const auto* stack : {&page->UndoRecord().undo, &page->UndoRecord().redo})
            for (const auto& snapshot : *stack) {
                CheckPage(*snapshot, step);
                if (!snapshot->UndoRecord().Empty())
                    Fail("a snapshot keeps a history of its own", step);
            }
    }
    if (covers > 1)
        Fail("more than one cover", step);
    for (const auto& held : album.ObjectClipboard())
        if (held->GetParent() != &album)
            Fail("clipboard object without the album as parent", step);
    // Use counts equal a recount.
    std::vector<int> before;
    for (const auto& e : album.ImageList().Entries())
        before.push_back(e->useCount);
    album.RecountReferences();
    size_t k = 0;
    for (const auto& e : album.ImageList().Entries())
        if (e->useCount != before[k++])
            Fail("use counts differ from a recount", step);
    // Saving and reading back gives the same file.
    const bool structure = album.StructureChanged();
    std::vector<bool> modified;
    for (int i = 0; i < count; ++i)
        modified.push_back(album.Page(i)->IsModified());
    const std::string text = model::TreeToText(album);
    album.SetStructureChanged(structure);
    for (int i = 0; i < count; ++i)
        album.Page(i)->SetModified(modified[size_t(i)]);
    auto reread = model::TreeFromText(text, nullptr);
    if (!reread)
        Fail("the saved album cannot be read", step);
    // A cut first page leaves no current page, which the file cannot hold.
    reread->SetCurrentPageIndex(album.CurrentPageIndex());
    if (model::TreeToText(*reread) != text)
        Fail("saving and reading back changes the album", step);
}

// The project data, and the current page as the file holds it plus its
// selection (paths in order). Only this page: undo may take the cover from
// another page.
std::string PageState(CVelanzaTreeNode& album)
{
    std::string out;
    for (const auto& [name, value] : album.Data()->Variables())
        out += name + "=" + value + ";";
    CPaginaTreeNode* page = album.CurrentPage();
    if (!page)
        return out;
    TiXmlDocument doc;
    page->SaveXml(&doc);
    out += model::PrintXml(doc);
    NodePath path;
    for (const CTreeNode* n : page->SelectionList()) {
        out += PathInPage(*page, n, path) ? "|" : "|?";
        for (size_t i : path)
            out += std::to_string(i) + ".";
    }
    return out;
}

// Undo then redo must give back the page exactly, selection included.
void CheckUndoRedoRoundTrip(CVelanzaTreeNode& album, bool fromUndo, int step)
{
    const std::string before = PageState(album);
    const bool first = fromUndo ? album.Undo() : album.Redo();
    if (!first)
        return;
    const std::string between = PageState(album);
    if (!(fromUndo ? album.Redo() : album.Undo()))
        Fail("a step cannot be taken back", step);
    if (PageState(album) != before)
        Fail("undo and redo do not give the page back", step);
    if (!(fromUndo ? album.Undo() : album.Redo()))
        Fail("a step cannot be taken again", step);
    if (PageState(album) != between)
        Fail("redo after undo differs", step);
}

// Commands with an action in the engine (the whole table is tried; the
// engine answers the others as unavailable).
std::vector<int> AllCommands()
{
    std::vector<int> ids;
    for (const app::CommandDef& c : app::CommandTable())
        ids.push_back(c.id);
    return ids;
}

void Select(CPaginaTreeNode& page, Input& in)
{
    switch (in.Below(4)) {
    case 0: page.ClearSelection(); [[fallthrough]];
    case 1:
        for (int k = in.Below(4); k > 0 && page.ChildCount() > 0; --k)
            page.Child(size_t(in.Below(int(page.ChildCount()))))->SetSelected(true);
        break;
    case 2:
        // A member of a group or a photograph in a frame, as with ALT.
        if (page.ChildCount() > 0) {
            CTreeNode* parent = page.Child(size_t(in.Below(int(page.ChildCount()))));
            // (An effect cannot be hit, so it is never selected.)
            if (parent->ChildCount() > 0) {
                CTreeNode* member = parent->Child(size_t(in.Below(int(parent->ChildCount()))));
                if (member->Kind() != kKindEffect)
                    member->SetSelected(true);
            }
        }
        break;
    default:
        if (page.ChildCount() > 0)
            page.Child(size_t(in.Below(int(page.ChildCount()))))->ToggleSelected();
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in(data, size);
    std::unique_ptr<CVelanzaTreeNode> album = MakeAlbum(in);
    app::CommandEngine engine;
    engine.SetAlbum(album.get());
    static const std::vector<int> commands = AllCommands();
    CheckAlbum(*album, 0, true);
    int step = 1;
    for (; step <= 150 && !in.Empty(); ++step) {
        CPaginaTreeNode* page = album->CurrentPage();
        const int action = in.Below(16);
        if (action < 8) {
            const int command = commands[size_t(in.Below(int(commands.size())))];
            const bool shift = in.Below(2) != 0;
            engine.Run(command, shift);
        } else if (action < 11) {
            if (page)
                Select(*page, in);
        } else if (action == 11) {
            if (in.Below(2))
                engine.Run(in.Below(2) ? app::ID_EDIT_UNDO : app::ID_EDIT_REDO);
            else
                CheckUndoRedoRoundTrip(*album, in.Below(2) != 0, step);
        } else if (action == 12) {
            album->GoToPage(in.Below(album->PageCount() + 1) - 1);
        } else if (action == 13) {
            if (in.Below(4) == 0) {
                // The data form confirmed: one of a few sets of variables,
                // often the one held already.
                static const VariableList kForms[] = {{}, {{"sposa", "Anna"}}, {{"sposa", "Anna"}, {"sposo", "Marco"}}};
                album->ChangeData(kForms[in.Below(3)]);
            } else {
                engine.View().guideX = in.Signed();
                engine.View().guideY = in.Signed() * 0.5f;
            }
        } else if (action == 14 && page) {
            // A photograph dropped on the page, as the page view adds one.
            page->RecordUndo();
            AddObject(*album, *page, in);
        } else if (action == 15 && page) {
            // The background colour dialog, or a photograph as background.
            if (in.Below(2)) {
                const int red = in.Byte();
                const int green = in.Byte();
                const int blue = in.Byte();
                page->ApplyBackgroundColor(red, green, blue);
            } else {
                page->RecordUndo();
                if (!page->Background())
                    page->SetBackground(std::make_unique<CSfondoTreeNode>(page));
                if (CImgTreeNode* old = page->Background()->Image())
                    if (old->Kind() == kKindPhoto)
                        album->ImageList().RemoveReference(old->PictureName());
                const char* thumb = kThumbs[in.Below(4)];
                auto picture = std::make_unique<CImgTreeNode>("immagine", page->Background(), kKindPhoto, thumb);
                picture->SetNaturalSize(1.5f, 1.0f);
                page->Background()->SetImage(std::move(picture));
                album->ImageList().AddReference(thumb);
            }
        }
        // The snapshots are walked now and then and at the end (they pile up).
        CheckAlbum(*album, step, step % 16 == 0);
    }
    CheckAlbum(*album, step, true);
    return 0;
}
