/*
 * Sorts the words after a subcommand's name into a `ParsedArguments`, following the command's
 * `CommandSpec`. `parseArguments` walks the words once, then checks for a missing database and the
 * number of positional words, which are known only at the end. Malformed input leaves as a
 * `UsageError`, so a caller never sees a half-filled result. Option values are kept as a list per
 * name, from which `option` takes the last and `values` gives them all.
 */
#include "tools/kitctl/command_line.h"

namespace zelvo::kitctl {

std::optional<QString> ParsedArguments::option(const QString &name) const
{
    const auto it = options.find(name);
    if (it == options.end() || it->second.isEmpty())
        return std::nullopt;
    return it->second.last();
}

QStringList ParsedArguments::values(const QString &name) const
{
    const auto it = options.find(name);
    return it == options.end() ? QStringList() : it->second;
}

ParsedArguments parseArguments(const QStringList &args, const CommandSpec &spec)
{
    const bool takesDatabase = spec.database != DatabaseUse::None;
    ParsedArguments parsed;
    bool databaseGiven = false;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        // A single dash does not make an option: "-1" is positional.
        if (optionsEnded || !arg.startsWith(QLatin1String("--"))) {
            parsed.positional.append(arg);
            continue;
        }
        // Only the first "--" is dropped: "-- --db --" yields the positional words "--db" and
        // "--".
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        const QString name = arg.mid(2);
        if (spec.flags.contains(name)) {
            parsed.flags.insert(name);
            continue;
        }
        const bool isDatabase = takesDatabase && name == QLatin1String("db");
        if (!isDatabase && !spec.valueOptions.contains(name))
            throw UsageError(QStringLiteral("unknown option: %1").arg(arg));
        if (i + 1 >= args.size())
            throw UsageError(QStringLiteral("missing value for %1").arg(arg));
        // In "--cards A B --db F" the list takes A and B and stops before "--db". Positional words
        // straight after a list would be swallowed too.
        if (spec.listOptions.contains(name)) {
            Q_ASSERT(spec.valueOptions.contains(name));
            if (args.at(i + 1).startsWith(QLatin1String("--")))
                throw UsageError(QStringLiteral("missing value for %1").arg(arg));
            while (i + 1 < args.size() && !args.at(i + 1).startsWith(QLatin1String("--")))
                parsed.options[name].append(args.at(++i));
            continue;
        }
        // Taken as it stands, even when it starts with "--".
        const QString value = args.at(++i);
        if (isDatabase) {
            // Two databases on one line is a mistake, not a choice of the last one.
            if (databaseGiven)
                throw UsageError(QStringLiteral("--db given twice"));
            if (value.isEmpty())
                throw UsageError(QStringLiteral("empty value for --db"));
            databaseGiven = true;
            parsed.database = value;
        } else {
            parsed.options[name].append(value);
        }
    }
    if (takesDatabase && !databaseGiven && !spec.databaseOptional)
        throw UsageError(QStringLiteral("missing --db FILE (%1)").arg(spec.usage));
    if (parsed.positional.size() < spec.minPositional
        || (spec.maxPositional >= 0 && parsed.positional.size() > spec.maxPositional))
        throw UsageError(spec.usage);
    return parsed;
}

} // namespace zelvo::kitctl
