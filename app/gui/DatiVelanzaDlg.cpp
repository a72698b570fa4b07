#include "app/gui/DatiVelanzaDlg.h"

#include "app/core/DataScript.h"
#include "resources/StringIds.h"
#include "resources/Strings.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

namespace {

constexpr const char* kEventName = "orlimba-velz";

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
                     "    VELZ_Resize: function (w, h) { send('VELZ_Resize', [w | 0, h | 0]); }\n"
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
    m_view->setPage(new QWebEnginePage(m_profile, m_view));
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
    connect(object, &app::CIDispatchIEExt::resizeRequested, this, [this](int w, int h) {
        if (w > 0 && h > 0)
            resize(w, h);
    });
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

void CDatiVelanzaDlg::Start()
{
    InstallScripts();
    m_view->load(m_address);
    show();
}

int CDatiVelanzaDlg::exec()
{
    InstallScripts();
    m_view->load(m_address);
    return QDialog::exec();
}

#include "DatiVelanzaDlg.moc"
