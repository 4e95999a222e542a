// What the tool dock shows: the effective pins, the default applications of the canvas's files, and the caches,
// strikes and seals that keep the desktop from being asked again and again.

#include "kit/coordinator/docks/app_dock_controller.h"

#include "kit/base/clock.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/docks/agent_dock_identity.h"
#include "kit/coordinator/docks/docks.h"
#include "kit/database/session_record.h"
#include "kit/dock/agent_dock_state.h"
#include "kit/dock/app_dock_projection.h"
#include "kit/dock/app_dock_system_performing.h"
#include "kit/store/session_store.h"

#include "kit/base/named_pools.h"
#include "kit/coordinator/core/run_off_gui_thread.h"

#include <QPointer>

#include <algorithm>

namespace zelvo {

namespace {

const QString kAppDockExtensionKeyPrefix = QStringLiteral("ext:");
const QString kAppDockPathKeyPrefix = QStringLiteral("path:");

AppDockPinnedApplication appDockPinOf(const AppDockResolvedApplication &application)
{
    return AppDockPinnedApplication{application.bundleIdentifier, application.displayName, application.path()};
}

} // namespace

/// What one refresh learnt of the keys it looked up.
struct AppDockController::KeyPass
{
    /// Path keys that failed for the third time, to be sealed once the pass is over.
    QStringList toSeal;
    /// Path keys that failed for the first or second time: retried at the next refresh.
    QSet<QString> transient;
    QHash<QString, QString> pathOfKey;
};

void AppDockController::loadStoredAppDockPins()
{
    assertGuiThread();
    const quint64 generation = m_storedAppDockPinsGeneration + 1;
    setStoredAppDockPinsGeneration(generation);
    runOffGuiThread(
        this, NamedPools::userInitiated(),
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

void AppDockController::refreshAppDockPresentation(bool force)
{
    assertGuiThread();
    if (m_host.deferUntilIngestPlacement([self = QPointer(this), force] {
            if (self)
                self->refreshAppDockPresentation(force);
        }))
        return;

    // The inputs: the effective pins and the resolution key of every listed file of the canvas.
    const QList<AppDockPinnedApplication> pins = effectiveAppDockPins();
    const CanvasSnapshot &canvas = snapshot();
    QHash<QString, QString> keysByRefId;
    keysByRefId.reserve(canvas.cards.size());
    QStringList refOrder;
    QStringList keyOrder;
    QSet<QString> seenKeys;
    KeyPass pass;
    for (const CardRecord &card : canvas.cards) {
        if (keysByRefId.contains(card.fileRefId))
            continue;
        const auto ref = canvas.refsById.constFind(card.fileRefId);
        if (ref == canvas.refsById.constEnd() || !FileRefRecord::isOnDisk(ref->status))
            continue;
        const QString key = resolutionKey(*ref);
        keysByRefId.insert(card.fileRefId, key);
        refOrder.append(card.fileRefId);
        if (!seenKeys.contains(key)) {
            seenKeys.insert(key);
            keyOrder.append(key);
            if (!key.startsWith(kAppDockExtensionKeyPrefix))
                pass.pathOfKey.insert(key, ref->currentPath);
        }
    }
    if (!force && m_lastAppDockContentInputs && *m_lastAppDockContentInputs == AppDockContentInputs{pins, keysByRefId})
        return;

    // The pins, each with its application.
    const AppDockSystemPerforming &system = *m_space.services().appDockSystem;
    const std::shared_ptr<AgentDockState> &agents = m_space.services().agentDockState;
    QList<AppDockPinResolution> pinned;
    for (const AppDockPinnedApplication &pin : pins) {
        AppDockPinResolution resolution{pin, std::nullopt};
        const std::optional<AgentDockClient> client = agents ? AgentDockState::clientOf(pin.bundleIdentifier)
                                                             : std::nullopt;
        if (client) {
            const auto found = agents->applications().constFind(*client);
            if (found != agents->applications().constEnd())
                resolution.resolvedApplication = *found;
        } else {
            resolution.resolvedApplication = findDockApplication(
                system, pin.bundleIdentifier, pin.lastKnownPath.isEmpty() ? std::nullopt : std::optional(pin.lastKnownPath));
        }
        pinned.append(resolution);
    }

    // The files' applications, one lookup per key.
    QHash<QString, AppDockResolvedApplication> applicationOfKey;
    for (const QString &key : std::as_const(keyOrder)) {
        if (std::optional<AppDockResolvedApplication> found = resolveKey(key, pass.pathOfKey.value(key), pass))
            applicationOfKey.insert(key, *found);
    }
    QList<AppDockFileApplication> fileApplications;
    for (const QString &refId : std::as_const(refOrder)) {
        const auto found = applicationOfKey.constFind(keysByRefId.value(refId));
        if (found == applicationOfKey.constEnd())
            continue;
        // Agent applications reach the dock only as pins.
        if (agents && AgentDockState::clientOf(found->bundleIdentifier))
            continue;
        fileApplications.append({refId, *found});
    }

    m_docks.setAppDockPresentation(AppDockProjection::make(pinned, fileApplications, AppDockProjection::dynamicLimit,
                                                           AppDockProjection::pinnedLimit));

    // Files whose lookup failed only once or twice stay out of the inputs, so that the next refresh tries again.
    QHash<QString, QString> recorded = keysByRefId;
    recorded.removeIf([&pass](const QHash<QString, QString>::iterator entry) {
        return pass.transient.contains(entry.value());
    });
    setLastAppDockContentInputs(AppDockContentInputs{pins, recorded});
    sealMarkedKeys(pass, keysByRefId);
    reconcileAppDockSealRevival();
}

std::optional<AppDockResolvedApplication> AppDockController::resolveKey(const QString &key, const QString &path,
                                                                        KeyPass &pass)
{
    if (const auto cached = m_appDockDefaultAppCache.constFind(key); cached != m_appDockDefaultAppCache.constEnd())
        return *cached;
    const AppDockSystemPerforming &system = *m_space.services().appDockSystem;
    if (key.startsWith(kAppDockExtensionKeyPrefix)) {
        if (m_appDockNoAppKeys.contains(key))
            return std::nullopt;
        std::optional<AppDockResolvedApplication> found
            = system.defaultApplicationForFileExtension(key.mid(kAppDockExtensionKeyPrefix.size()));
        if (found)
            m_appDockDefaultAppCache.insert(key, *found);
        else
            m_appDockNoAppKeys.insert(key);
        return found;
    }
    const qint64 strikes = m_appDockFailureStrikesByKey.value(key, 0);
    if (strikes >= sealStrikes)
        return std::nullopt;
    std::optional<AppDockResolvedApplication> found = system.defaultApplicationForFile(QUrl::fromLocalFile(path));
    if (found) {
        m_appDockDefaultAppCache.insert(key, *found);
        m_appDockFailureStrikesByKey.remove(key);
        m_appDockSealStateByKey.remove(key);
        return found;
    }
    m_appDockFailureStrikesByKey.insert(key, strikes + 1);
    if (strikes >= sealStrikes - 1)
        pass.toSeal.append(key);
    else
        pass.transient.insert(key);
    return std::nullopt;
}

void AppDockController::sealMarkedKeys(const KeyPass &pass, const StringMap &resolutionKeysByRefId)
{
    const qint64 now = m_space.services().clock->monotonicMilliseconds();
    for (const QString &key : pass.toSeal)
        m_appDockSealStateByKey.insert(key, AppDockSealState{now + sealBaseMilliseconds, pass.pathOfKey.value(key)});
    // Strikes and seals are kept only for files still on the canvas; the caches are not pruned.
    QSet<QString> present;
    for (const QString &key : resolutionKeysByRefId)
        present.insert(key);
    m_appDockFailureStrikesByKey.removeIf([&present](const StringIntMap::iterator entry) {
        return !present.contains(entry.key());
    });
    m_appDockSealStateByKey.removeIf([&present](const DockSealMap::iterator entry) {
        return !present.contains(entry.key());
    });
}

void AppDockController::reconcileAppDockSealRevival()
{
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
    Clock &clock = *m_space.services().clock;
    const qint64 now = clock.monotonicMilliseconds();
    QList<std::pair<QString, AppDockSealState>> expired;
    for (auto seal = m_appDockSealStateByKey.constBegin(); seal != m_appDockSealStateByKey.constEnd(); ++seal) {
        if (seal->deadline <= now)
            expired.append({seal.key(), *seal});
    }
    // Earliest deadline first; equal deadlines by key, so that a pass never depends on the hash's order.
    std::stable_sort(expired.begin(), expired.end(), [](const auto &a, const auto &b) {
        return a.second.deadline != b.second.deadline ? a.second.deadline < b.second.deadline : a.first < b.first;
    });

    const AppDockSystemPerforming &system = *m_space.services().appDockSystem;
    bool revived = false;
    QHash<QString, qint64> newIntervals;
    for (qsizetype i = 0; i < std::min<qsizetype>(expired.size(), probesPerPass); ++i) {
        const QString &key = expired[i].first;
        if (std::optional<AppDockResolvedApplication> found
            = system.defaultApplicationForFile(QUrl::fromLocalFile(expired[i].second.path))) {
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

    const qint64 later = clock.monotonicMilliseconds();
    for (auto interval = newIntervals.constBegin(); interval != newIntervals.constEnd(); ++interval) {
        if (const auto seal = m_appDockSealStateByKey.find(interval.key()); seal != m_appDockSealStateByKey.end())
            seal->deadline = later + *interval;
    }
    for (qsizetype i = probesPerPass; i < expired.size(); ++i) {
        if (const auto seal = m_appDockSealStateByKey.find(expired[i].first); seal != m_appDockSealStateByKey.end())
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
    m_appDockDefaultAppCache.clear();
    m_appDockNoAppKeys.clear();
    m_appDockFailureStrikesByKey.clear();
    m_appDockSealStateByKey.clear();
    refreshAppDockPresentation(true);
}

} // namespace zelvo
