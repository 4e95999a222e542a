// The tool dock's pins, starting its applications, and opening canvas files with them.

#include "kit/coordinator/docks/app_dock_controller.h"

#include "kit/base/clock.h"
#include "kit/canvas_interaction/file_open_policy.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/command_bar/produced.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/agent_dock_identity.h"
#include "kit/coordinator/docks/agent_handoff.h"
#include "kit/coordinator/docks/docks.h"
#include "kit/dock/agent_dock_state.h"
#include "kit/dock/app_dock_projection.h"
#include "kit/dock/app_dock_system_performing.h"
#include "kit/store/session_store.h"
#include "kit/tools/imperative_action.h"
#include "kit/tools/skill_result.h"
#include "kit/tools/tool_metadata.h"

#include <QDir>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace zelvo {

namespace {

// Changes to the space's pins are mirrored in memory, queued for the session store on a worker and
// followed by an unforced refresh, while applications known to the agent dock state are pinned
// there instead. A drop on an item becomes an agent handoff, an open of canvas files or a pinning,
// tried in that order. Opens from a drop or from the menu are reduced to file reference ids on the
// current canvas and meet in requestAppDockOpen, which runs them or parks them in the docks until
// they are confirmed or cancelled. The entry points run on the GUI thread.
std::optional<QString> appDockPinPath(const AppDockItem &item)
{
    // An empty path becomes no value, so lookups and open requests see a missing path rather than
    // an empty string.
    return item.lastKnownPath.isEmpty() ? std::nullopt : std::optional(item.lastKnownPath);
}

// Makes paths comparable as text: "/a/./b/../c" and "/a/c" both give "/a/c". Nothing is read from
// disk, so a symbolic link and its target stay different.
QString appDockStandardizedPath(const QUrl &url)
{
    return QDir::cleanPath(url.toLocalFile());
}

} // namespace

// Guards the space's own pins. Pinning or unpinning one agent application is handled before this
// check, but a drop of several URLs is refused as a whole when the gate is closed.
bool AppDockController::editsAvailable() const { return m_editGate.canCreateOrder(); }

// Counts what the pin limit counts: agent pins are included, a repeated id counts once and an
// empty id not at all. Until the stored pins have been read, the agent pins alone are in the set.
QSet<QString> AppDockController::pinnedBundleIdentifiers() const
{
    QSet<QString> identifiers;
    for (const AppDockPinnedApplication &pin : effectiveAppDockPins()) {
        if (!pin.bundleIdentifier.isEmpty())
            identifiers.insert(pin.bundleIdentifier);
    }
    return identifiers;
}

void AppDockController::showAppDockPinLimitHint() { showTimedDockNotice(DockNotice::PinLimit, AppDockRules::pinLimitHint()); }

void AppDockController::showAppDockLaunchFailure(const QString &applicationName)
{
    showTimedDockNotice(DockNotice::LaunchFailure, AppDockRules::launchFailure(applicationName));
}

// Shows a notice and schedules its end. The two places have separate texts and timers, so a launch
// failure does not cut a pin limit hint short.
void AppDockController::showTimedDockNotice(DockNotice notice, const QString &text)
{
    const bool pinLimit = notice == DockNotice::PinLimit;
    if (pinLimit)
        setAppDockPinLimitHint(text);
    else
        setAppDockLaunchFailure(text);
    // The timer's callback can tell notices apart only by their text. If the same notice is shown
    // twice, the first timer would take the second one for its own and clear it early, so it is
    // cancelled here.
    cancelTimer(pinLimit ? m_appDockPinLimitHintTimer : m_appDockLaunchFailureTimer);
    const qint64 shownFor = pinLimit ? AppDockRules::pinLimitHintMilliseconds : AppDockRules::launchFailureMilliseconds;
    // The clock may fire after the controller is gone, hence the QPointer instead of a bare this.
    const DockTimerId timer = m_space.services().clock->schedule(
        Clock::Duration(shownFor), [self = QPointer(this), pinLimit, text] {
            if (!self)
                return;
            // An older timer never clears a newer notice of the same place.
            if (pinLimit) {
                // Zero stands for no timer running. The fired id is dropped even when the text has
                // changed, so that a later cancel does not use it.
                self->setAppDockPinLimitHintTimer(0);
                if (AppDockRules::hintIsCurrent(self->m_appDockPinLimitHint, text))
                    self->setAppDockPinLimitHint(std::nullopt);
            } else {
                self->setAppDockLaunchFailureTimer(0);
                if (AppDockRules::hintIsCurrent(self->m_appDockLaunchFailure, text))
                    self->setAppDockLaunchFailure(std::nullopt);
            }
        });
    if (pinLimit)
        setAppDockPinLimitHintTimer(timer);
    else
        setAppDockLaunchFailureTimer(timer);
}

void AppDockController::clearAppDockPinLimitHintIfCapacityFreed()
{
    // At exactly the maximum a further new pin would still be refused, so the hint stays true and
    // stays up.
    if (pinnedBundleIdentifiers().size() >= AppDockRules::maximumPins)
        return;
    cancelTimer(m_appDockPinLimitHintTimer);
    setAppDockPinLimitHintTimer(0);
    setAppDockPinLimitHint(std::nullopt);
}

// Adds the pin or replaces the one with the same identifier. While the stored pins are still
// unread there is no list to change, and the read queued behind the write brings the pin in.
void AppDockController::storePin(const AppDockPinnedApplication &pin)
{
    // The kept pins follow the write at once (in place, else appended, as the store writes it); a read in flight
    // is overtaken by the one queued behind the write.
    if (m_storedAppDockPins) {
        QList<AppDockPinnedApplication> pins = *m_storedAppDockPins;
        const auto same = std::find_if(pins.begin(), pins.end(), [&pin](const AppDockPinnedApplication &stored) {
            return stored.bundleIdentifier == pin.bundleIdentifier;
        });
        if (same != pins.end())
            *same = pin;
        else
            pins.append(pin);
        setStoredAppDockPins(std::move(pins));
    }
    // The write runs later on the pin store's worker, so it carries its own copies of the pin and
    // the session id. If it fails, the read behind it restores the pins the store still holds.
    writeStoredAppDockPins(
        [pin, sessionId = m_space.sessionId()](SessionStore &store) { store.pinApplication(pin, sessionId); });
}

// Mirrors storePin: the list in memory changes at once, the store afterwards. An unknown id leaves
// the list as it was, though the write is still queued.
void AppDockController::removeStoredPin(const QString &bundleIdentifier)
{
    if (m_storedAppDockPins) {
        QList<AppDockPinnedApplication> pins = *m_storedAppDockPins;
        pins.removeIf([&bundleIdentifier](const AppDockPinnedApplication &pin) {
            return pin.bundleIdentifier == bundleIdentifier;
        });
        setStoredAppDockPins(std::move(pins));
    }
    writeStoredAppDockPins([bundleIdentifier, sessionId = m_space.sessionId()](SessionStore &store) {
        store.unpinApplication(bundleIdentifier, sessionId);
    });
}

void AppDockController::pinAppDockApplication(const AppDockItem &item)
{
    assertGuiThread();
    const AppDockSystemPerforming &system = *m_space.services().appDockSystem;
    // Agent pins belong to every space, and no space's edit gate holds them back.
    if (const std::shared_ptr<AgentDockState> &agents = m_space.services().agentDockState;
        agents && AgentDockState::clientOf(item.bundleIdentifier)) {
        if (const std::optional<AppDockResolvedApplication> found
            = findDockApplication(system, item.bundleIdentifier, appDockPinPath(item))) {
            agents->pin(*found);
            return;
        }
    }
    // Without an application URL there is no path to store with the pin.
    if (!editsAvailable() || !item.applicationURL)
        return;
    const QSet<QString> pinned = pinnedBundleIdentifiers();
    // An application already pinned passes even in a full dock, because storePin replaces its
    // entry and takes no further place.
    if (!pinned.contains(item.bundleIdentifier) && pinned.size() >= AppDockRules::maximumPins) {
        showAppDockPinLimitHint();
        return;
    }
    storePin({item.bundleIdentifier, item.displayName, item.applicationURL->toLocalFile()});
    clearAppDockPinLimitHintIfCapacityFreed();
    // No force is needed: the pins are part of the inputs the refresh compares, so a changed list
    // is noticed and an unchanged one costs no lookup.
    refreshAppDockPresentation(false);
}

void AppDockController::unpinAppDockApplication(const QString &bundleIdentifier)
{
    assertGuiThread();
    // Agent ids are settled before the edit gate, as when pinning, so they can be unpinned while
    // the space itself cannot be edited.
    if (const std::shared_ptr<AgentDockState> &agents = m_space.services().agentDockState) {
        if (const std::optional<AgentDockClient> client = AgentDockState::clientOf(bundleIdentifier)) {
            agents->setPinned(false, *client);
            return;
        }
    }
    if (!editsAvailable())
        return;
    removeStoredPin(bundleIdentifier);
    clearAppDockPinLimitHintIfCapacityFreed();
    refreshAppDockPresentation(false);
}

// Returns true when at least one application was pinned, even if others were refused. With one
// place left and three new ordinary applications, the first is pinned, the other two are skipped,
// the limit hint shows and the result is true.
bool AppDockController::pinAppDockApplications(const QList<QUrl> &urls)
{
    assertGuiThread();
    if (!editsAvailable())
        return false;
    const AppDockSystemPerforming &system = *m_space.services().appDockSystem;
    const std::shared_ptr<AgentDockState> &agents = m_space.services().agentDockState;
    QSet<QString> pinned = pinnedBundleIdentifiers();
    bool changed = false;
    bool limitHit = false;
    for (const QUrl &url : urls) {
        // Only the installed entry of an id is an application: a stray desktop file is never pinned.
        const std::optional<AppDockResolvedApplication> application = system.application(url);
        if (!application)
            continue;
        if (agents && AgentDockState::clientOf(application->bundleIdentifier)) {
            agents->pin(*application);
            // Agent pins count towards the same limit, so the set is read again before the next
            // URL is judged.
            pinned = pinnedBundleIdentifiers();
            changed = true;
            continue;
        }
        if (!pinned.contains(application->bundleIdentifier) && pinned.size() >= AppDockRules::maximumPins) {
            limitHit = true;
            // The loop goes on after a refusal, because a later URL may be an agent application or
            // one already pinned, and neither needs a free place.
            continue;
        }
        storePin({application->bundleIdentifier, application->displayName, application->path()});
        // The set was taken before this pin. Without the insert, two new applications in one drop
        // could both claim the last free place.
        pinned.insert(application->bundleIdentifier);
        changed = true;
    }
    if (limitHit)
        showAppDockPinLimitHint();
    else if (changed)
        clearAppDockPinLimitHintIfCapacityFreed();
    if (changed)
        refreshAppDockPresentation(false);
    return changed;
}

// Looks the application up again by identifier and last known path instead of using the URL in the
// item. An application that is not found gives false without a notice; one that is found but does
// not start also shows the launch failure.
bool AppDockController::activateAppDockApplication(const AppDockItem &item)
{
    assertGuiThread();
    const AppDockSystemPerforming &system = *m_space.services().appDockSystem;
    const std::optional<AppDockResolvedApplication> found
        = findDockApplication(system, item.bundleIdentifier, appDockPinPath(item));
    if (!found)
        return false;
    if (!system.activateApplication(found->applicationURL)) {
        showAppDockLaunchFailure(found->displayName);
        return false;
    }
    return true;
}

// The order of the checks decides what a drop means. An item that accepts agent context gets it
// first; otherwise files dragged out of the canvas are opened, and URLs from elsewhere are pinned.
// A refused open returns false and does not fall through to pinning.
bool AppDockController::handleAppDockItemDrop(const QList<QUrl> &urls, const AppDockItem &item)
{
    assertGuiThread();
    if (m_handoff && m_handoff->canAcceptAgentContextDrop(item))
        return m_handoff->requestAgentContext(urls, m_handoff->agentContextDragGroupID(),
                                              m_handoff->agentContextDragCardIDs(), item);
    if (m_host.isDraggingOut())
        return openAppDockFiles(urls, item);
    return pinAppDockApplications(urls);
}

bool AppDockController::openAppDockFiles(const QList<QUrl> &urls, const AppDockItem &item)
{
    assertGuiThread();
    // One request can wait at a time: while a confirmation is open, a further drop is refused
    // rather than replacing the files being asked about.
    if (isClassicChatApplication(item.bundleIdentifier) || !m_host.isDraggingOut()
        || !m_host.appDockDragSession() || !item.isAvailable() || m_docks.pendingAppDockOpenRequest())
        return false;
    // The listed references by path; of two at one path, the later id wins.
    const CanvasSnapshot &canvas = snapshot();
    QStringList refIds;
    for (const CardRecord &card : canvas.cards)
        refIds.append(card.fileRefId);
    // Several cards can lie on one file. Sorting brings equal ids together for unique, and it
    // makes the winner at a shared path independent of card order: with ids a and b at one path, b
    // is inserted last and replaces a.
    std::sort(refIds.begin(), refIds.end());
    refIds.erase(std::unique(refIds.begin(), refIds.end()), refIds.end());
    QHash<QString, QString> refIdByPath;
    for (const QString &refId : std::as_const(refIds)) {
        const auto ref = canvas.refsById.constFind(refId);
        if (ref != canvas.refsById.constEnd() && FileRefRecord::isOnDisk(ref->status))
            refIdByPath.insert(appDockStandardizedPath(QUrl::fromLocalFile(ref->currentPath)), refId);
    }
    QStringList ordered;
    // Keeps the order of the drop, passing over URLs that match no listed file and repeats. Paths
    // p2, x, p1, p2, with x not on the canvas, give the ids of p2 and p1.
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        const auto found = refIdByPath.constFind(appDockStandardizedPath(url));
        if (found != refIdByPath.constEnd() && !ordered.contains(*found))
            ordered.append(*found);
    }
    if (ordered.isEmpty())
        return false;
    return requestAppDockOpen(ordered, item);
}

QList<AppDockMenuFileEntry> AppDockController::appDockMenuFileEntries(const AppDockItem &item) const
{
    assertGuiThread();
    if (isClassicChatApplication(item.bundleIdentifier))
        return {};
    return AppDockFileListPresentation::entries(item.coveredFileRefIds, snapshot().refsById);
}

bool AppDockController::openAppDockFileFromMenu(const QString &fileRefId, const AppDockItem &item)
{
    return openAppDockRefIdsFromMenu({fileRefId}, item);
}

// Starts from the same entries the menu lists. With no entries the id list is empty, and the
// shared check below answers false.
bool AppDockController::openAllAppDockFilesFromMenu(const AppDockItem &item)
{
    QStringList refIds;
    for (const AppDockMenuFileEntry &entry : appDockMenuFileEntries(item))
        refIds.append(entry.fileRefId);
    return openAppDockRefIdsFromMenu(refIds, item);
}

// The ids may come from a menu built before the canvas last changed, so they are tested against
// the current snapshot. An id stays if a card still carries it and its file is on disk; order is
// kept and repeats are dropped.
bool AppDockController::openAppDockRefIdsFromMenu(const QStringList &refIds, const AppDockItem &item)
{
    assertGuiThread();
    if (isClassicChatApplication(item.bundleIdentifier) || !item.isAvailable()
        || m_docks.pendingAppDockOpenRequest())
        return false;
    const CanvasSnapshot &canvas = snapshot();
    QSet<QString> carried;
    for (const CardRecord &card : canvas.cards)
        carried.insert(card.fileRefId);
    QStringList kept;
    for (const QString &refId : refIds) {
        const auto ref = canvas.refsById.constFind(refId);
        if (carried.contains(refId) && ref != canvas.refsById.constEnd() && FileRefRecord::isOnDisk(ref->status)
            && !kept.contains(refId))
            kept.append(refId);
    }
    if (kept.isEmpty())
        return false;
    return requestAppDockOpen(kept, item);
}

// True means the request was taken up, either handed over now or parked for confirmation, so it
// does not prove that the files were opened.
bool AppDockController::requestAppDockOpen(const QStringList &refIds, const AppDockItem &item)
{
    PendingAppDockOpenRequest request{item.bundleIdentifier, item.displayName, appDockPinPath(item), refIds};
    // Six or more files wait for the confirmation, and so does any file the desktop would run rather than open.
    const CanvasSnapshot &canvas = snapshot();
    // The menu and drop paths pass on only ids they found in this snapshot's references, so
    // value() does not fall back to an empty record here.
    const bool runsCode = std::any_of(refIds.begin(), refIds.end(), [&canvas](const QString &refId) {
        return FileOpenPolicy::revealsInsteadOfOpening(canvas.refsById.value(refId).currentPath);
    });
    if (refIds.size() > openWithoutConfirmation || runsCode) {
        m_docks.setPendingAppDockOpenRequest(std::move(request));
        return true;
    }
    return applyAppDockOpen(request);
}

bool AppDockController::applyAppDockOpen(const PendingAppDockOpenRequest &request)
{
    // The open runs as an imperative command, on the one road the command bar's opens take.
    Produced produced;
    // The scope is a set and loses the order, so the action below gets the ordered list as well.
    produced.scope = QSet<QString>(request.orderedFileRefIds.cbegin(), request.orderedFileRefIds.cend());
    produced.result = SkillResult::imperative(ImperativeAction::openWithApplication(
        request.bundleIdentifier, request.lastKnownPath, request.orderedFileRefIds));
    produced.effect = Effect::Imperative;
    if (m_host.applyCommand(produced))
        return true;
    // Nothing was handed over: tell it when the application is there (it did not start), not when it is gone or
    // none of the files could be opened.
    const CanvasSnapshot &canvas = snapshot();
    const bool anyOpenable = std::any_of(request.orderedFileRefIds.cbegin(), request.orderedFileRefIds.cend(),
                                         [&canvas](const QString &refId) {
                                             const auto ref = canvas.refsById.constFind(refId);
                                             return ref != canvas.refsById.constEnd()
                                                 && ref->status != FileRefRecord::Status::Missing
                                                 && ref->status != FileRefRecord::Status::Trashed;
                                         });
    if (!anyOpenable)
        return false;
    // The application is looked up again to tell a failed start from one that has gone; the notice
    // uses the name found now, not the one saved in the request.
    if (const std::optional<AppDockResolvedApplication> application = findDockApplication(
            *m_space.services().appDockSystem, request.bundleIdentifier, request.lastKnownPath))
        showAppDockLaunchFailure(application->displayName);
    return false;
}

void AppDockController::confirmPendingAppDockOpen()
{
    assertGuiThread();
    // A copy, because clearing the docks' request below would otherwise take away the data still
    // needed for the open.
    const std::optional<PendingAppDockOpenRequest> request = m_docks.pendingAppDockOpenRequest();
    if (!request)
        return;
    // Cleared first: a confirmation clicked twice opens the files once.
    m_docks.setPendingAppDockOpenRequest(std::nullopt);
    applyAppDockOpen(*request);
}

// Dropping the request also lets new opens through, since both open paths refuse while one is
// pending. With nothing pending this changes nothing.
void AppDockController::cancelPendingAppDockOpen()
{
    assertGuiThread();
    m_docks.setPendingAppDockOpenRequest(std::nullopt);
}

} // namespace zelvo
