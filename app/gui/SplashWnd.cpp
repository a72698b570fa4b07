// The start-up splash window.
#include "app/gui/SplashWnd.h"

#include "app/gui/MainFrame.h"
#include "app/gui/VelanzaApp.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>

namespace {
// Set on the first call and cleared only by ResetForTest, so the splash shows at most once per run
// even when its picture fails to load.
bool g_shown = false;
// Points at the live window; the destructor clears it only while it still points at that window.
CSplashWnd* g_current = nullptr;
constexpr QSize kSize(600, 420);
} // namespace

CSplashWnd* CSplashWnd::ShowSplashScreen()
{
    if (g_shown)
        return nullptr;
    g_shown = true;
    // A missing or invalid picture returns null with no window, and g_shown stays set.
    QSvgRenderer svg(QStringLiteral(":/bitmap/216"));
    if (!svg.isValid())
        return nullptr;
    // Filled white first, so transparent parts of the picture come out white.
    QPixmap picture(kSize);
    picture.fill(Qt::white);
    {
        QPainter p(&picture);
        svg.render(&p, QRectF(QPointF(0, 0), kSize));
    }
    auto* wnd = new CSplashWnd(picture);
    wnd->show();
    return wnd;
}

CSplashWnd* CSplashWnd::Current() { return g_current; }

void CSplashWnd::ResetForTest() { g_shown = false; }

CSplashWnd::CSplashWnd(const QPixmap& picture)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_picture(picture)
{
    setObjectName(QStringLiteral("splash"));
    // The window deletes itself on close, so callers must not use the returned pointer after the
    // timer closes it.
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::ArrowCursor);
    setFixedSize(m_picture.size());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    g_current = this;
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &CSplashWnd::OnTimer);
    m_timer.start();
}

CSplashWnd::~CSplashWnd()
{
    if (g_current == this)
        g_current = nullptr;
}

void CSplashWnd::OnTimer()
{
    // With 1000 ms ticks and kTicks at 8, the eighth tick closes the window about eight seconds
    // after construction.
    if (++m_ticks < kTicks)
        return;
    m_timer.stop();
    close(); // deletes the window
    // The main frame, if one exists, is repainted where the splash covered it.
    if (CVelanzaApp* theApp = CVelanzaApp::Get(); theApp && theApp->m_pMainFrame)
        theApp->m_pMainFrame->update();
}

void CSplashWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
}

// Accepting the click or key stops it here, so only the timer ends the splash.
void CSplashWnd::mousePressEvent(QMouseEvent* e) { e->accept(); }

void CSplashWnd::keyPressEvent(QKeyEvent* e) { e->accept(); }
