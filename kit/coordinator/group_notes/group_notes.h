#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace zelvo {

class EditGate;
class SnapshotPublisher;
class SpaceContext;

/// What the user writes of a group or block besides its structure: its note, its summary and its colour. Each write
/// is one transaction on a worker and is no history step; a stored write publishes a new snapshot. Every write says
/// whether it stored, so a caller can keep a refused or failed write pending. Entry points run on the GUI thread.
class GroupNotes final
{
public:
    GroupNotes(const SpaceContext &space, const EditGate &gate, SnapshotPublisher &publisher);

    /// Stores the note (none clears it). False, with nothing written, while the gate refuses edits or when the
    /// write fails (logged; an unknown group is such a failure). The task ends once the snapshot holds the note.
    QCoro::Task<bool> setGroupNote(QString groupId, std::optional<QString> note);
    /// Stores the summary (none clears it) as written by the user, whether or not a text is given; same rules.
    QCoro::Task<bool> setGroupSummary(QString groupId, std::optional<QString> summary);
    /// Stores the colour as hex text (none clears it); same rules.
    QCoro::Task<bool> setGroupColor(QString groupId, std::optional<QString> color);

private:
    enum class Column { Note, Summary, Color };
    QCoro::Task<bool> write(QString groupId, Column column, std::optional<QString> value);

    const SpaceContext &m_space;
    const EditGate &m_gate;
    SnapshotPublisher &m_publisher;
    /// Gone with the controller: a write that ends later publishes nothing.
    std::shared_ptr<bool> m_alive;
};

} // namespace zelvo
