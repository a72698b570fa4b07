#pragma once
// CIDispatchIEExt: the scripting object of the project data page. The page
// (the lab's order form) reads and writes the project's variables through
// five methods:
//
//     VELZ_GetParam(name)        the value, or null when there is no such variable
//     VELZ_SetParam(name, value) changes the working copy
//     VELZ_Confirm()             writes the working copy into the project, closes
//     VELZ_Cancel()              closes, dropping the working copy
//     VELZ_Resize(width, height) resizes the dialog
//
// Each run of the dialog starts from a fresh working copy of the data node's
// variables (BindDataNode); only VELZ_Confirm writes it back: every variable
// is replaced by the copy's entries in name order, names and values trimmed
// of blanks, entries whose name is blank dropped. The write is one step of the
// album's undo and marks the project changed; a confirmation that changes no
// variable does neither.
//
// The object holds no widget: the dialog follows its signals, and the web
// page reaches it through a web channel (only the page the dialog was made
// for, see DatiVelanzaDlg).
#include <QObject>
#include <QString>
#include <QVariant>

#include <map>
#include <string>

namespace treeNode {
class CDatiTreeNode;
class CVelanzaTreeNode;
}

namespace app {

class CIDispatchIEExt : public QObject {
    Q_OBJECT
public:
    using Params = std::map<std::string, std::string>; // UTF-8 name -> value

    explicit CIDispatchIEExt(QObject* parent = nullptr);

    // Takes a fresh working copy of the node's variables (a later variable of
    // the same name wins). A confirmation is written through the album, when
    // data is the album's.
    void BindDataNode(treeNode::CDatiTreeNode* data, treeNode::CVelanzaTreeNode* album);
    const Params& Parameters() const { return m_params; }

    // The five methods. A method called while nothing is bound does nothing.
    Q_INVOKABLE QVariant VELZ_GetParam(const QString& name) const;
    Q_INVOKABLE void VELZ_SetParam(const QString& name, const QString& value);
    Q_INVOKABLE void VELZ_Confirm();
    Q_INVOKABLE void VELZ_Cancel();
    Q_INVOKABLE void VELZ_Resize(int width, int height);

signals:
    // The working copy was written into the project (the dialog closes with OK).
    void confirmed();
    // The page asked to close without writing.
    void cancelled();
    void resizeRequested(int width, int height);

private:
    treeNode::CDatiTreeNode* m_data = nullptr;
    treeNode::CVelanzaTreeNode* m_album = nullptr;
    Params m_params;
};

// The data node's variables in node order as (name, value) pairs.
std::vector<std::pair<std::string, std::string>> DataVariables(const treeNode::CDatiTreeNode& data);

} // namespace app
