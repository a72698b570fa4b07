#pragma once
// The thumbnail lists of the browser bars. CImgListView shows pictures of a
// folder (or of a list of names) as icons and fills itself on a worker
// thread: at most one worker per list, a new fill stops the running one
// first, and the thumbnails reach the list through queued calls stamped with
// the fill they belong to, so nothing of a stopped fill is ever shown.
//
// The subclasses say which files they take and what a drop onto the page
// view or a double click does: frames, effects and library images of the
// graphics bar, the project's photographs, the pages of the album and the
// page templates (both drawn by the offscreen renderer).
#include <QImage>
#include <QListWidget>
#include <QPixmap>
#include <QRect>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QMenu;

namespace treeNode {
class CVelanzaTreeNode;
}
namespace editor {
class PageView;
}

// Mime type of an item dragged out of a browser list: the list's object
// name and the item's index and name.
inline constexpr const char* kBrowserItemMime = "application/x-orlimba-browser-item";

// Where a picture w x h goes in a cell: its aspect kept, centred, whole pixels.
QRect FitThumbnail(int cellWidth, int cellHeight, int pictureWidth, int pictureHeight);

// A thumbnail of the picture file at path drawn into a cell of the given size
// on background (transparent pictures over a pale pink, as the lists show
// them). Decodes a reduced copy only (at most 256 pixels on the long side);
// decodedSize tells what was decoded. A null image when the file is no
// readable picture.
QImage DrawPictureThumbnail(const std::string& path, int cellWidth, int cellHeight, QColor background,
                            QSize* decodedSize = nullptr);

// The pointers of a drag out of a list, their hot spot at the top-left
// corner: over the page view, which takes the item (the drop pointer), and
// over the list the item came from (the arrow).
QPixmap DropPointer();
QPixmap ListPointer();

class CImgListView : public QListWidget {
    Q_OBJECT
public:
    explicit CImgListView(QWidget* parent = nullptr);
    ~CImgListView() override;

    // The folder the list shows (names are relative to it).
    void SetFolder(const std::string& folder) { m_folder = folder; }
    const std::string& Folder() const { return m_folder; }
    // Style sub-folder of the library (empty: none) and whether the list
    // shows the custom graphics.
    void SetStyle(const std::string& style) { m_style = style; }
    const std::string& Style() const { return m_style; }
    void SetCustom(bool custom) { m_custom = custom; }
    bool IsCustom() const { return m_custom; }
    void SetThumbnailSize(int width, int height);
    // "Icon Spacing": the distance between icons in thousandths of the
    // thumbnail size; 0 leaves the list's own spacing.
    void SetIconSpacing(int thousandths) { m_iconSpacing = thousandths; }
    QSize ThumbnailSize() const { return {m_thumbWidth, m_thumbHeight}; }

    // The names of the items, in item order.
    const std::vector<std::string>& Names() const { return m_names; }
    bool IsLoading() const { return m_loading; }

    // Fills from the names given (pictures of the folder), in that order;
    // names that are no picture are left out.
    void FillFromNames(const std::vector<std::string>& names);
    // Fills from the pictures of the folder (of its style sub-folder when a
    // style is set).
    void FillFromFolder();
    // More pictures of the folder at the end, drawn on a worker; false (and
    // nothing started) while a fill runs.
    bool AppendFromNames(const std::vector<std::string>& names);
    // One more picture of the folder at the end.
    void AddFile(const std::string& name);
    // The picture of item `name` changed on disk: its thumbnail alone is
    // drawn again (after a running fill, which may have read the old file).
    void RedrawItem(const std::string& name);
    // Stops a running fill and empties the list.
    void Clear();
    // Stops a running fill; what it added so far stays.
    void StopFill();

    // What a drop of item `name` onto the page view at a screen point does.
    virtual bool DropOnPage(editor::PageView& view, QPoint screen, const std::string& name);
    // Moves an item within the list (a drag onto its own list).
    virtual void MoveItem(int from, int to);
    // Whether a file of the folder belongs in this list (called on the worker).
    virtual bool AcceptFile(const std::string& path) const;

    // The page view drops and double clicks go to (null: none).
    void SetPageView(editor::PageView* view) { m_pageView = view; }
    editor::PageView* PageView() const { return m_pageView; }
    // Whether a project is open (drags and context menus need one).
    void SetProjectOpen(bool open) { m_projectOpen = open; }

    // What a drag of item `row` carries (owned by the caller).
    QMimeData* ItemMimeData(int row) const { return row >= 0 && row < count() ? mimeData({item(row)}) : nullptr; }

    // Where an item dropped at pos (viewport pixels) onto this list would go:
    // the gap before item `gap` (count(): after the last). -1 when there is
    // no item.
    int GapAt(QPoint pos) const;
    // From and to of MoveItem for a drag of item `from` into gap `gap`;
    // nothing when the item would stay where it is.
    static std::optional<std::pair<int, int>> MoveForGap(int from, int gap);

signals:
    // A fill ended (finished, stopped or failed).
    void fillFinished();

protected:
    // One item of a fill: its name and thumbnail.
    struct Result {
        std::string name;
        QImage thumbnail;
        QString text;
        int replace = -1; // the item whose picture this is; -1: a new item
    };
    // Runs on the worker; push hands each result to the list; cancelled
    // says when to stop.
    using Job = std::function<void(const std::function<void(Result)>& push, const std::function<bool()>& cancelled)>;
    // Stops a running fill, empties the list (unless keepItems) and starts
    // job on a new worker.
    void StartFill(Job job, bool keepItems = false);
    // A delivered result replaced the picture of item index.
    virtual void OnItemReplaced(int index);
    // Called for every item a fill adds, on the user-interface thread.
    virtual void OnItemAdded(int index);
    // The thumbnail job of the picture files given (full paths with their item names).
    Job PictureJob(std::vector<std::pair<std::string, std::string>> files) const;
    // The path of a name of the folder.
    std::string PathOf(const std::string& name) const;
    int Generation() const { return m_generation; }

    void startDrag(Qt::DropActions supportedActions) override;
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
    QStringList mimeTypes() const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // A double click on an item: what a drop at the page centre does.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Files dropped from the file manager (local paths); nothing in the base.
    virtual bool DropFiles(const std::vector<std::string>& paths);
    // Whether items may be moved by dragging them within the list.
    bool m_reorderable = false;

    std::vector<std::string> m_names;
    QColor m_background;

private:
    void Deliver(int generation, Result result);
    // Takes every result the worker has queued since the last call.
    void DeliverPending();
    void Finish(int generation);

    std::string m_folder;
    std::string m_style;
    bool m_custom = false;
    int m_thumbWidth = 96;
    int m_thumbHeight = 96;
    int m_iconSpacing = 0;
    bool m_loading = false;
    bool m_projectOpen = false;
    std::vector<std::string> m_redrawAfterFill;
    int m_generation = 0;
    std::atomic<bool> m_cancel{false};
    std::thread m_worker;
    // Results the worker has made and the list has not taken yet, with
    // their fill's number; one queued call takes them all, so a list that
    // falls behind adds its items in batches rather than one event each.
    std::mutex m_pendingLock;
    std::vector<std::pair<int, Result>> m_pending;
    bool m_drainPosted = false;
    editor::PageView* m_pageView = nullptr;
};

// The frames of the library ("Cornici"): their window maps (".msk") are no items.
class CCorniciImgListView : public CImgListView {
    Q_OBJECT
public:
    using CImgListView::CImgListView;
    bool AcceptFile(const std::string& path) const override;
    bool DropOnPage(editor::PageView& view, QPoint screen, const std::string& name) override;
};

// The effect masks ("Effetti"): a drop applies the effect to the selection.
class CEffettiImgListView : public CImgListView {
    Q_OBJECT
public:
    using CImgListView::CImgListView;
    bool DropOnPage(editor::PageView& view, QPoint screen, const std::string& name) override;
};

// The library pictures ("Immagini").
class CImmaginiImgListView : public CImgListView {
    Q_OBJECT
public:
    using CImgListView::CImgListView;
    bool DropOnPage(editor::PageView& view, QPoint screen, const std::string& name) override;
};

// The project's photographs: the in-use mark, the "Elimina" context menu,
// reordering, imports dropped from the file manager.
class CFotoImgListView : public CImgListView {
    Q_OBJECT
public:
    explicit CFotoImgListView(QWidget* parent = nullptr);
    void SetAlbum(treeNode::CVelanzaTreeNode* album, const std::string& projectFolder);
    treeNode::CVelanzaTreeNode* Album() const { return m_album; }
    // The photograph of item i is placed on a page (its use count is not 0).
    bool ItemInUse(int i) const;
    // Whether "Elimina" of the context menu may remove the selected photograph.
    bool CanDeleteSelected() const;
    // Removes the selected photograph from the project (when unused).
    bool DeleteSelected();
    QMenu* PhotoMenu() const { return m_menu; }

    bool DropOnPage(editor::PageView& view, QPoint screen, const std::string& name) override;
    void MoveItem(int from, int to) override;

    // Imports the picture files into the project (sorted by path), as
    // "Carica immagini" does; set by the window.
    std::function<bool(const std::vector<std::string>& paths)> importFiles;

signals:
    // SHIFT double click: the user wants to crop this photograph.
    void cropRequested(int imageIndex);
    // The project's image list changed here (an item moved or was removed).
    void imageListChanged();

protected:
    bool DropFiles(const std::vector<std::string>& paths) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    treeNode::CVelanzaTreeNode* m_album = nullptr;
    std::string m_projectFolder;
    QMenu* m_menu = nullptr;
    QAction* m_delete = nullptr;
};

// Lists of page pictures (256 x 128) drawn by the offscreen renderer on the
// list's worker, from a copy of the pages made on the user-interface thread.
class CPageListView : public CImgListView {
    Q_OBJECT
public:
    explicit CPageListView(QWidget* parent = nullptr);
};

// The pages of the album: one item per page, its number as text.
// Double click goes to the page; dragging an item reorders the album.
class CPageImgListView : public CPageListView {
    Q_OBJECT
public:
    explicit CPageImgListView(QWidget* parent = nullptr);
    void SetAlbum(treeNode::CVelanzaTreeNode* album) { m_album = album; }
    // Redraws every page.
    void RebuildPages();
    // Redraws the pages given (their items exist).
    void UpdatePageThumbnails(const std::vector<int>& pages);
    void MoveItem(int from, int to) override;
    bool DropOnPage(editor::PageView&, QPoint, const std::string&) override { return false; }

    // Runs a page move through the program (with its undo); false when the
    // album did not move. Without it the album's own page moves are used.
    std::function<bool(int from, int to)> movePage;
    // Goes to page i (double click).
    std::function<void(int page)> goToPage;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void OnItemAdded(int index) override;
    void OnItemReplaced(int index) override;

private:
    void RenderPages(std::vector<int> pages, bool rebuild);
    treeNode::CVelanzaTreeNode* m_album = nullptr;
    // Pages waiting for their picture while a rebuild runs.
    std::vector<int> m_pending;
    bool m_rebuilding = false;
};

// The page templates of the library: each template file's current page.
class CTemplateListView : public CPageListView {
    Q_OBJECT
public:
    using CPageListView::CPageListView;
    // Fills from the "*.vzt" files of the folder; items are full paths.
    void FillFromTemplates(const std::string& folder);
    // Adds one template file at the end (after a page template was saved).
    void AddTemplate(const std::string& path);
    bool DropOnPage(editor::PageView& view, QPoint screen, const std::string& name) override;
};
