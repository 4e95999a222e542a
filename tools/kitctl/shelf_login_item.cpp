// `kitctl shelf login-item --config DIR [--wants on|off] [--program PATH]`: the login item's status as the
// application reads it from the autostart entry below the XDG config folder DIR; with `--wants`, first brought in
// line with that wish for the program at PATH, as the application does at launch.

#include "tools/kitctl/kitctl.h"

#include "app/shelf/shelf_login_item_controller.h"
#include "app/shell/system_shelf_login_item_service.h"

#include <QDir>

#include <nlohmann/json.hpp>

#include <memory>

namespace zelvo::kitctl {

namespace {

constexpr const char *kShelfLoginItemUsage
    = "usage: kitctl shelf login-item --config DIR [--wants on|off] [--program PATH]\n";

int shelfLoginItem(const QStringList &args)
{
    const Invocation invocation = parseAndOpen(
        args, {QString::fromLatin1(kShelfLoginItemUsage), {QStringLiteral("config"), QStringLiteral("wants"),
                                                           QStringLiteral("program")},
               {}, 0, 0, DatabaseUse::None});
    const ParsedArguments &arguments = invocation.arguments;
    const std::optional<QString> config = arguments.option(QStringLiteral("config"));
    if (!config || config->isEmpty())
        throw UsageError(QString::fromLatin1(kShelfLoginItemUsage).trimmed());
    std::optional<bool> wants;
    if (const std::optional<QString> wish = arguments.option(QStringLiteral("wants"))) {
        if (*wish != QLatin1String("on") && *wish != QLatin1String("off"))
            throw UsageError(QStringLiteral("--wants takes on or off, not %1").arg(*wish));
        wants = *wish == QLatin1String("on");
    }
    const QString program = arguments.option(QStringLiteral("program")).value_or(QString());
    const QString autostart = QDir(QDir(*config).absolutePath()).filePath(QStringLiteral("autostart"));

    auto service = std::make_shared<SystemShelfLoginItemService>(program, autostart);
    ShelfLoginItemController controller(service);
    if (wants)
        controller.reconcile(*wants);
    else
        controller.refreshPresentedStatus();

    nlohmann::json result{{"entry", service->loginItem().entryPath().toStdString()},
                          {"systemStatus", service->status()},
                          {"status", shelfLoginItemStatusName(controller.status()).toStdString()},
                          {"lastError", nullptr}};
    if (const std::optional<QString> registered = service->loginItem().registeredProgram())
        result["program"] = registered->toStdString();
    if (const std::optional<QString> &error = controller.lastErrorDescription())
        result["lastError"] = error->toStdString();
    printLine(QString::fromStdString(result.dump(2)));
    return kExitSuccess;
}

const SubcommandRegistrar shelfLoginItemCommand("shelf", "login-item", shelfLoginItem);

} // namespace

} // namespace zelvo::kitctl
