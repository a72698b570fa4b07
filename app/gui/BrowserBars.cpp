// The browser bars' lists and how they follow the document, the style
// choice and the drops onto the page view.
#include "app/gui/BrowserBars.h"

#include "app/core/CommandEngine.h"
#include "app/core/DocumentEvents.h"
#include "app/core/ProjectFlows.h"
#include "app/core/Settings.h"
#include "app/gui/ImgListView.h"
#include "app/gui/MainFrame.h"
#include "app/gui/ObjectDialogs.h"
#include "app/gui/VelanzaApp.h"
#include "editor/PageGLWidget.h"
#include "editor/PageView.h"
#include "model/FileNames.h"
#include "model/ImageList.h"
#include "model/Nodes.h"
#include "model/VelanzaDoc.h"
#include "resources/StringIds.h"
#include "resources/Strings.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

// A library folder of the custom graphics: the custom root, or the project
// folder when there is none, then kind and "lowres".
std::string CustomFolder(const CMainFrame& frame, const std::string& project, const char* kind)
{
    // The custom root, when set, replaces the project folder, and an empty root gives an empty
    // folder. Example: root "D:\Graphics", kind "frame" gives "D:\Graphics/frame/lowres/"; a
    // separator is added only when the root does not already end with one.
    std::string root = frame.m_pCustomRoot ? frame.m_pCustomRoot->toStdString() : project;
    if (root.empty())
        return {};
    if (root.back() != '/' && root.back() != '\\')
        root += '/';
    return root + kind + "/lowres/";
}

// The graphics bar's tab pictures, drawn here: a frame, a soft-edged
// vignette, a heart (the library pictures) and a page with two slots.
QIcon TabIcon(int tab)
{
    // 16 x 16 with a transparent fill, matching the tab icon size set below, so only the drawn
    // shape shows on the tab.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Tab 0 is the frame, 1 the vignette, 2 the heart; any other number, here 3 for the page
    // templates, draws the page with two slots.
    switch (tab) {
    case 0:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x8B, 0x5A, 0x2B));
        p.drawRect(1, 2, 14, 12);
        p.setBrush(QColor(0xF4, 0xE8, 0xD8));
        p.drawRect(4, 5, 8, 6);
        break;
    case 1: {
        QRadialGradient soft(QPointF(8, 8), 7.5);
        soft.setColorAt(0.0, QColor(0x3A, 0x6E, 0xA5));
        soft.setColorAt(0.55, QColor(0x3A, 0x6E, 0xA5));
        soft.setColorAt(1.0, QColor(0x3A, 0x6E, 0xA5, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(soft);
        p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
        break;
    }
    case 2: {
        QPainterPath heart;
        heart.moveTo(8, 14);
        heart.cubicTo(1, 9, 0, 4, 4, 2.5);
        heart.cubicTo(6, 1.8, 7.5, 3, 8, 4.5);
        heart.cubicTo(8.5, 3, 10, 1.8, 12, 2.5);
        heart.cubicTo(16, 4, 15, 9, 8, 14);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xC8, 0x3A, 0x5A));
        p.drawPath(heart);
        break;
    }
    default:
        p.setPen(QColor(0x70, 0x70, 0x70));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x6A, 0x9A, 0x5A));
        p.drawRect(3, 4, 5, 8);
        p.drawRect(9, 4, 4, 4);
        break;
    }
    return QIcon(pixmap);
}

} // namespace

CBrowserBars::CBrowserBars(CMainFrame& frame)
    : QObject(&frame)
    , m_frame(frame)
{
    // One spacing value, read once here, is given to all six lists below.
    int spacing = app::Settings().IconSpacing();
    m_frames = new CCorniciImgListView;
    m_frames->setObjectName(QStringLiteral("frameList"));
    m_effects = new CEffettiImgListView;
    m_effects->setObjectName(QStringLiteral("effectList"));
    m_images = new CImmaginiImgListView;
    m_images->setObjectName(QStringLiteral("imageList"));
    m_templates = new CTemplateListView;
    m_templates->setObjectName(QStringLiteral("pageTemplateList"));
    m_photos = new CFotoImgListView;
    m_photos->setObjectName(QStringLiteral("photoList"));
    m_pages = new CPageImgListView;
    app::Settings settings;
    // A stored width or height of 0 or less falls back to 96 on that axis only.
    m_photos->SetThumbnailSize(settings.FotoSizeX() > 0 ? settings.FotoSizeX() : 96,
                               settings.FotoSizeY() > 0 ? settings.FotoSizeY() : 96);
    for (CImgListView* list : Lists())
        list->SetIconSpacing(spacing);

    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("graphicsTabs"));
    m_tabs->addTab(m_frames, TabIcon(0), res::Text(res::IDS_TAB_FRAMES));
    m_tabs->addTab(m_effects, TabIcon(1), res::Text(res::IDS_TAB_EFFECTS));
    m_tabs->addTab(m_images, TabIcon(2), res::Text(res::IDS_TAB_IMAGES));
    m_tabs->addTab(m_templates, TabIcon(3), res::Text(res::IDS_TAB_TEMPLATES));
    m_tabs->setIconSize(QSize(16, 16));
    m_tabs->setTabPosition(QTabWidget::South);
    // The graphics bar is a strip: its lists run from left to right.
    for (CImgListView* list : std::initializer_list<CImgListView*>{m_frames, m_effects, m_images, m_templates}) {
        list->setFlow(QListView::LeftToRight);
        list->setWrapping(true);
    }

    // Single-shot, so each start() during a burst of page edits restarts the 150 ms wait and the
    // thumbnails are redrawn once. The swap empties m_changedPages before the update, so pages
    // queued after the timeout start a fresh batch.
    m_pageTimer = new QTimer(this);
    m_pageTimer->setSingleShot(true);
    m_pageTimer->setInterval(150);
    connect(m_pageTimer, &QTimer::timeout, this, [this] {
        std::vector<int> pages;
        pages.swap(m_changedPages);
        m_pages->UpdatePageThumbnails(pages);
    });

    // The document is notified only when the album exists and GoToPage reports success.
    m_pages->goToPage = [this](int page) {
        treeNode::CVelanzaTreeNode* album = m_frame.Flows().Album();
        if (album && album->GoToPage(page))
            m_frame.Events().Notify(app::CurrentPage | app::Selection | app::UndoStacks);
    };
    m_pages->movePage = [this](int from, int to) { return MovePage(from, to); };
    // Reports success when at least one file came back from the import.
    m_photos->importFiles = [this](const std::vector<std::string>& paths) { return !Import(paths).empty(); };
    // Taking the album's thumbnails here makes m_photoThumbs match what the list already shows, so
    // the RefreshPhotos that follows the notification finds no difference and does not refill the
    // list.
    connect(m_photos, &CFotoImgListView::imageListChanged, this, [this] {
        if (treeNode::CVelanzaTreeNode* album = m_frame.Flows().Album())
            m_photoThumbs = album->ImageList().ThumbNames();
        // The title shows the unsaved change.
        m_frame.Events().Notify(app::UndoStacks);
    });
    connect(m_photos, &CFotoImgListView::cropRequested, this, &CBrowserBars::cropRequested);
    connect(&m_frame.Events(), &app::DocumentEvents::changed, this, &CBrowserBars::OnDocumentChanged);
}

CBrowserBars::~CBrowserBars() { StopAll(); }

std::vector<CImgListView*> CBrowserBars::Lists() const
{
    return {m_frames, m_effects, m_images, m_templates, m_photos, m_pages};
}

void CBrowserBars::StopAll()
{
    for (CImgListView* list : Lists())
        list->StopFill();
}

void CBrowserBars::SetPageView(editor::PageView* view)
{
    for (CImgListView* list : Lists())
        list->SetPageView(view);
    // A drop target is made only for the first non-null view; the view is its QObject parent and
    // so owns it.
    if (view && !m_dropTarget) {
        auto* target = new CPageDropTarget(*this, *view);
        m_dropTarget = target;
    }
}

void CBrowserBars::ChooseStyle(int index, const std::string& styleFolder)
{
    // Index 1 is the custom graphics, index 0 the standard libraries without a style, and 2 or
    // above the standard libraries with styleFolder as style. Example: index 3 with "winter" fills
    // each list from its standard path with style "winter".
    const bool custom = index == 1;
    const std::string project = m_frame.GetProjectFolder();
    struct Library {
        CImgListView* list;
        const char* kind;
        std::string standard;
    };
    const Library libraries[] = {{m_frames, "frame", m_frame.GetFramePath(true)},
                                 {m_effects, "effect", m_frame.GetEffectPath(true)},
                                 {m_images, "image", m_frame.GetImagePath(true)}};
    for (const Library& l : libraries) {
        // Any fill in progress is stopped before folder, style and custom flag change, then
        // FillFromFolder starts again with the new values.
        l.list->StopFill();
        l.list->SetFolder(custom ? CustomFolder(m_frame, project, l.kind) : l.standard);
        l.list->SetStyle(index >= 2 ? styleFolder : std::string());
        l.list->SetCustom(custom);
        l.list->FillFromFolder();
    }
}

void CBrowserBars::FillTemplates() { m_templates->FillFromTemplates(m_frame.GetPageTemplatePath()); }

// ---------------------------------------------------------------- following the document

void CBrowserBars::OnDocumentChanged(unsigned changes)
{
    treeNode::CVelanzaTreeNode* album = m_frame.Flows().Album();
    const bool open = album != nullptr;
    for (CImgListView* list : Lists())
        list->SetProjectOpen(open);
    // A different album pointer, including a change to or from none, discards the queued page
    // numbers and the pending timer, since they index the old album. The forced refresh refills
    // the photos, and the return skips the finer handling because everything was rebuilt.
    if (album != m_shownAlbum) {
        // Another project (or none): both lists start again.
        m_shownAlbum = album;
        m_pageTimer->stop();
        m_changedPages.clear();
        m_pages->StopFill();
        m_pages->SetAlbum(album);
        m_photos->SetAlbum(album, open ? m_frame.GetProjectFolder() : std::string());
        if (open) {
            m_pages->RebuildPages();
        } else {
            m_pages->Clear();
        }
        RefreshPhotos(true);
        return;
    }
    if (!open)
        return;
    // RefreshPhotos itself returns early when the album's thumbnail names are unchanged.
    if (changes & (app::Project | app::PageContent))
        RefreshPhotos(false);
    // A change to the page list rebuilds every page, so pending single-page updates are dropped.
    if (changes & app::PageList) {
        m_pageTimer->stop();
        m_changedPages.clear();
        m_pages->RebuildPages();
    } else if (changes & app::PageContent) {
        // The current page, and the neighbours that show it beside them.
        const int i = album->CurrentPageIndex();
        // Keeps each page number once however many changes arrive before the timer fires.
        auto add = [this](int p) {
            if (std::find(m_changedPages.begin(), m_changedPages.end(), p) == m_changedPages.end())
                m_changedPages.push_back(p);
        };
        // The page before is queued when its drawing mode has bit 2 set, the page after when its
        // mode has bit 1 set. Example: current page 4, page 3 with mode 2, page 5 with mode 0
        // queues 4 and 3. Nothing is queued when the current index has no page.
        if (album->Page(i)) {
            add(i);
            if (treeNode::CPaginaTreeNode* before = album->Page(i - 1); before && (before->DrawingMode() & 2))
                add(i - 1);
            if (treeNode::CPaginaTreeNode* after = album->Page(i + 1); after && (after->DrawingMode() & 1))
                add(i + 1);
            m_pageTimer->start();
        }
    }
    if (changes & (app::CurrentPage | app::PageList)) {
        const int i = album->CurrentPageIndex();
        // The row is moved only when the index is in range and differs from the current row.
        if (i >= 0 && i < m_pages->count() && m_pages->currentRow() != i)
            m_pages->setCurrentRow(i);
    }
    // The in-use marks follow the placed photographs.
    if (changes & (app::PageContent | app::UndoStacks | app::Project | app::PageList))
        m_photos->viewport()->update();
}

void CBrowserBars::RefreshPhotos(bool force)
{
    // With no album both the remembered names and the list are emptied.
    treeNode::CVelanzaTreeNode* album = m_frame.Flows().Album();
    if (!album) {
        m_photoThumbs.clear();
        m_photos->Clear();
        return;
    }
    const std::vector<std::string> thumbs = album->ImageList().ThumbNames();
    // The list shows the image list's pictures in its order; a refill only
    // when they differ (a save or an edit on a page changes nothing here).
    if (!force && thumbs == m_photoThumbs)
        return;
    // Pictures added at the end (an import, a cut): only they are drawn.
    const bool appended = !force && thumbs.size() > m_photoThumbs.size()
                          && std::equal(m_photoThumbs.begin(), m_photoThumbs.end(), thumbs.begin())
                          && m_photos->Names() == m_photoThumbs;
    // The appended path needs the old names to be a prefix of the new ones and the list to still
    // show exactly the old names. Example: 10 names grown to 12 passes only the last two to
    // AppendFromNames. If it returns false, the code falls through to a full refill.
    if (appended
        && m_photos->AppendFromNames(
                std::vector<std::string>(thumbs.begin() + long(m_photoThumbs.size()), thumbs.end()))) {
        m_photoThumbs = thumbs;
        return;
    }
    m_photoThumbs = thumbs;
    // The thumbnails are read from the preview folder inside the project folder, given a trailing
    // "/".
    m_photos->SetFolder(model::PathUtf8(model::Utf8Path(m_frame.GetProjectFolder()) / velz_imagelist::kPreviewFolder)
                        + "/");
    m_photos->FillFromNames(thumbs);
}

// ---------------------------------------------------------------- drops

std::vector<std::string> CBrowserBars::Import(const std::vector<std::string>& paths)
{
    // Without an open document nothing is imported and the empty result makes callers place
    // nothing.
    if (!m_frame.Flows().Doc())
        return {};
    return m_frame.Flows().ImportImages(paths);
}

bool CBrowserBars::DropFilesOnPage(const std::vector<std::string>& paths, QPoint screen)
{
    editor::PageView* view = m_frame.PageControl();
    if (!view)
        return false;
    bool placed = false;
    // Every imported photograph is offered at the same screen point; placed is written after the
    // call so AddPhotoAt runs for each one instead of stopping at the first success.
    for (const std::string& thumb : Import(paths))
        placed = view->AddPhotoAt(thumb, screen) || placed;
    return placed;
}

bool CBrowserBars::CropPhoto(int row)
{
    treeNode::CVelanzaTreeNode* album = m_frame.Flows().Album();
    const std::vector<std::string>& names = m_photos->Names();
    // The row is checked against the names the list shows, not the album's image list.
    if (!album || row < 0 || row >= int(names.size()))
        return false;
    // On success the Project notification lets RefreshPhotos see one more name at the end and
    // append it, as after an import.
    if (!CutPhotograph(*album, names[size_t(row)], &m_frame))
        return false;
    // A picture more in the project, as an import gives: the photo list
    // draws it at its end.
    m_frame.Events().Notify(app::Project);
    return true;
}

bool CBrowserBars::MovePage(int from, int to)
{
    treeNode::CVelanzaTreeNode* album = m_frame.Flows().Album();
    // One step of undo, whatever the distance.
    if (!album || !album->MovePage(from, to))
        return false;
    m_frame.Events().Notify(app::PageList | app::CurrentPage | app::Selection | app::UndoStacks);
    return true;
}

CPageDropTarget::CPageDropTarget(CBrowserBars& bars, editor::PageView& view)
    : QObject(&view)
    , m_bars(bars)
    , m_view(view)
{
    // Drops are taken on the GL surface inside the view, and this object sees its events first
    // through the filter.
    QWidget* surface = view.GLWidget();
    surface->setAcceptDrops(true);
    surface->installEventFilter(this);
}

namespace {

std::vector<std::string> LocalFiles(const QMimeData* data)
{
    // Only local file URLs are kept; null data or other URLs give an empty list.
    std::vector<std::string> paths;
    if (data && data->hasUrls())
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                paths.push_back(url.toLocalFile().toStdString());
    return paths;
}

} // namespace

bool CPageDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QObject::eventFilter(watched, event);
    auto* drop = static_cast<QDropEvent*>(event);
    const QMimeData* data = drop->mimeData();
    CImgListView* source = nullptr;
    std::string name;
    // A browser item carries three newline-separated parts: the source list's object name first
    // and the item name third. The page list is never taken as a source. Any other part count
    // leaves source null, so local files are looked at instead.
    if (data->hasFormat(QString::fromLatin1(kBrowserItemMime))) {
        const QStringList parts = QString::fromUtf8(data->data(QString::fromLatin1(kBrowserItemMime))).split('\n');
        if (parts.size() == 3) {
            for (CImgListView* list : m_bars.Lists())
                if (list->objectName() == parts[0] && list != m_bars.Pages())
                    source = list;
            name = parts[2].toStdString();
        }
    }
    const std::vector<std::string> files = source ? std::vector<std::string>() : LocalFiles(data);
    const bool open = m_view.Engine() && m_view.Engine()->Album();
    // Returning true after ignore() consumes the event, so the surface never sees a drag that has
    // no open album or nothing usable.
    if (!open || (!source && files.empty())) {
        event->ignore();
        return true;
    }
    // Enter and move events are only accepted as copies so the cursor shows a drop is possible;
    // nothing is placed before the Drop itself.
    if (type != QEvent::Drop) {
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        return true;
    }
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    // The drop position is relative to the watched surface; it is mapped to screen coordinates
    // because both placing paths take a screen point.
    const QPoint screen = static_cast<QWidget*>(watched)->mapToGlobal(drop->position().toPoint());
    // Files and point are captured by value for the deferred call, since the event is gone when it
    // runs.
    if (source) {
        source->DropOnPage(m_view, screen, name);
    } else {
        // After the drag has ended: the import shows its progress.
        QTimer::singleShot(0, this, [this, files, screen] { m_bars.DropFilesOnPage(files, screen); });
    }
    return true;
}
