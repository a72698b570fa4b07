#pragma once
// The contents of the three browser bars and how they follow the program:
// the graphics bar (frames, effects, library pictures, page templates in
// tabs), the photo bar and the page bar. The lists refill when the style
// changes, when a project opens or closes, when photographs are imported;
// the page pictures follow the pages as they change. Items dragged onto the
// page view, and picture files dropped from the file manager, land there
// through CPageDropTarget.
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <string>
#include <vector>

class CMainFrame;
class CImgListView;
class CCorniciImgListView;
class CEffettiImgListView;
class CImmaginiImgListView;
class CTemplateListView;
class CFotoImgListView;
class CPageImgListView;
class QTabWidget;
class QTimer;
class QWidget;

namespace editor {
class PageView;
}

class CBrowserBars : public QObject {
    Q_OBJECT
public:
    explicit CBrowserBars(CMainFrame& frame);
    ~CBrowserBars() override;

    QTabWidget* GraphicsTabs() const { return m_tabs; }
    CCorniciImgListView* Frames() const { return m_frames; }
    CEffettiImgListView* Effects() const { return m_effects; }
    CImmaginiImgListView* Images() const { return m_images; }
    CTemplateListView* Templates() const { return m_templates; }
    CFotoImgListView* Photos() const { return m_photos; }
    CPageImgListView* Pages() const { return m_pages; }
    std::vector<CImgListView*> Lists() const;

    // The page view that drops and double clicks go to.
    void SetPageView(editor::PageView* view);
    // Fills the library lists for a style choice: 0 "Standard", 1
    // "Personalizzate", then the styles of the settings (folder given).
    void ChooseStyle(int index, const std::string& styleFolder);
    // Reads the page templates again.
    void FillTemplates();
    // Picture files dropped onto the page view at a screen point: imported
    // into the project and placed there.
    bool DropFilesOnPage(const std::vector<std::string>& paths, QPoint screen);
    // The crop dialog on the photograph of the photo list's item row; its
    // cut joins the image list and the photo list (no page). False when
    // nothing was added.
    bool CropPhoto(int row);
    // Moves page from to place to (the page list's drag).
    bool MovePage(int from, int to);

    // Stops every fill (the window is closing).
    void StopAll();

signals:
    // SHIFT double click on a photograph: crop it.
    void cropRequested(int imageIndex);

private:
    void OnDocumentChanged(unsigned changes);
    void RefreshPhotos(bool force);
    // Imports files into the open project; the thumbs of the new entries.
    std::vector<std::string> Import(const std::vector<std::string>& paths);

    CMainFrame& m_frame;
    QTabWidget* m_tabs = nullptr;
    CCorniciImgListView* m_frames = nullptr;
    CEffettiImgListView* m_effects = nullptr;
    CImmaginiImgListView* m_images = nullptr;
    CTemplateListView* m_templates = nullptr;
    CFotoImgListView* m_photos = nullptr;
    CPageImgListView* m_pages = nullptr;
    QTimer* m_pageTimer = nullptr; // gathers page edits into one redraw
    std::vector<int> m_changedPages;
    std::vector<std::string> m_photoThumbs; // what the photo list was filled from
    const void* m_shownAlbum = nullptr;
    QPointer<QObject> m_dropTarget;
};

// Drops onto the page view: items of the browser lists and picture files.
class CPageDropTarget : public QObject {
    Q_OBJECT
public:
    CPageDropTarget(CBrowserBars& bars, editor::PageView& view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CBrowserBars& m_bars;
    editor::PageView& m_view;
};
