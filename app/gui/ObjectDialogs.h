#pragma once
// The commands that open the object dialogs on the current page: the colour
// dialog of the selection ("Colore"), the background colour ("Colore" of
// Sfondo: the colour dialog for a background picture, the colour chooser
// otherwise) and "Crea ritaglio", the crop dialog that cuts a new
// photograph out of the selected one.
#include <string>

namespace app {
class CommandEngine;
class DocumentEvents;
}
namespace treeNode {
class CImgTreeNode;
class CVelanzaTreeNode;
}
namespace velz_imagelist {
class CMImg;
}
class QWidget;

// Installs the three commands' actions; dialogs open over parent.
void InstallObjectDialogs(app::CommandEngine& engine, app::DocumentEvents& events, QWidget* parent);

// The crop dialog on the full-resolution picture of the image list entry
// thumb; on Conferma the cut is stored in the project (picture in rif/,
// preview, image list written at once) and its new entry returned. Nothing
// when cancelled or when the cut failed (the user is told).
const velz_imagelist::CMImg* CutPhotograph(treeNode::CVelanzaTreeNode& album, const std::string& thumb,
                                           QWidget* parent);

// The crop dialog on photo; on Conferma the cut is stored in the project
// (picture, preview, image list) and laid over photo on its page. The new
// photograph, or nothing (cancelled, or the cut failed: the user is told).
treeNode::CImgTreeNode* CreateClip(treeNode::CVelanzaTreeNode& album, treeNode::CImgTreeNode& photo,
                                   app::DocumentEvents* events, QWidget* parent);
