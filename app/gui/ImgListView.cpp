// The browser lists: thumbnails filled on a worker thread, drags out of the
// lists, reordering within them, the photo list's mark and menu, and the page
// pictures drawn offscreen.
#include "app/gui/ImgListView.h"

#include "editor/PageGLWidget.h"
#include "editor/PageView.h"
#include "imaging/ImageFile.h"
#include "imaging/ImageQt.h"
#include "model/FileNames.h"
#include "model/ImageList.h"
#include "model/Nodes.h"
#include "model/Templates.h"
#include "render/D3DObj.h"
#include "render/SceneDraw.h"
#include "resources/StringIds.h"
#include "resources/Strings.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QSvgRenderer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <map>

namespace {

// Item data role under which Deliver stores each item's name, one above Qt::UserRole so it stays
// clear of that role.
constexpr int kNameRole = Qt::UserRole + 1;
// How long finished thumbnails wait to be taken into the list together.
constexpr int kDeliveryPauseMs = 20;

// Also becomes m_background, the fill colour of every thumbnail cell, so pictures narrower than
// their cell blend into the list.
QColor ListBackground()
{
    // The lists are drawn on the program's background colour.
    return QColor(0xF4, 0xF4, 0xF4);
}

// Where a double click places: a point no page view contains (the page centre).
const QPoint kNowhere(-1000000, -1000000);

// Each byte goes through unsigned char first, because std::tolower on a negative char (any UTF-8
// byte above 0x7F) is undefined; in the C locale only ASCII letters change.
std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The photo list's items: the thumbnail, and the in-use mark in the top left
// corner of a photograph placed on a page.
class PhotoDelegate : public QStyledItemDelegate {
public:
    // Parented to the list, so Qt deletes it with the list; m_list is only used to ask whether a
    // row is in use and where its icon sits.
    explicit PhotoDelegate(CFotoImgListView* list)
        : QStyledItemDelegate(list)
        , m_list(list)
    {}
    // Draws the standard item first. Then, only for rows whose photograph has a use count of one
    // or more, it draws an 11x11 green disc 3 pixels in from the item's top-left corner, with a
    // white tick. save and restore keep this pen, brush and antialiasing out of later items.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (!m_list->ItemInUse(index.row()))
            return;
        const QRect icon = m_list->visualRect(index);
        const QRect mark(icon.left() + 3, icon.top() + 3, 11, 11);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(Qt::white, 1.5));
        painter->setBrush(QColor(0x1E, 0x9E, 0x3A));
        painter->drawEllipse(mark);
        painter->setPen(QPen(Qt::white, 1.8));
        // The tick points are taken from the mark rect, so they move with it. With the mark at
        // (3,3) and size 11, QRect gives right = bottom = 13 and centre y = 8, so the points are
        // (5.5, 8.5), (7.8, 10.5) and (11, 6).
        painter->drawPolyline(QPolygonF({QPointF(mark.left() + 2.5, mark.center().y() + 0.5),
                                         QPointF(mark.left() + 4.8, mark.bottom() - 2.5),
                                         QPointF(mark.right() - 2.0, mark.top() + 3.0)}));
        painter->restore();
    }

private:
    CFotoImgListView* m_list;
};

// A copy of a page picture with the one-pixel grey frame of the page lists.
QImage FramedPage(const imaging::CImage& rendered)
{
    // Converted to RGB32 so QPainter can draw the frame whatever format the render produced; any
    // alpha is dropped.
    QImage picture = imaging::ToQImageCopy(rendered).convertToFormat(QImage::Format_RGB32);
    QPainter p(&picture);
    p.setPen(QColor(192, 192, 192));
    // A one-pixel pen around the full rect would reach one pixel past the image, so the rect is
    // shrunk by one. On a 256x128 picture the frame runs from (0,0) to (255,127).
    p.drawRect(picture.rect().adjusted(0, 0, -1, -1));
    return picture;
}

} // namespace

// ---------------------------------------------------------------- thumbnails

QRect FitThumbnail(int cellWidth, int cellHeight, int pictureWidth, int pictureHeight)
{
    // Any zero or negative size gives an empty rect, so the ratios below never divide by zero.
    if (cellWidth <= 0 || cellHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0)
        return {};
    // c and p are height/width ratios. A picture that is proportionally taller than the cell (c <
    // p) fills the cell's height and is centred across it; otherwise it fills the width and is
    // centred down it. Cell 96x96 and picture 400x300: p = 0.75, so h = 72 and the rect is
    // (0,12,96,72). A 300x400 picture gives w = 72 and the rect (12,0,72,96).
    const double c = double(cellHeight) / cellWidth;
    const double p = double(pictureHeight) / pictureWidth;
    if (c < p) {
        const int w = int(cellHeight / p);
        return {(cellWidth - w) / 2, 0, w, cellHeight};
    }
    const int h = int(cellWidth * p);
    return {0, (cellHeight - h) / 2, cellWidth, h};
}

// Decodes a reduced copy of the file and paints it, aspect kept, into a cell already filled with
// background. It returns an empty image when loading or conversion fails, and callers treat that
// as no item. It runs on fill workers and also on the GUI thread (RedrawItem, AddFile).
QImage DrawPictureThumbnail(const std::string& path, int cellWidth, int cellHeight, QColor background,
                            QSize* decodedSize)
{
    imaging::CImage picture;
    imaging::ReducedRequest request;
    request.channels = 1; // alpha only where the file has it
    request.limit = std::max(cellWidth, cellHeight);
    // Browsing never writes into the files it shows.
    request.keepCopy = false;
    if (!imaging::LoadReduced(picture, path, request))
        return {};
    // Filled only after a successful load, with the size of the reduced decode rather than the
    // file's full size.
    if (decodedSize)
        *decodedSize = QSize(picture.Width(), picture.Height());
    const QImage source = imaging::ToQImageCopy(picture);
    if (source.isNull())
        return {};
    QImage cell(cellWidth, cellHeight, QImage::Format_RGB32);
    cell.fill(background);
    const QRect fitted = FitThumbnail(cellWidth, cellHeight, source.width(), source.height());
    QPainter painter(&cell);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A picture with an alpha channel gets a pink backing under its fitted rect, so its
    // transparent parts show against that colour instead of the list background.
    if (source.hasAlphaChannel())
        painter.fillRect(fitted, QColor(255, 190, 190));
    painter.drawImage(fitted, source);
    return cell;
}

// ---------------------------------------------------------------- CImgListView

CImgListView::CImgListView(QWidget* parent)
    : QListWidget(parent)
    , m_background(ListBackground())
{
    // Static movement keeps Qt from moving items on its own. Reordering happens only through
    // dropEvent, GapAt and MoveItem, and only in lists marked reorderable.
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    // Drops arrive at the viewport: it must take them itself.
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    // Qt's default drag handling is replaced by the startDrag, dragMoveEvent and dropEvent
    // overrides below; this mode only lets them be called.
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    setWordWrap(false);
    setSpacing(4);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, m_background);
    setPalette(pal);
    // Default 96x96 cells. Subclasses can change this after construction; CPageListView sets
    // 256x128.
    SetThumbnailSize(96, 96);
}

// The worker thread captures this, so it must be stopped and joined before any member is
// destroyed.
CImgListView::~CImgListView() { StopFill(); }

void CImgListView::SetThumbnailSize(int width, int height)
{
    // Each side is at least 8 pixels, so SetThumbnailSize(0, 200) gives 8x200. Existing icons keep
    // their size until the list is filled again.
    m_thumbWidth = std::max(8, width);
    m_thumbHeight = std::max(8, height);
    setIconSize(QSize(m_thumbWidth, m_thumbHeight));
}

// Joins m_folder and name with exactly one '/' between them and turns backslashes in the name into
// '/'. Folder "/data/frames" and name "Gold\\a.png" give "/data/frames/Gold/a.png". With an empty
// folder the name comes back alone.
std::string CImgListView::PathOf(const std::string& name) const
{
    std::string relative = name;
    // A style folder in front is written with a backslash, as stored.
    std::replace(relative.begin(), relative.end(), '\\', '/');
    std::string folder = m_folder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + relative;
}

// Setting m_cancel makes the job's cancelled() return true at its next check; join then waits for
// the picture in progress to finish.
void CImgListView::StopFill()
{
    if (m_worker.joinable()) {
        m_cancel = true;
        m_worker.join();
    }
    // What the stopped fill had posted and the list has not taken yet is
    // dropped: it carries the old fill's number.
    ++m_generation;
    // Cleared only after the join, so the next worker starts uncancelled. The old worker's queued
    // Finish is ignored because its generation no longer matches.
    m_cancel = false;
    // fillFinished is emitted only when a fill was running, so listeners get exactly one finish
    // per fill, whether it was stopped or completed.
    if (m_loading) {
        m_loading = false;
        emit fillFinished();
    }
}

void CImgListView::Clear()
{
    // Deferred redraws name items that are about to be removed, so they are dropped before
    // StopFill, which does not run them.
    m_redrawAfterFill.clear();
    StopFill();
    clear();
    m_names.clear();
}

// At most one worker per list: any previous fill is stopped first. Results travel from the worker
// through emitResult into m_pending under the mutex. One queued call per batch then starts a 20 ms
// timer on the list's thread, which calls DeliverPending and then Deliver for each result. Finish
// is posted last, once the job returns.
void CImgListView::StartFill(Job job, bool keepItems)
{
    StopFill();
    if (!keepItems) {
        setUpdatesEnabled(false);
        clear();
        m_names.clear();
        setUpdatesEnabled(true);
    }
    // "Icon Spacing" in thousandths of the thumbnail size, when set.
    if (m_iconSpacing != 0) {
        // Example: a spacing of 1250 with 96x96 thumbnails gives a 120x120 grid. A value of zero
        // leaves the grid as it was.
        const double f = m_iconSpacing * 0.001;
        setGridSize(QSize(int(m_thumbWidth * f), int(m_thumbHeight * f)));
    }
    m_loading = true;
    // Captured by value, so every result and the final Finish carry the number of the fill that
    // made them.
    const int generation = m_generation;
    auto emitResult = [this, generation](Result r) {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        m_pending.emplace_back(generation, std::move(r));
        // Only one drain is scheduled while results pile up. DeliverPending clears the flag under
        // the same lock, so a result pushed after its swap schedules a new drain and is not lost.
        if (!m_drainPosted) {
            m_drainPosted = true;
            // Whatever else the worker makes in the next few milliseconds
            // goes in with it: one layout of the list for many items.
            QMetaObject::invokeMethod(
                    this, [this] { QTimer::singleShot(kDeliveryPauseMs, this, [this] { DeliverPending(); }); },
                    Qt::QueuedConnection);
        }
    };
    // m_cancel is read atomically, since the GUI thread writes it while the worker polls it.
    auto cancelled = [this] { return m_cancel.load(); };
    m_worker = std::thread([this, job = std::move(job), emitResult, cancelled, generation] {
        try {
            // Without this catch, an exception leaving the thread function would call
            // std::terminate.
            job(emitResult, cancelled);
        } catch (...) {
            // A fill that fails keeps what it added.
        }
        // Posted whether the job completed, was cancelled or threw, so a fill that is not stopped
        // always ends in Finish on the GUI thread.
        QMetaObject::invokeMethod(
                this, [this, generation] { Finish(generation); }, Qt::QueuedConnection);
    });
}

void CImgListView::Deliver(int generation, Result result)
{
    // Results from a stopped fill are discarded here, on the GUI thread.
    if (generation != m_generation)
        return;
    // A replace row updates the icon of an existing item; the page lists use this. If the row no
    // longer exists, the result is ignored and the subclass hook is not called.
    if (result.replace >= 0) {
        if (QListWidgetItem* it = item(result.replace)) {
            it->setIcon(QIcon(QPixmap::fromImage(result.thumbnail)));
            OnItemReplaced(result.replace);
        }
        return;
    }
    auto* it = new QListWidgetItem(QIcon(QPixmap::fromImage(result.thumbnail)), result.text);
    it->setData(kNameRole, QString::fromStdString(result.name));
    it->setToolTip(result.text.isEmpty() ? QString::fromStdString(result.name) : result.text);
    // The thumbnail plus an 8-pixel margin, and one text line when there is a caption. A 96x96
    // thumbnail with a caption and a 16-pixel font gives 104x120.
    it->setSizeHint(QSize(m_thumbWidth + 8, m_thumbHeight + (result.text.isEmpty() ? 8 : 8 + fontMetrics().height())));
    addItem(it);
    // m_names runs parallel to the rows: row i's name is m_names[i]. Every add, delete and move in
    // this file keeps the two aligned.
    m_names.push_back(result.name);
    OnItemAdded(count() - 1);
}

void CImgListView::DeliverPending()
{
    // The queue is swapped out under the lock and delivered outside it, so the worker is never
    // blocked while items are built and laid out.
    std::vector<std::pair<int, Result>> pending;
    {
        std::lock_guard<std::mutex> lock(m_pendingLock);
        pending.swap(m_pending);
        m_drainPosted = false;
    }
    for (auto& [generation, result] : pending)
        Deliver(generation, std::move(result));
}

void CImgListView::Finish(int generation)
{
    // A Finish from a stopped fill is ignored; StopFill has already joined that worker and emitted
    // fillFinished.
    if (generation != m_generation)
        return;
    // Results posted just before the job ended are added before fillFinished is emitted.
    DeliverPending();
    if (m_worker.joinable())
        m_worker.join();
    m_loading = false;
    // Redraws requested during the fill run now, against the final set of items.
    std::vector<std::string> redraw;
    redraw.swap(m_redrawAfterFill);
    for (const std::string& name : redraw)
        RedrawItem(name);
    viewport()->update();
    emit fillFinished();
}

void CImgListView::RedrawItem(const std::string& name)
{
    // During a fill, the name is queued once (duplicates are skipped) and drawn in Finish.
    if (m_loading) {
        if (std::find(m_redrawAfterFill.begin(), m_redrawAfterFill.end(), name) == m_redrawAfterFill.end())
            m_redrawAfterFill.push_back(name);
        return;
    }
    // One picture: drawn here, a reduced decoding takes a few milliseconds.
    for (size_t i = 0; i < m_names.size() && int(i) < count(); ++i) {
        if (m_names[i] != name)
            continue;
        QImage thumb = DrawPictureThumbnail(PathOf(name), m_thumbWidth, m_thumbHeight, m_background);
        if (!thumb.isNull())
            item(int(i))->setIcon(QIcon(QPixmap::fromImage(thumb)));
    }
}

void CImgListView::OnItemAdded(int) {}
void CImgListView::OnItemReplaced(int) {}

// Thumbnail size and background are copied by value, so the worker never reads members the GUI
// thread may change. this is still captured for AcceptFile. Files that are rejected or fail to
// decode add no item.
CImgListView::Job CImgListView::PictureJob(std::vector<std::pair<std::string, std::string>> files) const
{
    const int w = m_thumbWidth, h = m_thumbHeight;
    const QColor background = m_background;
    return [this, files = std::move(files), w, h, background](const auto& push, const auto& cancelled) {
        for (const auto& [path, name] : files) {
            if (cancelled())
                return;
            if (!AcceptFile(path))
                continue;
            QImage thumb = DrawPictureThumbnail(path, w, h, background);
            if (!thumb.isNull())
                push(Result{name, std::move(thumb), QString()});
        }
    };
}

void CImgListView::FillFromNames(const std::vector<std::string>& names)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& name : names)
        files.emplace_back(PathOf(name), name);
    StartFill(PictureJob(std::move(files)));
}

void CImgListView::FillFromFolder()
{
    // With a style set, names carry a "style\\" prefix and the folder read is that subfolder.
    // Style "Gold" gives base m_folder + "/Gold/" (PathOf turns the backslash into a slash), and a
    // file a.png gets the name "Gold\\a.png".
    const std::string prefix = m_style.empty() ? std::string() : m_style + "\\";
    const std::string base = PathOf(prefix);
    const int w = m_thumbWidth, h = m_thumbHeight;
    const QColor background = m_background;
    // The folder is read on the worker too: a slow disk does not stop the window.
    StartFill([this, base, prefix, w, h, background](const auto& push, const auto& cancelled) {
        namespace fs = std::filesystem;
        std::error_code ec;
        std::vector<fs::path> entries;
        // The error_code overloads end the listing on an unreadable or missing folder instead of
        // throwing, leaving an empty or partial list. Subfolders are skipped.
        for (fs::directory_iterator it(model::Utf8Path(base), ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file(ec))
                entries.push_back(it->path());
        // The same order on every machine and file system.
        std::sort(entries.begin(), entries.end());
        for (const fs::path& entry : entries) {
            if (cancelled())
                return;
            const std::string path = model::PathUtf8(entry);
            if (!AcceptFile(path))
                continue;
            QImage thumb = DrawPictureThumbnail(path, w, h, background);
            if (!thumb.isNull())
                push(Result{prefix + model::PathUtf8(entry.filename()), std::move(thumb), QString()});
        }
    });
}

bool CImgListView::AppendFromNames(const std::vector<std::string>& names)
{
    // While a fill runs, nothing is appended and false is returned; the caller has to try again
    // later.
    if (m_loading)
        return false;
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& name : names)
        files.emplace_back(PathOf(name), name);
    StartFill(PictureJob(std::move(files)), true);
    return true;
}

void CImgListView::AddFile(const std::string& name)
{
    // After the running fill, in the list's order.
    if (m_loading && m_worker.joinable()) {
        m_worker.join();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
    const std::string path = PathOf(name);
    if (!AcceptFile(path))
        return;
    QImage thumb = DrawPictureThumbnail(path, m_thumbWidth, m_thumbHeight, m_background);
    if (!thumb.isNull())
        Deliver(m_generation, Result{name, std::move(thumb), QString()});
}

bool CImgListView::DropOnPage(editor::PageView&, QPoint, const std::string&) { return false; }

void CImgListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListWidgetItem* under = itemAt(event->position().toPoint());
    const int i = under ? row(under) : -1;
    // Only a left double click on a named item places it; everything else goes to the default
    // handling.
    if (i < 0 || i >= int(m_names.size()) || event->button() != Qt::LeftButton) {
        QListWidget::mouseDoubleClickEvent(event);
        return;
    }
    setCurrentItem(under);
    // The item is placed at kNowhere, and only when a page view is set and a project is open.
    if (m_pageView && m_projectOpen)
        DropOnPage(*m_pageView, kNowhere, m_names[size_t(i)]);
}
void CImgListView::MoveItem(int, int) {}
bool CImgListView::AcceptFile(const std::string&) const { return true; }
bool CImgListView::DropFiles(const std::vector<std::string>&) { return false; }

// ---------------------------------------------------------------- dragging

QStringList CImgListView::mimeTypes() const
{
    return {QString::fromLatin1(kBrowserItemMime), QStringLiteral("text/uri-list")};
}

QMimeData* CImgListView::mimeData(const QList<QListWidgetItem*>& items) const
{
    // Only the first item travels. A row outside m_names gives null, which makes startDrag give
    // up.
    if (items.isEmpty())
        return nullptr;
    const int row = this->row(items.first());
    if (row < 0 || row >= int(m_names.size()))
        return nullptr;
    auto* data = new QMimeData;
    // Three lines, list objectName, row and item name, read back by ParseBrowserItem. List
    // "pageList", row 2 and name "3" give "pageList\n2\n3".
    const QString text = objectName() + QLatin1Char('\n') + QString::number(row) + QLatin1Char('\n')
                         + QString::fromStdString(m_names[size_t(row)]);
    data->setData(QString::fromLatin1(kBrowserItemMime), text.toUtf8());
    return data;
}

namespace {

// The arrow both pointers are drawn around: its tip at the top-left pixel,
// where Qt puts the hot spot of a drag pointer.
QPainterPath ArrowPath()
{
    // The half-pixel coordinates put a one-pixel pen on pixel centres, so the outline stays sharp.
    QPainterPath arrow;
    arrow.moveTo(0.5, 0.5);
    arrow.lineTo(0.5, 18.5);
    arrow.lineTo(5, 14);
    arrow.lineTo(8, 21);
    arrow.lineTo(10.5, 20);
    arrow.lineTo(7.5, 13);
    arrow.lineTo(13, 13);
    arrow.closeSubpath();
    return arrow;
}

// The page view lets go of its drawing for as long as a drag from a list
// runs, and draws once when it ends, however it ends.
class CRenderPause {
public:
    // Held through a QPointer, so if the GL widget is destroyed during the drag, the destructor
    // skips it.
    explicit CRenderPause(editor::PageView* view)
        : m_surface(view ? view->GLWidget() : nullptr)
    {
        if (m_surface)
            m_surface->SetRenderSuspended(true);
    }
    ~CRenderPause()
    {
        if (m_surface)
            m_surface->SetRenderSuspended(false);
    }
    CRenderPause(const CRenderPause&) = delete;
    CRenderPause& operator=(const CRenderPause&) = delete;

private:
    // Null when the page view is null; then neither the constructor nor the destructor does
    // anything.
    QPointer<CPageGLWidget> m_surface;
};

} // namespace

// Rendered once into a 32x32 transparent pixmap and kept in a static. If the SVG is invalid, the
// cache stays null, so every call tries again and returns the plain arrow meanwhile.
QPixmap DropPointer()
{
    static QPixmap pointer;
    if (pointer.isNull()) {
        QSvgRenderer svg(QStringLiteral(":/cursor/106"));
        if (!svg.isValid())
            return ListPointer(); // resources missing: the plain arrow
        pointer = QPixmap(32, 32);
        pointer.fill(Qt::transparent);
        QPainter painter(&pointer);
        svg.render(&painter);
    }
    return pointer;
}

// Built once and cached, with the arrow's tip at pixel (0,0) and its outline in black over a white
// fill.
QPixmap ListPointer()
{
    static QPixmap pointer;
    if (pointer.isNull()) {
        pointer = QPixmap(32, 32);
        pointer.fill(Qt::transparent);
        QPainter painter(&pointer);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::black, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.setBrush(Qt::white);
        painter.drawPath(ArrowPath());
    }
    return pointer;
}

// exec runs a nested event loop until the drop ends, and pause lives exactly that long. The
// proposed action is a copy, so targets that accept the proposal get a copy.
void CImgListView::startDrag(Qt::DropActions)
{
    // Material goes onto a page only while a project is open.
    if (!m_projectOpen)
        return;
    QListWidgetItem* current = currentItem();
    if (!current)
        return;
    // mimeData refuses rows without a name, so such items cannot be dragged.
    QMimeData* data = mimeData({current});
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // The item's own thumbnail travels with the pointer. Qt puts the
    // picture's top-left corner at the pointer less the hot spot: (-10, -14)
    // sets it 10 pixels right of and 14 below the pointer, so that the
    // picture never hides the spot where the item will land.
    drag->setPixmap(current->icon().pixmap(iconSize()));
    drag->setHotSpot(QPoint(-10, -14));
    // The page view takes items as a copy (the drop pointer); the list they
    // came from takes them back as a move (the plain arrow); anywhere else
    // refuses them and Qt shows its "no" pointer.
    drag->setDragCursor(DropPointer(), Qt::CopyAction);
    drag->setDragCursor(ListPointer(), Qt::MoveAction);
    const CRenderPause pause(m_pageView);
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

namespace {
// True when at least one URL is a local file; a drag carrying only remote URLs is refused.
bool HasLocalFiles(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return false;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            return true;
    return false;
}

// The list name, index and item name of a dragged browser item.
bool ParseBrowserItem(const QMimeData* data, QString& list, int& row, std::string& name)
{
    // The payload must split into exactly three lines. ok is false when the middle line is not a
    // number, and the parse then fails.
    if (!data || !data->hasFormat(QString::fromLatin1(kBrowserItemMime)))
        return false;
    const QStringList parts = QString::fromUtf8(data->data(QString::fromLatin1(kBrowserItemMime))).split('\n');
    if (parts.size() != 3)
        return false;
    bool ok = false;
    list = parts[0];
    row = parts[1].toInt(&ok);
    name = parts[2].toStdString();
    return ok;
}
} // namespace

// An entering drag is judged as it moves: the list's own items where it
// reorders, and files from the desktop.
void CImgListView::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

// Items dragged from another list are ignored over this list; only the list they came from takes
// them back.
void CImgListView::dragMoveEvent(QDragMoveEvent* event)
{
    QString list;
    int row = 0;
    std::string name;
    // An item over the list it came from goes back into it (a move, which
    // reorders the lists that can be reordered); files are copied in.
    if (ParseBrowserItem(event->mimeData(), list, row, name) && list == objectName()) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else if (HasLocalFiles(event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void CImgListView::dropEvent(QDropEvent* event)
{
    QString list;
    int from = 0;
    std::string name;
    if (ParseBrowserItem(event->mimeData(), list, from, name)) {
        // An item from another list, or one whose row no longer exists, is refused.
        if (list != objectName() || from < 0 || from >= count()) {
            event->ignore();
            return;
        }
        // Lists that are not reorderable still accept their own item as a move, but the order
        // stays unchanged.
        if (m_reorderable) {
            const int gap = GapAt(event->position().toPoint());
            if (auto move = MoveForGap(from, gap))
                MoveItem(move->first, move->second);
        }
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    if (HasLocalFiles(event->mimeData())) {
        std::vector<std::string> paths;
        for (const QUrl& url : event->mimeData()->urls())
            if (url.isLocalFile())
                paths.push_back(url.toLocalFile().toStdString());
        // The files are copied in, and DropFiles is queued so it runs after the drag's event loop
        // has returned.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        // After the drag has ended: an import shows its own progress.
        QMetaObject::invokeMethod(
                this, [this, paths] { DropFiles(paths); }, Qt::QueuedConnection);
        return;
    }
    event->ignore();
}

// Returns the gap to insert at, from 0 (before the first item) to n (after the last), or -1 for an
// empty list.
int CImgListView::GapAt(QPoint pos) const
{
    const int n = count();
    if (n == 0)
        return -1;
    // The item under the point, or the nearest one in reading order.
    int best = -1;
    for (int i = 0; i < n; ++i) {
        const QRect r = visualItemRect(item(i));
        if (r.contains(pos)) {
            best = i;
            break;
        }
    }
    if (best < 0) {
        // Past the last item of its row, or below every row: after the item
        // before the point in reading order.
        int gap = 0;
        for (int i = 0; i < n; ++i) {
            const QRect r = visualItemRect(item(i));
            const bool rowAbove = r.bottom() < pos.y();
            const bool sameRowLeft = r.top() <= pos.y() && r.bottom() >= pos.y() && r.right() < pos.x();
            if (rowAbove || sameRowLeft)
                gap = i + 1;
        }
        return gap;
    }
    const QRect r = visualItemRect(item(best));
    // The left half of an item means before it, the right half after it. With items 100 pixels
    // wide at x 0, 100 and 200, the middle item's centre x is 149: x = 120 gives gap 1 and x = 150
    // gives gap 2.
    return pos.x() < r.center().x() ? best : best + 1;
}

std::optional<std::pair<int, int>> CImgListView::MoveForGap(int from, int gap)
{
    // Gaps directly before or after the dragged item leave the order unchanged, so no move is
    // made.
    if (gap < 0 || gap == from || gap == from + 1)
        return std::nullopt;
    // A gap after from shifts down by one, because taking the item out shortens the list. From 1
    // to gap 4 gives the move (1,3); from 3 to gap 0 gives (3,0); from 2 to gap 3 gives no move.
    return std::make_pair(from, gap > from ? gap - 1 : gap);
}

// ---------------------------------------------------------------- graphics lists

bool CCorniciImgListView::AcceptFile(const std::string& path) const
{
    // Window maps are "name.msk" or, as the renderer reads them, "name.msk.ext"
    // beside their frame: neither is a frame of its own.
    const std::string lower = Lower(path);
    const auto endsWith = [&](std::string_view tail) {
        return lower.size() >= tail.size() && lower.compare(lower.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (endsWith(".msk"))
        return false;
    // Only a dot after the last separator counts, so a dot in a folder name is not taken as an
    // extension. "a.msk.png" gives the stem "a.msk", which is rejected; "a.png" is accepted.
    const std::size_t dot = lower.rfind('.');
    const std::size_t slash = lower.find_last_of("/\\");
    const std::string stem =
            dot != std::string::npos && (slash == std::string::npos || dot > slash) ? lower.substr(0, dot) : lower;
    return !(stem.size() >= 4 && stem.compare(stem.size() - 4, 4, ".msk") == 0);
}

// screen is the drop point, or kNowhere from a double click; the page view decides the placement.
bool CCorniciImgListView::DropOnPage(editor::PageView& view, QPoint screen, const std::string& name)
{
    return view.AddFrameAt(name, IsCustom(), screen);
}

// Effects take no position; the page view applies them on its own.
bool CEffettiImgListView::DropOnPage(editor::PageView& view, QPoint, const std::string& name)
{
    return view.ApplyEffect(name, IsCustom());
}

bool CImmaginiImgListView::DropOnPage(editor::PageView& view, QPoint screen, const std::string& name)
{
    return view.AddGraphicAt(name, IsCustom(), screen);
}

// ---------------------------------------------------------------- photographs

CFotoImgListView::CFotoImgListView(QWidget* parent)
    : CImgListView(parent)
{
    // The photo list is the only reorderable browser list besides the page list. Its delete action
    // is re-checked each time the menu is about to show.
    m_reorderable = true;
    setItemDelegate(new PhotoDelegate(this));
    m_menu = new QMenu(res::Text(res::IDS_POPUP_PHOTO_MENU), this);
    m_menu->setObjectName(QStringLiteral("menu199"));
    m_delete = m_menu->addAction(res::Text(res::IDS_CMD_PHOTO_DELETE));
    m_delete->setObjectName(QStringLiteral("photoDelete"));
    connect(m_delete, &QAction::triggered, this, [this] { DeleteSelected(); });
    connect(m_menu, &QMenu::aboutToShow, this, [this] { m_delete->setEnabled(CanDeleteSelected()); });
}

// A null album also marks the project closed, which disables drags and double-click placement from
// the base class.
void CFotoImgListView::SetAlbum(treeNode::CVelanzaTreeNode* album, const std::string& projectFolder)
{
    m_album = album;
    m_projectFolder = projectFolder;
    SetProjectOpen(album != nullptr);
}

bool CFotoImgListView::ItemInUse(int i) const
{
    // Looked up by name in the album's image list on every paint, so the mark follows use counts
    // without any signal.
    if (!m_album || i < 0 || i >= int(m_names.size()))
        return false;
    const velz_imagelist::CMImg* entry = m_album->ImageList().Find(m_names[size_t(i)]);
    return entry && entry->useCount >= 1;
}

bool CFotoImgListView::CanDeleteSelected() const
{
    const QList<QListWidgetItem*> selected = selectedItems();
    // Exactly one item must be selected, and its photograph must have a use count of zero; a
    // photograph placed on a page cannot be deleted.
    if (!m_album || selected.size() != 1)
        return false;
    const int i = row(selected.first());
    if (i < 0 || i >= int(m_names.size()))
        return false;
    const velz_imagelist::CMImg* entry = m_album->ImageList().Find(m_names[size_t(i)]);
    return entry && entry->useCount == 0;
}

bool CFotoImgListView::DeleteSelected()
{
    if (!CanDeleteSelected())
        return false;
    const int i = row(selectedItems().first());
    std::string error;
    // The album's list is changed first; only when that succeeds are the row and its name removed
    // together. The error text is not used.
    if (!m_album->ImageList().RemoveImage(m_names[size_t(i)], m_projectFolder, &error))
        return false;
    delete takeItem(i);
    m_names.erase(m_names.begin() + i);
    emit imageListChanged();
    return true;
}

void CFotoImgListView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_album)
        return;
    // The item under the pointer becomes current first so the menu acts on it; over empty space
    // the existing selection stays.
    if (QListWidgetItem* under = itemAt(event->pos()))
        setCurrentItem(under);
    m_delete->setEnabled(CanDeleteSelected());
    m_menu->popup(event->globalPos());
}

void CFotoImgListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListWidgetItem* under = itemAt(event->position().toPoint());
    if (!under || event->button() != Qt::LeftButton) {
        QListWidget::mouseDoubleClickEvent(event);
        return;
    }
    setCurrentItem(under);
    const int i = row(under);
    // Shift with a double click asks for a crop of that row instead of placing it, and only when
    // an album is set.
    if (event->modifiers() & Qt::ShiftModifier) {
        if (m_album)
            emit cropRequested(i);
        return;
    }
    // Unlike the base class, this does not check whether a project is open, only whether there is
    // a page view.
    if (PageView() && i < int(m_names.size()))
        PageView()->AddPhotoAt(m_names[size_t(i)], kNowhere);
}

bool CFotoImgListView::DropOnPage(editor::PageView& view, QPoint screen, const std::string& name)
{
    return view.AddPhotoAt(name, screen);
}

void CFotoImgListView::MoveItem(int from, int to)
{
    const int n = count();
    // from and to are final rows after removal, as MoveForGap produces them. Names [a,b,c,d] with
    // MoveItem(0,2) become [b,c,a,d], and the album's list moves "a" to 2.
    if (!m_album || from < 0 || from >= n || to < 0 || to >= n || from == to)
        return;
    QListWidgetItem* moved = takeItem(from);
    insertItem(to, moved);
    const std::string name = m_names[size_t(from)];
    m_names.erase(m_names.begin() + from);
    m_names.insert(m_names.begin() + to, name);
    setCurrentItem(moved);
    // The project's list takes the same order.
    m_album->ImageList().Move(name, to);
    m_album->SetStructureChanged(true);
    emit imageListChanged();
}

bool CFotoImgListView::DropFiles(const std::vector<std::string>& paths)
{
    // False when there is no album or no importFiles callback.
    return m_album && importFiles && importFiles(paths);
}

// ---------------------------------------------------------------- page pictures

CPageListView::CPageListView(QWidget* parent)
    : CImgListView(parent)
{
    // 256x128 matches BlankPage and the offscreen device, so each picture fills its cell exactly.
    SetThumbnailSize(256, 128);
    setSpacing(6);
}

namespace {

// Pages copied for the worker: a light album holding copies of the pages
// it draws, with their neighbours.
struct PageCopies {
    // Owns the cloned pages. Each entry of items maps a list row to its page's copy and its
    // neighbours' copies, or -1 where there are none.
    std::unique_ptr<treeNode::CVelanzaTreeNode> album;
    struct Item {
        int item;
        int page = -1;
        int previous = -1;
        int next = -1;
    };
    std::vector<Item> items;
};

// Built on the GUI thread, so the worker draws only copies and never touches the live album. Each
// source page is cloned at most once. For pages [2,3], where page 3 has bit 1 of DrawingMode set,
// page 2 becomes copy 0 and page 3 becomes copy 1, with previous reusing copy 0.
std::shared_ptr<PageCopies> CopyPages(const treeNode::CVelanzaTreeNode& source, const std::vector<int>& pages)
{
    auto copies = std::make_shared<PageCopies>();
    copies->album = std::make_unique<treeNode::CVelanzaTreeNode>(nullptr);
    treeNode::CVelanzaTreeNode& album = *copies->album;
    album.SetPageSizeMm(source.PageWidthMm(), source.PageHeightMm());
    album.SetTrim(source.Trim());
    album.SetLowResolution(true);
    std::map<int, int> copied; // source page -> copy
    auto copy = [&](int i) {
        // Neighbours beyond the album's ends give -1.
        if (i < 0 || i >= source.PageCount())
            return -1;
        auto it = copied.find(i);
        if (it != copied.end())
            return it->second;
        album.AddChild(source.Page(i)->Clone(&album), true);
        const int at = album.PageCount() - 1;
        copied.emplace(i, at);
        return at;
    };
    for (int i : pages) {
        treeNode::CPaginaTreeNode* page = source.Page(i);
        if (!page)
            continue;
        PageCopies::Item item{i, copy(i)};
        if (page->DrawingMode() & 1)
            item.previous = copy(i - 1);
        if (page->DrawingMode() & 2)
            item.next = copy(i + 1);
        copies->items.push_back(item);
    }
    return copies;
}

// Draws with a device of its own on the calling thread.
class OffscreenPages {
public:
    bool Ready()
    {
        // The device is created once, lazily, on the thread that first calls Ready, which here is
        // the worker. A failure is remembered and never retried.
        if (!m_tried) {
            m_tried = true;
            m_ok = m_rc.CreateOffscreen(256, 128);
            m_rc.SetPixelsPerUnit(128.0f);
        }
        return m_ok;
    }
    render::CD3DObj& Context() { return m_rc; }

private:
    render::CD3DObj m_rc;
    bool m_tried = false;
    bool m_ok = false;
};

// Points the album at this device before drawing. An empty image means the render failed, and
// callers then draw BlankPage or skip the item.
QImage DrawPage(render::CD3DObj& rc, treeNode::CVelanzaTreeNode& album, int page, int previous, int next)
{
    album.SetRenderContext(&rc);
    imaging::CImage rendered;
    if (!render::RenderPageThumbnail(rc, *album.Page(page), album.Page(previous), album.Page(next), rendered))
        return {};
    return FramedPage(rendered);
}

// Same size and grey frame as FramedPage, so a placeholder and a drawn page line up.
QImage BlankPage()
{
    QImage blank(256, 128, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QPainter p(&blank);
    p.setPen(QColor(192, 192, 192));
    p.drawRect(blank.rect().adjusted(0, 0, -1, -1));
    return blank;
}

} // namespace

CPageImgListView::CPageImgListView(QWidget* parent)
    : CPageListView(parent)
{
    m_reorderable = true;
    // This name goes into every dragged item's payload and is compared in dragMoveEvent and
    // dropEvent.
    setObjectName(QStringLiteral("pageList"));
}

// One blank placeholder per page, captioned with 1-based numbers that are also the names. Pictures
// then replace them by row in the background, because RenderPages keeps the items.
void CPageImgListView::RebuildPages()
{
    StopFill();
    setUpdatesEnabled(false);
    clear();
    m_names.clear();
    const int n = m_album ? m_album->PageCount() : 0;
    const QIcon blank(QPixmap::fromImage(BlankPage()));
    for (int i = 0; i < n; ++i) {
        const QString number = QString::number(i + 1);
        auto* it = new QListWidgetItem(blank, number);
        it->setSizeHint(QSize(256 + 8, 128 + 8 + fontMetrics().height()));
        it->setTextAlignment(Qt::AlignHCenter);
        addItem(it);
        m_names.push_back(number.toStdString());
    }
    setUpdatesEnabled(true);
    // The album's current page is selected only when its index is within the new rows.
    if (m_album && m_album->CurrentPageIndex() >= 0 && m_album->CurrentPageIndex() < n)
        setCurrentRow(m_album->CurrentPageIndex());
    std::vector<int> all(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i)
        all[size_t(i)] = i;
    // Cleared here; RenderPages then records every page as outstanding.
    m_pending.clear();
    RenderPages(std::move(all), true);
}

void CPageImgListView::UpdatePageThumbnails(const std::vector<int>& pages)
{
    if (!m_album)
        return;
    // Pages the stopped fill had not drawn yet are drawn with these.
    StopFill();
    // Pages the stopped fill had not delivered are drawn again along with the new ones.
    // Out-of-range rows are dropped, and the sort draws from the top. Pending {4,5} and pages
    // {1,4} give {1,4,5}.
    std::vector<int> all = m_pending;
    for (int p : pages)
        if (p >= 0 && p < count() && std::find(all.begin(), all.end(), p) == all.end())
            all.push_back(p);
    std::sort(all.begin(), all.end());
    RenderPages(std::move(all), false);
}

void CPageImgListView::RenderPages(std::vector<int> pages, bool)
{
    if (!m_album || pages.empty())
        return;
    // Each replacement that is delivered removes its row in OnItemReplaced, so what remains is
    // what is still to be drawn.
    m_pending = pages;
    std::shared_ptr<PageCopies> copies = CopyPages(*m_album, pages);
    StartFill(
            [copies](const auto& push, const auto& cancelled) {
                OffscreenPages device;
                for (const PageCopies::Item& item : copies->items) {
                    // A cancel or a device that cannot be created ends the loop, leaving the
                    // remaining rows in m_pending.
                    if (cancelled() || !device.Ready())
                        break;
                    QImage picture = DrawPage(device.Context(), *copies->album, item.page, item.previous, item.next);
                    if (picture.isNull())
                        picture = BlankPage();
                    Result r;
                    r.thumbnail = std::move(picture);
                    r.replace = item.item;
                    push(std::move(r));
                }
                // The copies' textures go while their device is current.
                if (device.Ready())
                    copies->album->ReleaseGraphics();
                // The copies are freed on the worker, after their graphics have been released
                // while the device still exists.
                copies->album.reset();
            },
            true);
}

void CPageImgListView::OnItemAdded(int) {}

void CPageImgListView::OnItemReplaced(int index)
{
    m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), index), m_pending.end());
}

void CPageImgListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListWidgetItem* under = itemAt(event->position().toPoint());
    if (!under) {
        QListWidget::mouseDoubleClickEvent(event);
        return;
    }
    // The row is passed on only when a goToPage callback is set.
    if (goToPage)
        goToPage(row(under));
}

void CPageImgListView::MoveItem(int from, int to)
{
    if (!m_album || from < 0 || to < 0 || from >= m_album->PageCount() || to >= m_album->PageCount())
        return;
    // A movePage callback, when set, takes over the move completely. Otherwise the album moves the
    // page and the list is rebuilt.
    if (movePage) {
        movePage(from, to);
        return;
    }
    if (m_album->MovePage(from, to))
        RebuildPages();
}

// ---------------------------------------------------------------- page templates

void CTemplateListView::FillFromTemplates(const std::string& folder)
{
    namespace fs = std::filesystem;
    // The folder is kept, so AddTemplate can read it again later.
    SetFolder(folder);
    StartFill([folder](const auto& push, const auto& cancelled) {
        std::error_code ec;
        std::vector<fs::path> files;
        for (fs::directory_iterator it(model::Utf8Path(folder), ec), end; !ec && it != end; it.increment(ec)) {
            // Only regular files with a .vzt extension in any letter case are listed, sorted by
            // path.
            const std::string ext = Lower(model::PathUtf8(it->path().extension()));
            if (ext == ".vzt" && it->is_regular_file(ec))
                files.push_back(it->path());
        }
        std::sort(files.begin(), files.end());
        OffscreenPages device;
        for (const fs::path& file : files) {
            if (cancelled() || !device.Ready())
                return;
            const std::string path = model::PathUtf8(file);
            // Each template is loaded with the worker's device and its current page drawn. Its
            // graphics are released straight away, so only one template is held at a time.
            std::unique_ptr<treeNode::CVelanzaTreeNode> album = model::LoadTemplate(path, &device.Context(), nullptr);
            if (!album || !album->CurrentPage())
                continue;
            QImage picture = DrawPage(device.Context(), *album, album->CurrentPageIndex(), -1, -1);
            album->ReleaseGraphics();
            if (picture.isNull())
                continue;
            // The item's name is the full path, which InsertPageTemplate receives; the caption is
            // the file stem.
            push(Result{path, std::move(picture), QString::fromStdString(model::PathUtf8(file.stem()))});
        }
    });
}

void CTemplateListView::AddTemplate(const std::string& path)
{
    // Read again: the new file takes its place in name order.
    if (!Folder().empty())
        FillFromTemplates(Folder());
    (void)path;
}

bool CTemplateListView::DropOnPage(editor::PageView& view, QPoint, const std::string& name)
{
    // name is the template's full path, as stored by FillFromTemplates.
    return view.InsertPageTemplate(name);
}
