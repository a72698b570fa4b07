#pragma once
// The colour dialog without its widgets: the seven slider rows and their
// values, and one editing session on the selection of a page (or on its
// background picture).
//
// While the dialog is open the objects only show the edited colours; their
// stored colours change on Confirm, in one undo step, and Cancel shows the
// stored colours again, so a cancelled session leaves nothing changed.
#include "imaging/ImgColor.h"

#include <array>
#include <vector>

namespace treeNode {
class CPaginaTreeNode;
class CTreeNode;
} // namespace treeNode

namespace app {

// Rows of the dialog, top to bottom.
enum ColorRow : int { kRowRed, kRowGreen, kRowBlue, kRowBrightness, kRowContrast, kRowSaturation, kRowTransparency };
inline constexpr int kColorRows = 7;
using ColorPositions = std::array<int, kColorRows>;

// Slider position 0..100 to the parameter: v / 100 for contrast and
// transparency, v / 50 for the others.
float ParameterFromPosition(int row, int position);
// The inverse, truncated and kept within 0..100.
int PositionFromParameter(int row, float value);
imaging::CImgColor ColorFromPositions(const ColorPositions& positions);
ColorPositions PositionsFromColor(const imaging::CImgColor& color);
// A typed value of a row's edit: clamped to 0..100; text that is not a
// number keeps the current position.
int PositionFromText(const char* text, int current);

class ColorEditSession {
public:
    // On the page's selected objects that have colours, or (background) on
    // the page's background picture.
    ColorEditSession(treeNode::CPaginaTreeNode& page, bool background);
    ~ColorEditSession();
    ColorEditSession(const ColorEditSession&) = delete;
    ColorEditSession& operator=(const ColorEditSession&) = delete;

    // What the dialog starts from: the first object's stored colour, or
    // neutral.
    const imaging::CImgColor& Start() const { return m_start; }
    bool Empty() const { return m_objects.empty(); }
    size_t Count() const { return m_objects.size(); }

    // Shows the colour: one object takes it as it is; several take it
    // combined with their own.
    void Preview(const imaging::CImgColor& color);
    // Shows the opacity alone.
    void PreviewAlpha(float alpha);
    // Stores what Preview shows, as one undo step of the page.
    void Confirm(const imaging::CImgColor& color);
    // Shows the stored colours again; nothing is recorded.
    void Cancel();
    bool Finished() const { return m_finished; }

private:
    imaging::CImgColor ColorFor(const treeNode::CTreeNode& node, const imaging::CImgColor& color) const;

    treeNode::CPaginaTreeNode& m_page;
    bool m_background;
    std::vector<treeNode::CTreeNode*> m_objects;
    imaging::CImgColor m_start;
    bool m_finished = false;
};

} // namespace app
