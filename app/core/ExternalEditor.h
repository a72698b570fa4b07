#pragma once
// ExternalEditor: a placed photograph edited in the image editor the user
// chose ("Modifica immagine"). The editor is started on the photograph's
// full-resolution picture, which is watched from then on; each time the
// editor saves it, the photograph's preview is made again from the saved
// file and the page draws the new picture. Asked first whether to keep the
// original: yes gives the photograph a copy of its picture as a new entry of
// the image list (the editor works on the copy), no lets the editor change
// the picture every use of the entry shows.
//
// The watch is stopped before a project closes (ProjectFlows' stopFileWatch
// hook).
#include "app/core/FileWatch.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <string>

namespace model {
class CUserPrompt;
}
namespace treeNode {
class CImgTreeNode;
class CVelanzaTreeNode;
}

namespace app {

class DocumentEvents;
class ProjectFlows;

class ExternalEditor : public QObject {
    Q_OBJECT
public:
    ExternalEditor(ProjectFlows& flows, model::CUserPrompt& prompt, QObject* parent = nullptr);

    void SetPrompt(model::CUserPrompt& prompt) { m_prompt = &prompt; }
    void SetEvents(DocumentEvents* events) { m_events = events; }
    // The editor's command (BuildEditorCommand); empty: none is set.
    void SetCommand(const QString& command) { m_command = command; }
    const QString& Command() const { return m_command; }

    // Runs the options so the user can name the editor; the command is
    // expected to be set again through SetCommand. Without it the user is
    // not offered to set one.
    std::function<void()> runOptions;
    // The preview of an image list entry was made again (the photo list
    // shows it anew).
    std::function<void(const std::string& thumb)> previewChanged;

    // The photograph the command works on: the one selected object of the
    // current page when it is a photograph whose image list entry the user
    // loaded (not a lab CD's); nothing otherwise.
    static treeNode::CImgTreeNode* EditablePhoto(const treeNode::CVelanzaTreeNode* album);

    // The command: false when it stopped before the editor was started (no
    // page, no editor set, nothing editable, the copy failed, the program
    // could not start).
    bool EditSelected();
    // A watched file was saved: the preview of its entry is made again.
    void OnFileChanged(int id, const QString& path);
    // Forgets every watched file.
    void StopWatch();

    FileWatch& Watch() { return m_watch; }
    // Image list entries under edit, by watch identifier.
    const std::map<int, std::string>& WatchedImages() const { return m_watchedImages; }

private:
    ProjectFlows& m_flows;
    model::CUserPrompt* m_prompt;
    DocumentEvents* m_events = nullptr;
    QString m_command;
    FileWatch m_watch;
    std::map<int, std::string> m_watchedImages;
};

} // namespace app
