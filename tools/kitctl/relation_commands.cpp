// `kitctl relations list`: the stored relation groups of a database file, with their members, evidence and the
// explanation the related-files list shows.

#include "tools/kitctl/kitctl.h"
#include "tools/kitctl/relations_dispatch.h"

#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/stored_date.h"
#include "kit/relations/related_files_localization.h"
#include "kit/relations/relation_store.h"

#include <QHash>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

// Used twice: listRelations puts "usage: kitctl relations" in front of it, and the registrar at
// the end passes it as it stands.
const char *const kRelationsListUsage = "list --db FILE [--space ID]";

// Absent text becomes JSON null, while an empty stored text stays "".
json optionalRelationText(const std::optional<QString> &value)
{
    return value ? json(value->toStdString()) : json(nullptr);
}

/// The stored evidence as JSON when it parses, else as the stored text.
json evidenceJson(const std::optional<QString> &evidence)
{
    if (!evidence)
        return nullptr;
    const QByteArray utf8 = evidence->toUtf8();
    // The last argument turns exceptions off, so malformed text gives a discarded value instead of
    // throwing.
    json parsed = json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
    // Stored {"a":1} is printed as an object and abc as the string "abc"; text that happens to be
    // valid JSON changes type, so 12 comes out as a number.
    return parsed.is_discarded() ? json(evidence->toStdString()) : parsed;
}

// Joins a stored group with the paths collected by listRelations and the wording made for the
// given context.
json groupJson(const RelationStore::GroupWithMembers &stored, const QHash<QString, QString> &paths,
               const RelatedFilesLocalization::Context &context)
{
    const RelationGroupRecord &group = stored.group;
    json members = json::array();
    for (const RelationMemberRecord &member : stored.members) {
        // The contains test keeps a member without a file_refs row apart from one with an empty
        // path: value() alone would give an empty string for both, whereas here the missing one is
        // null.
        members.push_back({{"refId", member.refId.toStdString()},
                           {"role", member.role ? json(relationRoleRawValue(*member.role).toStdString()) : json(nullptr)},
                           {"path", optionalRelationText(paths.contains(member.refId)
                                                             ? std::optional(paths.value(member.refId))
                                                             : std::nullopt)}});
    }
    // Stored and derived forms are printed side by side: storedExplain and evidence come from the
    // record, explanation and evidenceSummary are worded from it for the context. The explanation
    // also depends on the number of members.
    return json{{"id", group.id.toStdString()},
                {"kind", relationKindRawValue(group.kind).toStdString()},
                {"status", relationStatusRawValue(group.status).toStdString()},
                {"naturalKey", group.naturalKey.toStdString()},
                {"createdBy", group.createdBy.toStdString()},
                {"createdAt", formatStoredDate(group.createdAt).toStdString()},
                {"updatedAt", formatStoredDate(group.updatedAt).toStdString()},
                {"storedExplain", group.explain.toStdString()},
                {"explanation", RelatedFilesLocalization::explain(group.kind, group.explain, group.evidence,
                                                                  group.createdBy, stored.members.size(), context)
                                    .toStdString()},
                {"evidence", evidenceJson(group.evidence)},
                {"evidenceSummary", optionalRelationText(RelatedFilesLocalization::evidenceSummary(
                                                group.kind, group.evidence, group.createdBy, context))},
                {"members", members}};
}

// Collects file paths first, then the groups, and prints them as a single JSON line.
int listRelations(const QStringList &args)
{
    CommandSpec spec;
    spec.usage = QStringLiteral("usage: kitctl relations %1").arg(QString::fromLatin1(kRelationsListUsage));
    spec.valueOptions = {QStringLiteral("space")};
    const Invocation invocation = parseAndOpen(args, spec);
    const std::optional<QString> space = invocation.arguments.option(QStringLiteral("space"));
    const std::shared_ptr<DatabaseQueue> &queue = invocation.db;
    const RelationStore store(queue);
    QHash<QString, QString> paths;
    QSet<QString> spaceRefs;
    queue->read([&](Database &db) {
        // One query loads all paths up front instead of one lookup per member. Rows outside the
        // requested space go into paths too, because a group can also have members from elsewhere.
        for (const Row &row : db.fetchAll(QStringLiteral("SELECT id, current_path, session_id FROM file_refs"))) {
            paths.insert(row.text(u"id"), row.text(u"current_path"));
            // Without the first test, a missing --space would equal a null session_id. With space
            // "A", rows holding "A" are collected and rows holding null are not.
            if (space && row.optionalText(u"session_id") == space)
                spaceRefs.insert(row.text(u"id"));
        }
    });
    // spaceRefs is filled only when a space was given, so the unfiltered listing must take the
    // other branch. A space without files passes an empty set.
    const QList<RelationStore::GroupWithMembers> groups = space ? store.groupsContainingAny(spaceRefs) : store.allGroups();
    const RelatedFilesLocalization::Context context = KitTextContext::current();
    // Made an array up front, so that no groups print as {"groups":[]} and not as null.
    json rows = json::array();
    for (const RelationStore::GroupWithMembers &group : groups)
        rows.push_back(groupJson(group, paths, context));
    printLine(json{{"groups", rows}}.dump());
    return 0;
}

// Registers the subcommand by being constructed during static initialisation, so listRelations
// needs no other caller here.
const RelationsSubcommandRegistrar listCommand({"list", kRelationsListUsage, &listRelations});

} // namespace

} // namespace zelvo::kitctl
