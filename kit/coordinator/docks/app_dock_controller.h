#pragma once

// The tool dock of an open space: what it shows (the space's pins, the agent applications pinned for every space and
// the default applications of the canvas's files), the pins, opening canvas files with a dock application, and the
// state the dock and the canvas share while something is dragged near it.

#include "kit/coordinator/core/app_dock_records.h"
#include "kit/coordinator/core/basic_field_types.h"
#include "kit/coordinator/core/field_table.h"
#include "kit/database/card_record.h"
#include "kit/database/file_ref_record.h"
#include "kit/dock/app_dock_file_list_presentation.h"
#include "kit/dock/app_dock_items.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class QThreadPool;

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class AgentHandoff;
class Docks;
struct Produced;
class EditGate;
class SessionStore;
class SnapshotPublisher;
class SpaceContext;
struct CanvasSnapshot;

using DockTimerId = quint64;
using OptInt64 = std::optional<qint64>;
using OptAppDockContentInputs = std::optional<AppDockContentInputs>;
using DockApplicationCache = QHash<QString, AppDockResolvedApplication>;
using DockSealMap = QHash<QString, AppDockSealState>;
using OptDockPinList = std::optional<QList<AppDockPinnedApplication>>;

/// The files of one resolution key, in the order of their first cards, with where each stands among the files.
struct AppDockKeyFiles
{
    QStringList refIds;
    /// Where each of `refIds` stands among the files of every key, in the order of their first card.
    QList<qsizetype> positions;
    friend bool operator==(const AppDockKeyFiles &, const AppDockKeyFiles &) = default;
};

/// The resolution keys of the files of one published snapshot's cards, collected off the GUI thread.
struct AppDockCanvasKeys
{
    /// The publication (`SnapshotPublisher::publicationCount`) of the snapshot they were collected from.
    qint64 publication = 0;
    /// File-reference id to its key, for every card whose file is on disk.
    QHash<QString, QString> resolutionKeysByRefId;
    /// How many of those references there are: the next one taken in stands there in the order of first cards.
    qsizetype refCount = 0;
    /// The distinct keys in the order of their first reference.
    QStringList keyOrder;
    /// The path of the first file of every key that is no extension key.
    QHash<QString, QString> pathOfKey;
    /// The files of every key, so that the dock takes the files of an application together by its few keys.
    QHash<QString, AppDockKeyFiles> filesByKey;
    /// The serial of the snapshot they were collected from, its cards and files (shared with it): the next
    /// collection starts from these keys, by the next snapshot's record changes against it or by comparison.
    quint64 serial = 0;
    QList<CardRecord> cards;
    QHash<QString, FileRefRecord> refsById;
};
using AppDockCanvasKeysPtr = std::shared_ptr<const AppDockCanvasKeys>;

/// A step of the dock's refresh that needs the keys of the snapshot published as `publication`: a refresh (with or
/// without force), or the end of a refresh's landing.
struct AppDockKeyWait
{
    qint64 publication = 0;
    bool force = false;
    /// The landing to finish; empty for a refresh.
    std::function<void()> landing;
};
using AppDockKeyWaitList = QList<AppDockKeyWait>;

/// The tool dock's controller. Lives on the GUI thread, owned by the space's coordinator; every entry point asserts
/// that. It publishes the presentation and the pending open of the `Docks` part; its timers run on the space's
/// `Clock`.
class AppDockController final : public QObject
{
    Q_OBJECT
public:
    enum class Field {
#define ZELVO_FIELD(kind, Type, name, Name, initial) name,
#include "kit/coordinator/docks/app_dock_controller_fields.h"
#undef ZELVO_FIELD
    };
    Q_ENUM(Field)

    /// What the dock reaches of the rest of the space.
    class Host
    {
    public:
        virtual ~Host() = default;
        /// Cards dragged out of the canvas are outside it now.
        virtual bool isDraggingOut() const = 0;
        /// The canvas drag announced to the dock, with the dock applications that cannot take its files.
        virtual const std::optional<AppDockDragSession> &appDockDragSession() const = 0;
        /// A drag of applications from another program is over the canvas or the placeholder.
        virtual bool externalAppDragTargeting() const = 0;
        /// Runs `action` once the placement of new files in flight has ended (unless another ingest began); false,
        /// and nothing deferred, when none runs.
        virtual bool deferUntilIngestPlacement(std::function<void()> action) = 0;
        /// Applies a produced command as the command bar's confirmation does; answers its feedback, none when it
        /// did nothing.
        virtual std::optional<QString> applyCommand(const Produced &produced) = 0;
    };

    /// Strikes after which a file without an extension is no longer looked up by refreshes.
    static constexpr int sealStrikes = 3;
    /// The first seal, and the step of every later one (doubled per failed probe up to 16 times the base).
    static constexpr qint64 sealBaseMilliseconds = 30'000;
    /// Sealed keys probed in one revival pass.
    static constexpr int probesPerPass = 8;
    /// Files that open at once; more wait for a confirmation.
    static constexpr int openWithoutConfirmation = 5;
    /// Added to the stage width for the drop zone the canvas keeps free (14 on each side).
    static constexpr double dropZoneMargin = 28;

    AppDockController(const SpaceContext &space, const EditGate &editGate, const SnapshotPublisher &publisher,
                      Docks &docks, Host &host, QObject *parent = nullptr);
    ~AppDockController() override;
    /// The hand-off controller that drops on agent items go to; set once by the coordinator.
    void setHandoff(AgentHandoff &handoff) { m_handoff = &handoff; }

#define ZELVO_FIELD ZELVO_FIELD_GETTER
#include "kit/coordinator/docks/app_dock_controller_fields.h"
#undef ZELVO_FIELD

    static bool isObserved(Field field);
    static QString fieldName(Field field);

    // What the dock shows ------------------------------------------------------------------------------------------

    const AppDockPresentation &presentation() const;
    /// The open of six or more files that waits for the user's confirmation.
    const std::optional<PendingAppDockOpenRequest> &pendingAppDockOpenRequest() const;
    /// Computes the presentation again; without `force` nothing happens when neither the pins nor the files' keys
    /// changed since the last refresh that ran to its end. Deferred while new files are being placed. What the
    /// caches do not answer (the pins' applications, the default applications of keys not looked up yet) is asked of
    /// the desktop on a worker; the presentation lands from a later turn, unless a newer refresh began meanwhile or
    /// the inputs changed, and at once when the caches answer everything.
    void refreshAppDockPresentation(bool force);
    /// A snapshot was published that asks for no refresh (its files are as they were): keys collected for an older
    /// one keep that snapshot's cards and files alive beside it, a second copy of a large space's lists, so they are
    /// collected again for the published one on the key worker (from the older keys) and the older snapshot goes.
    /// Nothing happens without keys, or while a collection of the published snapshot runs.
    void followPublishedCanvas();
    /// Work that refreshes or seal probes started on a worker (collecting the canvas's keys, asking the desktop) has
    /// not landed yet.
    bool appDockLookupsInFlight() const { return m_appDockLookupJobsInFlight > 0; }
    /// Forgets what was learnt of the desktop (the agent applications looked for again) and refreshes with force.
    void refreshAppDockSystemState();
    /// The pins the dock shows: the space's own, then (with an agent dock state) the installed agent pins in place
    /// of any stored agent pin.
    QList<AppDockPinnedApplication> effectiveAppDockPins() const;
    /// Reads the space's own pins off the GUI thread and refreshes once they are in; a read started before a later
    /// one (or before a pin was written) never lands. Reads and writes of the pins run one after another on their
    /// own worker, in the order they were asked for, so a read sees every write asked for before it.
    void loadStoredAppDockPins();
    /// The space's own pins have been read.
    bool hasLoadedStoredAppDockPins() const { return m_storedAppDockPins.has_value(); }
    /// The item of this desktop id among the pinned, dynamic and overflow items.
    std::optional<AppDockItem> item(const QString &bundleIdentifier) const;

    // Pins and opening -------------------------------------------------------------------------------------------

    void pinAppDockApplication(const AppDockItem &item);
    void unpinAppDockApplication(const QString &bundleIdentifier);
    /// Pins the applications among the URLs (desktop entries); true when something was pinned.
    bool pinAppDockApplications(const QList<QUrl> &urls);
    bool activateAppDockApplication(const AppDockItem &item);
    /// A drop on an item: a hand-off for an agent item that takes the drag, an open of the dragged cards' files,
    /// or else pins of dropped applications.
    bool handleAppDockItemDrop(const QList<QUrl> &urls, const AppDockItem &item);
    /// Opens the dragged cards' files; six or more wait for a confirmation. True when opened or waiting.
    bool openAppDockFiles(const QList<QUrl> &urls, const AppDockItem &item);
    QList<AppDockMenuFileEntry> appDockMenuFileEntries(const AppDockItem &item) const;
    bool openAppDockFileFromMenu(const QString &fileRefId, const AppDockItem &item);
    bool openAllAppDockFilesFromMenu(const AppDockItem &item);
    /// Opens the pending files once: the request is cleared before they are handed over.
    void confirmPendingAppDockOpen();
    void cancelPendingAppDockOpen();

    // Drags near the dock -------------------------------------------------------------------------------------------

    void reportAppDockStageWidth(double width);
    /// The width of the band at the bottom of a canvas this wide that cards dragged there leave the canvas for.
    double appDockDropZoneWidth(double canvasWidth) const;
    bool showsAppDockDropPlaceholder() const;
    /// The canvas files of the item under the pointer (none: no item) that the canvas emphasises.
    void setAppDockHoverEmphasis(const std::optional<AppDockItem> &item);

    /// The key under which the default application of a file is kept: "ext:" and the lower-cased extension, or for a
    /// file without one "path:", the path, "|" and the modification time ("-" when unknown).
    static QString resolutionKey(const FileRefRecord &ref);
    /// The keys of a snapshot's files, walked whole: what the collection after a publication must come to.
    static AppDockCanvasKeys canvasKeysOf(qint64 publication, const CanvasSnapshot &canvas);

Q_SIGNALS:
    void fieldChanged(zelvo::AppDockController::Field field);
    void changed();

private:
#define ZELVO_FIELD ZELVO_FIELD_SETTER
#include "kit/coordinator/docks/app_dock_controller_fields.h"
#undef ZELVO_FIELD
    ZELVO_FIELD_TABLE_SUPPORT(AppDockController)

    // Refresh (app_dock_refresh.cpp).
    struct KeyPass;
    struct RefreshJob;
    struct DesktopAnswers;
    /// The keys of the snapshot published last have been collected.
    bool hasCurrentCanvasKeys() const;
    /// Runs `wait` once the keys of the snapshot published last are in, collecting them on the key worker unless a
    /// collection of that snapshot runs already.
    void awaitCanvasKeys(AppDockKeyWait wait);
    /// Collects the keys of the snapshot published last on the key worker; a collection still running is dropped.
    void collectCanvasKeys();
    void landCanvasKeys(quint64 generation, AppDockCanvasKeysPtr keys);
    /// Runs the steps that waited for the current keys, in the order they were asked for.
    void runCanvasKeyWaits();
    RefreshJob refreshJobFromCurrentKeys() const;
    void landAppDockRefresh(const RefreshJob &job, const DesktopAnswers &answers);
    /// The inputs check of a landing and its publication, with the keys of the snapshot published last.
    void finishAppDockRefreshLanding(const RefreshJob &job, const DesktopAnswers &answers, const KeyPass &pass);
    KeyPass recordKeyAnswers(const DesktopAnswers &answers);
    void publishAppDockPresentation(const RefreshJob &job, const DesktopAnswers &answers, const KeyPass &pass);
    void sealMarkedKeys(const KeyPass &pass, const StringMap &pathOfKey);
    void pruneStrikesAndSeals(const QStringList &presentKeys);
    void reconcileAppDockSealRevival();
    void probeExpiredAppDockSealedKeys();
    void landAppDockSealProbes(quint64 epoch, const QStringList &probed, const DesktopAnswers &answers,
                               const QStringList &postponed);

    // Pins and opening (app_dock_pins.cpp).
    QSet<QString> pinnedBundleIdentifiers() const;
    bool editsAvailable() const;
    void showAppDockPinLimitHint();
    /// Tells that the application (by its shown name) did not start, for `AppDockRules::launchFailureMilliseconds`.
    void showAppDockLaunchFailure(const QString &applicationName);
    enum class DockNotice { PinLimit, LaunchFailure };
    /// Shows the notice's text and takes it away after its time.
    void showTimedDockNotice(DockNotice notice, const QString &text);
    void clearAppDockPinLimitHintIfCapacityFreed();
    /// Shows the pin at once and writes it off the GUI thread; the read queued behind the write then shows what
    /// the store holds (without the pin when its write failed).
    void storePin(const AppDockPinnedApplication &pin);
    void removeStoredPin(const QString &bundleIdentifier);
    /// Runs a write of the space's pins on the pins' worker, logs its failure there, and reads the pins again.
    void writeStoredAppDockPins(std::function<void(SessionStore &)> write);
    static QThreadPool &pinStorePool();
    bool openAppDockRefIdsFromMenu(const QStringList &refIds, const AppDockItem &item);
    bool requestAppDockOpen(const QStringList &refIds, const AppDockItem &item);
    bool applyAppDockOpen(const PendingAppDockOpenRequest &request);

    const CanvasSnapshot &snapshot() const;
    void cancelTimer(DockTimerId id);

    const SpaceContext &m_space;
    const EditGate &m_editGate;
    const SnapshotPublisher &m_publisher;
    Docks &m_docks;
    Host &m_host;
    AgentHandoff *m_handoff = nullptr;

#define ZELVO_FIELD ZELVO_FIELD_MEMBER
#include "kit/coordinator/docks/app_dock_controller_fields.h"
#undef ZELVO_FIELD
};

} // namespace zelvo
