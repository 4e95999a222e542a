#pragma once

#include "app/shell/app_command_host.h"

#include <functional>
#include <memory>

namespace zelvo {

class AppModel;

/// The menus' host once the application model may exist: state read live from the model and its open space, and
/// the operations the model offers today (new space, archive, switching spaces, links). Without a model it behaves
/// like the start-up host: only links work.
class AppModelCommandHost final : public AppCommandHost
{
public:
    explicit AppModelCommandHost(std::function<bool(const QUrl &)> openUrl = {});

    /// The model is held weakly; none while start-up failed.
    void setModel(const std::shared_ptr<AppModel> &model);

    AppCommandState state() const override;
    bool offers(AppOperation operation, std::optional<CanvasActionKind> kind = {}) const override;
    void run(const AppOperationRequest &request) override;
    std::optional<QHash<QString, QString>> suggestedSubdirNames(const std::optional<QSet<QString>> &cardIds,
                                                                const QUrl &root) override;

private:
    std::weak_ptr<AppModel> m_model;
    std::function<bool(const QUrl &)> m_openUrl;
};

} // namespace zelvo
