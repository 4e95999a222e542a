// `kitctl relations list`: the stored relation groups of a database file, with their members, evidence and the
// explanation the related-files list shows.

#include "tools/kitctl/kitctl.h"
#include "tools/kitctl/relations_dispatch.h"

#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/stored_date.h"
#include "kit/relations/related_files_localization.h"
#include "kit/relations/relation_store.h"

#include <QFileInfo>
#include <QHash>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace zelvo::kitctl {

namespace {

using nlohmann::json;

const char *const kListUsage = "list --db FILE [--space ID]";

/// Raised for a malformed command line; reported as a usage error.
struct UsageError
{
    QString message;
};

/// The one place where this command reads its arguments.
struct Arguments
{
    QString database;
    std::optional<QString> space;
};

Arguments parse(const QStringList &args)
{
    Arguments parsed;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const bool takesValue = arg == QLatin1String("--db") || arg == QLatin1String("--space");
        if (!takesValue)
            throw UsageError{QStringLiteral("usage: kitctl relations %1").arg(QString::fromLatin1(kListUsage))};
        if (i + 1 >= args.size())
            throw UsageError{QStringLiteral("missing value for %1").arg(arg)};
        (arg == QLatin1String("--db") ? parsed.database : parsed.space.emplace()) = args.at(++i);
    }
    if (parsed.database.isEmpty())
        throw UsageError{QStringLiteral("missing --db FILE")};
    return parsed;
}

/// Opens an existing, fully migrated database; a missing file is an error rather than a new empty database.
std::shared_ptr<DatabaseQueue> openDatabase(const QString &path)
{
    if (!QFileInfo::exists(path))
        throw UsageError{QStringLiteral("no database file: %1").arg(path)};
    auto queue = DatabaseQueue::open(path);
    const DatabaseMigrator migrator = DatabaseManager::migrator();
    if (!queue->read([&](Database &db) { return migrator.hasCompletedMigrations(db); }))
        throw UsageError{QStringLiteral("database is not fully migrated (see kitctl db migrate): %1").arg(path)};
    return queue;
}

json optionalText(const std::optional<QString> &value)
{
    return value ? json(value->toStdString()) : json(nullptr);
}

/// The stored evidence as JSON when it parses, else as the stored text.
json evidenceJson(const std::optional<QString> &evidence)
{
    if (!evidence)
        return nullptr;
    const QByteArray utf8 = evidence->toUtf8();
    json parsed = json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
    return parsed.is_discarded() ? json(evidence->toStdString()) : parsed;
}

json groupJson(const RelationStore::GroupWithMembers &stored, const QHash<QString, QString> &paths,
               const RelatedFilesLocalization::Context &context)
{
    const RelationGroupRecord &group = stored.group;
    json members = json::array();
    for (const RelationMemberRecord &member : stored.members) {
        members.push_back({{"refId", member.refId.toStdString()},
                           {"role", member.role ? json(relationRoleRawValue(*member.role).toStdString()) : json(nullptr)},
                           {"path", optionalText(paths.contains(member.refId) ? std::optional(paths.value(member.refId))
                                                                              : std::nullopt)}});
    }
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
                {"evidenceSummary", optionalText(RelatedFilesLocalization::evidenceSummary(
                                        group.kind, group.evidence, group.createdBy, context))},
                {"members", members}};
}

int list(const QStringList &args)
{
    try {
        const Arguments parsed = parse(args);
        const std::shared_ptr<DatabaseQueue> queue = openDatabase(parsed.database);
        const RelationStore store(queue);
        QHash<QString, QString> paths;
        QSet<QString> spaceRefs;
        queue->read([&](Database &db) {
            for (const Row &row : db.fetchAll(QStringLiteral("SELECT id, current_path, session_id FROM file_refs"))) {
                paths.insert(row.text(u"id"), row.text(u"current_path"));
                if (parsed.space && row.optionalText(u"session_id") == parsed.space)
                    spaceRefs.insert(row.text(u"id"));
            }
        });
        const QList<RelationStore::GroupWithMembers> groups
            = parsed.space ? store.groupsContainingAny(spaceRefs) : store.allGroups();
        const RelatedFilesLocalization::Context context = KitTextContext::current();
        json rows = json::array();
        for (const RelationStore::GroupWithMembers &group : groups)
            rows.push_back(groupJson(group, paths, context));
        printLine(json{{"groups", rows}}.dump());
        return 0;
    } catch (const UsageError &error) {
        return failWith(error.message, QStringLiteral("usage"));
    }
}

const RelationsSubcommandRegistrar listCommand({"list", kListUsage, &list});

} // namespace

} // namespace zelvo::kitctl
