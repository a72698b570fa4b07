// Recovery copies of the open project on a timer (see Autosave.h).
#include "app/core/Autosave.h"

#include "app/core/DocumentEvents.h"
#include "app/core/ProjectFlows.h"
#include "app/core/Settings.h"

namespace app {

Autosave::Autosave(ProjectFlows& flows, DocumentEvents* events)
    : m_flows(flows)
{
    // Autosave is no QObject, so the connection below has no context object; the destructor
    // disconnects it so the lambda never runs on a destroyed object.
    m_timer.callOnTimeout([this] { WriteIfNeeded(); });
    if (events) {
        m_connection = QObject::connect(events, &DocumentEvents::changed, [this](unsigned changes) {
            // Other kinds of change leave the flag as it is. It starts true, so the first tick
            // with unsaved changes writes.
            if (changes & (PageContent | PageList | UndoStacks | Project))
                m_changed = true;
        });
    }
}

Autosave::~Autosave() { QObject::disconnect(m_connection); }

void Autosave::SetInterval(std::chrono::milliseconds interval)
{
    if (interval.count() <= 0) {
        m_timer.stop();
        return;
    }
    m_timer.start(interval);
}

void Autosave::ApplySettings()
{
    // A negative setting counts as 0, which stops the timer.
    const int minutes = Settings().AutosaveMinutes();
    SetInterval(std::chrono::minutes(minutes > 0 ? minutes : 0));
}

bool Autosave::WriteIfNeeded()
{
    if (!m_changed || !m_flows.Doc() || !m_flows.IsModified())
        return false;
    std::string error;
    const bool ok = m_flows.WriteRecoveryCopy(&error);
    // After a failed write the flag stays set, so the next tick tries again.
    if (ok)
        m_changed = false;
    if (written)
        written(ok, error);
    return ok;
}

} // namespace app
