#pragma once

#include <QStringList>

#include <functional>

namespace zelvo::kitctl {

/// One subcommand of `kitctl relations`. The command files of the relations area each register theirs, and one
/// registrar of the top-level command dispatches to them.
struct RelationsSubcommand
{
    const char *name;
    /// One usage line, shown by `kitctl relations` without arguments.
    const char *usage;
    std::function<int(const QStringList &args)> run;
};

/// The usage line of `kitctl relations scan`, which both executables run (relation_scan.cpp).
inline constexpr const char *kRelationsScanUsage = "scan --db FILE";

struct RelationsSubcommandRegistrar
{
    explicit RelationsSubcommandRegistrar(RelationsSubcommand subcommand);
};

} // namespace zelvo::kitctl
