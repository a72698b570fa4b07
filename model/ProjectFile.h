#pragma once
// The project file ("velanza.vzp", and templates ".vzt"): the scene tree as
// XML text, read and written.
#include <functional>
#include <memory>
#include <string>

namespace treeNode {
class CVelanzaTreeNode;
class IRenderContext;
}

namespace model {

// Verifies the signature of the file at path; true when it matches.
using SignatureCheck = std::function<bool(const std::string& path)>;

// The file text of the album (the root's SaveXml into a fresh document).
// Clears the album's structure-changed flag and the pages' modified flags.
std::string TreeToText(treeNode::CVelanzaTreeNode& root);
// Builds an album from file text; nothing (with a reason) when the text is
// not well-formed, nests too deep, or holds no element.
std::unique_ptr<treeNode::CVelanzaTreeNode>
TreeFromText(const std::string& bytes, treeNode::IRenderContext* renderContext, std::string* error = nullptr);

// Writes the album to path (replacing the file through a temporary one).
// It neither signs the file nor writes the image list.
bool SaveTree(const std::string& path, treeNode::CVelanzaTreeNode& root, std::string* error = nullptr);
// Reads an album; with a signature check the file must verify first.
std::unique_ptr<treeNode::CVelanzaTreeNode> LoadTree(const std::string& path, treeNode::IRenderContext* renderContext,
                                                     const SignatureCheck& check = {}, std::string* error = nullptr);

} // namespace model
