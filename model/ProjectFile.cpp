/*
 * Turns an album into XML text and back with TinyXML, and writes or reads it as a project file.
 * SaveTree hands the text of TreeToText to WriteFileAtomically. LoadTree reads the bytes, parses
 * them, runs the optional signature check on the path, and only then builds the album from the
 * document's first element.
 */
#include "model/ProjectFile.h"

#include "model/Nodes.h"
#include "model/XmlText.h"

#include <tinyxml.h>

namespace model {

std::string TreeToText(treeNode::CVelanzaTreeNode& root)
{
    TiXmlDocument doc;
    root.SaveXml(&doc);
    return PrintXml(doc);
}

std::unique_ptr<treeNode::CVelanzaTreeNode> TreeFromText(const std::string& bytes,
                                                         treeNode::IRenderContext* renderContext, std::string* error)
{
    TiXmlDocument doc;
    if (!ParseXml(bytes, doc, error))
        return nullptr;
    // The first element is the album, whatever its name.
    return std::make_unique<treeNode::CVelanzaTreeNode>(doc.FirstChildElement(), renderContext);
}

bool SaveTree(const std::string& path, treeNode::CVelanzaTreeNode& root, std::string* error)
{
    return WriteFileAtomically(path, TreeToText(root), error);
}

std::unique_ptr<treeNode::CVelanzaTreeNode> LoadTree(const std::string& path, treeNode::IRenderContext* renderContext,
                                                     const SignatureCheck& check, std::string* error)
{
    std::string bytes;
    if (!ReadFileBytes(path, bytes, error))
        return nullptr;
    TiXmlDocument doc;
    if (!ParseXml(bytes, doc, error))
        return nullptr;
    // An empty SignatureCheck skips the check; it runs after parsing, so text that is not
    // well-formed reports the parse error rather than a signature mismatch.
    if (check && !check(path)) {
        if (error)
            *error = "the signature does not match";
        return nullptr;
    }
    return std::make_unique<treeNode::CVelanzaTreeNode>(doc.FirstChildElement(), renderContext);
}

} // namespace model
