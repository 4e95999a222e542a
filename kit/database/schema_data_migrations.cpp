#include "kit/database/schema_data_migrations.h"

#include "kit/database/block_config.h"
#include "kit/database/calendar_day.h"
#include "kit/database/database.h"
#include "kit/database/file_ref_identity_migration.h"
#include "kit/database/file_stat.h"
#include "kit/database/file_type.h"
#include "kit/database/json_decoding_error.h"
#include "kit/database/volume_identity.h"

#include <nlohmann/json.hpp>

#include <QHash>

#include <ctime>

namespace zelvo {

namespace {

/// The file status at `path` when the file there still has `storedInode`; nothing when it is gone, unreadable or
/// replaced by another file.
std::optional<FileStat> statIfSameInode(const QString &path, qint64 storedInode)
{
    try {
        FileStat stat = FileStat::at(path);
        if (stat.inode != storedInode)
            return std::nullopt;
        return stat;
    } catch (const FileStatError &) {
        return std::nullopt;
    }
}

std::vector<Row> referencesWithInode(Database &db)
{
    return db.fetchAll(QStringLiteral("SELECT id, current_path, inode\n"
                                      "FROM file_refs\n"
                                      "WHERE inode IS NOT NULL"));
}

/// The local calendar day of a modification time in nanoseconds since 1970, in the process's current time zone.
std::optional<QString> localDayOfNanoseconds(qint64 nanoseconds)
{
    constexpr qint64 perSecond = 1'000'000'000;
    qint64 seconds = nanoseconds / perSecond;
    if (nanoseconds % perSecond < 0)
        --seconds; // the day of the instant, also before 1970
    const std::time_t time = std::time_t(seconds);
    std::tm local{};
    if (!localtime_r(&time, &local))
        return std::nullopt;
    return QString::asprintf("%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

/// True when the configuration text asks the calendar to file cards by modification time. Anything that does not
/// parse, or has another shape, means due dates.
bool usesModificationTimes(const QString &configText)
{
    const nlohmann::json json = nlohmann::json::parse(configText.toStdString(), nullptr, false);
    if (!json.is_object())
        return false;
    const auto calendar = json.find("calendar");
    if (calendar == json.end() || !calendar->is_object())
        return false;
    const auto field = calendar->find("field");
    return field != calendar->end() && field->is_string() && field->get<std::string>() == "modificationTime";
}

/// The day a card files under: its file's modification day, or its file's due date when that is a real day.
std::optional<QString> cardDay(const Row &row, bool byModificationTime)
{
    if (byModificationTime) {
        const SqlValue &mtime = row.value(u"mtime");
        if (mtime.type() != SqlValue::Type::Integer)
            return std::nullopt;
        return localDayOfNanoseconds(mtime.toInt64());
    }
    const SqlValue &dueDate = row.value(u"due_date");
    if (dueDate.type() != SqlValue::Type::Text)
        return std::nullopt;
    const std::optional<CalendarDay> day = CalendarDay::fromRawValue(dueDate.toText());
    if (!day)
        return std::nullopt;
    return day->rawValue();
}

std::vector<Row> cardsWithFileDates(Database &db, const QString &groupId)
{
    // One indexed lookup per group ("cards_on_group_id"), so the work grows with the cards visited only.
    return db.fetchAll(QStringLiteral("SELECT c.id, c.slot, f.due_date, f.mtime FROM cards c\n"
                                      "JOIN file_refs f ON f.id = c.file_ref_id\n"
                                      "WHERE c.group_id = ?"),
                       {groupId});
}

} // namespace

void SchemaDataMigrations::reinferOtherFileTypes(Database &db)
{
    const std::vector<Row> rows =
        db.fetchAll(QStringLiteral("SELECT id, current_path FROM file_refs WHERE file_type = 'other'"));
    for (const Row &row : rows) {
        const FileType type = inferFileType(row[1].toText());
        if (type == FileType::Other)
            continue;
        db.execute(QStringLiteral("UPDATE file_refs SET file_type = ? WHERE id = ?"),
                   {fileTypeRawValue(type), row[0]});
    }
}

void SchemaDataMigrations::backfillDeviceIds(Database &db)
{
    for (const Row &row : referencesWithInode(db)) {
        const std::optional<FileStat> stat = statIfSameInode(row[1].toText(), row[2].toInt64());
        if (!stat)
            continue;
        db.execute(QStringLiteral("UPDATE file_refs SET device_id = ? WHERE id = ?"), {stat->deviceID, row[0]});
    }
}

void SchemaDataMigrations::backfillVolumeIdentities(Database &db)
{
    for (const Row &row : referencesWithInode(db)) {
        const QString path = row[1].toText();
        const std::optional<FileStat> stat = statIfSameInode(path, row[2].toInt64());
        if (!stat)
            continue;
        db.execute(QStringLiteral("UPDATE file_refs SET volume_uuid = ?, device_id = ? WHERE id = ?"),
                   {VolumeIdentity::uuid(path), stat->deviceID, row[0]});
    }
}

void SchemaDataMigrations::mergeFileRefIdentities(Database &db, const QString &event)
{
    FileRefIdentityMigration::run(db, event);
}

void SchemaDataMigrations::backfillGroupZOrders(Database &db)
{
    // Set-based: every card contributes its z-order to its own group and to that group's parent, and each top-level
    // group takes the highest contribution (0 without any). A correlated subquery per group would scan "groups" once
    // per group, as "parent_id" has no index.
    db.execute(QStringLiteral("UPDATE groups SET z_order = 0 WHERE parent_id IS NULL"));
    db.execute(QStringLiteral("UPDATE groups AS root\n"
                              "SET z_order = highest.z\n"
                              "FROM (\n"
                              "    SELECT root_id, MAX(z) AS z FROM (\n"
                              "        SELECT c.group_id AS root_id, c.z_order AS z FROM cards c\n"
                              "        WHERE c.group_id IS NOT NULL\n"
                              "        UNION ALL\n"
                              "        SELECT g.parent_id, c.z_order FROM cards c JOIN groups g ON g.id = c.group_id\n"
                              "        WHERE g.parent_id IS NOT NULL\n"
                              "    )\n"
                              "    GROUP BY root_id\n"
                              ") AS highest\n"
                              "WHERE highest.root_id = root.id AND root.parent_id IS NULL"));
    db.execute(QStringLiteral("UPDATE groups AS child\n"
                              "SET z_order = COALESCE((\n"
                              "    SELECT root.z_order FROM groups root WHERE root.id = child.parent_id\n"
                              "), 0)\n"
                              "WHERE child.parent_id IS NOT NULL"));
}

void SchemaDataMigrations::calendarSlotsFromDates(Database &db)
{
    tzset(); // the local day follows the time zone in force now, not the one seen at the first conversion

    const std::vector<Row> calendars =
        db.fetchAll(QStringLiteral("SELECT id, block_config FROM groups WHERE kind = 'calendar'"));
    if (calendars.empty())
        return;

    // The direct child groups of every calendar group, read in one pass over "groups".
    QHash<QString, QStringList> childGroups;
    for (const Row &row : db.fetchAll(QStringLiteral("SELECT g.id, g.parent_id FROM groups g\n"
                                                     "JOIN groups p ON p.id = g.parent_id\n"
                                                     "WHERE p.kind = 'calendar' AND g.id <> p.id"))) {
        childGroups[row[1].toText()].append(row[0].toText());
    }

    for (const Row &calendar : calendars) {
        const QString groupId = calendar[0].toText();
        const QString configText = calendar[1].isNull() ? QStringLiteral("{}") : calendar[1].toText();
        const bool byModificationTime = usesModificationTimes(configText);

        // Direct cards: an unsorted card files under its day, or stays unsorted; a card with a slot keeps it.
        for (const Row &card : cardsWithFileDates(db, groupId)) {
            db.execute(QStringLiteral("UPDATE cards SET slot = ?, slot_entered_at = NULL WHERE id = ? AND slot IS NULL"),
                       {cardDay(card, byModificationTime), card[0]});
        }

        // A child group files under the earliest day of its cards, unless it already has a slot.
        for (const QString &childId : childGroups.value(groupId)) {
            std::optional<QString> earliest;
            for (const Row &card : cardsWithFileDates(db, childId)) {
                const std::optional<QString> day = cardDay(card, byModificationTime);
                if (day && (!earliest || *day < *earliest))
                    earliest = day;
            }
            if (earliest)
                db.execute(QStringLiteral("UPDATE groups SET slot = ? WHERE id = ? AND slot IS NULL"),
                           {*earliest, childId});
        }

        // Calendar blocks store no stages any more; the old "field" member goes with this rewrite.
        try {
            BlockConfig config = BlockConfig::fromJsonText(configText);
            config.stages.clear();
            db.execute(QStringLiteral("UPDATE groups SET block_config = ? WHERE id = ?"),
                       {config.toPlainJson(), groupId});
        } catch (const JsonDecodingError &) {
            // Not a block configuration: left as it is.
        } catch (const nlohmann::json::exception &) {
        }
    }
}

} // namespace zelvo
