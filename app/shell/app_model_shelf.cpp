// The application model's side of the shelf: the space that owns new shelf files, whether files may be added, and
// putting an item back where it came from.

#include "app/shelf/shelf_panel_controller.h"
#include "app/shelf/shelf_panel_model.h"
#include "app/shelf/shelf_reference_monitor_factory.h"
#include "app/shell/app_menu_log.h"
#include "app/shell/app_model.h"
#include "kit/base/preferences.h"
#include "kit/canvas_interaction/canvas_drag_mime.h"
#include "kit/base/caught_exception.h"
#include "kit/base/named_pools.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/editing/transfer_editing.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/coordinator/watching/watch_and_ingest.h"
#include "kit/shelf/shelf_store.h"
#include "kit/vocabulary/shelf_transfer_mode.h"
#include "kit/base/pooled_run.h"

#include <QCoro/QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvo {

namespace {

/// Reads and writes of the shelf store for the application model, one at a time, off the GUI thread.
QThreadPool &appShelfPool()
{
    // The function-local static makes the pool once, at the first call; later calls get the same
    // one.
    static QThreadPool &pool = NamedPools::create(QStringLiteral("app-shelf"), QThread::InheritPriority, 1);
    return pool;
}

/// What the put back found and did on the worker.
struct AppShelfPutBack
{
    // Refused, the starting value, covers an unknown item and a source space that is archived or
    // applying. LookupFailed and Failed stand for exceptions caught on the worker. Open means
    // nothing was written yet and the GUI thread has to finish the job; Stored means the worker
    // has already written it.
    enum class Step { Refused, LookupFailed, Open, Stored, Failed };
    Step step = Step::Refused;
    // Empty when the lookup threw or found nothing. It is set whenever the step is Open, which is
    // why putBackShelfItem reads it there without a check.
    std::optional<ShelfStore::PutBackDestination> destination;
};

} // namespace

// The shelf switch -------------------------------------------------------------------------------------------------

void AppModel::refreshShelfFeature()
{
    assertGuiThread();
    const bool enabled = m_defaults.boolValue(QString::fromLatin1(shelfEnabledKey), false);
    // An unchanged setting ends here, so the panel is started or stopped only when the switch
    // really flips.
    if (enabled == m_shelfFeatureEnabled)
        return;
    setShelfFeatureEnabled(enabled);
    if (!enabled) {
        // The controller is stopped but kept, so switching the shelf on again reuses it.
        if (m_shelfPanelController)
            m_shelfPanelController->stop();
        setShelfIsVisible(false);
        return;
    }
    // Before startShelfPanel has run, only the new flag is kept: that call sees it and starts the
    // panel itself.
    if (m_shelfPanelStarted)
        ensureShelfPanelController().start();
}

// The request is remembered even while the feature is off, so that refreshShelfFeature can start
// the panel once it is switched on.
void AppModel::startShelfPanel()
{
    m_shelfPanelStarted = true;
    if (m_shelfFeatureEnabled)
        ensureShelfPanelController().start();
}

void AppModel::showShelf()
{
    if (!m_shelfFeatureEnabled)
        return;
    // Does not depend on startShelfPanel: the controller is made here if there is none yet, and
    // reloaded before it is shown.
    ShelfPanelController &controller = ensureShelfPanelController();
    controller.reloadAndSync();
    controller.showManually();
}

void AppModel::toggleShelf()
{
    // The flag follows the visibility callback given to the controller in
    // makeShelfPanelController, so hiding does not set it here.
    if (m_shelfIsVisible && m_shelfPanelController) {
        m_shelfPanelController->hideManually();
        return;
    }
    showShelf();
}

void AppModel::addFilesToShelf(const QStringList &paths)
{
    // The file panel is modal: the feature may have been switched off meanwhile, and then the files are dropped.
    if (!canImportToShelf() || paths.isEmpty())
        return;
    ensureShelfPanelController().addExternalURLs(paths);
}

// Makes the controller at first need. A space that is already open gets its hooks at that moment;
// later calls return the same controller and install nothing.
ShelfPanelController &AppModel::ensureShelfPanelController()
{
    if (!m_shelfPanelController) {
        m_shelfPanelController = makeShelfPanelController();
        if (m_coordinator)
            installShelfHooks(*m_coordinator);
    }
    return *m_shelfPanelController;
}

std::unique_ptr<ShelfPanelController> AppModel::makeShelfPanelController()
{
    // The model owns the controller, so its callbacks hold the model weakly: a shared pointer in
    // them would form a cycle and keep both alive. The model itself must be owned by a shared_ptr
    // for this to work.
    const std::weak_ptr<AppModel> weak = weak_from_this();
    ShelfPanelModel::Dependencies deps;
    deps.db = m_db;
    // Lent by address: the panel model must not outlive this model's preferences.
    deps.defaults = &m_defaults;
    deps.ownerSessionID = [weak]() -> std::optional<QString> {
        const std::shared_ptr<AppModel> self = weak.lock();
        return self ? self->shelfOwnerSessionID() : std::nullopt;
    };
    // Not the plain opposite of isIngestPlacementInFlight below: once the model is gone, both
    // answer false.
    deps.canCreateOrder = [weak] {
        const std::shared_ptr<AppModel> self = weak.lock();
        return self && !self->isOpenSpacePlacing();
    };
    deps.isIngestPlacementInFlight = [weak] {
        const std::shared_ptr<AppModel> self = weak.lock();
        return self && self->isOpenSpacePlacing();
    };
    deps.putBackHandler = [weak](QString itemID) -> QCoro::Task<bool> {
        // The capture lives in the lambda object, not in the coroutine's frame, so it is read
        // before the first suspension. The local shared pointer then keeps the model alive until
        // the put back has ended.
        const std::shared_ptr<AppModel> self = weak.lock();
        if (!self)
            co_return false;
        QCoro::Task<bool> putting = self->putBackShelfItem(std::move(itemID));
        co_return co_await putting;
    };
    deps.canvasCardsToShelf = [weak](const QStringList &cardIDs, ShelfStore::TransferMode mode)
        -> std::optional<std::vector<ShelfStore::Entry>> {
        const std::shared_ptr<AppModel> self = weak.lock();
        if (!self || !self->m_coordinator)
            return std::nullopt;
        // A drag of a whole canvas group names the group, so its cards reach the shelf as one shelf group.
        std::optional<QString> groupId;
        // Compared as sets, so order does not matter: a group drag of cards {a, b} matches the
        // list b, a, while a list with only a carries no group.
        if (const std::optional<CanvasDragMime::ActiveDrag> drag = CanvasDragMime::activeDrag();
            drag && drag->canvasGroupId && drag->canvasCardIds == QSet<QString>(cardIDs.cbegin(), cardIDs.cend()))
            groupId = drag->canvasGroupId;
        return self->m_coordinator->transferEditing().transferCardsToShelf(
            cardIDs, groupId,
            mode == ShelfStore::TransferMode::Copy ? ShelfTransferMode::Copy : ShelfTransferMode::Move);
    };
    deps.rejectionHintDuration = std::chrono::seconds(3);
    // Keeps the shelf's files in step with the disk while the panel runs: moves and renames by other programs.
    deps.makeReferenceMonitor = &makeShelfReferenceMonitor;
    auto model = std::make_unique<ShelfPanelModel>(std::move(deps));
    // The first load is not waited for and its result is ignored; the controller is built
    // meanwhile.
    QCoro::Task<bool> reloading = model->reload();
    QCoro::connect(std::move(reloading), this, [](bool) {});
    // Connected before the model is handed to the controller; moving the unique_ptr does not move
    // the object, so the connection holds. The summaries are refreshed even when no space is open.
    connect(model.get(), &ShelfPanelModel::fileReferencesChanged, this, [weak](const QSet<QString> &refIds) {
        const std::shared_ptr<AppModel> self = weak.lock();
        if (!self)
            return;
        if (self->m_coordinator)
            self->m_coordinator->watching().externalFileReferencesDidChange(refIds);
        self->bumpSummaries();
    });
    return std::make_unique<ShelfPanelController>(std::move(model), m_defaults, [weak](bool visible) {
        if (const std::shared_ptr<AppModel> self = weak.lock())
            self->setShelfIsVisible(visible);
    });
}

void AppModel::installShelfHooks(SessionCoordinator &coordinator)
{
    // The hooks look the controller up at each call, and do nothing without one; an empty
    // rectangle then means there is no drop zone.
    const std::weak_ptr<AppModel> weak = weak_from_this();
    coordinator.viewRequests().setShelfHooks(
        [weak](QPointF point) {
            const std::shared_ptr<AppModel> self = weak.lock();
            if (!self || !self->m_shelfPanelController)
                return QRectF();
            return self->m_shelfPanelController->canvasDropZone(point);
        },
        [weak](bool out, std::optional<QPointF> point) {
            const std::shared_ptr<AppModel> self = weak.lock();
            if (self && self->m_shelfPanelController)
                self->m_shelfPanelController->setAcceptingCanvasDrag(out, point);
        });
    // Brings an existing panel up to date after a shelf change made through the space; it never
    // creates one.
    coordinator.setShelfMutationHandler([weak] {
        const std::shared_ptr<AppModel> self = weak.lock();
        if (self && self->m_shelfPanelController)
            self->m_shelfPanelController->reloadAndSync();
    });
}

bool AppModel::putBackThroughOpenSpace(const QString &itemID)
{
    return m_coordinator && m_coordinator->transferEditing().putBackShelfItem(itemID);
}

// Owner space and put back -----------------------------------------------------------------------------------------

bool AppModel::canImportToShelf() const
{
    return m_shelfFeatureEnabled && !isOpenSpacePlacing();
}

// The open space comes first unless it is archived, then the first active space in the list. With
// an archived space open and the list archived A, active B, active C, the owner is B. During a
// placement there is no owner at all.
std::optional<QString> AppModel::shelfOwnerSessionID()
{
    if (isOpenSpacePlacing())
        return std::nullopt;
    if (m_coordinator && !m_coordinator->editGate().isArchived())
        return m_coordinator->context().sessionId();
    for (const WorkspaceSummary &summary : workspaceSummaries()) {
        if (summary.status == SessionRecord::Status::Active)
            return summary.id;
    }
    return std::nullopt;
}

// Looks the item up on the shelf worker, which also writes the put back if the item belongs to a
// space that is not open. An item of the open space comes back here to go through its coordinator.
// True means the item was put back.
QCoro::Task<bool> AppModel::putBackShelfItem(QString itemID)
{
    assertGuiThread();
    if (isOpenSpacePlacing())
        co_return false;
    const std::weak_ptr<AppModel> weak = weak_from_this();
    // Copied on the GUI thread so that the worker compares ids and never touches the coordinator.
    const std::optional<QString> openId =
        m_coordinator ? std::optional<QString>(m_coordinator->context().sessionId()) : std::nullopt;
    // Named before it is awaited: GCC 12 destroys a temporary inside `co_await` twice.
    const QFuture<AppShelfPutBack> lookup = runPooled(appShelfPool(), [db = m_db, itemID, openId] {
        AppShelfPutBack result;
        try {
            result.destination = ShelfStore(db).putBackDestination(itemID);
        } catch (...) {
            logCaughtException(lcAppModel(), "AppModel", QStringLiteral("put back destination lookup failed"));
            result.step = AppShelfPutBack::Step::LookupFailed;
            return result;
        }
        const std::optional<ShelfStore::PutBackDestination> &to = result.destination;
        // Leaves with the starting step, Refused, and nothing written.
        if (!to || to->isArchived || to->isApplying)
            return result;
        // The open space puts its own items back as a step of its history, on the GUI thread.
        if (openId && to->sessionId == *openId) {
            result.step = AppShelfPutBack::Step::Open;
            return result;
        }
        try {
            // Runs in the same job as the lookup, so no other job of this single-threaded pool
            // comes between the two.
            ShelfStore(db).putBackToSourceSession(itemID, std::nullopt);
            result.step = AppShelfPutBack::Step::Stored;
        } catch (...) {
            logCaughtException(lcAppModel(), "AppModel", QStringLiteral("shelf put back failed"));
            result.step = AppShelfPutBack::Step::Failed;
        }
        return result;
    });
    const AppShelfPutBack outcome = co_await lookup;
    const std::shared_ptr<AppModel> self = weak.lock();
    // The write does not depend on the model, so a stored put back still counts when the model is
    // gone. One left for the open space was never done and reports false.
    if (!self)
        co_return outcome.step == AppShelfPutBack::Step::Stored;
    switch (outcome.step) {
    case AppShelfPutBack::Step::Stored: self->bumpSummaries(); co_return true;
    case AppShelfPutBack::Step::Open:
        // The space that was open when the lookup started must still be the open one.
        if (!self->isOpenOn(outcome.destination->sessionId) || self->isOpenSpacePlacing())
            co_return false;
        // Placement is checked again just above because one may have started while the lookup ran,
        // after the check at the top.
        co_return self->putBackThroughOpenSpace(itemID);
    case AppShelfPutBack::Step::Refused:
    case AppShelfPutBack::Step::LookupFailed:
    case AppShelfPutBack::Step::Failed: co_return false;
    }
    // Each step returns inside the switch; this only gives the coroutine a value on the path the
    // language still allows past it.
    co_return false;
}

} // namespace zelvo
