#include "app/shell/app_command_host.h"

namespace zelvo {

AppCommandHost::~AppCommandHost() = default;

bool AppCommandHost::offersCommand(const QString &) const
{
    return false;
}

std::optional<ActionAvailability> AppCommandHost::commandAvailability(const QString &) const
{
    return std::nullopt;
}

void AppCommandHost::runCommand(const QString &, const nlohmann::json &) {}

} // namespace zelvo
