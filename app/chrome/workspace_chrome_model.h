#pragma once

#include "app/workspace/workspace_list_drag_state.h"
#include "kit/store/workspace_summary.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace zelvo {

/// Whether a space's pending moves can be reviewed: now, not while it is archived, not while it or the open space is
/// busy.
enum class WorkspacePendingReview { available, archived, busy };

/// What the identity island, the rail of spaces and its flyout read of the application and ask of it. The shell
/// adapts its application model to this and calls the islands' `refresh` when the model changes. GUI thread only.
class WorkspaceChromeModel
{
public:
    virtual ~WorkspaceChromeModel() = default;

    /// Every space in list order (archived ones too); empty when the list cannot be read.
    virtual std::vector<WorkspaceSummary> workspaceSummaries() = 0;
    /// The open space's id, name and card count; none while no space is open.
    virtual std::optional<QString> openSessionID() const = 0;
    virtual std::optional<QString> openSpaceName() const = 0;
    virtual std::optional<qint64> openCardCount() const = 0;

    /// Opens a space as the user's navigation: pending browses dropped, a new navigation generation.
    virtual void browseWorkspace(const QString &sessionId) = 0;
    /// Asks for a folder through the window's folder chooser and creates a space over it, opened unless a newer
    /// navigation came first (after a running placement of ingested files). A cancelled chooser does nothing.
    virtual void chooseSourceAndCreate() = 0;
    /// Shows the archived-spaces sheet.
    virtual void presentArchivedSpaces() = 0;
    /// Opens the settings window on its stored tab.
    virtual void openSettings() = 0;

    // The flyout's rows.
    /// Whether the open space still places ingested files (space changes wait), and the reason shown then.
    virtual bool isOpenSpacePlacing() const = 0;
    virtual std::optional<QString> orderChangeUnavailableReason() const = 0;
    virtual void archiveWorkspace(const QString &sessionId) = 0;
    virtual void reactivateWorkspace(const QString &sessionId) = 0;
    virtual void presentWorkspaceEditor(const QString &sessionId) = 0;
    virtual WorkspacePendingReview pendingMoveReviewOutcome(const WorkspaceSummary &summary) const = 0;
    virtual void reviewPendingMoves(const WorkspaceSummary &summary) = 0;
    virtual QCoro::Task<bool> removeWorkspace(QString sessionId) = 0;
    virtual QCoro::Task<QString> removalMessage(QString sessionId) = 0;
    /// Moves the space beside the target in the stored order; whether the order was stored.
    virtual QCoro::Task<bool> moveWorkspace(QString sessionId, QString targetId, WorkspaceListPlacement placement) = 0;
};

} // namespace zelvo
