/*
 * Hands the single selected photograph to an external editor program and refreshes its preview
 * when the edited file changes. EditSelected checks the selection, asks for an editor command
 * through runOptions when none is set, optionally copies the picture into a new image-list entry
 * so the original is kept, then registers a file watch and starts the editor. The watch id is
 * mapped to the picture name in m_watchedImages; OnFileChanged uses that map to find the list
 * entry, rewrites its preview through a temporary file and a rename, and makes the current page
 * reload its pictures. The previewChanged and runOptions callbacks and m_events are optional and
 * are tested before each use.
 */
#include "app/core/ExternalEditor.h"

#include "app/core/DocumentEvents.h"
#include "app/core/Options.h"
#include "app/core/ProjectFlows.h"
#include "imaging/Image.h"
#include "imaging/ImageFile.h"
#include "model/FileNames.h"
#include "model/ImageList.h"
#include "model/Nodes.h"
#include "model/ProjectSubfolder.h"
#include "model/TreeNodeHelper.h"
#include "model/UserPrompt.h"
#include "model/VelanzaDoc.h"
#include "resources/StringIds.h"
#include "resources/Strings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>

namespace app {

using treeNode::CImgTreeNode;
using treeNode::CVelanzaTreeNode;

ExternalEditor::ExternalEditor(ProjectFlows& flows, model::CUserPrompt& prompt, QObject* parent)
    : QObject(parent)
    , m_flows(flows)
    , m_prompt(&prompt)
    , m_watch(this)
{
    connect(&m_watch, &FileWatch::fileChanged, this, &ExternalEditor::OnFileChanged);
}

// Returns null unless exactly one object is selected, it is a photograph node, and its image-list
// entry exists with kind 1.
CImgTreeNode* ExternalEditor::EditablePhoto(const CVelanzaTreeNode* album)
{
    const treeNode::CPaginaTreeNode* page = album ? album->CurrentPage() : nullptr;
    if (!page || page->SelectionList().size() != 1)
        return nullptr;
    auto* photo = dynamic_cast<CImgTreeNode*>(page->SelectionList().front());
    if (!photo || photo->Kind() != treeNode::kKindPhoto)
        return nullptr;
    const velz_imagelist::CMImg* entry = album->FindImage(photo->PictureName());
    return entry && entry->kind == 1 ? photo : nullptr;
}

namespace {

std::string PicturePath(const CImgTreeNode& photo, bool lowResolution, const std::string& name)
{
    treeNode::CTreeNodeHelper* host = treeNode::GetTreeNodeHelper();
    return host ? host->GetPicturePath(treeNode::kKindPhoto, lowResolution, name, photo.IsPersonal()) : std::string();
}

} // namespace

bool ExternalEditor::EditSelected()
{
    CVelanzaTreeNode* album = m_flows.Album();
    treeNode::CPaginaTreeNode* page = album ? album->CurrentPage() : nullptr;
    if (!page || !m_flows.Doc())
        return false;
    const std::string caption = res::TextStd(res::IDS_APP_TITLE);
    // With no command set, the user is asked only when a runOptions callback exists. The command
    // is checked again after the options dialog, because the user may leave it blank.
    if (m_command.isEmpty()) {
        if (!runOptions
            || m_prompt->AskYesNo(res::TextStd(res::IDS_ASK_SET_EXTERNAL_EDITOR), caption, model::PromptIcon::Question)
                       != model::PromptAnswer::Yes)
            return false;
        runOptions();
        if (m_command.isEmpty())
            return false;
    }
    CImgTreeNode* photo = EditablePhoto(album);
    if (!photo)
        return false;
    const std::string projectFolder = m_flows.Doc()->ProjectFolder();
    velz_imagelist::CMImageList& list = album->ImageList();
    if (m_prompt->AskYesNo(res::TextStd(res::IDS_ASK_KEEP_ORIGINAL), caption, model::PromptIcon::Question)
        == model::PromptAnswer::Yes) {
        // The editor works on a copy that becomes a picture of its own; the
        // photograph shows the copy, the other uses keep the original.
        std::string error;
        const std::string original = PicturePath(*photo, false, photo->PictureName());
        const velz_imagelist::CMImg* copy = list.AddImageFile(original, projectFolder, &error);
        if (!copy) {
            // Editing the original instead would lose what the user asked to keep.
            m_prompt->ShowMessage(error, caption, model::PromptIcon::Error);
            return false;
        }
        // Undo is recorded before the picture name changes so that undo brings back the original
        // reference. The reference counts move from the old name to the new one.
        album->RecordUndo();
        list.RemoveReference(photo->PictureName());
        photo->SetPictureName(copy->thumb);
        list.AddReference(copy->thumb);
        // Releasing the graphics and clearing the loaded flag makes the photograph load the copy
        // instead of the cached original.
        photo->ReleaseGraphics();
        photo->SetLoaded(false);
        // A failed list save is only reported; the edit continues with the copy in memory.
        if (!list.SaveImageList(projectFolder, &error))
            m_prompt->ShowMessage(error, caption, model::PromptIcon::Error);
        if (previewChanged)
            previewChanged(copy->thumb);
        if (m_events)
            m_events->Notify(PageContent | UndoStacks);
    }
    // The path is computed after the possible copy, so the editor gets the copy's file when the
    // user chose to keep the original.
    const QString path = QString::fromStdString(PicturePath(*photo, false, photo->PictureName()));
    if (path.isEmpty()) {
        // No file to hand over (a link or a file where the picture's folder
        // should be): the editor is never started on something outside.
        const std::string reference = m_flows.Doc()->ProjectFolder();
        std::string why = model::ProjectSubfolderProblem(model::Utf8Path(reference), velz_imagelist::kReferenceFolder);
        m_prompt->ShowMessage(why.empty() ? "no picture file for " + photo->PictureName() : why, caption,
                              model::PromptIcon::Error);
        return false;
    }
    // An id of 0 means the watch failed and is not recorded; OnFileChanged then ignores that file.
    const int id = m_watch.Add(path);
    if (id != 0)
        m_watchedImages[id] = photo->PictureName();
    const std::optional<EditorLaunch> launch = EditorCommandLine(m_command, path);
    // The code stays 2 when no command line could be built, because StartEditor is never called in
    // that case.
    int code = 2;
    if (!launch || !StartEditor(*launch, &code)) {
        // The watch stays: the user may start the editor by hand.
        m_prompt->ShowMessage(res::Text(res::IDS_EXTERNAL_START_ERROR)
                                      .replace(QStringLiteral("%u"), QString::number(code))
                                      .toStdString(),
                              res::TextStd(res::IDS_CAPTION_EXTERNAL_START), model::PromptIcon::Error);
        return false;
    }
    return true;
}

// The map holds picture names rather than nodes, so an entry removed from the list in the meantime
// is simply skipped.
void ExternalEditor::OnFileChanged(int id, const QString& path)
{
    CVelanzaTreeNode* album = m_flows.Album();
    treeNode::CPaginaTreeNode* page = album ? album->CurrentPage() : nullptr;
    if (!page)
        return;
    const auto it = m_watchedImages.find(id);
    if (it == m_watchedImages.end())
        return;
    const velz_imagelist::CMImg* entry = album->ImageList().Find(it->second);
    if (!entry)
        return;
    const std::string thumb = entry->thumb;
    treeNode::CTreeNodeHelper* host = treeNode::GetTreeNodeHelper();
    // The preview is looked up as a low-resolution, non-personal picture under the entry's thumb
    // name.
    const QString preview =
            host ? QString::fromStdString(host->GetPicturePath(treeNode::kKindPhoto, true, thumb, false)) : QString();
    imaging::CImage image;
    imaging::ImageLoadResult read;
    // The edited file is decoded only when a preview path exists, reduced to fit the preview size.
    if (!preview.isEmpty())
        read = imaging::LoadReduced(
                image, path.toStdString(),
                {.channels = 0, .limit = velz_imagelist::kPreviewSize, .fit = true, .convert = true});
    // The preview folder is opened without following a link, and the new
    // preview is written and renamed through it.
    const model::CProjectSubfolder previews =
            read ? model::CProjectSubfolder::Open(model::Utf8Path(m_flows.Doc() ? m_flows.Doc()->ProjectFolder() : ""),
                                                  velz_imagelist::kPreviewFolder,
                                                  model::CProjectSubfolder::Mode::OpenExisting)
                 : model::CProjectSubfolder();
    const QString previewPath = QString::fromStdString(model::PathUtf8(previews.File(thumb)));
    if (read && previews.IsOpen() && !previewPath.isEmpty()) {
        // Written beside the old preview and renamed over it: a preview is
        // never left half written (the editor may still be saving).
        QTemporaryFile temp(QString::fromStdString(model::PathUtf8(previews.Path()))
                            + QStringLiteral("/.preview-XXXXXX.jpg"));
        // Auto-remove deletes the temporary file if saving or renaming fails. It is turned off
        // after a successful rename, since the file then lives under the preview's name.
        temp.setAutoRemove(true);
        if (temp.open()) {
            // The temporary file is opened only to reserve a unique name; it is closed so SaveJpeg
            // can write it by that name.
            temp.close();
            const imaging::ImageFileResult saved =
                    imaging::SaveJpeg(image, temp.fileName().toStdString(), {velz_imagelist::kPreviewQuality, 0, true});
            if (saved
                && std::rename(QFile::encodeName(temp.fileName()).constData(),
                               QFile::encodeName(previewPath).constData())
                           == 0) {
                temp.setAutoRemove(false);
                if (previewChanged)
                    previewChanged(thumb);
            }
        }
    }
    // The page loads its pictures again on the next frame.
    page->ReleaseGraphics();
    page->SetViewChanged(true);
    if (m_events)
        m_events->Notify(PageContent);
}

// Ends all file watching; ids kept in m_watchedImages no longer receive changes.
void ExternalEditor::StopWatch() { m_watch.Stop(); }

} // namespace app
