#pragma once

// A view's handle on one open space: the parts it uses, without the coordinator's header.

#include <QMetaObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace zelvo {

class Audit;
class AssociationEditing;
class BlockEditing;
class CardEditing;
class CanvasHistory;
class Docks;
class EditGate;
class FileNotes;
class FileTransfers;
class GroupEditing;
class GroupNotes;
class Navigation;
class RelatedFiles;
class Renaming;
class Selection;
class SessionCoordinator;
class SnapshotPublisher;
class SpaceContext;
class TransferEditing;
class UnderstandingTasks;
class ViewLink;
class ViewRequests;
class WatchAndIngest;
struct OperationHistoryProjection;

/// The parts of one open space as a view reaches them, and the space's one coalesced notice of change. A view that
/// uses a few parts holds this instead of the coordinator and includes the headers of those parts only. The handle
/// shares the coordinator's ownership, as a shared pointer to it does; an empty handle has no space.
class SpaceParts
{
public:
    SpaceParts() = default;
    explicit SpaceParts(std::shared_ptr<SessionCoordinator> space) : m_space(std::move(space)) {}

    explicit operator bool() const { return bool(m_space); }
    /// The coordinator itself, for handing on to what needs the whole space.
    const std::shared_ptr<SessionCoordinator> &coordinator() const { return m_space; }

    // The parts of the space; only for a handle that has one.
    const SpaceContext &context() const;
    EditGate &editGate() const;
    SnapshotPublisher &publisher() const;
    CanvasHistory &history() const;
    ViewLink &viewLink() const;
    Selection &selection() const;
    WatchAndIngest &watching() const;
    RelatedFiles &related() const;
    const FileNotes &fileNotes() const;
    GroupNotes &groupNotes() const;
    UnderstandingTasks &understanding() const;
    CardEditing &cardEditing() const;
    GroupEditing &groupEditing() const;
    AssociationEditing &associationEditing() const;
    BlockEditing &blockEditing() const;
    TransferEditing &transferEditing() const;
    Docks &docks() const;
    ViewRequests &viewRequests() const;
    Navigation &navigation() const;
    FileTransfers &transfers() const;
    Audit &audit() const;
    Renaming &renaming() const;

    /// The canvas steps and the landed plan runs as one list (the coordinator's `operationHistory`).
    OperationHistoryProjection operationHistory() const;
    /// Whether the space is busy with an action (the coordinator's `hasActionInFlight`).
    bool hasActionInFlight() const;
    /// The space's name, as the coordinator's `spaceName` reads it.
    QString spaceName() const;
    /// Shows the canvas hint, as the coordinator's `showCanvasUndoHint` does.
    void showCanvasUndoHint(const QString &hint) const;

    /// Calls `slot` after each event-loop turn in which something observed of the space changed (the coordinator's
    /// `changed`), for as long as `context` lives.
    QMetaObject::Connection onChanged(const QObject *context, std::function<void()> slot) const;

private:
    std::shared_ptr<SessionCoordinator> m_space;
};

} // namespace zelvo
