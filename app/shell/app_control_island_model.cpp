/*
 * Answers the control islands' questions and carries out their actions by forwarding to the
 * application model, its search session and the menu commands' host. The model is held weakly and
 * locked anew in each call, so once it is gone, queries give null, false or 0 and actions do not
 * reach it. Changes of the model are passed on as this object's own signal. Exporting is the
 * longest path: it asks for a folder, checks that the space is still the same, gets folder names
 * from the host and runs a command there.
 */
#include "app/shell/app_control_island_model.h"

#include "app/shell/app_area_commands.h"
#include "app/shell/app_menu_log.h"
#include "app/shell/app_model.h"
#include "app/shell/app_model_command_host.h"
#include "app/shell/search_session.h"

#include <nlohmann/json.hpp>

namespace zelvo {

AppControlIslandModel::AppControlIslandModel(std::weak_ptr<AppModel> model, std::shared_ptr<AppModelCommandHost> host,
                                             std::function<std::optional<QUrl>()> chooseExportRoot)
    : m_model(std::move(model)), m_host(std::move(host)), m_chooseExportRoot(std::move(chooseExportRoot))
{
    // Locks the member because the parameter has already been moved from.
    if (const std::shared_ptr<AppModel> live = m_model.lock())
        connect(live.get(), &AppModel::changed, this, &ControlIslandModel::changed);
}

AppControlIslandModel::~AppControlIslandModel() = default;

std::shared_ptr<SessionCoordinator> AppControlIslandModel::coordinator() const
{
    const std::shared_ptr<AppModel> model = m_model.lock();
    return model ? model->coordinator() : nullptr;
}

bool AppControlIslandModel::searchExpanded() const
{
    const std::shared_ptr<AppModel> model = m_model.lock();
    return model && model->searchSession() && model->searchSession()->isExpanded();
}

bool AppControlIslandModel::otherResultsExpanded() const
{
    const std::shared_ptr<AppModel> model = m_model.lock();
    return model && model->searchSession() && model->searchSession()->isOtherResultsExpanded();
}

qint64 AppControlIslandModel::searchFocusRequest() const
{
    const std::shared_ptr<AppModel> model = m_model.lock();
    return model && model->searchSession() ? model->searchSession()->focusRequest() : 0;
}

void AppControlIslandModel::openSearch(bool expandOtherResults)
{
    const std::shared_ptr<AppModel> model = m_model.lock();
    if (model && model->searchSession())
        model->searchSession()->open(expandOtherResults);
    // Emitted even when there was no session to open.
    Q_EMIT changed();
}

void AppControlIslandModel::closeSearch()
{
    const std::shared_ptr<AppModel> model = m_model.lock();
    if (model && model->searchSession())
        model->searchSession()->close();
    Q_EMIT changed();
}

bool AppControlIslandModel::focusFirstOtherResult()
{
    const std::shared_ptr<AppModel> model = m_model.lock();
    return model && model->searchSession() && model->searchSession()->focusFirstOtherResult();
}

void AppControlIslandModel::refreshSearchResults()
{
    if (const std::shared_ptr<AppModel> model = m_model.lock())
        model->refreshSearchResults();
}

void AppControlIslandModel::addFiles()
{
    const std::shared_ptr<SessionCoordinator> space = coordinator();
    // The hooks are copied, and a missing host gives default ones, so the test below is enough for
    // both cases.
    const AppWindowHooks hooks = m_host ? m_host->windowHooks() : AppWindowHooks();
    if (space && hooks.addToSpace)
        hooks.addToSpace(space, false);
}

// No set and an empty set differ: without a set the "cards" key is left out of the arguments,
// while an empty set still writes it.
void AppControlIslandModel::exportCards(const std::optional<QSet<QString>> &cardIds)
{
    const std::shared_ptr<SessionCoordinator> space = coordinator();
    // Tested before the folder is asked for, so the panel does not open when no export could
    // follow.
    if (!space || !m_host || !m_chooseExportRoot)
        return;
    const std::optional<QUrl> root = m_chooseExportRoot();
    // The panel is modal: the export goes ahead only into the space it was asked for.
    if (!root || !root->isLocalFile() || coordinator() != space)
        return;
    // Without names nothing is exported: the folder is logged and the command does not run.
    const std::optional<QHash<QString, QString>> names = m_host->suggestedSubdirNames(cardIds, *root);
    if (!names) {
        qCWarning(lcMenus) << "[AppControlIslandModel] no export names for" << root->toLocalFile();
        return;
    }
    // "subdirNames" starts as an object so that it stays {} when the host suggests no names.
    nlohmann::json given{{"root", root->toLocalFile().toStdString()}, {"subdirNames", nlohmann::json::object()}};
    if (cardIds) {
        // Sorted because the set's order is undefined; the names below need no sorting, as
        // nlohmann::json keeps object keys ordered.
        QStringList ids(cardIds->cbegin(), cardIds->cend());
        ids.sort();
        given["cards"] = jsonIds(ids);
    }
    for (auto name = names->cbegin(); name != names->cend(); ++name)
        given["subdirNames"][name.key().toStdString()] = name.value().toStdString();
    m_host->runCommand(QStringLiteral("exportSelection"), given);
}

} // namespace zelvo
