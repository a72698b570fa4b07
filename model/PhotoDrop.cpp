// A photograph of the image list dropped on the current page.
#include "model/PhotoDrop.h"

#include "model/ImageList.h"
#include "model/Nodes.h"

namespace treeNode {

namespace {

// Runs the caller's loader when one is given; without one the node is left as built, and the
// loader returns nothing, so it has no way to stop the drop.
void Load(const SPhotoDrop& drop, CImgTreeNode& node)
{
    if (drop.loadPicture)
        drop.loadPicture(node);
}

// Tries the cases in a fixed order: CTRL background, one selected photograph, one selected library
// graphic, one selected masked frame, then a plain add. Without a current page or a list entry for
// thumb it returns null and leaves kind as the caller set it.
CImgTreeNode* Drop(CVelanzaTreeNode& album, const std::string& thumb, const SPhotoDrop& drop, PhotoDropKind& kind)
{
    CPaginaTreeNode* page = album.CurrentPage();
    if (!page || !album.FindImage(thumb))
        return nullptr;
    velz_imagelist::CMImageList& list = album.ImageList();
    auto photo = std::make_unique<CImgTreeNode>("immagine", page, kKindPhoto, thumb);
    photo->SetRotation(0.0f);
    Load(drop, *photo);
    // Recorded after the new node is built and loaded but before anything on the page changes, so
    // the undo snapshot holds the page as it was.
    album.RecordUndo();

    if (drop.background) {
        CSfondoTreeNode* background = page->Background();
        if (!background) {
            page->SetBackground(std::make_unique<CSfondoTreeNode>(page));
            background = page->Background();
        }
        // Only an old background of photograph kind gives back its use of the list; other pictures
        // there are replaced without touching the counts.
        if (CImgTreeNode* old = background->Image(); old && old->Kind() == kKindPhoto)
            list.RemoveReference(old->PictureName());
        CImgTreeNode* shown = photo.get();
        background->SetImage(std::move(photo));
        list.AddReference(thumb);
        kind = PhotoDropKind::Background;
        return shown;
    }

    const NodeList& selection = page->SelectionList();
    CImgTreeNode* selected = selection.size() == 1 ? dynamic_cast<CImgTreeNode*>(selection.front()) : nullptr;
    // In this case the node built above is not used and is destroyed on return; the selected node
    // is reloaded in place instead.
    if (selected && selected->Kind() == kKindPhoto) {
        // The selected photograph keeps its place and shows the new picture.
        if (!selected->PictureName().empty())
            list.RemoveReference(selected->PictureName());
        selected->ReleaseGraphics();
        selected->SetPictureName(thumb);
        selected->SetLoaded(false);
        selected->SetHighResLoaded(false);
        selected->SetGeometryLoaded(false);
        Load(drop, *selected);
        list.AddReference(thumb);
        kind = PhotoDropKind::Replaced;
        return selected;
    }
    if (selected && selected->Kind() == kKindLibraryImage && selected->GetParent()) {
        // The photograph takes the graphic's place in its parent, with its
        // position, size, turn and colours.
        CTreeNode* parent = selected->GetParent();
        // The index is found before removal so the photograph goes in at the same stacking
        // position; after the removal, selected must not be used.
        const int index = parent->IndexOfChild(selected);
        photo->SetParent(parent);
        photo->SetPosition(selected->GetX(), selected->GetY());
        photo->SetScale(selected->GetScaleX(), selected->GetScaleY());
        photo->SetRotation(selected->GetRotation());
        if (const CImgColor* color = selected->GetColor())
            photo->SetColor(*color, false);
        selected->SetSelected(false);
        parent->RemoveChildAt(size_t(index));
        CImgTreeNode* shown = photo.get();
        parent->InsertChild(size_t(index), std::move(photo));
        shown->SetSelected(true);
        list.AddReference(thumb);
        kind = PhotoDropKind::TookGraphic;
        return shown;
    }
    // A frame that is not masked falls through to the plain add.
    if (auto* frame = dynamic_cast<CCorniceTreeNode*>(selected); frame && frame->IsMasked()) {
        photo->SetParent(frame);
        // Sized by drop.scale and centred on the frame, not on the drop point.
        photo->SetScale(drop.scale, drop.scale);
        photo->SetPosition(frame->GetX(), frame->GetY());
        CImgTreeNode* shown = photo.get();
        frame->AddChild(std::move(photo), true);
        list.AddReference(thumb);
        kind = PhotoDropKind::IntoFrame;
        return shown;
    }

    page->ClearSelection();
    photo->SetScale(drop.scale, drop.scale);
    photo->SetPosition(drop.x, drop.y);
    CImgTreeNode* shown = photo.get();
    page->AddChild(std::move(photo), true);
    list.AddReference(thumb);
    kind = PhotoDropKind::Added;
    return shown;
}

} // namespace

// kind starts as None, so a null result always reports None; kindOut may be null when the caller
// does not need the outcome.
CImgTreeNode* AddPhotoAt(CVelanzaTreeNode& album, const std::string& thumb, const SPhotoDrop& drop,
                         PhotoDropKind* kindOut)
{
    PhotoDropKind kind = PhotoDropKind::None;
    CImgTreeNode* shown = Drop(album, thumb, drop, kind);
    if (kindOut)
        *kindOut = kind;
    return shown;
}

} // namespace treeNode
