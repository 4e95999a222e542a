#pragma once

class QString;

namespace zelvo {

class Database;

/// The bodies of the schema migrations that transform existing rows. Each runs on the open write transaction of its
/// migration; failures of the disk or of parsing are absorbed per row, anything else fails the migration.
class SchemaDataMigrations final
{
public:
    SchemaDataMigrations() = delete;

    /// "v14": references typed "other" get the type their file name now infers, when it is a known one.
    static void reinferOtherFileTypes(Database &db);
    /// "v15": "device_id" from the disk for every reference whose file still has the stored inode.
    static void backfillDeviceIds(Database &db);
    /// "v16": "volume_uuid" (NULL when the volume has none) and "device_id" again, as in `backfillDeviceIds`.
    static void backfillVolumeIdentities(Database &db);
    /// "v15"/"v16": merges duplicate references of one file; its own verification failing fails the migration.
    static void mergeFileRefIdentities(Database &db, const QString &event);
    /// "v22": a top-level group takes the highest z-order of the cards in it or its direct child groups, a child
    /// group that of its parent.
    static void backfillGroupZOrders(Database &db);
    /// "v36": calendar slots from due dates or modification times, and calendar configurations without stages.
    /// Expects the columns "due_date" and "due_date_source"; it does not drop them.
    static void calendarSlotsFromDates(Database &db);
};

} // namespace zelvo
