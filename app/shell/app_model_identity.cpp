/*
 * Answers the session window's chrome from the application model and places the two chrome islands
 * in the window. The adapter holds the model weakly and locks it for the length of one call, so
 * after the model is gone reads give neutral values, actions do nothing and tasks yield false or
 * an empty text. `installWorkspaceChrome` then builds the islands over that adapter, connects
 * their size signals and pushes the first values by hand. Later data changes reach the islands
 * through `WorkspaceChromeViews::refresh`.
 */
#include "app/shell/app_model_identity.h"

#include "app/chrome/identity_island.h"
#include "app/chrome/workspace_rail_island.h"
#include "app/shell/app_model.h"
#include "app/window/island_shadow_backdrop.h"
#include "app/window/session_window.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/space_parts.h"

#include <QVBoxLayout>

namespace zelvo {

namespace {

// There is no default case, so a compiler that warns about unhandled enumerators can point here
// when an outcome is added. The return after the switch covers a value outside the enumerators and
// picks busy, which does not offer the review.
WorkspacePendingReview chromeReviewOutcome(AppModel::PendingMoveReviewOutcome outcome)
{
    switch (outcome) {
    case AppModel::PendingMoveReviewOutcome::Available:
        return WorkspacePendingReview::available;
    case AppModel::PendingMoveReviewOutcome::Archived:
        return WorkspacePendingReview::archived;
    case AppModel::PendingMoveReviewOutcome::Busy:
        return WorkspacePendingReview::busy;
    }
    return WorkspacePendingReview::busy;
}

// The `co_return` makes this a coroutine, so the callers, which are plain functions, can return
// the same task type with or without a model.
QCoro::Task<bool> chromeModelGone()
{
    co_return false;
}

QCoro::Task<QString> chromeModelGoneMessage()
{
    co_return QString();
}

} // namespace

AppWorkspaceChromeModel::AppWorkspaceChromeModel(std::weak_ptr<AppModel> model, Hooks hooks)
    : m_model(std::move(model)), m_hooks(std::move(hooks))
{
}

AppWorkspaceChromeModel::~AppWorkspaceChromeModel() = default;

std::vector<WorkspaceSummary> AppWorkspaceChromeModel::workspaceSummaries()
{
    const std::shared_ptr<AppModel> model = m_model.lock();
    return model ? model->workspaceSummaries() : std::vector<WorkspaceSummary>();
}

// Empty both when the model is gone and when no space is open; the two cases look the same to the
// caller.
std::optional<QString> AppWorkspaceChromeModel::openSessionID() const
{
    const std::shared_ptr<AppModel> model = m_model.lock();
    if (!model || !model->coordinator())
        return std::nullopt;
    return SpaceParts(model->coordinator()).context().sessionId();
}

std::optional<QString> AppWorkspaceChromeModel::openSpaceName() const
{
    const std::shared_ptr<AppModel> model = m_model.lock();
    if (!model || !model->coordinator())
        return std::nullopt;
    return SpaceParts(model->coordinator()).spaceName();
}

std::optional<qint64> AppWorkspaceChromeModel::openCardCount() const
{
    const std::shared_ptr<AppModel> model = m_model.lock();
    if (!model || !model->coordinator())
        return std::nullopt;
    // An open space without cards gives 0, while no open space gives nullopt, so the two must not
    // be folded together.
    return qint64(SpaceParts(model->coordinator()).publisher().snapshot().cards.size());
}

void AppWorkspaceChromeModel::browseWorkspace(const QString &sessionId)
{
    if (const std::shared_ptr<AppModel> model = m_model.lock()) {
        // The cancel comes first and the generation is read after it, so the browse carries the
        // number current once the earlier browse was dropped. `AppModel::goToSearchResult` keeps
        // the same order.
        model->cancelPendingWorkspaceBrowse();
        model->browseWorkspace(sessionId, model->navigationGeneration());
    }
}

void AppWorkspaceChromeModel::chooseSourceAndCreate()
{
    if (m_hooks.chooseSourceAndCreate)
        m_hooks.chooseSourceAndCreate();
}

void AppWorkspaceChromeModel::presentArchivedSpaces()
{
    if (const std::shared_ptr<AppModel> model = m_model.lock()) {
        // Cleared before the sheet is set: the setters notify on change, so an observer of the
        // sheet already finds no space being edited.
        model->setEditingWorkspaceID(std::nullopt);
        model->setPresentedSheet(AppModel::PresentedSheet::ArchivedSpaces);
    }
}

void AppWorkspaceChromeModel::openSettings()
{
    // The hook replaces the model's own way of opening settings; the return keeps both from
    // running.
    if (m_hooks.openSettings) {
        m_hooks.openSettings();
        return;
    }
    // No tab chosen: the window shows the one stored.
    if (const std::shared_ptr<AppModel> model = m_model.lock())
        model->openSettings();
}

bool AppWorkspaceChromeModel::isOpenSpacePlacing() const
{
    const std::shared_ptr<AppModel> model = m_model.lock();
    return model && model->isOpenSpacePlacing();
}

// Nullopt means no reason is known, which is also the answer once the model is gone.
std::optional<QString> AppWorkspaceChromeModel::orderChangeUnavailableReason() const
{
    const std::shared_ptr<AppModel> model = m_model.lock();
    return model ? model->orderChangeUnavailableReason() : std::nullopt;
}

void AppWorkspaceChromeModel::archiveWorkspace(const QString &sessionId)
{
    // The model logs and shows a failure itself.
    if (const std::shared_ptr<AppModel> model = m_model.lock())
        model->archiveWorkspace(sessionId);
}

void AppWorkspaceChromeModel::reactivateWorkspace(const QString &sessionId)
{
    if (const std::shared_ptr<AppModel> model = m_model.lock())
        model->reactivateWorkspace(sessionId);
}

void AppWorkspaceChromeModel::presentWorkspaceEditor(const QString &sessionId)
{
    if (const std::shared_ptr<AppModel> model = m_model.lock())
        model->presentWorkspaceEditor(sessionId);
}

WorkspacePendingReview AppWorkspaceChromeModel::pendingMoveReviewOutcome(const WorkspaceSummary &summary) const
{
    const std::shared_ptr<AppModel> model = m_model.lock();
    // Without a model the answer is busy, not available, so a review that could not start is not
    // offered.
    return model ? chromeReviewOutcome(model->pendingMoveReviewOutcome(summary)) : WorkspacePendingReview::busy;
}

void AppWorkspaceChromeModel::reviewPendingMoves(const WorkspaceSummary &summary)
{
    // The model checks the outcome again before it acts, and what it returns is dropped here: a
    // review refused in the meantime ends without an answer to the caller.
    if (const std::shared_ptr<AppModel> model = m_model.lock())
        model->reviewPendingMoves(summary);
}

QCoro::Task<bool> AppWorkspaceChromeModel::removeWorkspace(QString sessionId)
{
    const std::shared_ptr<AppModel> model = m_model.lock();
    // The id is taken by value so that it can be moved on into the model's task.
    return model ? model->removeWorkspace(std::move(sessionId)) : chromeModelGone();
}

QCoro::Task<QString> AppWorkspaceChromeModel::removalMessage(QString sessionId)
{
    const std::shared_ptr<AppModel> model = m_model.lock();
    return model ? model->removalMessage(std::move(sessionId)) : chromeModelGoneMessage();
}

QCoro::Task<bool> AppWorkspaceChromeModel::moveWorkspace(QString sessionId, QString targetId,
                                                         WorkspaceListPlacement placement)
{
    const std::shared_ptr<AppModel> model = m_model.lock();
    if (!model)
        return chromeModelGone();
    // Only `after` maps to `After`; whatever else the placement holds counts as `Before`.
    return model->moveWorkspace(std::move(sessionId), std::move(targetId),
                                placement == WorkspaceListPlacement::after ? AppModel::ListPlacement::After
                                                                           : AppModel::ListPlacement::Before);
}

// Installation -------------------------------------------------------------------------------------------------------

void WorkspaceChromeViews::refresh() const
{
    // The pointers are QPointers and turn null when the window destroys its islands, so a refresh
    // late in shutdown skips them.
    if (identity)
        identity->refresh();
    if (rail)
        rail->refresh();
}

WorkspaceChromeViews installWorkspaceChrome(SessionWindow &window, WorkspaceChromeModel &model)
{
    WorkspaceChromeViews views;
    QWidget *identitySlot = window.identityIsland();
    // Constructing the layout on the slot installs it there, and a widget takes only one layout:
    // call this once per window.
    auto *identityLayout = new QVBoxLayout(identitySlot);
    identityLayout->setContentsMargins(0, 0, 0, 0);
    // The slot is the parent and owns the island; the returned views merely watch it.
    views.identity = new IdentityIsland(model, identitySlot);
    identityLayout->addWidget(views.identity);
    identitySlot->show();
    new IslandShadowBackdrop(identitySlot, ViewStyle::islandContainer());
    // The capsule learns its room from the window as the window and the trailing islands of the top edge change.
    IdentityIsland *identity = views.identity;
    // With the island as context the connection ends when it is destroyed, so the captured pointer
    // is not used afterwards.
    QObject::connect(&window, &SessionWindow::identityIslandRoomChanged, identity,
                     [identity, &window] { identity->setAvailableWidth(window.identityIslandRoom()); });
    // The signal reports later changes only, so the starting width is set here.
    identity->setAvailableWidth(window.identityIslandRoom());

    QWidget *railSlot = window.rail();
    auto *railLayout = new QVBoxLayout(railSlot);
    railLayout->setContentsMargins(0, 0, 0, 0);
    views.rail = new WorkspaceRailIsland(model, railSlot);
    railLayout->addWidget(views.rail);
    WorkspaceRailIsland *rail = views.rail;
    // The canvas's notices keep clear of where the rail and its open flyout stand.
    const auto reportRail = [&window, railSlot, rail] {
        // `isHidden` asks about the slot itself: once the slot was shown it is false even while
        // the window is not yet on screen, where `isVisible` would still be false.
        if (railSlot->isHidden()) {
            window.setRailFrame(std::nullopt);
            return;
        }
        // Only the corner is mapped, since going from child to window shifts without scaling. With
        // the rail at (0, 40) in the window, an occupied rectangle at (8, 8) sized 60 by 300 is
        // reported at (8, 48) with the same size.
        const QRect occupied = rail->occupiedRect();
        window.setRailFrame(QRectF(QPointF(rail->mapTo(&window, occupied.topLeft())), QSizeF(occupied.size())));
    };
    // `reportRail` is captured by copy because the local one ends when this function returns,
    // while the connection lives on.
    QObject::connect(rail, &WorkspaceRailIsland::interactiveRegionChanged, railSlot, [railSlot, rail, reportRail] {
        // The region is in the rail's coordinates and the mask in the slot's, hence the shift by
        // the rail's position. Outside the mask the slot neither draws nor takes the mouse.
        railSlot->setMask(rail->interactiveRegion().translated(rail->pos()));
        reportRail();
    });
    // The rail draws its islands inside its inset, with their shadows around them.
    window.setRailOutset(WorkspaceRailIsland::contentInset());
    // Shown before `reportRail` runs below; a slot still hidden would report no frame.
    railSlot->show();
    railSlot->setMask(rail->interactiveRegion().translated(rail->pos()));
    reportRail();
    return views;
}

} // namespace zelvo
