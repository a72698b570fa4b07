// Operations on whole pages of the album: add, cut, copy, paste, move,
// navigate, cover, extension into spreads.
#include "model/ImageList.h"
#include "model/Nodes.h"
#include "model/UndoSupport.h"

#include <algorithm>
#include <initializer_list>
#include <unordered_map>
#include <utility>
#include <vector>

namespace treeNode {

namespace {

// A side of a page whose neighbour changed with the last page-list operation.
struct SChangedSide {
    int page;
    int sides; // kJoinedLeft and/or kJoinedRight
};

// Keeps a join on a changed side only where the neighbour on that side joins
// back; a page whose partner was cut, moved away or separated by an inserted
// page stands alone again. Sides whose neighbour did not change keep their
// joins, even toward the end of the album. All sides are judged on the joins
// as they were, so the two pages of a seam agree.
void ClearUnpairedJoins(CVelanzaTreeNode& album, std::initializer_list<SChangedSide> changed)
{
    constexpr int kLeft = CVelanzaTreeNode::kJoinedLeft;
    constexpr int kRight = CVelanzaTreeNode::kJoinedRight;
    auto joins = [&album](int i) { return album.Page(i) ? album.Page(i)->Extension() : 0; };
    std::vector<std::pair<CPaginaTreeNode*, int>> updates;
    for (const SChangedSide& c : changed) {
        CPaginaTreeNode* page = album.Page(c.page);
        if (!page)
            continue;
        int extension = page->Extension();
        if ((c.sides & kLeft) && (extension & kLeft) && !(joins(c.page - 1) & kRight))
            extension &= ~kLeft;
        if ((c.sides & kRight) && (extension & kRight) && !(joins(c.page + 1) & kLeft))
            extension &= ~kRight;
        if (extension != page->Extension())
            updates.emplace_back(page, extension);
    }
    for (const auto& [page, extension] : updates)
        page->SetExtension(extension);
}

constexpr int kBothSides = CVelanzaTreeNode::kJoinedLeft | CVelanzaTreeNode::kJoinedRight;

// The sides around a page inserted at index i.
void ClearJoinsAroundInsert(CVelanzaTreeNode& album, int i)
{
    ClearUnpairedJoins(
            album, {{i - 1, CVelanzaTreeNode::kJoinedRight}, {i, kBothSides}, {i + 1, CVelanzaTreeNode::kJoinedLeft}});
}

} // namespace

void CVelanzaTreeNode::ChangeCurrentPage(int index)
{
    CPaginaTreeNode* before = CurrentPage();
    m_currentPage = index;
    if (before && before != CurrentPage())
        before->ReleaseGraphics();
}

void CVelanzaTreeNode::InsertPageAt(int index, std::unique_ptr<CPaginaTreeNode> page)
{
    ForgetPageMoves();
    if (index < PageCount())
        InsertChild(size_t(index), std::move(page));
    else
        AddChild(std::move(page), true);
}

bool CVelanzaTreeNode::NewPage()
{
    if (PageCount() >= m_maxPages)
        return false;
    int i = m_currentPage + 1;
    if (i >= PageCount())
        i = PageCount();
    InsertPageAt(i, std::make_unique<CPaginaTreeNode>(this));
    ChangeCurrentPage(i);
    ClearJoinsAroundInsert(*this, i);
    m_lastPageChange = {SPageChange::kInserted, i, 0};
    m_pagesChanged = true;
    m_structureChanged = true;
    return true;
}

bool CVelanzaTreeNode::CutPage()
{
    const int i = m_currentPage;
    if (PageCount() <= m_minPages || !CurrentPage())
        return false;
    ForgetPageMoves();
    NodePtr node = RemoveChildAt(size_t(i));
    node->ReleaseGraphics();
    node->SetParent(this);
    m_pageClipboard.reset(static_cast<CPaginaTreeNode*>(node.release()));
    // The page's history goes with it out of the album.
    m_pageClipboard->UndoRecord().Clear();
    // The page that moved into the gap (or the new last page) is shown next.
    m_currentPage = std::min(i, PageCount() - 1);
    // The pages that met across the gap.
    ClearUnpairedJoins(*this, {{i - 1, kJoinedRight}, {i, kJoinedLeft}});
    m_lastPageChange = {SPageChange::kRemoved, i, 0};
    m_pagesChanged = true;
    m_structureChanged = true;
    RecountReferences();
    return true;
}

bool CVelanzaTreeNode::CopyPage()
{
    CPaginaTreeNode* page = CurrentPage();
    if (!page)
        return false;
    m_pageClipboard = page->ClonePage(this);
    return true;
}

bool CVelanzaTreeNode::PastePage()
{
    if (PageCount() >= m_maxPages || !m_pageClipboard)
        return false;
    std::unique_ptr<CPaginaTreeNode> copy = m_pageClipboard->ClonePage(this);
    const int i = m_currentPage < 0 ? 0 : m_currentPage + 1;
    InsertPageAt(i, std::move(copy));
    ChangeCurrentPage(i);
    ClearJoinsAroundInsert(*this, i);
    m_lastPageChange = {SPageChange::kInserted, i, 0};
    m_pagesChanged = true;
    m_structureChanged = true;
    RecountReferences();
    EnforceSingleCover();
    return true;
}

bool CVelanzaTreeNode::MovePageBefore()
{
    const int i = m_currentPage;
    if (i <= 0 || i >= PageCount())
        return false;
    return MovePage(i, i - 1);
}

bool CVelanzaTreeNode::MovePageAfter()
{
    const int i = m_currentPage;
    if (i < 0 || i >= PageCount() - 1)
        return false;
    return MovePage(i, i + 1);
}

bool CVelanzaTreeNode::MovePage(int from, int to)
{
    const int n = PageCount();
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return false;
    SAlbumStep step;
    step.kind = SAlbumStep::kPageMove;
    step.from = from;
    step.to = to;
    step.splitJoins = ShiftPage(from, to);
    PushAlbumStep(std::move(step));
    return true;
}

std::vector<int> CVelanzaTreeNode::ShiftPage(int from, int to)
{
    const int n = PageCount();
    std::vector<const CPaginaTreeNode*> order;
    std::unordered_map<const CPaginaTreeNode*, int> was;
    for (int i = 0; i < n; ++i) {
        order.push_back(Page(i));
        was[Page(i)] = i;
    }
    auto neighbour = [](const std::vector<const CPaginaTreeNode*>& pages, size_t i, int step) {
        const size_t j = i + size_t(step);
        return j < pages.size() ? pages[j] : nullptr;
    };
    ChangeCurrentPage(from);
    for (int i = from; i < to; ++i)
        SwapChildren(size_t(i), size_t(i + 1));
    for (int i = from; i > to; --i)
        SwapChildren(size_t(i), size_t(i - 1));
    m_currentPage = to;
    // Where each page is now, by where it was.
    std::unordered_map<const CPaginaTreeNode*, int> now;
    for (int i = 0; i < n; ++i)
        now[Page(i)] = i;
    std::vector<int> split;
    for (int i = 0; i + 1 < n; ++i)
        if ((order[size_t(i)]->Extension() & kJoinedRight) && (order[size_t(i + 1)]->Extension() & kJoinedLeft)
            && now[order[size_t(i + 1)]] != now[order[size_t(i)]] + 1)
            split.push_back(i);
    // A join holds while the same page stays beside it on that side: a move
    // splits only the spreads it takes a page out of or puts a page into.
    for (int i = 0; i < n; ++i) {
        CPaginaTreeNode* page = Page(i);
        const int at = was[page];
        int extension = page->Extension();
        if ((i > 0 ? Page(i - 1) : nullptr) != neighbour(order, size_t(at), -1))
            extension &= ~kJoinedLeft;
        if ((i + 1 < n ? Page(i + 1) : nullptr) != neighbour(order, size_t(at), +1))
            extension &= ~kJoinedRight;
        page->SetExtension(extension);
    }
    m_lastPageChange = {SPageChange::kMoved, from, to};
    m_pagesChanged = true;
    m_structureChanged = true;
    return split;
}

void CVelanzaTreeNode::JoinPairs(const std::vector<int>& lefts)
{
    for (int i : lefts) {
        CPaginaTreeNode* left = Page(i);
        CPaginaTreeNode* right = Page(i + 1);
        if (!left || !right)
            continue;
        left->SetExtension(left->Extension() | kJoinedRight);
        right->SetExtension(right->Extension() | kJoinedLeft);
    }
}

void CVelanzaTreeNode::ForgetPageMoves()
{
    for (auto* steps : {&m_albumUndo, &m_albumRedo})
        std::erase_if(*steps, [](const SAlbumStep& step) { return step.kind == SAlbumStep::kPageMove; });
}

bool CVelanzaTreeNode::GoToPage(int index)
{
    if (index < 0 || index >= PageCount())
        return false;
    ChangeCurrentPage(index);
    return true;
}

bool CVelanzaTreeNode::FirstPage()
{
    ChangeCurrentPage(PageCount() > 0 ? 0 : -1);
    return true;
}

bool CVelanzaTreeNode::PreviousPage()
{
    if (m_currentPage - 1 < 0)
        return false;
    ChangeCurrentPage(m_currentPage - 1);
    return true;
}

bool CVelanzaTreeNode::NextPage()
{
    if (m_currentPage + 1 >= PageCount())
        return false;
    ChangeCurrentPage(m_currentPage + 1);
    return true;
}

bool CVelanzaTreeNode::LastPage()
{
    ChangeCurrentPage(PageCount() - 1);
    return true;
}

bool CVelanzaTreeNode::SetCover(bool cover)
{
    CPaginaTreeNode* current = CurrentPage();
    if (!current || current->IsCover() == cover)
        return false;
    for (int i = 0; i < PageCount(); ++i)
        if (CPaginaTreeNode* page = Page(i))
            page->SetCover(false);
    current->SetCover(cover);
    // Not an undo step, but a change the next save has to write.
    m_structureChanged = true;
    return true;
}

void CVelanzaTreeNode::EnforceSingleCover()
{
    bool seen = false;
    for (int i = 0; i < PageCount(); ++i) {
        CPaginaTreeNode* page = Page(i);
        if (!page || !page->IsCover())
            continue;
        if (seen)
            page->SetCover(false);
        seen = true;
    }
}

bool CVelanzaTreeNode::ToggleExtension(int side)
{
    CPaginaTreeNode* page = CurrentPage();
    if (!page || (side != kJoinedLeft && side != kJoinedRight))
        return false;
    page->SetExtension(page->Extension() ^ side);
    PropagateExtension(m_currentPage);
    m_structureChanged = true;
    return true;
}

void CVelanzaTreeNode::PropagateExtension(int start)
{
    m_pagesChanged = true;
    if (!Page(start))
        return;
    // Forward: the page after a page joined to the right is joined to the left.
    for (int i = start; i + 1 < PageCount(); ++i) {
        CPaginaTreeNode* page = Page(i);
        CPaginaTreeNode* next = Page(i + 1);
        if (page->Extension() & kJoinedRight) {
            next->SetExtension(next->Extension() | kJoinedLeft);
            break;
        }
        const bool wasJoined = (next->Extension() & kJoinedLeft) != 0;
        next->SetExtension(next->Extension() & ~kJoinedLeft);
        if (!wasJoined)
            break;
    }
    // Backward: the page before a page joined to the left is joined to the right.
    for (int i = start; i - 1 >= 0; --i) {
        CPaginaTreeNode* page = Page(i);
        CPaginaTreeNode* previous = Page(i - 1);
        if (page->Extension() & kJoinedLeft) {
            previous->SetExtension(previous->Extension() | kJoinedRight);
            break;
        }
        const bool wasJoined = (previous->Extension() & kJoinedRight) != 0;
        previous->SetExtension(previous->Extension() & ~kJoinedRight);
        if (!wasJoined)
            break;
    }
}

bool CVelanzaTreeNode::ToggleDrawingMode(int bit)
{
    CPaginaTreeNode* page = CurrentPage();
    if (!page || (bit != 1 && bit != 2 && bit != 4 && bit != 8))
        return false;
    page->SetDrawingMode(page->DrawingMode() ^ bit);
    m_structureChanged = true;
    return true;
}

void CVelanzaTreeNode::RecountReferences() { RecountPhotoReferences(*this); }

} // namespace treeNode
