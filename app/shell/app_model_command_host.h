#pragma once

#include "app/chrome/scene_target_memo.h"
#include "app/shell/app_command_host.h"

#include <functional>
#include <memory>

namespace zelvo {

class AppModel;
class CanvasView;
class SessionCoordinator;

/// The menus' host once the application model may exist: state read live from the model and its open space, the
/// model, the window's hooks and the desktop's links that the application's commands reach, and the registered
/// commands it runs in the open space. Without a model it behaves like the start-up host: only links work.
class AppModelCommandHost final : public AppCommandHost
{
public:
    explicit AppModelCommandHost(std::function<bool(const QUrl &)> openUrl = {});

    /// The model is held weakly; none while start-up failed.
    void setModel(const std::shared_ptr<AppModel> &model);
    /// The window's side; without hooks the commands that need a view or a panel stay disabled.
    void setWindowHooks(AppWindowHooks hooks);

    AppCommandState state() const override;
    std::shared_ptr<AppModel> model() const override;
    AppWindowHooks windowHooks() const override;
    bool opensUrls() const override;
    bool openUrl(const QUrl &url) override;
    bool offersCommand(const QString &commandId) const override;
    std::optional<ActionAvailability> commandAvailability(const QString &commandId) const override;
    void runCommand(const QString &commandId, const nlohmann::json &arguments) override;
    std::optional<QHash<QString, QString>> suggestedSubdirNames(const std::optional<QSet<QString>> &cardIds,
                                                                const QUrl &root) override;

    // Checking for updates
    /// The application's update checker (it outlives the host); none leaves the command disabled.
    void setUpdates(AppUpdateController *updates);
    AppUpdateController *updates() const override;


private:
    AppCommandSpaceState readSpace(const SessionCoordinator &space) const;

    std::weak_ptr<AppModel> m_model;
    std::function<bool(const QUrl &)> m_openUrl;
    AppWindowHooks m_hooks;
    // The open space's targets, read again only once its snapshot or selection changed.
    mutable SceneTargetMemo m_sceneTargets;
    // Checking for updates
    AppUpdateController *m_updates = nullptr;
};

} // namespace zelvo
