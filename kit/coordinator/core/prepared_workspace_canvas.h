#pragma once

#include "kit/canvas_model/canvas_attach_preparation_ref.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/card_layer_ref.h"
#include "kit/database/database_stamp.h"
#include "kit/coordinator/core/group_frame_healer.h"
#include "kit/coordinator/core/snapshot_menu_facts.h"
#include "kit/coordinator/core/stored_viewport_read.h"
#include "kit/coordinator/core/watch_preparation.h"

#include <QString>

#include <memory>
#include <optional>

namespace zelvo {

class DatabaseQueue;
namespace GroupHierarchy {
struct OverviewSections;
} // namespace GroupHierarchy

/// A canvas prepared ahead for a space about to open.
struct PreparedWorkspaceCanvas
{
    std::shared_ptr<DatabaseQueue> database;
    QString sessionId;
    CanvasSnapshot snapshot;
    std::optional<DatabaseStamp> stamp;
    PreparedCardLayers layers;
    std::optional<WatchPreparation> watch;
    /// The heal of the snapshot's stale group frames, when one was planned from the rows read under `stamp`; it is
    /// written (on a worker) only while the database is still at `stamp`. None: the space plans its heal on a worker
    /// as it opens.
    std::optional<GroupFrameHealer::Plan> heal;
    /// The snapshot stands in even when a write raced it (its stamp is gone or old): the space opens with it and
    /// reads itself again on a worker at once, so the opening never reads the snapshot on the GUI thread. Off, a
    /// stale snapshot is read again where the space opens.
    bool standsInWhenStale = false;
    /// The space's stored viewport, read with the snapshot: the view it attaches to is put back there without a read
    /// on the GUI thread. None when it was not read ahead (it is read where the view attaches).
    std::optional<StoredViewportRead> storedViewport;
    /// What the view's first application works out of the whole snapshot, worked out with it on the worker (for a
    /// large space); the view takes it up only while the snapshot it shows is this very one.
    PreparedCanvasAttach attachPreparation;
    /// The space's name, read under `stamp` with the snapshot: the window titles the space without a read on the GUI
    /// thread. None when it was not read ahead.
    std::optional<QString> spaceName;
    /// Whether the space's record said archived, read with its name: the space opens read-only without a read on the
    /// GUI thread. None when it was not read ahead (or the read failed): it is read where the space opens.
    std::optional<bool> isArchived;
    /// What the canvas menus ask of the whole snapshot, worked out of `snapshot` on the worker that read it: the
    /// space's first menus and control island do not go over every card on the GUI thread. None: worked out there.
    std::optional<SnapshotMenuFacts> menuFacts;
    /// The snapshot's groups as an overview lists them, worked out with the menu facts. None: worked out where the
    /// space opens.
    std::shared_ptr<const GroupHierarchy::OverviewSections> overviewSections;

    /// Whether this canvas was prepared for that database object and space.
    bool matches(const DatabaseQueue *db, const QString &sessionId) const;
    /// Whether it matches, its stamp is present and a fresh stamp equals it: nothing was written since it was read.
    /// A canvas that stands in when stale does not wait for the connection: while another thread holds it, the
    /// canvas is not known to be current.
    bool isCurrent(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId) const;
    /// What a fresh stamp says of the canvas: `Unchecked` only for a canvas that stands in when stale, whose stamp
    /// could not be read because another thread held the connection (it is neither known current nor known stale).
    enum class Freshness { Current, Stale, Unchecked };
    Freshness freshness(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId) const;
    /// The prepared snapshot, only when it was prepared for this database object and space, its stamp is present
    /// and a fresh stamp equals it.
    std::optional<CanvasSnapshot> currentSnapshot(const std::shared_ptr<DatabaseQueue> &db,
                                                  const QString &sessionId) const;
};

} // namespace zelvo
