#pragma once

#include "app/chrome/workspace_chrome_model.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace zelvo {

class AppModel;
class IdentityIsland;
class SessionWindow;
class WorkspaceRailIsland;

/// The application model as the identity island, the rail of spaces and its flyout read it. The window hands in
/// what the model cannot do itself: the folder chooser of a new space and the opening of the settings window.
class AppWorkspaceChromeModel final : public WorkspaceChromeModel
{
public:
    struct Hooks
    {
        /// Asks for a folder and creates a space over it (the session window's source picker).
        std::function<void()> chooseSourceAndCreate;
        /// Opens the settings window on its stored tab; the model's `openSettings` when empty.
        std::function<void()> openSettings;
    };

    AppWorkspaceChromeModel(std::weak_ptr<AppModel> model, Hooks hooks);
    ~AppWorkspaceChromeModel() override;

    std::vector<WorkspaceSummary> workspaceSummaries() override;
    std::optional<QString> openSessionID() const override;
    std::optional<QString> openSpaceName() const override;
    std::optional<qint64> openCardCount() const override;
    void browseWorkspace(const QString &sessionId) override;
    void chooseSourceAndCreate() override;
    void presentArchivedSpaces() override;
    void openSettings() override;
    bool isOpenSpacePlacing() const override;
    std::optional<QString> orderChangeUnavailableReason() const override;
    void archiveWorkspace(const QString &sessionId) override;
    void reactivateWorkspace(const QString &sessionId) override;
    void presentWorkspaceEditor(const QString &sessionId) override;
    WorkspacePendingReview pendingMoveReviewOutcome(const WorkspaceSummary &summary) const override;
    void reviewPendingMoves(const WorkspaceSummary &summary) override;
    QCoro::Task<bool> removeWorkspace(QString sessionId) override;
    QCoro::Task<QString> removalMessage(QString sessionId) override;
    QCoro::Task<bool> moveWorkspace(QString sessionId, QString targetId, WorkspaceListPlacement placement) override;

private:
    std::weak_ptr<AppModel> m_model;
    Hooks m_hooks;
};

/// The identity island and the rail of spaces placed in the session window's slots.
struct WorkspaceChromeViews
{
    QPointer<IdentityIsland> identity;
    QPointer<WorkspaceRailIsland> rail;

    /// Both read the model again.
    void refresh() const;
};

/// Puts the identity island and the rail into the window's slots and shows them: the identity island with its
/// shadow beside it and the room the window gives it, the rail masked to where it draws so the canvas keeps the rest
/// of its slot. `model` must outlive the window.
WorkspaceChromeViews installWorkspaceChrome(SessionWindow &window, WorkspaceChromeModel &model);

} // namespace zelvo
