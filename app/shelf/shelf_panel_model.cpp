// The panel model's state: publishing entries as rows and put-back states, reloading them off the GUI thread, and
// following the reference monitor.

#include "app/shelf/shelf_panel_model.h"

#include "app/shelf/shelf_log.h"
#include "app/shelf/shelf_put_back_states.h"
#include "app/shelf/shelf_row_policy.h"
#include "app/shelf/shelf_store_pool.h"
#include "kit/base/caught_exception.h"
#include "kit/base/clock.h"
#include "kit/base/pooled_run.h"
#include "kit/base/preferences.h"
#include "kit/database/database_queue.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <exception>
#include <utility>

namespace zelvo {

namespace {

/// What a reload read on the worker.
struct ShelfReloadResult
{
    // Stays empty when the load throws; reload() checks `error` before it touches this.
    std::vector<ShelfStore::Entry> entries;
    // Keyed by item id, not by file reference id, because publish() looks states up by
    // `entry.item.id`.
    QHash<QString, ShelfPutBackPolicy::MenuState> putBackStates;
    /// Set when the entries could not be read.
    std::optional<QString> error;
};

// Maps each file reference id to its current path. A hash has no order, so publish() can compare
// two lists by path alone: a:/x, b:/y equals b:/y, a:/x, while a:/z in place of a:/x differs.
// Entries that share a reference collapse into one.
QHash<QString, QString> shelfPathsByRef(const std::vector<ShelfStore::Entry> &entries)
{
    QHash<QString, QString> paths;
    paths.reserve(qsizetype(entries.size()));
    for (const ShelfStore::Entry &entry : entries)
        paths.insert(entry.fileRef.id, entry.fileRef.currentPath);
    return paths;
}

/// Whether a reference differs in what the panel and the open space show of it.
bool shelfRefChanged(const FileRefRecord &before, const FileRefRecord &after)
{
    // Only these four fields count; a difference in any other field of the record is not reported
    // as a change.
    return before.currentPath != after.currentPath || before.status != after.status
           || before.sizeBytes != after.sizeBytes || before.mtime != after.mtime;
}

// Takes the monitor by value so that the coroutine's own frame keeps it alive until its stop has
// finished. Callers drop the returned task, which does not cancel the coroutine, and may
// themselves be gone by then.
QCoro::Task<void> shelfStopMonitor(std::shared_ptr<ShelfReferenceMonitoring> monitor)
{
    QFuture<void> stopping = monitor->stop();
    co_await stopping;
}

} // namespace

// The caller must supply `db` and `defaults`. The initializers read `m_deps` because
// `dependencies` has already been moved from, so `m_deps` has to stay declared ahead of the
// members built from it.
ShelfPanelModel::ShelfPanelModel(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_clock(m_deps.clock ? m_deps.clock : Clock::system())
    , m_dragOperationMaskProvider(*m_deps.defaults)
    , m_externalImportPolicy(ExternalFileImportPolicy::system())
{
    Q_ASSERT(m_deps.db);
    Q_ASSERT(m_deps.defaults);
    // The fallback captures the database and not the model, since reload() runs the loader on a
    // pool thread.
    if (!m_deps.loadEntries) {
        m_deps.loadEntries = [db = m_deps.db] { return ShelfStore(db).entries(); };
    }
    // Calling an empty std::function throws, so this and the next two get neutral answers: orders
    // may be created, no placement is in flight, there is no owner session.
    if (!m_deps.canCreateOrder)
        m_deps.canCreateOrder = [] { return true; };
    if (!m_deps.isIngestPlacementInFlight)
        m_deps.isIngestPlacementInFlight = [] { return false; };
    if (!m_deps.ownerSessionID)
        m_deps.ownerSessionID = [] { return std::optional<QString>(); };
}

ShelfPanelModel::~ShelfPanelModel()
{
    if (m_rejectionClearTimer)
        m_clock->cancel(*m_rejectionClearTimer);
    if (m_externalMoveTimer)
        m_clock->cancel(*m_externalMoveTimer);
    QObject::disconnect(m_activationConnection);
    // The monitor outlives the model here: the stopping coroutine takes it over, and a callback it
    // still sends finds the QPointer null and does nothing.
    if (m_referenceMonitor) {
        QCoro::Task<void> stopping = shelfStopMonitor(std::shared_ptr<ShelfReferenceMonitoring>(std::move(m_referenceMonitor)));
        Q_UNUSED(stopping);
    }
}

void ShelfPanelModel::setDraggingItemIDs(const QSet<QString> &ids)
{
    if (ids == m_draggingItemIDs)
        return;
    m_draggingItemIDs = ids;
    Q_EMIT draggingItemIDsChanged();
}

void ShelfPanelModel::setDropTargeted(bool targeted)
{
    if (targeted == m_isDropTargeted)
        return;
    m_isDropTargeted = targeted;
    Q_EMIT dropTargetedChanged();
}

void ShelfPanelModel::setExternalImportPolicy(ExternalFileImportPolicy policy)
{
    m_externalImportPolicy = std::move(policy);
}

// Publishing -------------------------------------------------------------------------------------------------------

void ShelfPanelModel::publish(std::vector<Entry> entries, const std::optional<QHash<QString, MenuState>> &putBackStates)
{
    // Only a changed path makes the monitor look again: order, grouping and ids alone do not.
    const bool pathsChanged = shelfPathsByRef(m_entries) != shelfPathsByRef(entries);
    // The path comparison above needs the old list, so it must come before this move.
    m_entries = std::move(entries);
    if (pathsChanged && m_referenceMonitor)
        refreshMonitor();

    QSet<QString> ids;
    ids.reserve(qsizetype(m_entries.size()));
    for (const Entry &entry : m_entries)
        ids.insert(entry.item.id);
    // Selected ids that left the shelf are dropped, and so is a lost anchor. With a and b
    // selected, anchor b, and a new list of a and c, the selection becomes a with no anchor.
    QSet<QString> selection = m_selectedItemIDs & ids;
    std::optional<QString> anchor = m_selectionAnchor;
    if (anchor && !ids.contains(*anchor))
        anchor.reset();
    setSelection(std::move(selection), std::move(anchor));

    m_rows = ShelfRowPolicy::rows(m_entries);
    m_groupedMemberIDs = ShelfRowPolicy::groupedMemberIDs(m_rows);

    // A locally computed list keeps the states it knows; the reload that follows reads the rest.
    QHash<QString, MenuState> states;
    // Built in a fresh hash because the source may be `m_putBackStates` itself. States of removed
    // items fall away, and an item the source does not know is hidden.
    states.reserve(qsizetype(m_entries.size()));
    for (const Entry &entry : m_entries) {
        const QHash<QString, MenuState> &source = putBackStates ? *putBackStates : m_putBackStates;
        states.insert(entry.item.id, source.value(entry.item.id, MenuState::hidden()));
    }
    m_putBackStates = std::move(states);
    // Emitted last, so that slots find entries, selection, rows and put-back states all belonging
    // to the same list.
    Q_EMIT entriesChanged();
}

// Keeps the order of the remaining entries. Passing no states makes publish() carry over the known
// ones, so nothing is read from the database here.
void ShelfPanelModel::publishWithout(const QSet<QString> &itemIDs)
{
    std::vector<Entry> remaining;
    remaining.reserve(m_entries.size());
    for (const Entry &entry : m_entries) {
        if (!itemIDs.contains(entry.item.id))
            remaining.push_back(entry);
    }
    publish(std::move(remaining), std::nullopt);
}

// Fire and forget: the reload goes on after its task is dropped, and reload() logs a failed load
// itself.
void ShelfPanelModel::requestReload()
{
    QCoro::Task<bool> reloading = reload();
    Q_UNUSED(reloading);
}

bool ShelfPanelModel::containsItem(const QString &itemID) const
{
    for (const Entry &entry : m_entries) {
        if (entry.item.id == itemID)
            return true;
    }
    return false;
}

QStringList ShelfPanelModel::itemIDs() const
{
    QStringList ids;
    ids.reserve(qsizetype(m_entries.size()));
    for (const Entry &entry : m_entries)
        ids.append(entry.item.id);
    return ids;
}

// Does not check the ids against the shelf; publish() does that filtering. A change of the anchor
// alone also emits.
void ShelfPanelModel::setSelection(QSet<QString> selection, std::optional<QString> anchor)
{
    if (selection == m_selectedItemIDs && anchor == m_selectionAnchor)
        return;
    m_selectedItemIDs = std::move(selection);
    m_selectionAnchor = std::move(anchor);
    Q_EMIT selectionChanged();
}

ShelfPanelModel::MenuState ShelfPanelModel::putBackState(const QString &itemID) const
{
    return m_putBackStates.value(itemID, MenuState::hidden());
}

// Yields true only when this call's own result was published, and false when the load failed, the
// model is gone or the result was overtaken.
QCoro::Task<bool> ShelfPanelModel::reload()
{
    // Taken before the read starts, so of overlapping reloads only the latest can publish: if one
    // holds 5 and a second takes 6, the first finds 5 != 6 when it resumes and gives up.
    const quint64 generation = ++m_reloadGeneration;
    QPointer<ShelfPanelModel> self(this);
    // The worker gets copies of the loader and the database, never `this`, as the model belongs to
    // the GUI thread and may be destroyed during the read.
    QFuture<ShelfReloadResult> reading =
        runPooled(shelfStorePool(), [load = m_deps.loadEntries, db = m_deps.db] {
            ShelfReloadResult result;
            try {
                result.entries = load();
            } catch (...) {
                result.error = describeCaughtException();
                return result;
            }
            result.putBackStates = readShelfPutBackStates(db, result.entries);
            return result;
        });
    ShelfReloadResult result = co_await reading;
    // Has to be the first check after the await; from here on members are reached through `self`
    // only.
    if (!self)
        co_return false;
    // A failed load leaves the published list and any comparison base as they were, so a later
    // successful reload can still report the changes.
    if (result.error) {
        qCWarning(lcShelfPanel).noquote() << "[ShelfPanelModel] reload failed:" << *result.error;
        co_return false;
    }
    // A newer reload or a local publish since then holds fresher state.
    if (generation != self->m_reloadGeneration)
        co_return false;
    self->publish(std::move(result.entries), result.putBackStates);
    // Must follow publish(), because it compares the base with the new `m_entries`.
    self->reportChangedReferences();
    co_return true;
}

// The reference watch ----------------------------------------------------------------------------------------------

QCoro::Task<void> ShelfPanelModel::startWatchingFileReferences()
{
    // A second call while a watch is running changes nothing.
    if (m_referenceMonitor || !m_deps.makeReferenceMonitor)
        co_return;
    const quint64 generation = ++m_referenceWatchGeneration;
    QPointer<ShelfPanelModel> self(this);
    // The monitor calls back from its own thread; the call hops to the GUI thread and is dropped there when the
    // model is gone or the watch was stopped or restarted meanwhile.
    m_referenceMonitor = m_deps.makeReferenceMonitor(m_deps.db, [self, generation] {
        // The application is the context object, not the model, because the model may already be
        // gone when the monitor's thread calls; `self` is tested only once the call has reached
        // the GUI thread.
        QMetaObject::invokeMethod(
            qApp,
            [self, generation] {
                if (self)
                    self->monitorDidRefresh(generation);
            },
            Qt::QueuedConnection);
    });
    if (!m_referenceMonitor)
        co_return;
    QObject::disconnect(m_activationConnection);
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_activationConnection = connect(application, &QGuiApplication::applicationStateChanged, this,
                                         [this](Qt::ApplicationState state) {
                                             // Files may have been moved while another application
                                             // was in front, so becoming active makes the monitor
                                             // look again.
                                             if (state == Qt::ApplicationActive && m_referenceMonitor)
                                                 refreshMonitor();
                                         });
    }
    // The task completes once this first look is done. Nothing after the await touches the model,
    // which may be gone by then.
    QFuture<void> first = m_referenceMonitor->refresh();
    co_await first;
}

void ShelfPanelModel::stopWatchingFileReferences()
{
    // Makes callbacks already queued by the old monitor fail the test in monitorDidRefresh().
    ++m_referenceWatchGeneration;
    // Without this, a later watch would compare against the state from before the stop.
    m_refChangeBase.reset();
    QObject::disconnect(m_activationConnection);
    m_activationConnection = {};
    if (!m_referenceMonitor)
        return;
    // The move leaves `m_referenceMonitor` null at once, so a new watch can start while the old
    // monitor is still stopping.
    QCoro::Task<void> stopping =
        shelfStopMonitor(std::shared_ptr<ShelfReferenceMonitoring>(std::move(m_referenceMonitor)));
    Q_UNUSED(stopping);
}

// The outcome arrives through the monitor's callback, so the future is dropped.
void ShelfPanelModel::refreshMonitor()
{
    if (!m_referenceMonitor)
        return;
    QFuture<void> refreshing = m_referenceMonitor->refresh();
    Q_UNUSED(refreshing);
}

void ShelfPanelModel::monitorDidRefresh(quint64 watchGeneration)
{
    if (watchGeneration != m_referenceWatchGeneration)
        return;
    // The comparison base is the state before the first refresh not yet followed by a read: the next published read
    // reports what changed since, even when a newer reload overtakes this one.
    if (!m_refChangeBase) {
        // If a was at /x here and a second refresh arrives before a read is published, /x stays
        // the base; a read that then finds /y reports a.
        QHash<QString, FileRefRecord> before;
        before.reserve(qsizetype(m_entries.size()));
        for (const Entry &entry : m_entries)
            before.insert(entry.fileRef.id, entry.fileRef);
        m_refChangeBase = std::move(before);
    }
    requestReload();
}

void ShelfPanelModel::reportChangedReferences()
{
    if (!m_refChangeBase)
        return;
    // Taken out and cleared before the signal, so that the next refresh captures a new base.
    const QHash<QString, FileRefRecord> before = std::move(*m_refChangeBase);
    m_refChangeBase.reset();
    QSet<QString> changed;
    for (const Entry &entry : m_entries) {
        const auto found = before.constFind(entry.fileRef.id);
        // A reference missing from the base counts as changed. One that has left the shelf is not
        // reported, since the loop visits current entries only.
        if (found == before.cend() || shelfRefChanged(*found, entry.fileRef))
            changed.insert(entry.fileRef.id);
    }
    if (!changed.isEmpty())
        Q_EMIT fileReferencesChanged(changed);
}

} // namespace zelvo
