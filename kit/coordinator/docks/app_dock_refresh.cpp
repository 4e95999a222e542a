// What the tool dock shows: the effective pins, the default applications of the canvas's files, and the caches,
// strikes and seals that keep the desktop from being asked again and again.

#include "kit/coordinator/docks/app_dock_controller.h"

#include "kit/base/clock.h"
#include "kit/canvas_model/canvas_record_changes.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/watch_work.h"
#include "kit/coordinator/core/agent_dock_identity.h"
#include "kit/coordinator/docks/docks.h"
#include "kit/database/session_record.h"
#include "kit/dock/agent_dock_state.h"
#include "kit/dock/app_dock_projection.h"
#include "kit/dock/app_dock_system_performing.h"
#include "kit/store/session_store.h"

#include "kit/base/named_pools.h"
#include "kit/coordinator/core/run_off_gui_thread.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace zelvo {

namespace {

const QString kAppDockExtensionKeyPrefix = QStringLiteral("ext:");
const QString kAppDockPathKeyPrefix = QStringLiteral("path:");

AppDockPinnedApplication appDockPinOf(const AppDockResolvedApplication &application)
{
    return AppDockPinnedApplication{application.bundleIdentifier, application.displayName, application.path()};
}

/// The default application of a file looked up on the lookup worker, and where its path key points.
struct AppDockKeyLookup
{
    QString key;
    QString path;
};

/// The one-thread pool of the dock's desktop lookups: answers land in the order they were asked for.
QThreadPool &appDockLookupPool()
{
    static QThreadPool &pool = NamedPools::create(QStringLiteral("app-dock-lookups"), QThread::NormalPriority, 1);
    return pool;
}

/// The one-thread pool that collects the keys of the canvas's files: collections land in the order they began.
QThreadPool &appDockKeyPool()
{
    static QThreadPool &pool = NamedPools::create(QStringLiteral("app-dock-keys"), QThread::NormalPriority, 1);
    return pool;
}

/// Takes the files of cards into keys, each file once, in the order of its first card.
class AppDockKeyCollector
{
public:
    explicit AppDockKeyCollector(AppDockCanvasKeys &keys) : m_keys(keys) {}

    /// Keys that already hold files: the keys seen so far are theirs.
    void continueFrom()
    {
        m_seenKeys = QSet<QString>(m_keys.keyOrder.cbegin(), m_keys.keyOrder.cend());
    }

    void add(const CardRecord &card, const QHash<QString, FileRefRecord> &refsById)
    {
        if (m_keys.resolutionKeysByRefId.contains(card.fileRefId))
            return;
        const auto ref = refsById.constFind(card.fileRefId);
        if (ref == refsById.constEnd() || !FileRefRecord::isOnDisk(ref->status))
            return;
        QString key = AppDockController::resolutionKey(*ref);
        // Most files of a canvas give one of a few keys (their extensions): each of them holds that key's one
        // string rather than a copy of its own, for as long as the keys are kept.
        const auto seen = m_seenKeys.constFind(key);
        const bool newKey = seen == m_seenKeys.cend();
        if (!newKey)
            key = *seen;
        m_keys.resolutionKeysByRefId.insert(card.fileRefId, key);
        AppDockKeyFiles &files = m_keys.filesByKey[key];
        files.refIds.append(card.fileRefId);
        files.positions.append(m_keys.refCount++);
        if (newKey) {
            m_seenKeys.insert(key);
            m_keys.keyOrder.append(key);
            if (!key.startsWith(kAppDockExtensionKeyPrefix))
                m_keys.pathOfKey.insert(key, ref->currentPath);
        }
    }

private:
    AppDockCanvasKeys &m_keys;
    QSet<QString> m_seenKeys;
};

/// The resolution key of every listed file of the cards, each file once, in the order of its first card.
AppDockCanvasKeys appDockCollectCanvasKeys(qint64 publication, quint64 serial, const QList<CardRecord> &cards,
                                           const QHash<QString, FileRefRecord> &refsById)
{
    AppDockCanvasKeys keys;
    keys.publication = publication;
    keys.serial = serial;
    keys.cards = cards;
    keys.refsById = refsById;
    keys.resolutionKeysByRefId.reserve(cards.size());
    AppDockKeyCollector collector(keys);
    for (const CardRecord &card : cards)
        collector.add(card, refsById);
    // Kept while the space is open: without the room the appends left spare.
    for (AppDockKeyFiles &files : keys.filesByKey) {
        files.refIds.squeeze();
        files.positions.squeeze();
    }
    return keys;
}

/// The key a file gives while a card lies on it; none for a file not on disk or not listed.
std::optional<QString> appDockKeyOfRef(const QHash<QString, FileRefRecord> &refsById, const QString &refId)
{
    const auto ref = refsById.constFind(refId);
    if (ref == refsById.constEnd() || !FileRefRecord::isOnDisk(ref->status))
        return std::nullopt;
    return AppDockController::resolutionKey(*ref);
}

/// Whether no file that a kept card lies on gives another key than it gave in the basis (or none where it gave one).
bool appDockKeysOfRefsKept(const AppDockCanvasKeys &basis, const QHash<QString, FileRefRecord> &refsById,
                           const QString &refId)
{
    // A kept card lies on the file: the basis holds its key when it was on disk.
    const auto before = basis.resolutionKeysByRefId.constFind(refId);
    const std::optional<QString> was =
        before == basis.resolutionKeysByRefId.constEnd() ? std::nullopt : std::optional<QString>(*before);
    return appDockKeyOfRef(refsById, refId) == was;
}

/// The basis's keys for a snapshot whose first cards are the basis's, on the same files, and whose files give the
/// keys they gave: the cards that follow are taken in. Unchanged keys share the basis's tables.
AppDockCanvasKeys appDockExtendCanvasKeys(qint64 publication, quint64 serial, const AppDockCanvasKeys &basis,
                                          const QList<CardRecord> &cards,
                                          const QHash<QString, FileRefRecord> &refsById)
{
    AppDockCanvasKeys keys = basis;
    keys.publication = publication;
    keys.serial = serial;
    keys.cards = cards;
    keys.refsById = refsById;
    if (basis.cards.size() < cards.size()) {
        AppDockKeyCollector collector(keys);
        collector.continueFrom();
        for (qsizetype index = basis.cards.size(); index < cards.size(); ++index)
            collector.add(cards[index], refsById);
    }
    return keys;
}

/// The keys of a snapshot from those of its basis and the changes between them, where that is exact: the cards
/// stand where they stood, the new ones follow them, and no file of a card kept gives another key. None otherwise:
/// the caller walks the snapshot whole.
std::optional<AppDockCanvasKeys> appDockFollowCanvasKeys(qint64 publication, quint64 serial,
                                                         const AppDockCanvasKeys &basis,
                                                         const CanvasRecordChanges &changes,
                                                         const QList<CardRecord> &cards,
                                                         const QHash<QString, FileRefRecord> &refsById)
{
    if (changes.cardsRealigned || !changes.removedCardIndexes.isEmpty() || changes.matchedCards != basis.cards.size())
        return std::nullopt;
    const auto touched = [&changes](const QString &refId) {
        return changes.addedRefIds.contains(refId) || changes.removedRefIds.contains(refId)
            || changes.changedRefIds.contains(refId);
    };
    for (const CanvasRecordChanges::CardVisit &visit : changes.cardVisits) {
        if (visit.before < 0) {
            // Cards that came stand after every kept one (nothing realigned), in the new list's order.
            if (visit.index < basis.cards.size())
                return std::nullopt;
            continue;
        }
        if (visit.before >= basis.cards.size() || visit.index >= cards.size())
            return std::nullopt;
        const QString &refId = cards[visit.index].fileRefId;
        if (basis.cards[visit.before].fileRefId != refId)
            return std::nullopt;
        if (touched(refId) && !appDockKeysOfRefsKept(basis, refsById, refId))
            return std::nullopt;
    }
    return appDockExtendCanvasKeys(publication, serial, basis, cards, refsById);
}

/// The keys of a snapshot that names no changes, from those of its basis where they are the same: the basis's cards
/// lead the new list on the same files, and every file that differs gives the key it gave. Compares the cards' files
/// and the files' records, and looks up a key only for a file that differs.
std::optional<AppDockCanvasKeys> appDockCompareCanvasKeys(qint64 publication, quint64 serial,
                                                          const AppDockCanvasKeys &basis,
                                                          const QList<CardRecord> &cards,
                                                          const QHash<QString, FileRefRecord> &refsById)
{
    if (basis.cards.size() > cards.size())
        return std::nullopt;
    if (!basis.cards.isSharedWith(cards)) {
        for (qsizetype index = 0; index < basis.cards.size(); ++index) {
            if (basis.cards[index].fileRefId != cards[index].fileRefId)
                return std::nullopt;
        }
    }
    QSet<QString> added;
    QSet<QString> removed;
    QSet<QString> changed;
    const QHash<QString, int> noCounts;
    CanvasRecordChanges::compareRefs(basis.refsById, noCounts, refsById, noCounts, added, removed, changed);
    QSet<QString> touched = added;
    touched.unite(removed).unite(changed);
    // A file without a key in the basis that a kept card lies on is either still without one or comes in between.
    QSet<QString> keyless;
    for (const QString &refId : std::as_const(touched)) {
        if (basis.resolutionKeysByRefId.contains(refId)) {
            if (!appDockKeysOfRefsKept(basis, refsById, refId))
                return std::nullopt;
        } else if (appDockKeyOfRef(refsById, refId)) {
            keyless.insert(refId);
        }
    }
    if (!keyless.isEmpty()) {
        for (qsizetype index = 0; index < basis.cards.size(); ++index) {
            if (keyless.contains(basis.cards[index].fileRefId))
                return std::nullopt;
        }
    }
    return appDockExtendCanvasKeys(publication, serial, basis, cards, refsById);
}

/// The files of several keys as one list, in the order of the canvas.
QStringList appDockFilesInCanvasOrder(const QList<const AppDockKeyFiles *> &keys)
{
    std::vector<std::pair<qsizetype, const QString *>> files;
    for (const AppDockKeyFiles *key : keys) {
        for (qsizetype i = 0; i < key->refIds.size(); ++i)
            files.emplace_back(key->positions.at(i), &key->refIds.at(i));
    }
    std::sort(files.begin(), files.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList ordered;
    ordered.reserve(qsizetype(files.size()));
    for (const auto &[position, refId] : files)
        ordered.append(*refId);
    return ordered;
}

std::optional<AppDockResolvedApplication> appDockLookUpKey(const AppDockSystemPerforming &system,
                                                           const AppDockKeyLookup &lookup)
{
    if (lookup.key.startsWith(kAppDockExtensionKeyPrefix))
        return system.defaultApplicationForFileExtension(lookup.key.mid(kAppDockExtensionKeyPrefix.size()));
    return system.defaultApplicationForFile(QUrl::fromLocalFile(lookup.path));
}

} // namespace

/// What one refresh learnt of the keys it looked up.
struct AppDockController::KeyPass
{
    /// Path keys that failed for the third time, to be sealed once the pass is over.
    QStringList toSeal;
    /// Path keys that failed for the first or second time: retried at the next refresh.
    QSet<QString> transient;
};

/// What one refresh is computed from, and what it must ask the desktop.
struct AppDockController::RefreshJob
{
    quint64 generation = 0;
    quint64 epoch = 0;
    AppDockContentInputs inputs;
    QStringList keyOrder;
    QHash<QString, QString> pathOfKey;
    QHash<QString, AppDockKeyFiles> filesByKey;
    /// Keys that no cache answers.
    QList<AppDockKeyLookup> lookups;
    /// Pins whose application the desktop (not the agent applications' state) finds, by index into the pins.
    QList<qsizetype> systemPins;
};

/// What the desktop answered for a refresh job or a probe.
struct AppDockController::DesktopAnswers
{
    QHash<QString, std::optional<AppDockResolvedApplication>> byKey;
    QHash<qsizetype, std::optional<AppDockResolvedApplication>> byPin;
};

void AppDockController::loadStoredAppDockPins()
{
    assertGuiThread();
    const quint64 generation = m_storedAppDockPinsGeneration + 1;
    setStoredAppDockPinsGeneration(generation);
    runOffGuiThread(
        this, pinStorePool(),
        [db = m_space.db(), sessionId = m_space.sessionId()] {
            try {
                return SessionStore(db).session(sessionId).pinnedApplications;
            } catch (const std::exception &) {
                // A space whose record cannot be read shows no pins of its own; the agent pins still show.
                return QList<AppDockPinnedApplication>();
            }
        },
        [this, generation](QList<AppDockPinnedApplication> pins) {
            if (generation != m_storedAppDockPinsGeneration)
                return;
            setStoredAppDockPins(std::move(pins));
            refreshAppDockPresentation(false);
        });
}

QThreadPool &AppDockController::pinStorePool()
{
    static QThreadPool &pool = NamedPools::create(QStringLiteral("app-dock-pins"), QThread::NormalPriority, 1);
    return pool;
}

void AppDockController::writeStoredAppDockPins(std::function<void(SessionStore &)> write)
{
    assertGuiThread();
    runOffGuiThread(
        this, pinStorePool(),
        [db = m_space.db(), write = std::move(write)] {
            try {
                SessionStore store(db);
                write(store);
            } catch (const std::exception &error) {
                // The read queued behind this write shows the pins as the store still holds them.
                logCoordinatorError(error);
            }
        },
        [] {});
    loadStoredAppDockPins();
}

QList<AppDockPinnedApplication> AppDockController::effectiveAppDockPins() const
{
    assertGuiThread();
    // Read from memory: the refresh follows every publication and never waits on the database.
    const QList<AppDockPinnedApplication> stored = m_storedAppDockPins.value_or(QList<AppDockPinnedApplication>());
    const std::shared_ptr<AgentDockState> &agents = m_space.services().agentDockState;
    if (!agents)
        return stored;
    QList<AppDockPinnedApplication> pins;
    for (const AppDockPinnedApplication &pin : std::as_const(stored)) {
        if (!AgentDockState::clientOf(pin.bundleIdentifier))
            pins.append(pin);
    }
    for (const AppDockResolvedApplication &application : agents->installedPins())
        pins.append(appDockPinOf(application));
    return pins;
}

bool AppDockController::hasCurrentCanvasKeys() const
{
    return m_appDockCanvasKeys && m_appDockCanvasKeys->publication == m_publisher.publicationCount();
}

void AppDockController::awaitCanvasKeys(AppDockKeyWait wait)
{
    assertGuiThread();
    wait.publication = m_publisher.publicationCount();
    m_appDockKeyWaits.append(std::move(wait));
    if (m_appDockKeysCollecting != m_publisher.publicationCount())
        collectCanvasKeys();
}

void AppDockController::followPublishedCanvas()
{
    assertGuiThread();
    if (!m_appDockCanvasKeys || hasCurrentCanvasKeys() || m_appDockKeysCollecting == m_publisher.publicationCount())
        return;
    collectCanvasKeys();
}

void AppDockController::collectCanvasKeys()
{
    assertGuiThread();
    const qint64 publication = m_publisher.publicationCount();
    const quint64 generation = m_appDockKeysGeneration + 1;
    setAppDockKeysGeneration(generation);
    setAppDockKeysCollecting(publication);
    setAppDockLookupJobsInFlight(m_appDockLookupJobsInFlight + 1);
    // The worker reads its own copies of the snapshot's cards and references (shared, never written). It starts from
    // the keys last collected: by the snapshot's record changes when they are against the keys' snapshot, else by
    // comparing the two.
    const CanvasSnapshot &canvas = snapshot();
    const AppDockCanvasKeysPtr basis = m_appDockCanvasKeys;
    std::shared_ptr<const CanvasRecordChanges> changes;
    if (basis && canvas.recordChanges && canvas.recordChanges->describes(canvas, basis->serial))
        changes = canvas.recordChanges;
    runOffGuiThread(
        this, appDockKeyPool(),
        [publication, serial = canvas.serial, cards = canvas.cards, refsById = canvas.refsById, basis,
         changes = std::move(changes)] {
            const WatchPhaseTimer timer("dock keys: worker");
            std::optional<AppDockCanvasKeys> followed;
            if (basis && changes)
                followed = appDockFollowCanvasKeys(publication, serial, *basis, *changes, cards, refsById);
            // The comparison serves any basis, and cards that came at the end (which the changes name as shifted).
            if (basis && !followed)
                followed = appDockCompareCanvasKeys(publication, serial, *basis, cards, refsById);
            if (followed)
                return std::make_shared<const AppDockCanvasKeys>(std::move(*followed));
            return std::make_shared<const AppDockCanvasKeys>(
                appDockCollectCanvasKeys(publication, serial, cards, refsById));
        },
        [this, generation](AppDockCanvasKeysPtr keys) {
            setAppDockLookupJobsInFlight(m_appDockLookupJobsInFlight - 1);
            landCanvasKeys(generation, std::move(keys));
        });
}

AppDockCanvasKeys AppDockController::canvasKeysOf(qint64 publication, const CanvasSnapshot &canvas)
{
    return appDockCollectCanvasKeys(publication, canvas.serial, canvas.cards, canvas.refsById);
}

void AppDockController::landCanvasKeys(quint64 generation, AppDockCanvasKeysPtr keys)
{
    assertGuiThread();
    const WatchPhaseTimer timer("dock: keys landed");
    // Keys that leave hold what may be the last copies of an earlier snapshot's cards and files (tens of thousands
    // of records in a large space): they are let go of on a worker, not in this turn.
    const auto releaseOffGuiThread = [](AppDockCanvasKeysPtr leaving) {
        if (leaving)
            NamedPools::start(watchUtilityPool(), [leaving = std::move(leaving)]() mutable { leaving.reset(); });
    };
    // A newer collection runs: these keys are of a snapshot that no longer shows.
    if (generation != m_appDockKeysGeneration) {
        releaseOffGuiThread(std::move(keys));
        return;
    }
    setAppDockKeysCollecting(std::nullopt);
    AppDockCanvasKeysPtr previous = m_appDockCanvasKeys;
    setAppDockCanvasKeys(std::move(keys));
    releaseOffGuiThread(std::move(previous));
    if (hasCurrentCanvasKeys()) {
        runCanvasKeyWaits();
        return;
    }
    // A snapshot was published meanwhile that asked for no refresh: the waiting steps take its keys.
    if (!m_appDockKeyWaits.isEmpty())
        collectCanvasKeys();
}

void AppDockController::runCanvasKeyWaits()
{
    Q_ASSERT(hasCurrentCanvasKeys());
    AppDockKeyWaitList waits;
    waits.swap(m_appDockKeyWaits);
    // Steps asked for an older snapshot are overtaken by the current one: they fold into its first refresh (which
    // keeps a force any of them asked for), or into one refresh before its steps.
    const qint64 publication = m_appDockCanvasKeys->publication;
    AppDockKeyWaitList current;
    bool overtaken = false;
    bool overtakenForce = false;
    for (AppDockKeyWait &wait : waits) {
        if (wait.publication == publication) {
            current.append(std::move(wait));
            continue;
        }
        overtaken = true;
        overtakenForce = overtakenForce || (!wait.landing && wait.force);
    }
    if (overtaken) {
        const auto refresh = std::find_if(current.begin(), current.end(),
                                          [](const AppDockKeyWait &wait) { return !wait.landing; });
        if (refresh != current.end())
            refresh->force = refresh->force || overtakenForce;
        else
            current.prepend(AppDockKeyWait{publication, overtakenForce, {}});
    }
    for (const AppDockKeyWait &wait : std::as_const(current)) {
        if (wait.landing)
            wait.landing();
        else
            refreshAppDockPresentation(wait.force);
    }
}

AppDockController::RefreshJob AppDockController::refreshJobFromCurrentKeys() const
{
    Q_ASSERT(hasCurrentCanvasKeys());
    const AppDockCanvasKeys &keys = *m_appDockCanvasKeys;
    RefreshJob job;
    job.epoch = m_appDockLookupEpoch;
    job.inputs.pins = effectiveAppDockPins();
    // Shared with the collected keys: an unchanged canvas compares equal without a walk.
    job.inputs.resolutionKeysByRefId = keys.resolutionKeysByRefId;
    job.keyOrder = keys.keyOrder;
    job.pathOfKey = keys.pathOfKey;
    job.filesByKey = keys.filesByKey;
    return job;
}

void AppDockController::refreshAppDockPresentation(bool force)
{
    assertGuiThread();
    if (m_host.deferUntilIngestPlacement([self = QPointer(this), force] {
            if (self)
                self->refreshAppDockPresentation(force);
        }))
        return;

    // The keys of the canvas's files are collected on a worker once per published snapshot.
    if (!hasCurrentCanvasKeys()) {
        awaitCanvasKeys(AppDockKeyWait{0, force, {}});
        return;
    }
    RefreshJob job = refreshJobFromCurrentKeys();
    if (!force && m_lastAppDockContentInputs && *m_lastAppDockContentInputs == job.inputs)
        return;

    // What the caches do not answer: keys not looked up yet (a sealed or struck-out key is not asked again) and the
    // pins that are no agent application.
    // An extension another job is asking for is left to it: answers land in order, so its answer is cached by the
    // time this job lands. A file without an extension is asked again: each refresh counts its strike.
    bool waitsForEarlierJob = false;
    for (const QString &key : std::as_const(job.keyOrder)) {
        if (m_appDockDefaultAppCache.contains(key))
            continue;
        if (key.startsWith(kAppDockExtensionKeyPrefix)) {
            if (m_appDockNoAppKeys.contains(key))
                continue;
            if (m_appDockExtensionKeysInFlight.contains(key)) {
                waitsForEarlierJob = true;
                continue;
            }
            m_appDockExtensionKeysInFlight.insert(key);
        } else if (m_appDockFailureStrikesByKey.value(key, 0) >= sealStrikes) {
            continue;
        }
        job.lookups.append({key, job.pathOfKey.value(key)});
    }
    const std::shared_ptr<AgentDockState> &agents = m_space.services().agentDockState;
    for (qsizetype i = 0; i < job.inputs.pins.size(); ++i) {
        if (!agents || !AgentDockState::clientOf(job.inputs.pins[i].bundleIdentifier))
            job.systemPins.append(i);
    }
    job.generation = m_appDockLookupGeneration + 1;
    setAppDockLookupGeneration(job.generation);
    // At once when the caches answer everything; a job that leaves a key to an earlier one lands after it.
    if (job.lookups.isEmpty() && job.systemPins.isEmpty() && !waitsForEarlierJob) {
        landAppDockRefresh(job, DesktopAnswers{});
        return;
    }

    // The desktop reads entries and association lists (and, for a file without an extension, the file's first
    // bytes) on a miss: never on the GUI thread.
    setAppDockLookupJobsInFlight(m_appDockLookupJobsInFlight + 1);
    QList<AppDockKeyLookup> lookups = job.lookups;
    QList<qsizetype> systemPins = job.systemPins;
    QList<AppDockPinnedApplication> pins = job.inputs.pins;
    runOffGuiThread(
        this, appDockLookupPool(),
        [system = m_space.services().appDockSystem, lookups = std::move(lookups), systemPins = std::move(systemPins),
         pins = std::move(pins)] {
            DesktopAnswers answers;
            for (const AppDockKeyLookup &lookup : lookups)
                answers.byKey.insert(lookup.key, appDockLookUpKey(*system, lookup));
            for (const qsizetype index : systemPins) {
                const AppDockPinnedApplication &pin = pins[index];
                answers.byPin.insert(index, findDockApplication(*system, pin.bundleIdentifier,
                                                                pin.lastKnownPath.isEmpty()
                                                                    ? std::nullopt
                                                                    : std::optional(pin.lastKnownPath)));
            }
            return answers;
        },
        [this, job = std::move(job)](DesktopAnswers answers) {
            setAppDockLookupJobsInFlight(m_appDockLookupJobsInFlight - 1);
            landAppDockRefresh(job, answers);
        });
}

void AppDockController::landAppDockRefresh(const RefreshJob &job, const DesktopAnswers &answers)
{
    assertGuiThread();
    // Answers given before the desktop was forgotten are stale; the refresh that forgot it asks again.
    if (job.epoch != m_appDockLookupEpoch)
        return;
    for (const AppDockKeyLookup &lookup : job.lookups)
        m_appDockExtensionKeysInFlight.remove(lookup.key);
    // The answers are kept even when a newer refresh publishes: they were true of the desktop when asked.
    const KeyPass pass = recordKeyAnswers(answers);
    sealMarkedKeys(pass, job.pathOfKey);
    if (job.generation != m_appDockLookupGeneration)
        return;
    if (!hasCurrentCanvasKeys()) {
        awaitCanvasKeys(AppDockKeyWait{0, false, [this, job, answers, pass] {
            finishAppDockRefreshLanding(job, answers, pass);
        }});
        return;
    }
    finishAppDockRefreshLanding(job, answers, pass);
}

void AppDockController::finishAppDockRefreshLanding(const RefreshJob &job, const DesktopAnswers &answers,
                                                    const KeyPass &pass)
{
    assertGuiThread();
    // A landing that waited for the keys may have been overtaken meanwhile by a refresh or a forgotten desktop.
    if (job.epoch != m_appDockLookupEpoch || job.generation != m_appDockLookupGeneration)
        return;
    // The inputs check: a canvas or pins that changed while the desktop was asked are refreshed afresh.
    if (AppDockContentInputs{effectiveAppDockPins(), m_appDockCanvasKeys->resolutionKeysByRefId} != job.inputs) {
        refreshAppDockPresentation(false);
        return;
    }
    publishAppDockPresentation(job, answers, pass);
}

AppDockController::KeyPass AppDockController::recordKeyAnswers(const DesktopAnswers &answers)
{
    KeyPass pass;
    for (auto answer = answers.byKey.constBegin(); answer != answers.byKey.constEnd(); ++answer) {
        const QString &key = answer.key();
        if (key.startsWith(kAppDockExtensionKeyPrefix)) {
            if (*answer)
                m_appDockDefaultAppCache.insert(key, **answer);
            else
                m_appDockNoAppKeys.insert(key);
            continue;
        }
        if (*answer) {
            m_appDockDefaultAppCache.insert(key, **answer);
            m_appDockFailureStrikesByKey.remove(key);
            m_appDockSealStateByKey.remove(key);
            continue;
        }
        const qint64 strikes = m_appDockFailureStrikesByKey.value(key, 0);
        m_appDockFailureStrikesByKey.insert(key, strikes + 1);
        if (strikes + 1 == sealStrikes)
            pass.toSeal.append(key);
        else if (strikes + 1 < sealStrikes)
            pass.transient.insert(key);
    }
    return pass;
}

void AppDockController::publishAppDockPresentation(const RefreshJob &job, const DesktopAnswers &answers,
                                                   const KeyPass &pass)
{
    // The pins, each with its application.
    const std::shared_ptr<AgentDockState> &agents = m_space.services().agentDockState;
    QList<AppDockPinResolution> pinned;
    for (qsizetype i = 0; i < job.inputs.pins.size(); ++i) {
        const AppDockPinnedApplication &pin = job.inputs.pins[i];
        AppDockPinResolution resolution{pin, answers.byPin.value(i)};
        if (!answers.byPin.contains(i) && agents) {
            if (const std::optional<AgentDockClient> client = AgentDockState::clientOf(pin.bundleIdentifier)) {
                const auto found = agents->applications().constFind(*client);
                if (found != agents->applications().constEnd())
                    resolution.resolvedApplication = *found;
            }
        }
        pinned.append(resolution);
    }

    // The files' applications, from the caches the answers filled, taken together by key: the keys are few, and each
    // holds its files in the order of the canvas. A key that no cache answers yet (it was answered for an older job
    // only) counts as a failure that the next refresh retries.
    QSet<QString> transient = pass.transient;
    QList<AppDockApplicationFiles> applications;
    QHash<QString, qsizetype> applicationIndex;
    // The keys of each application, by its index: the files of several keys join in the order of the canvas.
    QHash<qsizetype, QList<const AppDockKeyFiles *>> keysOf;
    for (const QString &key : job.keyOrder) {
        const auto found = m_appDockDefaultAppCache.constFind(key);
        if (found == m_appDockDefaultAppCache.constEnd()) {
            if (!m_appDockNoAppKeys.contains(key) && m_appDockFailureStrikesByKey.value(key, 0) < sealStrikes)
                transient.insert(key);
            continue;
        }
        // Agent applications reach the dock only as pins.
        if (found->bundleIdentifier.isEmpty()
            || (agents && AgentDockState::clientOf(found->bundleIdentifier).has_value()))
            continue;
        const auto files = job.filesByKey.constFind(key);
        if (files == job.filesByKey.cend())
            continue;
        const auto known = applicationIndex.constFind(found->bundleIdentifier);
        if (known == applicationIndex.cend()) {
            applicationIndex.insert(found->bundleIdentifier, applications.size());
            keysOf[applications.size()].append(&*files);
            applications.append({*found, files->refIds});
            continue;
        }
        AppDockApplicationFiles &application = applications[*known];
        keysOf[*known].append(&*files);
        if (AppDockProjection::representsBefore(*found, application.application))
            application.application = *found;
    }
    for (auto keys = keysOf.cbegin(); keys != keysOf.cend(); ++keys) {
        if (keys->size() > 1)
            applications[keys.key()].fileRefIds = appDockFilesInCanvasOrder(*keys);
    }

    m_docks.setAppDockPresentation(AppDockProjection::makeFromApplications(
        pinned, applications, AppDockProjection::dynamicLimit, AppDockProjection::pinnedLimit));

    // Files whose lookup failed only once or twice stay out of the inputs, so that the next refresh tries again.
    // Without any, the recorded keys stay shared with the collected ones.
    QHash<QString, QString> recorded = job.inputs.resolutionKeysByRefId;
    if (!transient.isEmpty()) {
        recorded.removeIf([&transient](const QHash<QString, QString>::iterator entry) {
            return transient.contains(entry.value());
        });
    }
    setLastAppDockContentInputs(AppDockContentInputs{job.inputs.pins, recorded});
    pruneStrikesAndSeals(job.keyOrder);
    reconcileAppDockSealRevival();
}

void AppDockController::sealMarkedKeys(const KeyPass &pass, const StringMap &pathOfKey)
{
    if (pass.toSeal.isEmpty())
        return;
    const qint64 now = m_space.services().clock->monotonicMilliseconds();
    for (const QString &key : pass.toSeal)
        m_appDockSealStateByKey.insert(key, AppDockSealState{now + sealBaseMilliseconds, pathOfKey.value(key)});
}

void AppDockController::pruneStrikesAndSeals(const QStringList &presentKeys)
{
    // Strikes and seals are kept only for files still on the canvas; the caches are not pruned.
    if (m_appDockFailureStrikesByKey.isEmpty() && m_appDockSealStateByKey.isEmpty())
        return;
    const QSet<QString> present(presentKeys.begin(), presentKeys.end());
    m_appDockFailureStrikesByKey.removeIf([&present](const StringIntMap::iterator entry) {
        return !present.contains(entry.key());
    });
    m_appDockSealStateByKey.removeIf([&present](const DockSealMap::iterator entry) {
        return !present.contains(entry.key());
    });
}

void AppDockController::reconcileAppDockSealRevival()
{
    // A probe on the worker reconciles once it lands.
    if (m_appDockSealProbeInFlight)
        return;
    const AppDockRules::RevivalDecision decision = AppDockRules::reconcileSealRevival(
        m_appDockSealStateByKey, m_appDockSealRevivalTimer != 0 ? m_appDockSealRevivalDeadline : std::nullopt);
    switch (decision.action) {
    case AppDockRules::RevivalDecision::Action::Keep:
        return;
    case AppDockRules::RevivalDecision::Action::Cancel:
        cancelTimer(m_appDockSealRevivalTimer);
        setAppDockSealRevivalTimer(0);
        setAppDockSealRevivalDeadline(std::nullopt);
        return;
    case AppDockRules::RevivalDecision::Action::Reschedule:
        break;
    }
    cancelTimer(m_appDockSealRevivalTimer);
    Clock &clock = *m_space.services().clock;
    const qint64 wait = std::max<qint64>(0, decision.deadline - clock.monotonicMilliseconds());
    setAppDockSealRevivalDeadline(decision.deadline);
    setAppDockSealRevivalTimer(clock.schedule(Clock::Duration(wait), [self = QPointer(this)] {
        if (!self)
            return;
        self->setAppDockSealRevivalTimer(0);
        self->setAppDockSealRevivalDeadline(std::nullopt);
        self->probeExpiredAppDockSealedKeys();
    }));
}

void AppDockController::probeExpiredAppDockSealedKeys()
{
    assertGuiThread();
    const qint64 now = m_space.services().clock->monotonicMilliseconds();
    QList<std::pair<QString, AppDockSealState>> expired;
    for (auto seal = m_appDockSealStateByKey.constBegin(); seal != m_appDockSealStateByKey.constEnd(); ++seal) {
        if (seal->deadline <= now)
            expired.append({seal.key(), *seal});
    }
    // Earliest deadline first; equal deadlines by key, so that a pass never depends on the hash's order.
    std::stable_sort(expired.begin(), expired.end(), [](const auto &a, const auto &b) {
        return a.second.deadline != b.second.deadline ? a.second.deadline < b.second.deadline : a.first < b.first;
    });
    QList<AppDockKeyLookup> lookups;
    QStringList probed;
    QStringList postponed;
    for (qsizetype i = 0; i < expired.size(); ++i) {
        if (i < probesPerPass) {
            lookups.append({expired[i].first, expired[i].second.path});
            probed.append(expired[i].first);
        } else {
            postponed.append(expired[i].first);
        }
    }
    if (lookups.isEmpty()) {
        landAppDockSealProbes(m_appDockLookupEpoch, probed, DesktopAnswers{}, postponed);
        return;
    }
    setAppDockSealProbeInFlight(true);
    setAppDockLookupJobsInFlight(m_appDockLookupJobsInFlight + 1);
    runOffGuiThread(
        this, appDockLookupPool(),
        [system = m_space.services().appDockSystem, lookups] {
            DesktopAnswers answers;
            for (const AppDockKeyLookup &lookup : lookups)
                answers.byKey.insert(lookup.key, appDockLookUpKey(*system, lookup));
            return answers;
        },
        [this, epoch = m_appDockLookupEpoch, probed, postponed](DesktopAnswers answers) {
            setAppDockLookupJobsInFlight(m_appDockLookupJobsInFlight - 1);
            setAppDockSealProbeInFlight(false);
            landAppDockSealProbes(epoch, probed, answers, postponed);
        });
}

void AppDockController::landAppDockSealProbes(quint64 epoch, const QStringList &probed, const DesktopAnswers &answers,
                                              const QStringList &postponed)
{
    assertGuiThread();
    if (epoch != m_appDockLookupEpoch) {
        // The desktop was forgotten meanwhile (and the seals with it).
        reconcileAppDockSealRevival();
        return;
    }
    bool revived = false;
    QHash<QString, qint64> newIntervals;
    for (const QString &key : probed) {
        // A key no longer sealed (its file left the canvas, or a refresh found it) is no longer probed.
        if (!m_appDockSealStateByKey.contains(key))
            continue;
        const std::optional<AppDockResolvedApplication> found = answers.byKey.value(key);
        if (found) {
            m_appDockDefaultAppCache.insert(key, *found);
            m_appDockFailureStrikesByKey.remove(key);
            m_appDockSealStateByKey.remove(key);
            revived = true;
            continue;
        }
        const qint64 strikes = m_appDockFailureStrikesByKey.value(key, sealStrikes) + 1;
        m_appDockFailureStrikesByKey.insert(key, strikes);
        newIntervals.insert(key, sealBaseMilliseconds << std::min<qint64>(strikes - sealStrikes, 4));
    }

    const qint64 later = m_space.services().clock->monotonicMilliseconds();
    for (auto interval = newIntervals.constBegin(); interval != newIntervals.constEnd(); ++interval) {
        if (const auto seal = m_appDockSealStateByKey.find(interval.key()); seal != m_appDockSealStateByKey.end())
            seal->deadline = later + *interval;
    }
    for (const QString &key : postponed) {
        if (const auto seal = m_appDockSealStateByKey.find(key); seal != m_appDockSealStateByKey.end())
            seal->deadline = later + sealBaseMilliseconds;
    }
    if (revived)
        refreshAppDockPresentation(true);
    else
        reconcileAppDockSealRevival();
}

void AppDockController::refreshAppDockSystemState()
{
    assertGuiThread();
    if (const std::shared_ptr<AgentDockState> &agents = m_space.services().agentDockState)
        agents->refresh();
    m_space.services().appDockSystem->invalidateDefaultApplicationCache();
    // Answers still on their way were given before the desktop was forgotten: they never land.
    setAppDockLookupEpoch(m_appDockLookupEpoch + 1);
    m_appDockExtensionKeysInFlight.clear();
    m_appDockDefaultAppCache.clear();
    m_appDockNoAppKeys.clear();
    m_appDockFailureStrikesByKey.clear();
    m_appDockSealStateByKey.clear();
    refreshAppDockPresentation(true);
}

} // namespace zelvo
