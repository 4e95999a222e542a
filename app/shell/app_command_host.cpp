/*
 * Gives the command host its defaults: a host that overrides nothing but state() has no model,
 * opens no links and runs no space commands. Application commands are the exception, as they go on
 * to the shared command functions with this host as their context.
 */
#include "app/shell/app_command_host.h"

#include "app/shell/app_area_commands.h"

namespace zelvo {

AppCommandHost::~AppCommandHost() = default;

std::shared_ptr<AppModel> AppCommandHost::model() const
{
    return nullptr;
}

AppWindowHooks AppCommandHost::windowHooks() const
{
    return {};
}

AppTrayHooks AppCommandHost::trayHooks() const
{
    return {};
}

bool AppCommandHost::opensUrls() const
{
    return false;
}

bool AppCommandHost::openUrl(const QUrl &)
{
    return false;
}

bool AppCommandHost::offersAppCommand(const QString &commandId) const
{
    return appCommandOffered(commandId, *this);
}

nlohmann::json AppCommandHost::runAppCommand(const QString &commandId, const nlohmann::json &arguments)
{
    // The qualified name is needed: inside the class the plain name finds this four-argument
    // call's namesake member and does not compile.
    return zelvo::runAppCommand(commandId, *this, state(), arguments);
}

bool AppCommandHost::offersCommand(const QString &) const
{
    return false;
}

std::optional<ActionAvailability> AppCommandHost::commandAvailability(const QString &) const
{
    return std::nullopt;
}

void AppCommandHost::runCommand(const QString &, const nlohmann::json &) {}

std::optional<QHash<QString, QString>> AppCommandHost::suggestedSubdirNames(const std::optional<QSet<QString>> &,
                                                                            const QUrl &)
{
    return std::nullopt;
}

AppUpdateController *AppCommandHost::updates() const
{
    return nullptr;
}

} // namespace zelvo
