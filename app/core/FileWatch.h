#pragma once
// FileWatch: files under edit in another program, reported when their
// last-write time changes. Each file's folder is watched (an editor that
// saves by writing a new file and renaming it over the old one replaces the
// file the system was watching), and the file too where it can be; every
// notification of a folder compares the last-write time of each watched file
// in it with the one last seen, and reports those that differ.
//
// Files are never dropped one by one: a file stays watched until Stop.
#include <QObject>
#include <QString>

#include <cstdint>
#include <map>

class QFileSystemWatcher;

namespace app {

class FileWatch : public QObject {
    Q_OBJECT
public:
    explicit FileWatch(QObject* parent = nullptr);
    ~FileWatch() override;

    // Starts watching the file; its identifier (from 1, never given twice
    // in the life of this object), or 0 when its last-write time cannot be
    // read (nothing is watched then).
    int Add(const QString& path);
    // Forgets every file and stops watching.
    void Stop();
    bool Watching() const { return !m_items.empty(); }
    // The file of an identifier; empty when it is not watched.
    QString Path(int id) const;

    // What a notification of a folder does: every watched file of the folder
    // whose last-write time can be read and differs from the one last seen
    // is reported (fileChanged) and the new time kept.
    void CheckFolder(const QString& folder);

signals:
    void fileChanged(int id, const QString& path);

private:
    struct Item {
        QString path;
        QString folder;
        std::int64_t lastWrite = 0;
    };
    void OnFileSignal(const QString& path);

    QFileSystemWatcher* m_watcher = nullptr;
    std::map<int, Item> m_items;
    int m_next = 1;
};

// The last-write time of a file in nanoseconds, or nothing when it cannot
// be read (no such file, not a regular file).
bool LastWriteTime(const QString& path, std::int64_t& out);

} // namespace app
