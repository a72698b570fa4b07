// The built-in string table and its local.lng replacements.
#include "resources/Strings.h"
#include "resources/StringIds.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QXmlStreamReader>
#include <string>

namespace res {
namespace {

struct Entry {
    int id;
    const char* text; // UTF-8
};

// Texts as the program shows them (Italian user interface).
const Entry kBuiltIn[] = {
    {IDS_BACKGROUND_COLOR, "RGB(203,220,249)"},
    {IDS_PAGE_BACKGROUND, "RGB(203,220,249)"},
    {IDP_OLE_INIT_FAILED, "OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
    {IDP_SOCKETS_INIT_FAILED, "Windows sockets initialization failed."},
    {IDS_OPEN_PROJECT_FAILED, "Impossibile aprire il progetto."},
};

QMutex g_mutex;
QHash<int, QString> g_overrides;

} // namespace

QString Text(int id)
{
    {
        QMutexLocker lock(&g_mutex);
        auto it = g_overrides.constFind(id);
        if (it != g_overrides.constEnd())
            return *it;
    }
    for (const Entry& e : kBuiltIn)
        if (e.id == id)
            return QString::fromUtf8(e.text);
    return {};
}

std::string TextStd(int id)
{
    QStringEncoder encoder("windows-1252");
    QByteArray bytes = encoder.encode(Text(id));
    return std::string(bytes.constData(), size_t(bytes.size()));
}

bool LoadLocalLanguage(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QHash<int, QString> loaded;
    QXmlStreamReader xml(&file);
    while (xml.readNextStartElement()) {
        if (xml.name() != u"strings") {
            xml.skipCurrentElement();
            continue;
        }
        while (xml.readNextStartElement()) {
            if (xml.name() == u"string") {
                bool ok = false;
                int id = xml.attributes().value("id").toInt(&ok);
                QString text = xml.readElementText();
                if (ok)
                    loaded.insert(id, text);
            } else {
                xml.skipCurrentElement();
            }
        }
    }
    if (xml.hasError()) {
        if (error)
            *error = QStringLiteral("%1 (riga %2)").arg(xml.errorString()).arg(xml.lineNumber());
        return false;
    }
    QMutexLocker lock(&g_mutex);
    for (auto it = loaded.cbegin(); it != loaded.cend(); ++it)
        g_overrides.insert(it.key(), it.value());
    return true;
}

void ResetLocalLanguage()
{
    QMutexLocker lock(&g_mutex);
    g_overrides.clear();
}

} // namespace res
