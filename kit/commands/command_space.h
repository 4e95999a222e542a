#pragma once

#include <QtGlobal>

namespace zelvo {

class SessionCoordinator;

/// The open space a command runs against, and how its caller lets queued work finish: a script waits for it where
/// the window's event loop simply goes on. The application's own commands run against a context without a space
/// (see `hasSpace`), built by the application.
class CommandSpace
{
public:
    explicit CommandSpace(SessionCoordinator &coordinator) : m_coordinator(&coordinator) {}
    virtual ~CommandSpace() = default;
    CommandSpace(const CommandSpace &) = delete;
    CommandSpace &operator=(const CommandSpace &) = delete;

    bool hasSpace() const { return m_coordinator != nullptr; }
    /// The open space; only for a context that has one.
    SessionCoordinator &coordinator() const
    {
        Q_ASSERT(m_coordinator);
        return *m_coordinator;
    }

    /// Runs queued calls and finished background work until nothing more arrives; nothing by default.
    virtual void settle() {}
    /// Fires the timers of the space's clock that are due now; nothing by default (a real clock fires them itself).
    virtual void fireDueTimers() {}
    /// Waits until a snapshot reload the last operation started has been published; nothing by default.
    virtual void awaitSnapshotReload() {}

protected:
    /// A context without an open space.
    CommandSpace() = default;

private:
    SessionCoordinator *m_coordinator = nullptr;
};

} // namespace zelvo
