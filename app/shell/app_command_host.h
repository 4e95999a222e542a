#pragma once

#include "app/shell/app_command_state.h"
#include "kit/coordinator/core/action_availability.h"
#include "kit/vocabulary/alignment_action.h"

#include <nlohmann/json.hpp>

#include <QHash>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class AppModel;
class AppUpdateController;
class CanvasView;
class SessionCoordinator;

/// What the application's commands need of the window that shows the model: the open space's canvas view and its
/// panels.
struct AppWindowHooks
{
    /// The canvas view that shows this space now; null while none does.
    std::function<CanvasView *(const SessionCoordinator &)> canvasView;
    /// Asks the user for files (or one folder) to add to the space; the panel answers later, without blocking.
    std::function<void(const std::shared_ptr<SessionCoordinator> &, bool folder)> addToSpace;
    /// Asks the user for a destination folder of the group; the panel answers later (by setting it on the space).
    std::function<void(const std::shared_ptr<SessionCoordinator> &, const QString &groupId)> chooseGroupDestination;
    /// The arguments of the space's "alignCards" that line the cards up (or spread them) as the canvas view of the
    /// space `sessionId` shows them (`CanvasContextMenu::alignmentArguments`); none when nothing would move or no view
    /// shows that space.
    std::function<std::optional<nlohmann::json>(const QString &sessionId, AlignmentAction action,
                                                const QSet<QString> &cardIds)>
        alignmentArguments;
    /// Says in the window that the desktop took none of a link it was handed, with the address to copy.
    std::function<void(const QUrl &url)> linkNotOpened;
    /// Opens or reveals the file of a card of the space `sessionId` (`kind` is `open` or `revealInFinder`) as the
    /// canvas's context menu does; false when no view shows that space.
    std::function<bool(const QString &sessionId, CanvasActionKind kind, const QString &cardId)> cardFileAction;
};

/// What the tray's commands need: the main window brought to the front, and the end of the application.
struct AppTrayHooks
{
    std::function<void()> openMainWindow;
    std::function<void()> quit;
    /// The shelf put away while it shows, else shown.
    std::function<void()> toggleShelf;
};

/// What the application's commands read and reach: the live state, the application model and its open space, the
/// window's panels, the desktop's links and the tray. The commands themselves (their availability and their
/// bodies) are registered once with the application's commands; a host only supplies what they need, so that the
/// menus are built and tested without windows. Lives on the GUI thread.
class AppCommandHost
{
public:
    virtual ~AppCommandHost();

    /// The live state, read when the menus are built and again when a command runs.
    virtual AppCommandState state() const = 0;
    /// The application model; none before start-up finished, after it failed, or for hosts without one.
    virtual std::shared_ptr<AppModel> model() const;
    /// The window's panels and view; empty where no window shows the model.
    virtual AppWindowHooks windowHooks() const;
    /// The tray's hooks; empty outside the tray.
    virtual AppTrayHooks trayHooks() const;
    /// Whether links can be handed to the desktop here.
    virtual bool opensUrls() const;
    /// Hands `url` to the desktop (browser or mail application); false when it could not (the command then tells the
    /// window, through `AppWindowHooks::linkNotOpened`).
    virtual bool openUrl(const QUrl &url);
    /// Whether this host has what the application's command `commandId` needs; an item naming a command the host
    /// does not offer is shown disabled.
    virtual bool offersAppCommand(const QString &commandId) const;
    /// Runs the application's command `commandId` with `arguments` (a JSON object) against this host and its state
    /// now, and answers the command's result. A refused argument throws the registry's argument error.
    virtual nlohmann::json runAppCommand(const QString &commandId, const nlohmann::json &arguments);

    /// Whether the host runs the registered space command; an item naming a command it does not run is disabled.
    virtual bool offersCommand(const QString &commandId) const;
    /// Whether the registered command may run now in the open space, with its reason when not; none without an
    /// open space or for a command the host does not run through the registry.
    virtual std::optional<ActionAvailability> commandAvailability(const QString &commandId) const;
    /// Runs the registered space command with `arguments` (a JSON object) in the space open at this moment;
    /// nothing without one, nor when the space does not allow the command now (`commandAvailability`).
    virtual void runCommand(const QString &commandId, const nlohmann::json &arguments);
    /// The subfolder names an export into `root` would use; none when the export cannot go on.
    virtual std::optional<QHash<QString, QString>> suggestedSubdirNames(const std::optional<QSet<QString>> &cardIds,
                                                                        const QUrl &root);

    // Checking for updates
    /// The update checker the "check for updates" command runs; none where the host has none.
    virtual AppUpdateController *updates() const;
};

} // namespace zelvo
