/*
 * Turns the folder and file notifications of QFileSystemWatcher into per-file reports keyed by the
 * identifiers Add gives. Add reads the file's last-write time first, makes the watcher on first
 * use, and watches both the folder and the file. Every notification, whether of a file or of a
 * folder, ends in CheckFolder, which compares each watched file of that folder with the time kept
 * for it and emits fileChanged only for those whose time moved. Stop drops the watcher together
 * with the items, so a later Add makes a new watcher while identifiers keep counting up.
 */
#include "app/core/FileWatch.h"

#include <QFileInfo>
#include <QFileSystemWatcher>

#include <filesystem>

namespace app {

bool LastWriteTime(const QString& path, std::int64_t& out)
{
    std::error_code ec;
    const std::filesystem::path p(path.toStdString());
    // A folder or a missing path fails here, so Add returns 0 for it and nothing is watched.
    if (!std::filesystem::is_regular_file(p, ec))
        return false;
    const auto time = std::filesystem::last_write_time(p, ec);
    if (ec)
        return false;
    // Nanoseconds since the clock's epoch; CheckFolder only compares values for equality, so the
    // epoch never needs converting.
    out = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    return true;
}

FileWatch::FileWatch(QObject* parent)
    : QObject(parent)
{}

FileWatch::~FileWatch() = default;

int FileWatch::Add(const QString& path)
{
    Item item;
    item.path = QFileInfo(path).absoluteFilePath();
    item.folder = QFileInfo(item.path).absolutePath();
    if (!LastWriteTime(item.path, item.lastWrite))
        return 0;
    if (!m_watcher) {
        m_watcher = new QFileSystemWatcher(this);
        connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &FileWatch::CheckFolder);
        connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &FileWatch::OnFileSignal);
    }
    // Files of one folder share a single folder watch; these checks keep the watcher from being
    // given a path twice.
    if (!m_watcher->directories().contains(item.folder))
        m_watcher->addPath(item.folder);
    if (!m_watcher->files().contains(item.path))
        m_watcher->addPath(item.path);
    const int id = m_next++;
    m_items.emplace(id, item);
    return id;
}

void FileWatch::Stop()
{
    m_items.clear();
    // The watcher goes with its pending notifications.
    delete m_watcher;
    m_watcher = nullptr;
}

QString FileWatch::Path(int id) const
{
    const auto it = m_items.find(id);
    return it == m_items.end() ? QString() : it->second.path;
}

void FileWatch::OnFileSignal(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    // A file replaced by another (saved through a rename) is no longer
    // watched by the system: watch the new one.
    if (m_watcher && !m_watcher->files().contains(path) && QFileInfo::exists(path))
        m_watcher->addPath(path);
    CheckFolder(folder);
}

void FileWatch::CheckFolder(const QString& folder)
{
    // Ids in order; a slot may stop the watch while it is told.
    std::vector<int> ids;
    // Collecting the ids first avoids iterating m_items while emitting, since a slot that calls
    // Stop or Add changes the map.
    for (const auto& [id, item] : m_items)
        if (item.folder == folder)
            ids.push_back(id);
    for (int id : ids) {
        // Looked up again each time, because a slot told about an earlier id may have cleared the
        // map.
        auto it = m_items.find(id);
        if (it == m_items.end())
            continue;
        std::int64_t now = 0;
        // An equal time means the notification was for another file of the folder, or a repeat, so
        // nothing is reported.
        if (!LastWriteTime(it->second.path, now) || now == it->second.lastWrite)
            continue;
        it->second.lastWrite = now;
        if (m_watcher && !m_watcher->files().contains(it->second.path))
            m_watcher->addPath(it->second.path);
        // Copied before emit, because the slot may erase the item this reference points into.
        const QString path = it->second.path;
        emit fileChanged(id, path);
    }
}

} // namespace app
