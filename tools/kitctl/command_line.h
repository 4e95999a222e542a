#pragma once

#include "kit/base/error.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace zelvo::kitctl {

/// A malformed command line. Its message is the usage line or what is wrong; kitctl exits with `kExitUsage`.
class UsageError : public Error
{
public:
    explicit UsageError(const QString &message) : Error(message) {}
};

/// How a subcommand uses the database named by `--db FILE`.
enum class DatabaseUse {
    /// The command takes no `--db`.
    None,
    /// An existing database at the current schema; a missing file is refused.
    Existing,
    /// An existing database at any schema this version knows (describing or migrating one); a missing file is refused.
    ExistingAnySchema,
    /// An existing database at the current schema, or a new one created with the full schema.
    CreateIfMissing,
};

/// What a subcommand accepts. Every subcommand of kitctl is parsed by the same rules: options are "--name value"
/// (or "--name" alone for flags) anywhere on the line, "--db FILE" names the database, "--" ends the options.
struct CommandSpec
{
    /// The usage line, shown when the positional arguments do not fit.
    QString usage;
    /// Options that take a value (without their "--"); each may be given several times.
    QStringList valueOptions;
    /// Options without a value.
    QStringList flags;
    qsizetype minPositional = 0;
    /// -1: no upper bound.
    qsizetype maxPositional = 0;
    DatabaseUse database = DatabaseUse::Existing;
    /// `--db` may be left out; the database is then the one of the data folder ("db.sqlite").
    bool databaseOptional = false;
    /// Of `valueOptions`, those that take one or more values ("--cards A B C"): every word up to the next one that
    /// starts with "--".
    QStringList listOptions = {};
};

/// A parsed command line.
struct ParsedArguments
{
    /// The `--db` value; empty when the command takes none.
    QString database;
    QStringList positional;
    std::map<QString, QStringList> options;
    QSet<QString> flags;

    /// The last value given for the option, if any.
    std::optional<QString> option(const QString &name) const;
    /// Every value given for the option, in order.
    QStringList values(const QString &name) const;
    bool flag(const QString &name) const { return flags.contains(name); }
};

/// Parses `args` (the words after the subcommand's name) by `spec`. Throws `UsageError` for an unknown option, an
/// option without its value (a list option without any), a missing or repeated `--db` where the command needs one,
/// or a wrong number of positional arguments.
ParsedArguments parseArguments(const QStringList &args, const CommandSpec &spec);

} // namespace zelvo::kitctl
