#pragma once
// Helpers shared by the page operations, the object commands and undo: use
// counts of the project's photographs, selection paths that survive a copy
// of a page, and the memory estimate of a page snapshot.
#include "model/Nodes.h"

#include <cstddef>
#include <vector>

namespace treeNode {

// Adds one use (delta > 0) or removes one (delta < 0) in the album's image
// list for every photograph ("immagine") in the subtree of node, the node
// included. Counts never go below 0; names without an entry are skipped.
void ChangePhotoReferences(CVelanzaTreeNode& album, CTreeNode& node, int delta);
// Sets every entry's use count to the number of photographs placed on the
// pages (anywhere in a page's objects, plus a background picture).
void RecountPhotoReferences(CVelanzaTreeNode& album);

// Clears the selected flag of node and of every node below it.
void DeselectSubtree(CTreeNode& node);

// The place of a node below a page: child indices from the page down.
using NodePath = std::vector<size_t>;
bool PathInPage(const CPaginaTreeNode& page, const CTreeNode* node, NodePath& path);
CTreeNode* NodeAtPath(const CPaginaTreeNode& page, const NodePath& path);
// Selects in copy the nodes selected in original, in the order of the
// original's selection list (copy must have the original's shape).
void CopySelection(const CPaginaTreeNode& original, CPaginaTreeNode& copy);

// Rough number of bytes a page snapshot holds (nodes and their strings).
size_t EstimatePageBytes(const CPaginaTreeNode& page);

} // namespace treeNode
