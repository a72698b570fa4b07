// Undo and redo: stacks of page snapshots per page, and the album's own steps
// (page moves, changes of the project data), with a bound on the memory they
// hold.
#include "model/Nodes.h"
#include "model/UndoSupport.h"

#include <algorithm>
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
    return (record && !record->undo.empty()) || !m_albumUndo.empty();
}

bool CVelanzaTreeNode::CanRedo() const
{
    const CPageUndo* record = CurrentPage() ? UndoRecord(m_currentPage) : nullptr;
    return (record && !record->redo.empty()) || !m_albumRedo.empty();
}

const CVelanzaTreeNode::SAlbumStep* CVelanzaTreeNode::NextAlbumStep(bool undo) const
{
    const auto& steps = undo ? m_albumUndo : m_albumRedo;
    if (steps.empty())
        return nullptr;
    const CPageUndo* record = CurrentPage() ? UndoRecord(m_currentPage) : nullptr;
    if (record && steps.back().stamp < TopStamp(undo ? record->undo : record->redo))
        return nullptr;
    return &steps.back();
}

bool CVelanzaTreeNode::NextUndoIsPageMove() const
{
    const SAlbumStep* step = NextAlbumStep(true);
    return step && step->kind == SAlbumStep::kPageMove;
}

bool CVelanzaTreeNode::NextRedoIsPageMove() const
{
    const SAlbumStep* step = NextAlbumStep(false);
    return step && step->kind == SAlbumStep::kPageMove;
}

bool CVelanzaTreeNode::NextUndoIsDataChange() const
{
    const SAlbumStep* step = NextAlbumStep(true);
    return step && step->kind == SAlbumStep::kDataChange;
}

bool CVelanzaTreeNode::NextRedoIsDataChange() const
{
    const SAlbumStep* step = NextAlbumStep(false);
    return step && step->kind == SAlbumStep::kDataChange;
}

bool CVelanzaTreeNode::Undo() { return NextAlbumStep(true) ? StepAlbum(true) : StepUndo(true); }
bool CVelanzaTreeNode::Redo() { return NextAlbumStep(false) ? StepAlbum(false) : StepUndo(false); }

void CVelanzaTreeNode::PushAlbumStep(SAlbumStep step)
{
    step.stamp = ++m_undoSerial;
    m_albumUndo.push_back(std::move(step));
    m_albumRedo.clear();
    TrimUndoMemory();
}

bool CVelanzaTreeNode::ChangeData(const VariableList& variables)
{
    if (!m_data)
        return false;
    SAlbumStep step;
    step.kind = SAlbumStep::kDataChange;
    step.dataBefore = m_data->Variables();
    if (step.dataBefore == variables)
        return false;
    step.dataAfter = variables;
    m_data->SetVariables(variables);
    m_structureChanged = true;
    PushAlbumStep(std::move(step));
    return true;
}

bool CVelanzaTreeNode::StepAlbum(bool undo)
{
    auto& from = undo ? m_albumUndo : m_albumRedo;
    if (from.empty())
        return false;
    SAlbumStep step = std::move(from.back());
    from.pop_back();
    if (step.kind == SAlbumStep::kDataChange) {
        if (!m_data)
            return false;
        m_data->SetVariables(undo ? step.dataBefore : step.dataAfter);
        m_structureChanged = true;
    } else {
        const int n = PageCount();
        if (step.from < 0 || step.from >= n || step.to < 0 || step.to >= n) {
            ForgetPageMoves();
            return false;
        }
        // The page shown stays current, wherever the step puts it.
        CPaginaTreeNode* shown = CurrentPage();
        // Joins made or undone since the move stay as they are where their
        // pages stay side by side; the spreads the move split are joined again,
        // and those this run splits are kept for the run the other way.
        std::vector<int> split = undo ? ShiftPage(step.to, step.from) : ShiftPage(step.from, step.to);
        JoinPairs(step.splitJoins);
        step.splitJoins = std::move(split);
        for (int i = 0; shown && i < PageCount(); ++i)
            if (Page(i) == shown)
                ChangeCurrentPage(i);
    }
    // Taken back or again now: the most recent step of its new stack.
    step.stamp = ++m_undoSerial;
    (undo ? m_albumRedo : m_albumUndo).push_back(std::move(step));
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

size_t CVelanzaTreeNode::AlbumStepBytes(const SAlbumStep& step)
{
    size_t bytes = sizeof(SAlbumStep) + step.splitJoins.size() * sizeof(int);
    for (const VariableList* list : {&step.dataBefore, &step.dataAfter})
        for (const auto& [name, value] : *list)
            bytes += sizeof(VariableList::value_type) + name.size() + value.size();
    return bytes;
}

size_t CVelanzaTreeNode::UndoMemoryInUse() const
{
    size_t bytes = 0;
    for (const auto& steps : {&m_albumUndo, &m_albumRedo})
        for (const SAlbumStep& step : *steps)
            bytes += AlbumStepBytes(step);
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
        // Take from the longest history, a page's or the album's own: its
        // oldest undo step first, then the furthest redo step. The snapshot
        // just recorded for the current page stays, and so does the album's
        // step just recorded.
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
        const size_t albumKeep = !m_albumUndo.empty() && m_albumUndo.back().stamp == m_undoSerial ? 1 : 0;
        const size_t albumRemovable =
                (m_albumUndo.size() > albumKeep ? m_albumUndo.size() - albumKeep : 0) + m_albumRedo.size();
        size_t bytes = 0;
        if (albumRemovable > longestCount) {
            auto& steps = m_albumUndo.size() > albumKeep ? m_albumUndo : m_albumRedo;
            bytes = AlbumStepBytes(steps.front());
            steps.erase(steps.begin());
        } else if (longest) {
            const bool isCurrent = UndoRecord(m_currentPage) == longest;
            auto& stack = longest->undo.size() > (isCurrent ? 1u : 0u) ? longest->undo : longest->redo;
            bytes = EstimatePageBytes(*stack.front());
            stack.erase(stack.begin());
        } else {
            return;
        }
        inUse -= std::min(inUse, bytes);
    }
}

} // namespace treeNode
