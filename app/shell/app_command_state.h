#pragma once

#include "kit/canvas_interaction/canvas_menu_vocabulary.h"
#include "kit/coordinator/core/audit_outcome_records.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

/// A space of the application's list as the window and organize menus read it.
struct AppCommandWorkspace
{
    QString id;
    QString name;
    /// Active: neither archived nor being applied.
    bool isActive = true;
    qint64 pendingCount = 0;
    /// Whether reviewing the pending moves of this space is allowed now.
    bool pendingReviewAllowed = false;
};

/// A group that cards can be moved into.
struct AppCommandMoveTarget
{
    QString id;
    /// The name as stored; shown unchanged.
    QString name;
};

/// What the menus read of the open space, once per evaluation.
struct AppCommandSpaceState
{
    QString sessionId;
    bool isIngestPlacementInFlight = false;
    /// The space's refusal of order changes; none while it accepts them.
    std::optional<QString> orderChangeRefusal;
    bool isArchived = false;

    QSet<QString> selectedCardIds;
    bool canBeginRename = false;
    /// Whether the one selected card can be renamed; false unless exactly one card is selected.
    bool canRenameSelectedCard = false;
    bool isSmartRenameAvailable = false;
    bool canExportSelectedCards = false;
    /// The member cards of the selected group; none while no group is selected.
    std::optional<QSet<QString>> selectedGroupMemberCardIds;

    /// The canvas menu's current target, and the action lists: of that target, of the whole canvas, and the
    /// destination actions of the selected group.
    CanvasMenuTarget target;
    QList<CanvasActionDescriptor> currentActions;
    QList<CanvasActionDescriptor> wholeSpaceActions;
    QList<CanvasActionDescriptor> destinationActions;

    /// The selected group when it is one of the canvas, whether its layout can be edited, and its automatic
    /// arrangement.
    std::optional<QString> selectedGroupId;
    bool canLayoutSelectedGroup = false;
    bool selectedGroupAutoArrange = false;
    QList<AppCommandMoveTarget> moveTargets;
    bool canOpenAuditSession = false;

    /// The labels of the canvas steps that undo and redo would restore now; none while they cannot run.
    std::optional<QString> undoStepLabel;
    std::optional<QString> redoStepLabel;

    bool canSelectAllVisibleCards = false;
    qint64 searchMatchCount = 0;

    bool effectiveInspectorOpen = false;
    bool canToggleInspector = false;
    /// Why the inspector and the right dock cannot be toggled now; none while they can.
    std::optional<QString> inspectorToggleDisabledReason;
    RightDock effectiveRightDock = RightDock::None;
    bool isAuditDocked = false;
    bool showAllAssociations = false;
    bool canOpenReviewInbox = false;
    bool canZoomIn = false;
    bool canZoomOut = false;
};

/// The state of the application the menus are built from: what the application model provides.
struct AppCommandState
{
    /// False while the application shows its start-up failure (no database).
    bool hasModel = false;
    /// The open space; none while no space is open.
    std::optional<AppCommandSpaceState> space;
    /// The spaces in the order of the application's list.
    QList<AppCommandWorkspace> workspaces;
    /// The application's refusal while the open space places new files.
    std::optional<QString> orderChangeUnavailableReason;
    bool canImportToShelf = false;
    bool shelfFeatureEnabled = false;
    bool canCheckForUpdates = false;
    /// The localizations of the interface, most preferred first, and the application's version text.
    QStringList preferredLocalizations;
    QString versionText;
};

} // namespace zelvo
