#pragma once

#include <QStringList>

#include <functional>

namespace zelvo::kitctl {

/// One subcommand of `kitctl db`: `kitctl db <name> args...`. `run` gets the arguments after the name and returns
/// the process exit status.
struct DbSubcommand
{
    const char *name;
    const char *summary;
    std::function<int(const QStringList &args)> run;
};

/// Adds a subcommand to `kitctl db` at static initialisation; any command file may hold one registrar per
/// subcommand it contributes.
struct DbSubcommandRegistrar
{
    explicit DbSubcommandRegistrar(DbSubcommand subcommand);
};

} // namespace zelvo::kitctl
