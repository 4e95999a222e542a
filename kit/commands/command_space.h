#pragma once

namespace zelvo {

class SessionCoordinator;

/// The open space a command runs against, and how its caller lets queued work finish: a script waits for it where
/// the window's event loop simply goes on.
class CommandSpace
{
public:
    explicit CommandSpace(SessionCoordinator &coordinator) : m_coordinator(coordinator) {}
    virtual ~CommandSpace() = default;
    CommandSpace(const CommandSpace &) = delete;
    CommandSpace &operator=(const CommandSpace &) = delete;

    SessionCoordinator &coordinator() const { return m_coordinator; }

    /// Runs queued calls and finished background work until nothing more arrives; nothing by default.
    virtual void settle() {}
    /// Fires the timers of the space's clock that are due now; nothing by default (a real clock fires them itself).
    virtual void fireDueTimers() {}
    /// Waits until a snapshot reload the last operation started has been published; nothing by default.
    virtual void awaitSnapshotReload() {}

private:
    SessionCoordinator &m_coordinator;
};

} // namespace zelvo
