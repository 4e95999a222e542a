#pragma once

// The coordinator's weak port onto the canvas view of its space: which view is attached and the scale it shows, the
// card layers waiting for it, the lot its layers are parked in when its host lets it go, the viewport it stores, and
// the preparation of a canvas ahead of a space's opening.

#include "kit/coordinator/core/space_host.h"
#include "kit/coordinator/core/field_table.h"
#include "kit/coordinator/core/prepared_workspace_canvas.h"
#include "kit/coordinator/session_coordinator_field_types.h"

#include <QObject>
#include <QRectF>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class CanvasLayerService;
class CanvasPreparationLot;
class DatabaseQueue;
class EditGate;
class SpaceContext;

/// Lives on the GUI thread, owned by the coordinator of its space; every entry point asserts the thread. Publishes
/// its fields as the coordinator does: `fieldChanged` at once, one coalesced `changed` per event-loop turn. It holds
/// the view weakly: a view that is destroyed simply leaves the link without one.
class ViewLink final : public QObject
{
    Q_OBJECT
public:
    /// Every stored field of the link, in table order.
    enum class Field {
#define ZELVO_FIELD(kind, Type, name, Name, initial) name,
#include "kit/coordinator/core/view_link_fields.h"
#undef ZELVO_FIELD
    };
    Q_ENUM(Field)

    /// What the link needs of the space it belongs to beyond its context and edit gate.
    class Host : public SpaceHost
    {
    public:
        virtual ~Host() = default;

        /// The database stamp the published snapshot reflects (none when unknown).
        virtual std::optional<DatabaseStamp> publishedStamp() const = 0;
        /// Runs `action` once the placement of ingested files in flight has ended, unless the ingest is given up
        /// meanwhile; false (nothing deferred) when no placement runs.
        virtual bool deferUntilIngestPlacement(std::function<void()> action) = 0;
    };

    ViewLink(const SpaceContext &space, const EditGate &gate, Host &host, QObject *parent = nullptr);
    ~ViewLink() override;

    /// The pointer continuations hold: it shares the owner's count, so it expires when the owner is released.
    void setSelf(std::weak_ptr<ViewLink> self);

    // Fields ------------------------------------------------------------------------------------------------------

#define ZELVO_FIELD ZELVO_FIELD_GETTER
#include "kit/coordinator/core/view_link_fields.h"
#undef ZELVO_FIELD

    /// Whether writes of the field notify observers.
    static bool isObserved(Field field);
    static QString fieldName(Field field);

    // Attachment ----------------------------------------------------------------------------------------------------

    /// Takes the view as the space's canvas view. When its host is about to retire it, its layers go to the parking
    /// lot first (they are released when there is none).
    void attach(CanvasViewPort *view);
    /// The part of an attachment that concerns the canvas itself, in this order: the published snapshot drawn with
    /// the layers prepared for it (they are handed over once), the stored viewport put back (an unreadable one
    /// leaves the view's own), and the view's scale followed. A stored viewport still being read on a worker is put
    /// back once it is in, unless the view was moved meanwhile.
    void presentSnapshotOnAttach(const QSet<QString> &pendingCardIds);
    /// Draws a published snapshot on the attached view; nothing without one.
    void showSnapshot(const CanvasSnapshot &snapshot, const QSet<QString> &pendingCardIds,
                      const QSet<QString> &invalidatedRefIds, bool animate, const PreparedCardLayers &layers);
    /// Scrolls the attached view so that the card, as drawn, is on screen; nothing without a view or for a card it
    /// does not draw.
    void revealCard(const QString &cardId);

    // Prepared layers and parking -----------------------------------------------------------------------------------

    /// Layers built ahead for this space, kept until a view attaches.
    void adoptPreparedLayers(const PreparedCardLayers &layers);
    /// The whole-space part of the first application, worked out with the snapshot read ahead: handed to the view
    /// that attaches next (it takes it up only for exactly that snapshot).
    void adoptAttachPreparation(PreparedCanvasAttach preparation) { m_attachPreparation = std::move(preparation); }
    /// A space left earlier comes back with its parked layers, unless it holds prepared ones already: takes the
    /// space's entry out of the lot. Whether the entry brought layers.
    bool adoptParkedLayers(CanvasPreparationLot &lot);
    /// The lot to park into when the attached view's host is about to retire it.
    void setParkingLot(std::weak_ptr<CanvasPreparationLot> lot);
    /// Hands the attached view's card layers to the lot with the published snapshot and its stamp; nothing without a
    /// view or without layers (an older entry of the space then stays usable).
    void park(CanvasPreparationLot &lot);

    // Viewport ------------------------------------------------------------------------------------------------------

    /// The space's stored viewport as read ahead with its snapshot: attaching a view and asking for the stored
    /// viewport then read nothing on the GUI thread.
    void adoptStoredViewport(StoredViewportRead stored);
    /// Reads the space's stored viewport on a worker, unless the link knows it already (read ahead with the canvas,
    /// or written since) or reads it now. The coordinator asks for it as the space opens, so that the viewport is
    /// known by the time a view attaches or new cards are placed. What the read brings is dropped when the link
    /// learnt a viewport meanwhile (a write is newer) or is gone.
    void readStoredViewport();
    /// The viewport the space stores, as read ahead, read on a worker as the space opened, or last written by the
    /// link. Never reads on the GUI thread: none while the read is still on its way (one is started when none runs).
    /// None when it stores none, or one that is unreadable or undecodable.
    std::optional<CanvasViewport> storedViewport();

    /// Follows the view's scale; stores the viewport 0.5 s after the last change (never in an archived space).
    void viewDidChangeViewport(const CanvasViewport &viewport);
    /// Stores the viewport now; deferred while ingested files are placed, nothing in an archived space.
    void persistViewport(const CanvasViewport &viewport);
    /// Stores at once the viewport whose delayed save is pending (the view is retired, the space closes); nothing
    /// when none is.
    void flushViewportSave();

    // Zoom ----------------------------------------------------------------------------------------------------------

    /// Zoom the attached view in or out by one step, or back to actual size, about its centre; the view clamps the
    /// scale, ignores a zoom that changes nothing and reports the new viewport. False without a view.
    bool zoomIn();
    bool zoomOut();
    bool zoomReset();
    /// One more step is offered: the last reported scale is below 3.999, or above 0.251.
    bool canZoomIn() const;
    bool canZoomOut() const;

    // Preparation of a canvas ahead of a space's opening (no link involved) -------------------------------------------

    /// Loads the canvas snapshot of a space; never throws. Blocks: called off the GUI thread.
    using SnapshotLoad = std::function<CanvasSnapshot(const std::shared_ptr<DatabaseQueue> &db,
                                                      const QString &sessionId)>;
    /// The canvas rectangle drawn ahead for the space: its stored viewport over a 2560 x 1600 window, grown by half
    /// its size on every side. None for a missing space, a failed read, or an absent, undecodable or non-positive
    /// viewport.
    static std::optional<QRectF> storedViewportRect(const std::shared_ptr<DatabaseQueue> &db,
                                                    const QString &sessionId);
    struct BrowsingSnapshot
    {
        CanvasSnapshot snapshot;
        /// Present only when the database read the same before and after the load.
        std::optional<DatabaseStamp> stamp;
    };
    /// `reusing` back unchanged while the database still shows `stamp`, else a fresh load. Blocks: run off the
    /// GUI thread.
    static BrowsingSnapshot prepareBrowsingSnapshot(const std::shared_ptr<DatabaseQueue> &db,
                                                    const QString &sessionId,
                                                    const std::optional<CanvasSnapshot> &reusing,
                                                    const std::optional<DatabaseStamp> &stamp,
                                                    const SnapshotLoad &load);
    /// The space's parked canvas, taken out of the lot as it is; the coordinator's constructor checks its snapshot.
    static std::optional<PreparedWorkspaceCanvas> takeParkedCanvas(const std::shared_ptr<DatabaseQueue> &db,
                                                                   const QString &sessionId,
                                                                   CanvasPreparationLot &lot);
    /// The space's parked canvas with its snapshot checked (reloaded off the GUI thread when written since); its
    /// layers are kept either way.
    static QCoro::Task<std::optional<PreparedWorkspaceCanvas>>
    prepareParkedCanvas(std::shared_ptr<DatabaseQueue> db, QString sessionId, CanvasPreparationLot &lot,
                        SnapshotLoad load);
    /// Loads the space off the GUI thread and builds its card layers; none once `cancel` was cancelled, the layers
    /// built so far then released.
    static QCoro::Task<std::optional<PreparedWorkspaceCanvas>>
    prepareCanvasForBrowsing(std::shared_ptr<DatabaseQueue> db, QString sessionId,
                             std::shared_ptr<CanvasLayerService> layers, SnapshotLoad load, TaskHandle cancel = {});

Q_SIGNALS:
    /// An observed field changed (or a field without equality was written). Emitted synchronously.
    void fieldChanged(zelvo::ViewLink::Field field);
    /// Something observed changed during this event-loop turn. Emitted once per turn.
    void changed();

private:
#define ZELVO_FIELD ZELVO_FIELD_SETTER
#include "kit/coordinator/core/view_link_fields.h"
#undef ZELVO_FIELD
    ZELVO_FIELD_TABLE_SUPPORT(ViewLink)

    /// The stored viewport put on the attached view, and its scale followed.
    void restoreStoredViewport();
    /// The read of `readStoredViewport` is in.
    void storedViewportReadArrived(StoredViewportRead read);

    const SpaceContext &m_space;
    const EditGate &m_gate;
    Host &m_host;
    std::weak_ptr<ViewLink> m_self;
    std::weak_ptr<CanvasPreparationLot> m_parkingLot;
    PreparedCanvasAttach m_attachPreparation;

#define ZELVO_FIELD ZELVO_FIELD_MEMBER
#include "kit/coordinator/core/view_link_fields.h"
#undef ZELVO_FIELD
};

} // namespace zelvo
