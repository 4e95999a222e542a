#pragma once

// What every part of canvas editing reaches of its open space: the editing core the parts share (its host, held
// publication, snapshot rebuilds and tidying of groups, in editing_core.h) and the parts of the space under the names
// the step bodies use.

#include <QString>

#include <memory>

namespace zelvo {

class CanvasHistory;
struct CanvasSnapshot;
class DatabaseQueue;
class EditGate;
class EditingCore;
class FileRefStore;
class SessionStore;
class SnapshotPublisher;
struct SpaceServices;

/// The base of the parts of editing; lives on the GUI thread with the editing core it was made from.
class EditingPart
{
public:
    EditingPart(const EditingPart &) = delete;
    EditingPart &operator=(const EditingPart &) = delete;

protected:
    /// `owner` names the part in the thread check's failure.
    EditingPart(EditingCore &core, const char *owner);
    ~EditingPart() = default;

    /// Asserts that the caller runs on the GUI thread.
    void assertGuiThread() const;

    const char *const m_owner;

    EditingCore &m_core;
    const EditGate &m_gate;
    SnapshotPublisher &m_publisher;
    const std::shared_ptr<DatabaseQueue> &m_db;
    const QString &m_sessionId;
    const SpaceServices &m_services;
    SessionStore *const m_sessionStore;
    FileRefStore *const m_refStore;
    CanvasHistory *const m_history;
    const CanvasSnapshot &m_snapshot;
};

} // namespace zelvo
