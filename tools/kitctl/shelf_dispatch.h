#pragma once

#include <QStringList>

#include <functional>

namespace zelvo::kitctl {

/// One subcommand of `kitctl shelf`. The command files of the shelf each register theirs, and one registrar of the
/// top-level command dispatches to them.
struct ShelfSubcommand
{
    const char *name;
    /// One usage line, shown by `kitctl shelf` without arguments.
    const char *usage;
    std::function<int(const QStringList &args)> run;
};

struct ShelfSubcommandRegistrar
{
    explicit ShelfSubcommandRegistrar(ShelfSubcommand subcommand);
};

} // namespace zelvo::kitctl
