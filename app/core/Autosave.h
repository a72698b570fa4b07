#pragma once
// Autosave: while the open project has unsaved changes, a recovery copy is
// written every few minutes ("Autosave Minutes", 2 by default; 0 writes
// none). A copy is written only when something changed since the last one;
// saving or closing the project removes it (the document does that), and
// opening a project that still has one asks whether to restore it (the
// project flows do that).
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>

namespace app {

class DocumentEvents;
class ProjectFlows;

class Autosave {
public:
    // Follows events (when given) to know whether the project changed since
    // the last copy; without them every tick with unsaved changes writes.
    explicit Autosave(ProjectFlows& flows, DocumentEvents* events = nullptr);
    ~Autosave();
    Autosave(const Autosave&) = delete;
    Autosave& operator=(const Autosave&) = delete;

    // Time between copies; zero or less stops the copies.
    void SetInterval(std::chrono::milliseconds interval);
    // The interval of the "Autosave Minutes" setting.
    void ApplySettings();
    bool Active() const { return m_timer.isActive(); }

    // One tick: writes a copy when the project has unsaved changes that no
    // copy holds yet. True when a copy was written.
    bool WriteIfNeeded();

    // Told after every copy tried: whether it was written and, if not, why.
    std::function<void(bool written, const std::string& error)> written;

private:
    ProjectFlows& m_flows;
    QTimer m_timer;
    QMetaObject::Connection m_connection;
    bool m_changed = true;
};

} // namespace app
