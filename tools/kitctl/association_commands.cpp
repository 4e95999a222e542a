// `kitctl associations …`: the links users draw between two files of a space, on a database file.

#include "tools/kitctl/kitctl.h"

#include "kit/database/stored_date.h"
#include "kit/relations/association_store.h"

#include <QDateTime>

#include <nlohmann/json.hpp>

#include <optional>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

// The group's help text. Each handler also hands its own one-line usage to associationSpec, so a
// changed option has to be edited here and there.
const char *const kAssociationsUsage =
    "usage: kitctl associations <subcommand> ... --db FILE\n\n"
    "subcommands:\n"
    "  add SPACE_ID FROM_REF TO_REF --db FILE [--label TEXT] [--direction none|forward|backward]\n"
    "  remove ASSOCIATION_ID --db FILE\n"
    "  list SPACE_ID --db FILE [--ref REF_ID]\n";

// Uses one number as both the minimum and the maximum, so add asks for exactly three positional
// arguments, remove and list for exactly one. The handlers read positional.at(0) to at(2) without
// a check of their own and rely on this count.
CommandSpec associationSpec(const char *usage, qsizetype positional, QStringList options)
{
    CommandSpec result;
    result.usage = QString::fromLatin1(usage);
    result.valueOptions = std::move(options);
    result.minPositional = positional;
    result.maxPositional = positional;
    return result;
}

// Leaving the option out gives None. A value that is given must be known to
// associationDirectionFromRawValue, so a misspelt one ends as a usage error instead of quietly
// becoming None.
AssociationRecord::Direction directionOption(const ParsedArguments &arguments)
{
    const std::optional<QString> value = arguments.option(QStringLiteral("direction"));
    if (!value)
        return AssociationRecord::Direction::None;
    const std::optional<AssociationRecord::Direction> direction = associationDirectionFromRawValue(*value);
    if (!direction)
        throw UsageError(QStringLiteral("unknown direction: %1").arg(*value));
    return *direction;
}

// Writes the same eight keys for every record: a record without a label gets a null "label", not a
// missing key. add and list share this form, so a change here reaches both outputs.
json associationJson(const AssociationRecord &record)
{
    return json{{"id", record.id.toStdString()},
                {"sessionId", record.sessionId.toStdString()},
                {"fromRefId", record.fromRefId.toStdString()},
                {"toRefId", record.toRefId.toStdString()},
                {"label", record.label ? json(record.label->toStdString()) : json(nullptr)},
                {"direction", associationDirectionRawValue(record.direction).toStdString()},
                {"createdBy", record.createdBy.toStdString()},
                {"createdAt", formatStoredDate(record.createdAt).toStdString()}};
}

int add(const QStringList &args)
{
    const Invocation invocation = parseAndOpen(
        args, associationSpec("usage: kitctl associations add SPACE_ID FROM_REF TO_REF --db FILE [--label TEXT] "
                              "[--direction none|forward|backward]",
                              3, {QStringLiteral("label"), QStringLiteral("direction")}));
    const ParsedArguments &arguments = invocation.arguments;
    const AssociationStore store(invocation.db);
    // The positional order is space, from, to. directionOption runs while the arguments are
    // evaluated, so an unknown direction throws before create is entered and no link is made.
    const AssociationRecord made = store.create(arguments.positional.at(0), arguments.positional.at(1),
                                                arguments.positional.at(2), arguments.option(QStringLiteral("label")),
                                                directionOption(arguments), QStringLiteral("user"),
                                                QDateTime::currentDateTimeUtc());
    printLine(associationJson(made).dump());
    return 0;
}

int removeAssociation(const QStringList &args)
{
    const Invocation invocation
        = parseAndOpen(args, associationSpec("usage: kitctl associations remove ASSOCIATION_ID --db FILE", 1, {}));
    const bool removed = AssociationStore(invocation.db).remove(invocation.arguments.positional.at(0));
    printLine(json{{"removed", removed}}.dump());
    // When nothing was removed, {"removed":false} is still printed and the status is 1, so a
    // script can go by either.
    return removed ? 0 : 1;
}

int listAssociations(const QStringList &args)
{
    const Invocation invocation
        = parseAndOpen(args, associationSpec("usage: kitctl associations list SPACE_ID --db FILE [--ref REF_ID]", 1,
                                             {QStringLiteral("ref")}));
    const ParsedArguments &arguments = invocation.arguments;
    const AssociationStore store(invocation.db);
    const std::optional<QString> ref = arguments.option(QStringLiteral("ref"));
    // With --ref, the ref comes first and the space second, the reverse of the command line's
    // order. Without it the whole space is listed.
    const std::vector<AssociationRecord> records = ref ? store.associationsWithRef(*ref, arguments.positional.at(0))
                                                       : store.associations(arguments.positional.at(0));
    // Starts as an explicit array because a default json value is null: a space without links
    // prints {"associations":[]}.
    json rows = json::array();
    for (const AssociationRecord &record : records)
        rows.push_back(associationJson(record));
    printLine(json{{"associations", rows}}.dump());
    return 0;
}

int run(const QStringList &args)
{
    // A new subcommand needs a row in this table and a line in kAssociationsUsage.
    return dispatchSubcommand("associations", kAssociationsUsage,
                              {{QStringLiteral("add"), &add},
                               {QStringLiteral("remove"), &removeAssociation},
                               {QStringLiteral("list"), &listAssociations}},
                              args);
}

// Nothing else here refers to run: this static object is what ties it to the name "associations".
const Registrar associationsCommand({"associations", "user links between two files: add, remove, list", &run});

} // namespace

} // namespace zelvo::kitctl
