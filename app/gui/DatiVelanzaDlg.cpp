#include "app/gui/DatiVelanzaDlg.h"

#include "app/core/DataScript.h"
#include "resources/StringIds.h"
#include "resources/Strings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>

namespace {

constexpr const char* kEventName = "orlimba-velz";
// Chromium's code for a load that was stopped or replaced (not a failure).
constexpr int kLoadAborted = -3;

// What the channel shows the page's bridge: the four methods that reach
// the program, each passed on only while the view shows the data page.
class ScriptGate : public QObject {
    Q_OBJECT
public:
    ScriptGate(std::function<bool()> allowed, std::function<void()> written, QObject* parent)
        : QObject(parent)
        , m_allowed(std::move(allowed))
        , m_written(std::move(written))
    {}
    void SetTarget(app::CIDispatchIEExt* target) { m_target = target; }

    Q_INVOKABLE void VELZ_SetParam(const QString& name, const QString& value)
    {
        if (m_target && m_allowed()) {
            m_target->VELZ_SetParam(name, value);
            m_written();
        }
    }
    Q_INVOKABLE void VELZ_Confirm()
    {
        if (m_target && m_allowed())
            m_target->VELZ_Confirm();
    }
    Q_INVOKABLE void VELZ_Cancel()
    {
        if (m_target && m_allowed())
            m_target->VELZ_Cancel();
    }
    Q_INVOKABLE void VELZ_Resize(int width, int height)
    {
        if (m_target && m_allowed())
            m_target->VELZ_Resize(width, height);
    }

private:
    std::function<bool()> m_allowed;
    std::function<void()> m_written;
    app::CIDispatchIEExt* m_target = nullptr;
};

// The page of the dialog. Chromium lets local files script each other, so a
// local file inside a frame of a file form could reach the form's methods
// through its parent: no local file is ever loaded into a frame.
class DataPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (!isMainFrame && url.isLocalFile())
            return false;
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }
};

QString OriginOf(const QUrl& url)
{
    QString origin = url.scheme().toLower() + QStringLiteral("://") + url.host().toLower();
    const int standard = url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
    if (url.port() != -1 && url.port() != standard)
        origin += QLatin1Char(':') + QString::number(url.port());
    return origin;
}

// The test a script makes of its own page's address, with the data page's
// address written in: true only in the top frame of a page of that origin.
QString OriginCheck(const QUrl& address)
{
    QJsonObject allowed;
    allowed.insert(QStringLiteral("file"), address.isLocalFile());
    allowed.insert(QStringLiteral("path"), address.path());
    allowed.insert(QStringLiteral("origin"), OriginOf(address));
    const QString json = QString::fromUtf8(QJsonDocument(allowed).toJson(QJsonDocument::Compact));
    return QStringLiteral("var allowed = %1;\n"
                          "var ok = window.top === window && (allowed.file\n"
                          "    ? location.protocol === 'file:' && location.host === '' &&\n"
                          "      decodeURIComponent(location.pathname) === allowed.path\n"
                          "    : (location.protocol === 'http:' || location.protocol === 'https:') &&\n"
                          "      location.origin === allowed.origin);\n")
            .arg(json);
}

// In the page's own world: window.external with the five methods. The
// variables come with it; reads are answered from them at once, writes
// change them and go on to the bridge.
QString PageScript(const QUrl& address, const app::CIDispatchIEExt::Params& params)
{
    QJsonObject values;
    for (const auto& [name, value] : params)
        values.insert(QString::fromStdString(name), QString::fromStdString(value));
    const QString json = QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
    return QStringLiteral("(function () {\n'use strict';\n") + OriginCheck(address)
           + QStringLiteral(
                     "if (!ok) return;\n"
                     "var params = Object.assign(Object.create(null), %1);\n"
                     "function send(m, a) {\n"
                     "    document.dispatchEvent(new CustomEvent('%2', {detail: JSON.stringify({m: m, a: a})}));\n"
                     "}\n"
                     "var methods = {\n"
                     "    VELZ_GetParam: function (name) {\n"
                     "        name = String(name);\n"
                     "        return name in params ? params[name] : null;\n"
                     "    },\n"
                     "    VELZ_SetParam: function (name, value) {\n"
                     "        name = String(name);\n"
                     "        value = value === null || value === undefined ? '' : String(value);\n"
                     "        params[name] = value;\n"
                     "        send('VELZ_SetParam', [name, value]);\n"
                     "    },\n"
                     "    VELZ_Confirm: function () { send('VELZ_Confirm', []); },\n"
                     "    VELZ_Cancel: function () { send('VELZ_Cancel', []); },\n"
                     "    VELZ_Resize: function (w, h) {\n"
                     "        w = Number(w);\n"
                     "        h = Number(h);\n"
                     "        if (!isFinite(w) || !isFinite(h) || w < 1 || h < 1) return;\n"
                     "        send('VELZ_Resize', [Math.min(Math.trunc(w), 2147483647),\n"
                     "                             Math.min(Math.trunc(h), 2147483647)]);\n"
                     "    }\n"
                     "};\n"
                     "var ext = window.external;\n"
                     "if (!ext || (typeof ext !== 'object' && typeof ext !== 'function')) {\n"
                     "    ext = {};\n"
                     "    Object.defineProperty(window, 'external', {value: ext, configurable: false});\n"
                     "}\n"
                     "Object.keys(methods).forEach(function (k) {\n"
                     "    Object.defineProperty(ext, k, {value: methods[k], enumerable: true});\n"
                     "});\n"
                     "})();\n")
                     .arg(json, QLatin1String(kEventName));
}

// In a world of its own, out of the page's reach: the web channel, fed by
// the page script's events.
QString BridgeScript(const QUrl& address)
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QString channel;
    if (file.open(QIODevice::ReadOnly))
        channel = QString::fromUtf8(file.readAll());
    return channel + QStringLiteral("\n(function () {\n'use strict';\n") + OriginCheck(address)
           + QStringLiteral("if (!ok || typeof qt === 'undefined' || !qt.webChannelTransport) return;\n"
                            "var gate = null, queue = [];\n"
                            "function call(c) {\n"
                            "    var f = gate[c.m];\n"
                            "    if (typeof f === 'function') f.apply(gate, c.a);\n"
                            "}\n"
                            "new QWebChannel(qt.webChannelTransport, function (channel) {\n"
                            "    gate = channel.objects.velz;\n"
                            "    queue.forEach(call);\n"
                            "    queue = [];\n"
                            "});\n"
                            "document.addEventListener('%1', function (e) {\n"
                            "    var c;\n"
                            "    try { c = JSON.parse(e.detail); } catch (x) { return; }\n"
                            "    if (!c || typeof c.m !== 'string' || !Array.isArray(c.a)) return;\n"
                            "    if (gate) call(c); else queue.push(c);\n"
                            "});\n"
                            "})();\n")
                     .arg(QLatin1String(kEventName));
}

} // namespace

CDatiVelanzaDlg::CDatiVelanzaDlg(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dialog163"));
    setWindowTitle(res::Text(res::IDS_DLG_PROJECT_DATA));
    setSizeGripEnabled(true);
    // A profile of its own kept in memory: the form leaves no cache or
    // cookies behind.
    m_profile = new QWebEngineProfile(this);
    m_view = new QWebEngineView(this);
    m_view->setPage(new DataPage(m_profile, m_view));
    // The program says itself, in its own language, that a page cannot be
    // opened.
    Page()->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    connect(Page(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus || info.errorCode() == kLoadAborted
            || info.url().scheme() == QLatin1String("data"))
            return;
        QTimer::singleShot(0, this, [this, url = info.url()] {
            if (isVisible())
                ShowUnavailable(url);
        });
    });
    m_channel = new QWebChannel(this);
    // A page loaded again in this run starts from the variables as written.
    auto* gate = new ScriptGate([this] { return CallAllowed(); }, [this] { InstallScripts(); }, this);
    m_gate = gate;
    m_channel->registerObject(QStringLiteral("velz"), gate);
    Page()->setWebChannel(m_channel, QWebEngineScript::ApplicationWorld);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    resize(760, 680);
}

CDatiVelanzaDlg::~CDatiVelanzaDlg()
{
    // The page goes before the profile it was made with.
    delete m_view;
    m_view = nullptr;
}

QWebEnginePage* CDatiVelanzaDlg::Page() const { return m_view->page(); }

void CDatiVelanzaDlg::SetScriptObject(app::CIDispatchIEExt* object)
{
    if (m_object)
        disconnect(m_object, nullptr, this, nullptr);
    m_object = object;
    static_cast<ScriptGate*>(m_gate)->SetTarget(object);
    if (!object)
        return;
    connect(object, &app::CIDispatchIEExt::confirmed, this, &QDialog::accept);
    connect(object, &app::CIDispatchIEExt::cancelled, this, &QDialog::reject);
    connect(object, &app::CIDispatchIEExt::resizeRequested, this, &CDatiVelanzaDlg::ResizeWithinScreen);
}

void CDatiVelanzaDlg::ResizeWithinScreen(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    const QSize frame = frameGeometry().size() - size();
    QSize wanted = QSize(width, height).expandedTo(SmallestSize());
    const QScreen* on = screen();
    if (!on) {
        resize(wanted);
        return;
    }
    const QRect area = on->availableGeometry();
    wanted = wanted.boundedTo((area.size() - frame).expandedTo(SmallestSize()));
    resize(wanted);
    // Moved back onto the free area when the new size would reach past it.
    const QRect outer(frameGeometry().topLeft(), wanted + frame);
    if (!area.contains(outer)) {
        const int x = std::max(area.left(), std::min(outer.left(), area.right() + 1 - outer.width()));
        const int y = std::max(area.top(), std::min(outer.top(), area.bottom() + 1 - outer.height()));
        move(x, y);
    }
}

bool CDatiVelanzaDlg::SameOrigin(const QUrl& url, const QUrl& address)
{
    if (!url.isValid() || !address.isValid())
        return false;
    if (address.isLocalFile())
        return url.isLocalFile() && url.host().isEmpty() && url.path() == address.path();
    const QString scheme = address.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    return OriginOf(url) == OriginOf(address);
}

QUrl CDatiVelanzaDlg::AddressFromSetting(const QString& value)
{
    const QString v = value.trimmed();
    const QUrl url(v, QUrl::StrictMode);
    // "C:..." or "/..." are files; "http://..." and "file://..." are URLs.
    if (url.isValid() && url.scheme().size() > 1)
        return url;
    return QUrl::fromLocalFile(v);
}

bool CDatiVelanzaDlg::CallAllowed() const { return SameOrigin(Page()->url(), m_address); }

void CDatiVelanzaDlg::InstallScripts()
{
    QWebEngineScriptCollection& scripts = Page()->scripts();
    scripts.clear();
    if (!m_object)
        return;
    QWebEngineScript page;
    page.setName(QStringLiteral("orlimba-data-page"));
    page.setInjectionPoint(QWebEngineScript::DocumentCreation);
    page.setWorldId(QWebEngineScript::MainWorld);
    page.setRunsOnSubFrames(false);
    page.setSourceCode(PageScript(m_address, m_object->Parameters()));
    scripts.insert(page);
    QWebEngineScript bridge;
    bridge.setName(QStringLiteral("orlimba-data-bridge"));
    bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
    bridge.setWorldId(QWebEngineScript::ApplicationWorld);
    bridge.setRunsOnSubFrames(false);
    bridge.setSourceCode(BridgeScript(m_address));
    scripts.insert(bridge);
}

void CDatiVelanzaDlg::Navigate()
{
    InstallScripts();
    if (m_address.isEmpty() || !m_address.isValid()) {
        ShowUnavailable(m_address);
        return;
    }
    if (m_address.isLocalFile()) {
        // A folder would show its listing, a file that cannot be read an
        // empty page.
        const QFileInfo file(m_address.toLocalFile());
        if (!file.isFile() || !file.isReadable()) {
            ShowUnavailable(m_address);
            return;
        }
    }
    m_view->load(m_address);
}

void CDatiVelanzaDlg::ShowUnavailable(const QUrl& url)
{
    const QString where =
            url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toDisplayString(QUrl::RemoveUserInfo);
    const QString title = res::Text(res::IDS_DATA_PAGE_UNAVAILABLE).toHtmlEscaped();
    const QString text = res::Text(res::IDS_DATA_PAGE_UNAVAILABLE_TEXT)
                                 .toHtmlEscaped()
                                 .arg(QStringLiteral("<span class=\"where\">%1</span>").arg(where.toHtmlEscaped()));
    const QString html =
            QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title><style>"
                           "body { margin: 0; padding: 28px 32px; background: #fbf9f6; color: #2b2b2b;"
                           " font: 14px/1.5 \"DejaVu Sans\", \"Liberation Sans\", Arial, sans-serif; }"
                           "h1 { margin: 0 0 12px; font: 600 20px/1.2 \"DejaVu Serif\","
                           " \"Liberation Serif\", Georgia, serif; color: #6f4534; }"
                           "p { margin: 0; max-width: 44em; }"
                           ".where { font-family: \"DejaVu Sans Mono\", monospace; word-break: break-all; }"
                           "</style></head><body><h1>%1</h1><p>%2</p></body></html>")
                    .arg(title, text);
    // A data: page: no origin the page script would accept.
    m_view->setHtml(html, QUrl());
}

void CDatiVelanzaDlg::Start()
{
    Navigate();
    show();
}

int CDatiVelanzaDlg::exec()
{
    Navigate();
    return QDialog::exec();
}

void CDatiVelanzaDlg::done(int result)
{
    // The run is over, whichever way it ended: what the page still sends
    // counts for nothing, and the page stops (no scripts running behind a
    // hidden dialog).
    if (m_object)
        m_object->BindDataNode(nullptr, nullptr);
    Page()->scripts().clear();
    m_view->stop();
    m_view->setUrl(QUrl(QStringLiteral("about:blank")));
    QDialog::done(result);
}

void CDatiVelanzaDlg::showEvent(QShowEvent* event)
{
    // Escape must reach the dialog before the page, which would otherwise
    // keep it (or act on it) as it likes.
    qApp->installEventFilter(this);
    QDialog::showEvent(event);
}

void CDatiVelanzaDlg::hideEvent(QHideEvent* event)
{
    qApp->removeEventFilter(this);
    QDialog::hideEvent(event);
}

bool CDatiVelanzaDlg::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
            event->accept();
            if (type == QEvent::KeyPress)
                reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

#include "DatiVelanzaDlg.moc"
