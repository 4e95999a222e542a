#pragma once

#include <QString>
#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include <optional>

namespace zelvo {

class Audit;
class AssociationEditing;
class BlockEditing;
class CardEditing;
class CanvasHistory;
class Docks;
class EditGate;
class FileTransfers;
class GroupEditing;
class GroupNotes;
class Navigation;
class Renaming;
class Selection;
class SessionCoordinator;
class SnapshotPublisher;
class SpaceContext;
class TransferEditing;
class ViewLink;
class ViewRequests;
class WatchAndIngest;
struct OperationHistoryProjection;
struct UnderstandingModels;

/// The open space a command runs against, and how its caller lets queued work finish: a script waits for it where
/// the window's event loop simply goes on. The application's own commands run against a context without a space
/// (see `hasSpace`), built by the application.
///
/// A command reaches the parts of the space it works on through this context (`cardEditing()`, `audit()`, …) and
/// includes the headers of those parts only; the coordinator itself is for what no single part owns.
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

    // The parts of the open space; only for a context that has one.
    const SpaceContext &context() const;
    EditGate &editGate() const;
    SnapshotPublisher &publisher() const;
    CanvasHistory &history() const;
    ViewLink &viewLink() const;
    Selection &selection() const;
    WatchAndIngest &watching() const;
    GroupNotes &groupNotes() const;
    CardEditing &cardEditing() const;
    GroupEditing &groupEditing() const;
    AssociationEditing &associationEditing() const;
    BlockEditing &blockEditing() const;
    TransferEditing &transferEditing() const;
    FileTransfers &transfers() const;
    Audit &audit() const;
    Docks &docks() const;
    Renaming &renaming() const;
    ViewRequests &viewRequests() const;
    Navigation &navigation() const;

    // What the space as a whole shows and records, beside its parts.
    /// The canvas hint shown now; none when no hint is up.
    std::optional<QString> canvasUndoHint() const;
    /// Shows the canvas hint, as the coordinator's `showCanvasUndoHint` does.
    void showCanvasUndoHint(const QString &hint) const;
    /// The canvas steps and the landed plan runs as one list (the coordinator's `operationHistory`).
    OperationHistoryProjection operationHistory() const;

    /// The models a command that understands files runs with, as the caller's settings choose them (choosing may
    /// read the keychain: it runs off the GUI thread). By default the space's own choice (`SpaceServices::
    /// chooseModels`); with none, such a command is refused as not configured.
    virtual QCoro::Task<UnderstandingModels> understandingModels() const;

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

/// Whether the space takes changes now; for availabilities, which read the space without running anything.
const EditGate &spaceEditGate(const SessionCoordinator &space);

} // namespace zelvo
