// Per-page undo and redo: stacks of page snapshots, with a bound on the
// memory they hold.
#include "model/Nodes.h"
#include "model/UndoSupport.h"

#include <atomic>

namespace treeNode {

namespace {

// The stamp of the step on top of a page's stack; 0 when it is empty.
uint64_t TopStamp(const std::vector<std::unique_ptr<CPaginaTreeNode>>& stack)
{
    return stack.empty() ? 0 : stack.back()->UndoStamp();
}

} // namespace

bool CVelanzaTreeNode::CanUndo() const
{
    const CPageUndo* record = CurrentPage() ? UndoRecord(m_currentPage) : nullptr;
    return (record && !record->undo.empty()) || !m_moveUndo.empty();
}

bool CVelanzaTreeNode::CanRedo() const
{
    const CPageUndo* record = CurrentPage() ? UndoRecord(m_currentPage) : nullptr;
    return (record && !record->redo.empty()) || !m_moveRedo.empty();
}

bool CVelanzaTreeNode::NextUndoIsPageMove() const
{
    const CPageUndo* record = CurrentPage() ? UndoRecord(m_currentPage) : nullptr;
    return !m_moveUndo.empty() && (!record || m_moveUndo.back().stamp > TopStamp(record->undo));
}

bool CVelanzaTreeNode::NextRedoIsPageMove() const
{
    const CPageUndo* record = CurrentPage() ? UndoRecord(m_currentPage) : nullptr;
    return !m_moveRedo.empty() && (!record || m_moveRedo.back().stamp > TopStamp(record->redo));
}

bool CVelanzaTreeNode::Undo() { return NextUndoIsPageMove() ? StepPageMove(true) : StepUndo(true); }
bool CVelanzaTreeNode::Redo() { return NextRedoIsPageMove() ? StepPageMove(false) : StepUndo(false); }

bool CVelanzaTreeNode::StepPageMove(bool undo)
{
    auto& from = undo ? m_moveUndo : m_moveRedo;
    if (from.empty())
        return false;
    SPageMove step = from.back();
    from.pop_back();
    const int n = PageCount();
    if (step.from < 0 || step.from >= n || step.to < 0 || step.to >= n) {
        ForgetPageMoves();
        return false;
    }
    // The page shown stays current, wherever the step puts it.
    CPaginaTreeNode* shown = CurrentPage();
    if (undo) {
        ShiftPage(step.to, step.from);
        SetPageJoins(step.joinsBefore);
    } else {
        ShiftPage(step.from, step.to);
        SetPageJoins(step.joinsAfter);
    }
    for (int i = 0; shown && i < PageCount(); ++i)
        if (Page(i) == shown)
            ChangeCurrentPage(i);
    // Taken back or again now: the most recent step of its new stack.
    step.stamp = ++m_undoSerial;
    (undo ? m_moveRedo : m_moveUndo).push_back(step);
    return true;
}

bool CVelanzaTreeNode::StepUndo(bool undo)
{
    CPaginaTreeNode* page = CurrentPage();
    if (!page)
        return false;
    CPageUndo& record = page->UndoRecord();
    auto& from = undo ? record.undo : record.redo;
    if (from.empty())
        return false;
    std::unique_ptr<CPaginaTreeNode> restored = std::move(from.back());
    from.pop_back();
    // Joining pages into spreads is not part of undo: a snapshot taken before
    // a join must not split the spread again.
    restored->SetExtension(page->Extension());
    restored->SetDrawingMode(page->DrawingMode());
    restored->SetParent(this);
    restored->SetViewChanged(true);
    restored->SetModified(true);
    // The history belongs to the page in the album, whichever node shows it.
    restored->UndoRecord().Swap(record);
    CPageUndo& history = restored->UndoRecord();
    NodePtr replaced = std::move(m_children[size_t(m_currentPage)]);
    m_children[size_t(m_currentPage)] = std::move(restored);
    replaced->ReleaseGraphics();
    std::unique_ptr<CPaginaTreeNode> kept(static_cast<CPaginaTreeNode*>(replaced.release()));
    // Taken back or again now: the most recent step of its new stack.
    kept->SetUndoStamp(++m_undoSerial);
    (undo ? history.redo : history.undo).push_back(std::move(kept));
    RecountReferences();
    EnforceSingleCover();
    return true;
}

namespace {
std::atomic<size_t> g_defaultUndoMemoryLimit{CVelanzaTreeNode::kDefaultUndoMemoryLimit};
} // namespace

void CVelanzaTreeNode::SetDefaultUndoMemoryLimit(size_t bytes) { g_defaultUndoMemoryLimit = bytes; }
size_t CVelanzaTreeNode::DefaultUndoMemoryLimit() { return g_defaultUndoMemoryLimit; }

size_t CVelanzaTreeNode::UndoMemoryInUse() const
{
    size_t bytes = 0;
    for (const CPageUndo* record : PageUndoList()) {
        for (const auto& page : record->undo)
            bytes += EstimatePageBytes(*page);
        for (const auto& page : record->redo)
            bytes += EstimatePageBytes(*page);
    }
    return bytes;
}

void CVelanzaTreeNode::TrimUndoMemory()
{
    size_t inUse = UndoMemoryInUse();
    while (inUse > m_undoMemoryLimit) {
        // Take from the page with the most snapshots: its oldest undo step
        // first, then the furthest redo step. The snapshot just recorded for
        // the current page stays.
        CPageUndo* longest = nullptr;
        size_t longestCount = 0;
        const std::vector<CPageUndo*> records = PageUndoList();
        for (size_t i = 0; i < records.size(); ++i) {
            CPageUndo* record = records[i];
            const size_t keep = int(i) == m_currentPage ? 1 : 0;
            const size_t removable =
                    (record->undo.size() > keep ? record->undo.size() - keep : 0) + record->redo.size();
            if (removable > longestCount) {
                longest = record;
                longestCount = removable;
            }
        }
        if (!longest)
            return;
        const bool isCurrent = UndoRecord(m_currentPage) == longest;
        auto& stack = longest->undo.size() > (isCurrent ? 1u : 0u) ? longest->undo : longest->redo;
        const size_t bytes = EstimatePageBytes(*stack.front());
        stack.erase(stack.begin());
        inUse -= std::min(inUse, bytes);
    }
}

} // namespace treeNode
