#pragma once
// The settings of the text dialog and how they map onto a text node, and
// the two text commands' edits (add a text, change a text), without widgets.
//
// Dialog units: depth in hundredths of the extrusion scale, rotation about x
// in degrees, highlights 0..100 (the specular power is 100 - highlights),
// light distance in tenths, light direction in degrees. Colours are
// 0x00BBGGRR as the project file stores them.
#include "model/Nodes.h"

#include <cstdint>
#include <string>

namespace app {

struct TextSettings {
    std::string text = "Prova";
    std::string face = "Arial";
    bool bold = false;
    bool italic = false;
    uint32_t diffuse = 0x0000FF; // red
    uint32_t specular = 0;
    int depth = 0;           // 0..200
    int rotation = 0;        // -90..90
    int highlights = 0;      // 0..100
    int lightDistance = 0;   // 0..1000
    float lightAngle = 0.0f; // 0..359.9
    bool shadow = false;
    uint32_t shadowColor = 0;

    // Index of the style list: italic + 2 x bold.
    int StyleIndex() const { return (italic ? 1 : 0) + (bold ? 2 : 0); }
    void SetStyleIndex(int i)
    {
        italic = (i & 1) != 0;
        bold = (i & 2) != 0;
    }
};

// The font of the settings: height 72, weight 700 or 400, the italic flag.
treeNode::SLogFont FontOf(const TextSettings& s);

// The settings shown for an existing text (inverse mapping; integers truncated).
TextSettings SettingsOf(const treeNode::CTestoTreeNode& node);

// Writes the settings into a text node: text, font (the mesh is rebuilt),
// colours, depth, rotation about x (y and z untouched), highlights, light,
// shadow.
void ApplySettings(const TextSettings& s, treeNode::CTestoTreeNode& node);

// Adds a text with the settings at the page centre, selected alone, after
// one undo snapshot. Nothing (false) for an empty text.
treeNode::CTestoTreeNode* AddText(treeNode::CPaginaTreeNode& page, const TextSettings& s);

// The text the edit command works on: the one selected direct child of the
// page when it is a text; otherwise nothing.
treeNode::CTestoTreeNode* EditableText(treeNode::CPaginaTreeNode& page);

// Changes a text to the settings after one undo snapshot. False (nothing
// changed) for an empty text.
bool ChangeText(treeNode::CPaginaTreeNode& page, treeNode::CTestoTreeNode& node, const TextSettings& s);

} // namespace app
