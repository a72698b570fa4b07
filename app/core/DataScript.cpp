#include "app/core/DataScript.h"

#include "model/Nodes.h"

namespace app {

namespace {

// Blanks as the program trims them: spaces and tabs at either end.
std::string Trimmed(const std::string& s)
{
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const size_t last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

} // namespace

CIDispatchIEExt::CIDispatchIEExt(QObject* parent)
    : QObject(parent)
{}

std::vector<std::pair<std::string, std::string>> DataVariables(const treeNode::CDatiTreeNode& data)
{
    return data.Variables();
}

void CIDispatchIEExt::BindDataNode(treeNode::CDatiTreeNode* data, treeNode::CVelanzaTreeNode* album)
{
    m_data = data;
    m_album = album;
    m_params.clear();
    if (data)
        for (const auto& [name, value] : DataVariables(*data))
            m_params[name] = value;
}

QVariant CIDispatchIEExt::VELZ_GetParam(const QString& name) const
{
    const auto it = m_params.find(name.toStdString());
    if (it == m_params.end())
        return QVariant(); // null for the page, not an empty string
    return QString::fromStdString(it->second);
}

void CIDispatchIEExt::VELZ_SetParam(const QString& name, const QString& value)
{
    if (!m_data)
        return;
    m_params[name.toStdString()] = value.toStdString();
}

void CIDispatchIEExt::VELZ_Confirm()
{
    if (!m_data)
        return;
    treeNode::VariableList variables;
    for (const auto& [name, value] : m_params) {
        const std::string n = Trimmed(name);
        if (!n.empty())
            variables.emplace_back(n, Trimmed(value));
    }
    // Through the album the write is one step of undo (none when nothing
    // changed) and marks the project changed.
    if (m_album && m_album->Data() == m_data)
        m_album->ChangeData(variables);
    else
        m_data->SetVariables(variables);
    m_data = nullptr;
    emit confirmed();
}

void CIDispatchIEExt::VELZ_Cancel()
{
    if (!m_data)
        return;
    m_data = nullptr;
    emit cancelled();
}

void CIDispatchIEExt::VELZ_Resize(int width, int height)
{
    if (!m_data)
        return;
    emit resizeRequested(width, height);
}

} // namespace app
