// `kitctl members`: prints the member rows of a group or block as the group details list them, with their ids.

#include "tools/kitctl/kitctl.h"
#include "tools/kitctl/outline_snapshot_input.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/database/file_type.h"
#include "kit/outline/group_members_presentation.h"

#include <nlohmann/json.hpp>

namespace zelvo::kitctl {

namespace {

// Reads a canvas snapshot from a database space or a snapshot file, builds the presentation of one
// group from it and prints the resulting rows as JSON. `members` drives this: it asks the
// presentation for its display rows, passing the sections to expand, and turns each into an object
// with `membersRowJson`, which leaves section heads to `membersSectionKindJson`. The rows keep the
// order in which the presentation gives them.
constexpr const char *kMembersUsage =
    "usage: kitctl members (--db FILE --space ID | --snapshot FILE.json) --group ID [--expanded SECTION,...]";

// The result has two shapes: a plain string for the flat and unsorted sections, an object for a
// stage. A reader of the JSON has to tell them apart by type.
nlohmann::json membersSectionKindJson(const GroupMembersPresentation::SectionKind &kind)
{
    using Case = GroupMembersPresentation::SectionKind::Case;
    switch (kind.kind) {
    case Case::Flat:
        return "flat";
    case Case::Unsorted:
        return "unsorted";
    case Case::Stage:
        // Leaves the switch for the object built below, so the function returns a value on every
        // path.
        break;
    }
    // Both branches of the colour are wrapped in `nlohmann::json` because the conditional needs
    // one common type; a stage without a colour keeps the key, with null.
    return {{"stage", kind.stageId.toStdString()},
            {"name", kind.stageName.toStdString()},
            {"color", kind.stageColor ? nlohmann::json(kind.stageColor->toStdString()) : nlohmann::json(nullptr)}};
}

// Each row carries "id" and a "row" tag, and the tag decides which other keys are present. A new
// row kind needs its own case here, or it would be printed without a tag.
nlohmann::json membersRowJson(const GroupMembersPresentation::DisplayRow &row)
{
    using Case = GroupMembersPresentation::DisplayRow::Case;
    nlohmann::json result{{"id", row.identity().toStdString()}};
    switch (row.kind) {
    case Case::Subhead:
        result["row"] = "subhead";
        result["kind"] = membersSectionKindJson(row.sectionKind);
        result["count"] = row.count;
        break;
    case Case::SubgroupHead:
        result["row"] = "subgroupHead";
        result["name"] = row.groupName.toStdString();
        result["count"] = row.count;
        result["indent"] = row.indent;
        break;
    case Case::Card:
        result["row"] = "card";
        result["name"] = row.row.name.toStdString();
        result["fileRefId"] = row.row.fileRefId.toStdString();
        result["type"] = row.row.fileType ? nlohmann::json(fileTypeRawValue(*row.row.fileType).toStdString())
                                          : nlohmann::json(nullptr);
        result["indent"] = row.indent;
        break;
    // `row.count` is printed as "hiddenCount" here, while the two kinds of head print the same
    // field as "count".
    case Case::ShowAll:
        result["row"] = "showAll";
        result["hiddenCount"] = row.count;
        break;
    case Case::Placeholder:
        result["row"] = "placeholder";
        break;
    }
    return result;
}

int members(const QStringList &args)
{
    // The source option and the database use are worked out from the raw arguments, since the spec
    // has to be complete before `parseAndOpen` can parse anything.
    CommandSpec spec{QString::fromLatin1(kMembersUsage),
                     {outlineSourceOption(args), QStringLiteral("group"), QStringLiteral("expanded")},
                     {},
                     0,
                     0,
                     outlineSourceDatabaseUse(args)};
    const Invocation invocation = parseAndOpen(args, spec);
    // A missing and an empty `--group` are refused alike, before the snapshot is read.
    const std::optional<QString> groupId = invocation.arguments.option(QStringLiteral("group"));
    if (!groupId || groupId->isEmpty())
        throw UsageError(QStringLiteral("missing --group\n") + spec.usage);
    const CanvasSnapshot snapshot = readOutlineSnapshot(invocation, spec.usage);
    const GroupMembersPresentation presentation =
        GroupMembersPresentation::build(*groupId, snapshot.groups, snapshot.cards, snapshot.refsById);
    // Made an array explicitly: a default `nlohmann::json` is null, so a result without rows would
    // print as null instead of [].
    nlohmann::json rows = nlohmann::json::array();
    for (const auto &row : presentation.displayRows(outlineIdList(invocation.arguments, QStringLiteral("expanded"))))
        rows.push_back(membersRowJson(row));
    // "memberCount" comes from the presentation and need not equal the length of "rows", which
    // also holds heads, show-all rows and placeholders.
    printLine(QString::fromStdString(
        nlohmann::json{{"group", groupId->toStdString()}, {"memberCount", presentation.memberCount}, {"rows", rows}}
            .dump(2)));
    return kExitSuccess;
}

// Constructed during static initialisation, so the command is registered before `main` looks it
// up. The registry uses `emplace`, so a second command with the same name would be ignored.
const Registrar membersCommand({"members", "prints the member rows of a group or block of a space or snapshot",
                                members});

} // namespace

} // namespace zelvo::kitctl
