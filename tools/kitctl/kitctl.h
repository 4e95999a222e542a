#pragma once

#include "tools/kitctl/command_line.h"
#include "tools/kitctl/database_access.h"
#include "tools/kitctl/error_report.h"

#include <QStringList>

#include <functional>
#include <map>
#include <string>

namespace zelvo::kitctl {

/// One top-level subcommand: `kitctl <name> args...`. `run` returns the process exit status; what it throws is
/// printed as an error report.
struct Command
{
    const char *name;
    const char *summary;
    std::function<int(const QStringList &args)> run;
    /// The command draws (fonts, images, scenes): kitctl then runs a GUI application, offscreen unless a platform
    /// is chosen.
    bool drawsImages = false;
    /// Runs before the application object is made (what must be set up before it, such as URL schemes).
    void (*beforeApplication)() = nullptr;
};

/// Registers a subcommand at static initialisation; each command file holds one registrar.
struct Registrar
{
    explicit Registrar(Command command);
};

/// The subcommands of one group (`kitctl space …`, `kitctl plan …`), by name.
using Subcommands = std::map<QString, std::function<int(const QStringList &args)>>;

/// Adds one subcommand to a group from a file of its own, for groups whose subcommands come from several libraries
/// (`kitctl shelf rows` comes with the application's shelf panel). The group's own table wins on a clash.
struct SubcommandRegistrar
{
    SubcommandRegistrar(const char *group, const char *name, std::function<int(const QStringList &args)> run);
};

/// Runs the subcommand named by the first word of `args`; an unknown or missing name is a usage error that prints
/// `usage` first.
int dispatchSubcommand(const char *group, const char *usage, const Subcommands &subcommands, const QStringList &args);

void printLine(const QString &text);

} // namespace zelvo::kitctl
