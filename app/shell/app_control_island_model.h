#pragma once

#include "app/chrome/control_island_model.h"

#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class AppModel;
class AppModelCommandHost;

/// The application model as the control islands read it: the open space, the search session, and the window's
/// panels for adding files and exporting (through the menu commands' host, so both export the same way).
class AppControlIslandModel final : public ControlIslandModel
{
    Q_OBJECT

public:
    /// `chooseExportRoot` asks for the folder an export goes into (none: cancelled).
    AppControlIslandModel(std::weak_ptr<AppModel> model, std::shared_ptr<AppModelCommandHost> host,
                          std::function<std::optional<QUrl>()> chooseExportRoot);
    ~AppControlIslandModel() override;

    std::shared_ptr<SessionCoordinator> coordinator() const override;
    bool searchExpanded() const override;
    bool otherResultsExpanded() const override;
    qint64 searchFocusRequest() const override;
    void openSearch(bool expandOtherResults) override;
    void closeSearch() override;
    bool focusFirstOtherResult() override;
    void refreshSearchResults() override;
    void addFiles() override;
    void exportCards(const std::optional<QSet<QString>> &cardIds) override;

private:
    std::weak_ptr<AppModel> m_model;
    std::shared_ptr<AppModelCommandHost> m_host;
    std::function<std::optional<QUrl>()> m_chooseExportRoot;
};

} // namespace zelvo
