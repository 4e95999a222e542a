// The canvas editing controller's fields and parts, the confirmations it asks of the window, and the relocation
// request of new loose cards.

#include "kit/coordinator/editing/canvas_editing.h"

#include "kit/base/clock.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/canvas_row_cache.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/editing/canvas_edit_snapshot.h"

#include <QPromise>

#include <algorithm>

#include <exception>

namespace zelvo {

namespace {

constexpr bool canvasEditingFieldObserved[] = {
#define ZELVO_FIELD ZELVO_FIELD_OBSERVED_FLAG
#include "kit/coordinator/editing/editing_fields.h"
#undef ZELVO_FIELD
};

constexpr Clock::Duration relocateDebounce{4000};

} // namespace

CanvasEditing::CanvasEditing(const SpaceContext &space, const EditGate &gate, CanvasHistory &history,
                             SnapshotPublisher &publisher, const ViewLink &view, Host &host, QObject *parent)
    : QObject(parent), m_gate(gate), m_host(host), m_publisher(publisher), m_db(space.db()),
      m_sessionId(space.sessionId()), m_services(space.services()), m_sessionStore(&space.sessionStore()),
      m_refStore(&space.refStore()), m_history(&history), m_snapshot(publisher.snapshot()),
      m_canvasView(view.canvasView())
{
    assertGuiThread();
}

CanvasEditing::~CanvasEditing() = default;

void CanvasEditing::setSelf(std::weak_ptr<CanvasEditing> self)
{
    m_self = self;
    m_relocateFlow.setOwner(std::move(self));
}

bool CanvasEditing::isObserved(Field field) { return canvasEditingFieldObserved[int(field)]; }

QString CanvasEditing::fieldName(Field field) { return fieldTableName(field); }

void CanvasEditing::rebuildSnapshot(RebuildReason reason, const QSet<QString> &invalidatedRefIds, bool animate,
                                    std::optional<CanvasSnapshot> preloadedSnapshot)
{
    if (m_held.depth > 0) {
        if (preloadedSnapshot) {
            Q_ASSERT_X(invalidatedRefIds.isEmpty(), "CanvasEditing::rebuildSnapshot",
                       "a held publication invalidates no file pictures");
            m_held.snapshot = std::move(preloadedSnapshot);
            if (!m_held.reason || reason == RebuildReason::SearchSetMayChange)
                m_held.reason = reason;
            m_held.animate = m_held.animate || animate;
            return;
        }
        // A reload shows everything written so far: nothing held is left to publish.
        m_held.snapshot.reset();
        m_held.reason.reset();
        m_held.animate = false;
    }
    m_publisher.rebuild(reason, invalidatedRefIds, animate, std::move(preloadedSnapshot));
}

std::optional<CanvasSnapshot> CanvasEditing::snapshotFromRows(bool linksOrLeavingCards)
{
    CanvasRowCache &kept = m_publisher.canvasRows();
    const CanvasUndoSnapshot &rows = kept.rows();
    if (kept.cardArrivals() != m_cardFilesCheckedAt) {
        const bool known = std::all_of(rows.cards.cbegin(), rows.cards.cend(), [&](const CardRecord &card) {
            return m_snapshot.refsById.contains(card.fileRefId);
        });
        if (!known)
            return std::nullopt;
        m_cardFilesCheckedAt = kept.cardArrivals();
    }
    if (linksOrLeavingCards)
        return canvas_edit_snapshot::fromRows(rows.groups, rows.cards, rows.associations, m_snapshot);
    return canvas_edit_snapshot::fromRows(rows.groups, rows.cards, m_snapshot);
}

void CanvasEditing::reshow(RebuildReason reason, bool animate)
{
    if (m_held.depth > 0)
        rebuildSnapshot(reason, {}, animate, snapshotFromRows(m_held.linksOrLeavingCards));
    else
        rebuildSnapshot(reason, {}, animate);
}

CanvasEditing::HeldPublication::HeldPublication(CanvasEditing &editing, Change change)
    : m_editing(editing), m_exceptions(std::uncaught_exceptions())
{
    ++m_editing.m_held.depth;
    if (change == Change::LinksOrLeavingCards)
        m_editing.m_held.linksOrLeavingCards = true;
}

CanvasEditing::HeldPublication::~HeldPublication()
{
    Held &held = m_editing.m_held;
    if (--held.depth > 0)
        return;
    const std::optional<RebuildReason> reason = held.reason;
    const bool animate = held.animate;
    const bool linksOrLeavingCards = held.linksOrLeavingCards;
    held = Held{};
    // A step that throws has the snapshot rebuilt by the step runner.
    if (!reason || std::uncaught_exceptions() > m_exceptions)
        return;
    std::optional<CanvasSnapshot> next;
    try {
        next = m_editing.snapshotFromRows(linksOrLeavingCards);
    } catch (const std::exception &error) {
        logCoordinatorError(error); // the snapshot is reloaded instead
    }
    try {
        m_editing.m_publisher.rebuild(*reason, {}, animate, std::move(next));
    } catch (const std::exception &error) {
        logCoordinatorError(error);
    }
}

// Confirmations ---------------------------------------------------------------------------------------------------

void CanvasEditing::requestGroupDissolve(const QString &groupId)
{
    assertGuiThread();
    if (m_gate.orderChangeAvailability().isAvailable())
        setPendingGroupDissolve(groupId);
}

void CanvasEditing::requestGroupRemove(const QString &groupId)
{
    assertGuiThread();
    if (m_gate.orderChangeAvailability().isAvailable())
        setPendingGroupRemove(groupId);
}

// Relocation of new loose cards -----------------------------------------------------------------------------------

void CanvasEditing::scheduleRelocate(const QStringList &newCardIds)
{
    assertGuiThread();
    // Every new card is still to be considered: no relocation has judged one yet.
    if (newCardIds.isEmpty())
        return; // a pending request keeps running
    // A burst of ingests asks once, 4 s after the last of them: each request starts the quiet period over.
    auto due = std::make_shared<QPromise<void>>();
    due->start();
    QFuture<void> quiet = due->future();
    m_services.clock->schedule(relocateDebounce, [due] { due->finish(); });
    m_relocateFlow.start([quiet](FlowSlot::Flow flow) -> QCoro::Task<void> {
        auto waited = flow.until(quiet);
        co_await waited;
        // The relocation run itself belongs to the AI flows; this request only marks when it is due.
    });
}

} // namespace zelvo
