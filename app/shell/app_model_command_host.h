#pragma once

#include "app/shell/app_command_host.h"

#include <functional>
#include <memory>

namespace zelvo {

class AppModel;
class CanvasView;
class SessionCoordinator;

/// What the menus need of the window that shows the model: the open space's canvas view and its add panels.
struct AppWindowHooks
{
    /// The canvas view that shows this space now; null while none does.
    std::function<CanvasView *(const SessionCoordinator &)> canvasView;
    /// Asks the user for files (or one folder) to add to the space; the panel answers later, without blocking.
    std::function<void(const std::shared_ptr<SessionCoordinator> &, bool folder)> addToSpace;
    /// Asks the user for a destination folder of the group; the panel answers later (by setting it on the space).
    std::function<void(const std::shared_ptr<SessionCoordinator> &, const QString &groupId)> chooseGroupDestination;
};

/// The menus' host once the application model may exist: state read live from the model and its open space, and
/// the operations that exist today (spaces, adding files, switching spaces, links) besides the registered commands
/// it runs in the open space (zoom, grouping, dissolving, removing, moving into a group, stowing, keeping a group's
/// files in place, laying a group out, previewing and comparing). Without a model it behaves like the start-up host: only links work.
class AppModelCommandHost final : public AppCommandHost
{
public:
    explicit AppModelCommandHost(std::function<bool(const QUrl &)> openUrl = {});

    /// The model is held weakly; none while start-up failed.
    void setModel(const std::shared_ptr<AppModel> &model);
    /// The window's side; without hooks the commands that need a view or a panel stay disabled.
    void setWindowHooks(AppWindowHooks hooks);

    AppCommandState state() const override;
    bool offers(AppOperation operation, std::optional<CanvasActionKind> kind = {}) const override;
    void run(const AppOperationRequest &request) override;
    bool offersCommand(const QString &commandId) const override;
    std::optional<ActionAvailability> commandAvailability(const QString &commandId) const override;
    void runCommand(const QString &commandId, const nlohmann::json &arguments) override;
    std::optional<QHash<QString, QString>> suggestedSubdirNames(const std::optional<QSet<QString>> &cardIds,
                                                                const QUrl &root) override;

    /// The canvas actions this host carries out, with their availability for the target of the space. Only the
    /// kinds whose operations exist are listed.
    static QList<CanvasActionDescriptor> canvasActions(const SessionCoordinator &space, const CanvasMenuTarget &target);
    /// The whole-canvas actions of the space (stow or restore).
    static QList<CanvasActionDescriptor> wholeSpaceActions(const SessionCoordinator &space);
    /// The destination-folder actions of the target.
    static QList<CanvasActionDescriptor> destinationActions(const SessionCoordinator &space,
                                                            const CanvasMenuTarget &target);
    /// The canvas menu's target: the selected group, else the selected cards, else a spatial selection, else the
    /// whole canvas.
    static CanvasMenuTarget menuTarget(const SessionCoordinator &space);

private:
    AppCommandSpaceState readSpace(const SessionCoordinator &space) const;
    void runOnSpace(AppModel &model, const std::shared_ptr<SessionCoordinator> &space,
                    const AppOperationRequest &request);

    std::weak_ptr<AppModel> m_model;
    std::function<bool(const QUrl &)> m_openUrl;
    AppWindowHooks m_hooks;
};

} // namespace zelvo
