/*
 * Installs the handlers for three commands that act on the engine's current page. The colour
 * command opens CDlgImgColor. The background command goes through BackgroundColour, which chooses
 * between the image colour dialog and a plain colour chooser. The clip command needs exactly one
 * selected photo; CreateClip runs CutPhotograph (crop dialog, adding the cut to the image list and
 * saving it) and then places the result over that photo. The handlers capture engine and events by
 * reference, so both must outlive the installed handlers.
 */
#include "app/gui/ObjectDialogs.h"

#include "app/core/CommandEngine.h"
#include "app/core/DocumentEvents.h"
#include "app/gui/CropDlg.h"
#include "app/gui/DlgImgColor.h"
#include "model/ClipPicture.h"
#include "model/Nodes.h"
#include "model/PlaceObjects.h"
#include "model/TreeNodeHelper.h"
#include "resources/StringIds.h"
#include "resources/Strings.h"

#include <QApplication>
#include <QColorDialog>
#include <QMessageBox>

namespace {

// Gives a photo only when the selection holds exactly one node and that node is of the photo kind;
// an empty selection, or two selected nodes, gives null. The dynamic_cast also gives null if the
// node is not a CImgTreeNode.
treeNode::CImgTreeNode* SelectedPhoto(treeNode::CPaginaTreeNode& page)
{
    const treeNode::NodeList& selection = page.SelectionList();
    if (selection.size() != 1 || selection.front()->Kind() != treeNode::kKindPhoto)
        return nullptr;
    return dynamic_cast<treeNode::CImgTreeNode*>(selection.front());
}

// A background that carries an image gets the full colour dialog. Otherwise the chooser starts
// from white, or from the background's components read as fractions from 0 to 1.
void BackgroundColour(treeNode::CPaginaTreeNode& page, app::DocumentEvents& events, QWidget* parent)
{
    treeNode::CSfondoTreeNode* background = page.Background();
    if (background && background->HasImage()) {
        CDlgImgColor dlg(page, true, &events, parent);
        dlg.exec();
        return;
    }
    QColor initial = Qt::white;
    if (background)
        initial = QColor::fromRgbF(background->red, background->green, background->blue);
    // Qt's chooser keeps its custom colours for the whole run of the program.
    const QColor chosen = QColorDialog::getColor(initial, parent, res::Text(res::IDS_CMD_BACKGROUND_COLOR).remove('&'));
    // A cancelled chooser returns an invalid colour, and then nothing is applied to the page.
    if (chosen.isValid())
        page.ApplyBackgroundColor(chosen.red(), chosen.green(), chosen.blue());
}

} // namespace

const velz_imagelist::CMImg* CutPhotograph(treeNode::CVelanzaTreeNode& album, const std::string& thumb, QWidget* parent)
{
    treeNode::CTreeNodeHelper* host = treeNode::GetTreeNodeHelper();
    // No cut is possible without the tree node helper, or when thumb is not in the album's image
    // list.
    if (!host || !album.ImageList().Find(thumb))
        return nullptr;
    // The cut is made from the full-resolution picture; the pane shows a reduced copy.
    const std::string path = host->GetPicturePath(treeNode::kKindPhoto, false, thumb, false);
    CCropDlg dlg(path, parent);
    if (dlg.exec() != QDialog::Accepted)
        return nullptr;
    const editor::CImageEditPane& pane = *dlg.Pane();
    crop::CClipPictureSource source(pane.Picture(), pane.Region(), pane.CurveTension(), pane.Feather());
    const std::string folder = host->GetProjectFolder();
    std::string error;
    // The wait cursor covers both adding the picture and saving the list, and it is restored
    // before either outcome is reported.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const velz_imagelist::CMImg* entry = album.ImageList().AddCroppedImage(folder, source, &error);
    // The list on disk names the new picture at once, as an import does.
    if (entry)
        album.ImageList().SaveImageList(folder, &error);
    QApplication::restoreOverrideCursor();
    if (!entry) {
        // The crop source's own error, when it has one, replaces the message left by the image
        // list.
        if (!source.Result().error.empty())
            error = source.Result().error;
        QMessageBox::warning(parent, res::Text(res::IDS_DLG_CROP), QString::fromStdString(error));
        return nullptr;
    }
    return entry;
}

treeNode::CImgTreeNode* CreateClip(treeNode::CVelanzaTreeNode& album, treeNode::CImgTreeNode& photo,
                                   app::DocumentEvents* events, QWidget* parent)
{
    treeNode::CTreeNodeHelper* host = treeNode::GetTreeNodeHelper();
    // CutPhotograph already returns null when there is no helper, so a missing host never opens
    // the dialog.
    const velz_imagelist::CMImg* entry = CutPhotograph(album, photo.PictureName(), parent);
    if (!host || !entry)
        return nullptr;
    treeNode::CImgTreeNode* clip = treeNode::PlaceClip(photo, entry->thumb, treeNode::LoadPictureSize);
    // One notification marks the page content, the selection and the undo stacks as changed.
    if (events)
        events->Notify(app::PageContent | app::Selection | app::UndoStacks);
    host->Invalidate();
    return clip;
}

void InstallObjectDialogs(app::CommandEngine& engine, app::DocumentEvents& events, QWidget* parent)
{
    engine.SetHandler(app::ID_COLOR, [&engine, &events, parent] {
        if (treeNode::CPaginaTreeNode* page = engine.CurrentPage()) {
            CDlgImgColor dlg(*page, false, &events, parent);
            dlg.exec();
        }
    });
    engine.SetHandler(app::ID_BACKGROUND_COLOR, [&engine, &events, parent] {
        if (treeNode::CPaginaTreeNode* page = engine.CurrentPage())
            BackgroundColour(*page, events, parent);
    });
    engine.SetHandler(app::ID_CREATE_CLIP, [&engine, &events, parent] {
        treeNode::CPaginaTreeNode* page = engine.CurrentPage();
        treeNode::CImgTreeNode* photo = page ? SelectedPhoto(*page) : nullptr;
        // Both a selected photo and an open album are needed; otherwise the command does nothing.
        if (photo && engine.Album())
            CreateClip(*engine.Album(), *photo, &events, parent);
    });
}
