#pragma once

#include "kit/canvas_interaction/canvas_menu_vocabulary.h"
#include "app/shell/app_command_state.h"
#include "kit/coordinator/action_availability.h"
#include "kit/vocabulary/alignment_action.h"
#include "kit/vocabulary/partition_dimension.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

namespace zelvo {

/// The operations of the application and of the open space that menu commands call.
enum class AppOperation {
    NewWorkspace,
    AddFiles,
    AddToShelf,
    ShowShelf,
    CanvasAction,
    WholeSpaceCanvasAction,
    GroupDestinationAction,
    ManualRename,
    TemplateRename,
    SmartRename,
    ExportCards,
    EditWorkspace,
    ArchiveWorkspace,
    ShowArchivedSpaces,
    OpenSearch,
    NextMatch,
    PreviousMatch,
    ToggleInspector,
    ToggleOutline,
    ToggleHistory,
    OpenReviewInbox,
    ReviewPendingMoves,
    SwitchWorkspace,
    ToggleShortcutCheatsheet,
    OpenUrl,
    ReplayOnboarding,
    CheckForUpdates,
    OpenMainWindow,
    Quit,
};

/// One call of an operation with its arguments; fields an operation does not take stay empty.
struct AppOperationRequest
{
    AppOperation operation = AppOperation::OpenUrl;
    std::optional<CanvasActionKind> kind;
    std::optional<PartitionDimension> dimension;
    std::optional<AlignmentAction> alignment;
    /// A card, group or space id.
    QString id;
    /// Cards to act on; for an export, none means every card of the space.
    std::optional<QSet<QString>> cardIds;
    QList<QUrl> urls;
    bool expandOtherResults = false;
    QHash<QString, QString> subdirNames;

    friend bool operator==(const AppOperationRequest &, const AppOperationRequest &) = default;
};

/// What the menu commands read and call: the application model and its open space behind one interface, so that
/// the menus are built and tested without windows. Lives on the GUI thread.
class AppCommandHost
{
public:
    virtual ~AppCommandHost();

    /// The live state, read when the menus are built and again when a command runs.
    virtual AppCommandState state() const = 0;
    /// Whether the operation exists; a command whose operation does not is shown disabled. `kind` narrows canvas
    /// actions to one kind.
    virtual bool offers(AppOperation operation, std::optional<CanvasActionKind> kind = {}) const = 0;
    virtual void run(const AppOperationRequest &request) = 0;
    /// Whether the host runs the registered command; an item naming a command it does not run is shown disabled.
    virtual bool offersCommand(const QString &commandId) const;
    /// Whether the registered command may run now in the open space, with its reason when not; none without an
    /// open space or for a command the host does not run through the registry.
    virtual std::optional<ActionAvailability> commandAvailability(const QString &commandId) const;
    /// Runs the registered command with `arguments` (a JSON object) in the space open at this moment; nothing
    /// without one.
    virtual void runCommand(const QString &commandId, const nlohmann::json &arguments);
    /// The subfolder names an export into `root` would use; none when the export cannot go on.
    virtual std::optional<QHash<QString, QString>> suggestedSubdirNames(const std::optional<QSet<QString>> &cardIds,
                                                                        const QUrl &root) = 0;
};

} // namespace zelvo
