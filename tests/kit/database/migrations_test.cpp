/*
 * Runs single schema migrations over prepared rows and compares what they leave behind. For each
 * version under test, a database is built at the version before, an arrange function inserts rows,
 * the migrator takes one step, and a check function reads the result. Both functions share a
 * Fixture with the database queue and a folder for real files, which the identity migrations read
 * from disk. Two further tests cover a database with an unknown migration and a migration that
 * fails on a foreign key, where the old state must remain.
 */
#include "kit/database/database.h"
#include "kit/database/database_error.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_stat.h"
#include "kit/database/volume_identity.h"

#include "tests/kit/database/raw_rows.h"
#include "tests/support/temp_dir.h"

#include <QDateTime>
#include <QHash>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>
#include <functional>
#include <ostream>

namespace zelvo {

// Readable values in failure messages (internal linkage: other test files may print values their own way).
[[maybe_unused]] static void PrintTo(const SqlValue &value, std::ostream *out)
{
    *out << value.debugText().toStdString();
}

namespace {

qint64 scalar(DatabaseQueue &queue, const QString &sql, const SqlArguments &arguments = {})
{
    return queue.read([&](Database &db) { return db.fetchScalar(sql, arguments)->toInt64(); });
}

// Table and column names cannot be bound as SQL parameters, so they are put into the text; the id
// is bound. The key can be named for tables that are not keyed by "id".
SqlValue columnOf(DatabaseQueue &queue, const char *table, const char *column, const QString &id,
                  const char *key = "id")
{
    return queue.read([&](Database &db) {
        const auto row = db.fetchOne(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                         .arg(QLatin1String(column), QLatin1String(table), QLatin1String(key)),
                                     {id});
        // A missing row gives this marker and not null, so a check for a null column cannot pass
        // because the row is gone.
        return row ? (*row)[0] : SqlValue(QStringLiteral("<no row>"));
    });
}

// The id doubles as the name. Without a parentId the group is a top-level one; a parent has to be
// inserted before its children.
void insertGroup(Database &db, const QString &id, const QString &sessionId, SqlValue parentId = {})
{
    db.execute(QStringLiteral("INSERT INTO groups (id, session_id, name, x, y, w, h, parent_id) "
                              "VALUES (?, ?, ?, 0, 0, 100, 100, ?)"),
               {id, sessionId, id, parentId});
}

/// Answers volume UUIDs from a table, so that the test does not depend on the machine's disks.
class TableVolumes final : public VolumeIdentityResolver
{
public:
    explicit TableVolumes(QHash<QString, QString> uuids) : m_uuids(std::move(uuids)) {}
    // The path is compared as an exact string, and a path that is not in the table has no volume
    // UUID.
    std::optional<QString> uuid(const QString &path) const override
    {
        const auto found = m_uuids.constFind(path);
        if (found == m_uuids.constEnd())
            return std::nullopt;
        return *found;
    }

private:
    QHash<QString, QString> m_uuids;
};

/// Sets TZ for the local-day computation and puts the previous zone back afterwards.
class TimeZoneGuard
{
public:
    // Whether TZ was set is kept apart from its value, since qgetenv gives an empty array both for
    // an unset variable and for an empty one.
    explicit TimeZoneGuard(const char *zone)
        : m_hadZone(qEnvironmentVariableIsSet("TZ")), m_previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // tzset makes the C library take over the changed variable.
        tzset();
    }
    ~TimeZoneGuard()
    {
        if (m_hadZone)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        // Needed again after putting the variable back, or the C library could go on with the
        // test's zone.
        tzset();
    }

private:
    bool m_hadZone;
    QByteArray m_previous;
};

/// What a case gets: the database, and a folder for real files.
struct Fixture
{
    // Both members are borrowed: the queue and the folder belong to the loop of the test and must
    // outlive the Fixture.
    DatabaseQueue &queue;
    const test::TempDir &dir;
};

// The steps run in a fixed order: arrange, environment, migration, release of the environment,
// check. An empty environment function means that nothing has to be replaced.
struct DataMigrationCase
{
    int version; ///< the migration under test; the fixture is migrated to the one before it
    /// Anything that must stay alive while the migration runs (a replaced resolver, a time zone).
    std::function<std::shared_ptr<void>(const Fixture &)> environment;
    // Runs at the version before the migration, so it can use only tables and columns that exist
    // by then.
    std::function<void(Database &, const Fixture &)> arrange;
    // Runs after the environment has been released, so a replaced resolver or time zone no longer
    // applies here.
    std::function<void(const Fixture &)> check;
};

// ---- v11: intent copied into blank descriptions ----------------------------------------------------------------

void arrangeV11(Database &db, const Fixture &)
{
    // Each row is an id, an intent and a description. Blank covers null, the empty string and
    // plain spaces.
    const std::vector<std::tuple<const char *, SqlValue, SqlValue>> rows = {
        {"blank description", "plan", "   "},
        {"written description", "plan", "x"},
        {"blank intent", "  ", SqlValue()},
        {"no description", "plan", SqlValue()},
        {"no intent", SqlValue(), ""},
    };
    for (const auto &[id, intent, description] : rows) {
        raw_rows::insertSession(db, QString::fromUtf8(id));
        db.execute(QStringLiteral("UPDATE sessions SET intent = ?, description = ? WHERE id = ?"),
                   {intent, description, QString::fromUtf8(id)});
    }
}

void checkV11(const Fixture &f)
{
    // An intent of spaces is not copied, so that description stays null. With no intent at all,
    // the empty description stays an empty string and is not turned into null.
    const std::vector<std::pair<const char *, SqlValue>> expected = {
        {"blank description", "plan"}, {"written description", "x"}, {"blank intent", SqlValue()},
        {"no description", "plan"},    {"no intent", ""},
    };
    for (const auto &[id, description] : expected) {
        SCOPED_TRACE(id);
        EXPECT_EQ(columnOf(f.queue, "sessions", "description", QString::fromUtf8(id)), description);
    }
    // The intent is copied and not moved, so the source column keeps its text.
    EXPECT_EQ(columnOf(f.queue, "sessions", "intent", QStringLiteral("blank description")), SqlValue("plan"));
}

// ---- v12: existing summaries marked as AI-written --------------------------------------------------------------

void arrangeV12(Database &db, const Fixture &)
{
    raw_rows::insertSession(db, QStringLiteral("S"));
    // Each row is an id, a summary and its source, pairing written, blank and null summaries with
    // null, empty and "user" sources.
    const std::vector<std::tuple<const char *, SqlValue, SqlValue>> rows = {
        {"U1", "summary", SqlValue()}, {"U2", "  ", SqlValue()}, {"U3", "summary", "user"},
        {"U4", "summary", ""},         {"U5", SqlValue(), SqlValue()},
    };
    for (const auto &[id, summary, source] : rows) {
        // The reference goes in first because the understanding row points at it.
        raw_rows::insertFileRef(db, QString::fromUtf8(id), QStringLiteral("S"), QStringLiteral("/x/") + QString::fromUtf8(id));
        db.execute(QStringLiteral("INSERT INTO understanding (file_ref_id, ai_summary, summary_source) VALUES (?, ?, ?)"),
                   {QString::fromUtf8(id), summary, source});
    }
}

void checkV12(const Fixture &f)
{
    // A written summary with a null or empty source becomes "ai" (U1, U4). A source already set to
    // "user" stays (U3), and a blank or null summary gets no source (U2, U5).
    const std::vector<std::pair<const char *, SqlValue>> expected = {
        {"U1", "ai"}, {"U2", SqlValue()}, {"U3", "user"}, {"U4", "ai"}, {"U5", SqlValue()},
    };
    for (const auto &[id, source] : expected) {
        SCOPED_TRACE(id);
        EXPECT_EQ(columnOf(f.queue, "understanding", "summary_source", QString::fromUtf8(id), "file_ref_id"), source);
    }
}

// ---- v14: "other" re-inferred from the file name ----------------------------------------------------------------

const std::vector<std::tuple<const char *, const char *, const char *, const char *>> kV14Rows = {
    // id, stored type, path, expected type
    {"R1", "other", "/d/Photo.JPG", "image"},
    {"R2", "other", "/d/notes.MD", "doc"},
    {"R3", "other", "/d/backup.tar.gz", "archive"},
    {"R4", "other", "/d/scan.tif", "other"},
    {"R5", "other", "/d/Project.app", "other"},
    {"R6", "doc", "/d/song.mp3", "doc"}, // only rows typed "other" are looked at
};

// Arrange and check go through the same table; the expected type is not used until the check.
void arrangeV14(Database &db, const Fixture &)
{
    raw_rows::insertSession(db, QStringLiteral("S"));
    for (const auto &[id, type, path, expected] : kV14Rows)
        raw_rows::insertFileRef(db, QString::fromUtf8(id), QStringLiteral("S"), QString::fromUtf8(path),
                      QString::fromUtf8(type));
}

void checkV14(const Fixture &f)
{
    for (const auto &[id, type, path, expected] : kV14Rows) {
        SCOPED_TRACE(path);
        // R3 is judged by "gz" alone, and R4 stays "other" because "tif" is not one of the known
        // spellings. R6 would be audio by its name, so its "doc" shows that a type already decided
        // is kept.
        EXPECT_EQ(columnOf(f.queue, "file_refs", "file_type", QString::fromUtf8(id)), SqlValue(expected));
    }
}

// ---- v15 / v16: identities from the disk and the merge of duplicates --------------------------------------------

/// Two references of one existing file in two spaces, each with a card; the older space's reference survives.
void arrangeDuplicatePair(Database &db, const Fixture &f, const QString &path)
{
    // The identity is read from the real file, because the migration looks at the disk again
    // before it treats two rows as one file.
    const FileStat stat = FileStat::at(path);
    // The creation dates decide the outcome: "Old" is from 2023 and "New" from 2024, so D1 stays
    // and D2 goes.
    raw_rows::insertSession(db, QStringLiteral("Old"), QStringLiteral("2023-01-01 00:00:00.000"));
    raw_rows::insertSession(db, QStringLiteral("New"), QStringLiteral("2024-01-01 00:00:00.000"));
    for (const char *id : {"D1", "D2"}) {
        raw_rows::insertFileRef(db, QString::fromUtf8(id), id == QLatin1String("D1") ? QStringLiteral("Old") : QStringLiteral("New"),
                      path, QStringLiteral("doc"), stat.inode, stat.sizeBytes, stat.mtimeNanos);
    }
    raw_rows::insertCard(db, QStringLiteral("CD1"), QStringLiteral("Old"), QStringLiteral("D1"));
    raw_rows::insertCard(db, QStringLiteral("CD2"), QStringLiteral("New"), QStringLiteral("D2"));
    // The note sits on the reference that goes, so it survives only if the merge carries it over
    // to D1.
    db.execute(QStringLiteral("INSERT INTO understanding (file_ref_id, note) VALUES ('D2', 'kept note')"));
    // Two references of a file that is gone cannot be confirmed as one file: both stay.
    const QString gone = f.dir.filePath(QStringLiteral("gone-twice.txt"));
    // G1 and G2 agree in path, inode, size and modification time, which still is not enough
    // without a file to look at.
    raw_rows::insertFileRef(db, QStringLiteral("G1"), QStringLiteral("Old"), gone, QStringLiteral("doc"), 77, 1, 1);
    raw_rows::insertFileRef(db, QStringLiteral("G2"), QStringLiteral("New"), gone, QStringLiteral("doc"), 77, 1, 1);
}

// Used for both v15 and v16, which must reach the same merged state from the same pair.
void checkDuplicatePairMerged(const Fixture &f)
{
    EXPECT_EQ(scalar(f.queue, QStringLiteral("SELECT COUNT(*) FROM file_refs WHERE id IN ('D1', 'D2')")), 1);
    EXPECT_EQ(columnOf(f.queue, "file_refs", "id", QStringLiteral("D1")), SqlValue("D1"));
    EXPECT_EQ(columnOf(f.queue, "cards", "file_ref_id", QStringLiteral("CD1")), SqlValue("D1"));
    // CD2 stays in the space "New" but now shows D1, a reference that belongs to "Old".
    EXPECT_EQ(columnOf(f.queue, "cards", "file_ref_id", QStringLiteral("CD2")), SqlValue("D1"));
    EXPECT_EQ(columnOf(f.queue, "understanding", "note", QStringLiteral("D1"), "file_ref_id"), SqlValue("kept note"));
    EXPECT_EQ(scalar(f.queue, QStringLiteral("SELECT COUNT(*) FROM file_refs WHERE id IN ('G1', 'G2')")), 2);
}

void arrangeV15(Database &db, const Fixture &f)
{
    // This call must come first, since it also creates the sessions "Old" and "New" that the rows
    // below belong to.
    arrangeDuplicatePair(db, f, f.dir.writeFile(QStringLiteral("shared.txt"), "shared"));
    const QString kept = f.dir.writeFile(QStringLiteral("kept.txt"), "kept");
    const QString replaced = f.dir.writeFile(QStringLiteral("replaced.txt"), "replaced");
    // Size and modification time are left out, so the inode alone has to confirm this file.
    raw_rows::insertFileRef(db, QStringLiteral("kept"), QStringLiteral("Old"), kept, QStringLiteral("doc"),
                  FileStat::at(kept).inode);
    raw_rows::insertFileRef(db, QStringLiteral("gone"), QStringLiteral("Old"), f.dir.filePath(QStringLiteral("gone.txt")),
                  QStringLiteral("doc"), 12345);
    // An inode one higher than the real one plays a file that was replaced by another under the
    // same path.
    raw_rows::insertFileRef(db, QStringLiteral("replaced"), QStringLiteral("Old"), replaced, QStringLiteral("doc"),
                  FileStat::at(replaced).inode + 1);
    // Nothing exists at this path and no inode is stored, so there is nothing to compare.
    raw_rows::insertFileRef(db, QStringLiteral("no inode"), QStringLiteral("Old"), kept + QStringLiteral("?"));
}

void checkV15(const Fixture &f)
{
    checkDuplicatePairMerged(f);
    const QString kept = f.dir.filePath(QStringLiteral("kept.txt"));
    // The expected device number is read from the same file at check time, as it differs between
    // machines.
    EXPECT_EQ(columnOf(f.queue, "file_refs", "device_id", QStringLiteral("kept")), SqlValue(FileStat::at(kept).deviceID));
    // A device number is written only where the file on disk has the stored inode, so these rows
    // keep null.
    for (const char *id : {"gone", "replaced", "no inode", "G1"}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(columnOf(f.queue, "file_refs", "device_id", QString::fromUtf8(id)).isNull());
    }
}

std::shared_ptr<void> volumesForV16(const Fixture &f)
{
    // The shared_ptr<void> still destroys the object by its real type, so dropping it ends the
    // replacement of the resolver. One path gets a volume UUID; the shared file has none, so its
    // pair must be merged without one.
    return std::make_shared<ScopedVolumeIdentityResolver>(std::make_shared<TableVolumes>(
        QHash<QString, QString>{{f.dir.filePath(QStringLiteral("on-volume.txt")), QStringLiteral("VOLUME-A")}}));
}

void arrangeV16(Database &db, const Fixture &f)
{
    // Written at "v15" without a device number, as a reference added after that migration might be: "v16" fills
    // it in and then merges the pair.
    arrangeDuplicatePair(db, f, f.dir.writeFile(QStringLiteral("shared.txt"), "shared"));
    const QString onVolume = f.dir.writeFile(QStringLiteral("on-volume.txt"), "a");
    const QString noVolume = f.dir.writeFile(QStringLiteral("no-volume.txt"), "b");
    // Has the inode but no device number or volume, both of which the migration is to fill in.
    raw_rows::insertFileRef(db, QStringLiteral("on volume"), QStringLiteral("Old"), onVolume, QStringLiteral("doc"),
                  FileStat::at(onVolume).inode);
    raw_rows::insertFileRef(db, QStringLiteral("no volume"), QStringLiteral("Old"), noVolume, QStringLiteral("doc"),
                  FileStat::at(noVolume).inode);
    raw_rows::insertFileRef(db, QStringLiteral("gone"), QStringLiteral("Old"), f.dir.filePath(QStringLiteral("gone.txt")),
                  QStringLiteral("doc"), 12345);
    // A device number read earlier is written again from the disk.
    db.execute(QStringLiteral("UPDATE file_refs SET device_id = -1 WHERE id IN ('on volume', 'gone')"));
}

void checkV16(const Fixture &f)
{
    checkDuplicatePairMerged(f);
    // One device number serves both files, since they lie in the same temporary folder.
    const qint64 device = FileStat::at(f.dir.filePath(QStringLiteral("on-volume.txt"))).deviceID;
    EXPECT_EQ(columnOf(f.queue, "file_refs", "volume_uuid", QStringLiteral("on volume")), SqlValue("VOLUME-A"));
    EXPECT_EQ(columnOf(f.queue, "file_refs", "device_id", QStringLiteral("on volume")), SqlValue(device));
    // An unknown volume does not hold back the device number, which the next check expects to be
    // filled in.
    EXPECT_TRUE(columnOf(f.queue, "file_refs", "volume_uuid", QStringLiteral("no volume")).isNull());
    EXPECT_EQ(columnOf(f.queue, "file_refs", "device_id", QStringLiteral("no volume")), SqlValue(device));
    EXPECT_TRUE(columnOf(f.queue, "file_refs", "volume_uuid", QStringLiteral("gone")).isNull());
    // With no file to read, the earlier number is left alone and not cleared to null.
    EXPECT_EQ(columnOf(f.queue, "file_refs", "device_id", QStringLiteral("gone")), SqlValue(-1));
}

// ---- v22: z-order of groups from their cards --------------------------------------------------------------------

void arrangeV22(Database &db, const Fixture &)
{
    raw_rows::insertSession(db, QStringLiteral("S"));
    // Parents go in before children. The groups "empty" and "child2" get no cards, the first
    // without a parent and the second below one that has a card.
    insertGroup(db, QStringLiteral("top"), QStringLiteral("S"));
    insertGroup(db, QStringLiteral("child"), QStringLiteral("S"), QStringLiteral("top"));
    insertGroup(db, QStringLiteral("empty"), QStringLiteral("S"));
    insertGroup(db, QStringLiteral("top2"), QStringLiteral("S"));
    insertGroup(db, QStringLiteral("child2"), QStringLiteral("S"), QStringLiteral("top2"));
    // Each row is an id, a group and a z-order. The loose card has the highest value, 40, so it
    // would show up at once if cards outside a group were counted.
    const std::vector<std::tuple<const char *, const char *, qint64>> cards = {
        {"c1", "top", 3}, {"c2", "top", 7}, {"c3", "child", 9}, {"c4", "top2", 5}, {"loose", nullptr, 40},
    };
    for (const auto &[id, group, z] : cards) {
        raw_rows::insertFileRef(db, QString::fromUtf8(id), QStringLiteral("S"), QStringLiteral("/z/") + QString::fromUtf8(id));
        raw_rows::insertCard(db, QString::fromUtf8(id), QStringLiteral("S"), QString::fromUtf8(id),
                   group ? SqlValue(group) : SqlValue(), z);
    }
}

void checkV22(const Fixture &f)
{
    // "top" gets 9 from its child's card, although its own cards reach only 7. "child2" has no
    // cards and ends at 5 like its parent "top2", while "empty" has neither cards nor a parent and
    // gets 0.
    const std::vector<std::pair<const char *, qint64>> expected = {
        {"top", 9}, {"child", 9}, {"empty", 0}, {"top2", 5}, {"child2", 5},
    };
    for (const auto &[id, z] : expected) {
        SCOPED_TRACE(id);
        EXPECT_EQ(columnOf(f.queue, "groups", "z_order", QString::fromUtf8(id)), SqlValue(z));
    }
}

// ---- v24: language anchor of databases that already hold spaces -------------------------------------------------

void arrangeV24(Database &db, const Fixture &)
{
    // Two spaces show that the anchor is written once for the database and not once for each
    // space.
    raw_rows::insertSession(db, QStringLiteral("S1"));
    raw_rows::insertSession(db, QStringLiteral("S2"));
}

void checkV24(const Fixture &f)
{
    EXPECT_EQ(scalar(f.queue, QStringLiteral("SELECT COUNT(*) FROM app_meta")), 1);
    // The rows of app_meta are found by their "key" column, so the default "id" does not fit here.
    EXPECT_EQ(columnOf(f.queue, "app_meta", "value", QStringLiteral("language_anchor"), "key"), SqlValue("zh-Hans"));
}

// ---- v29: "file_refs" rebuilt with a nullable space -------------------------------------------------------------

const char *const kV29Columns = "id, session_id, bookmark_data, inode, original_path, current_path, file_type, "
                                "status, size_bytes, mtime, aspect_ratio, native_meta, device_id, volume_uuid, "
                                "item_kind";

// Reference F has a different value in each column, so a column that is lost or swapped while the
// table is rebuilt shows up in the check. The rows after it hang on F in six other tables.
void arrangeV29(Database &db, const Fixture &)
{
    raw_rows::insertSession(db, QStringLiteral("S"));
    db.execute(QStringLiteral("INSERT INTO file_refs (%1) VALUES "
                              "('F', 'S', x'BEEF', 11, '/o/f.png', '/c/f.png', 'image', 'relocated', 22, 33, 1.5, "
                              "'{\"kind\":\"image\"}', 44, 'VOL', 'file')")
                   .arg(QLatin1String(kV29Columns)));
    // A second reference is needed because an association joins two of them.
    raw_rows::insertFileRef(db, QStringLiteral("F2"), QStringLiteral("S"), QStringLiteral("/c/g.txt"));
    raw_rows::insertCard(db, QStringLiteral("C"), QStringLiteral("S"), QStringLiteral("F"));
    db.execute(QStringLiteral("INSERT INTO understanding (file_ref_id, ai_summary) VALUES ('F', 'summary')"));
    db.execute(QStringLiteral("INSERT INTO plans (id, session_id, kind, status, created_at) "
                              "VALUES ('P', 'S', 'organize', 'draft', ?)"),
               {raw_rows::kDate});
    db.execute(QStringLiteral("INSERT INTO plan_items (id, plan_id, file_ref_id, op, from_path, to_path) "
                              "VALUES ('PI', 'P', 'F', 'move', '/c/f.png', '/d/f.png')"));
    db.execute(QStringLiteral("INSERT INTO relation_groups (id, kind, status, natural_key, explain, created_at, "
                              "updated_at) VALUES ('RG', 'version_cluster', 'detected', 'k', 'e', ?, ?)"),
               {raw_rows::kDate, raw_rows::kDate});
    // The member row points at both the group 'RG' and the reference F, so it has to follow them.
    db.execute(QStringLiteral("INSERT INTO relation_members (group_id, ref_id) VALUES ('RG', 'F')"));
    db.execute(QStringLiteral("INSERT INTO associations (id, session_id, from_ref_id, to_ref_id, created_at) "
                              "VALUES ('A', 'S', 'F', 'F2', ?)"),
               {raw_rows::kDate});
    db.execute(QStringLiteral("INSERT INTO shelf_items (id, file_ref_id, sort_order, added_at) VALUES ('SH', 'F', 0, ?)"),
               {raw_rows::kDate});
}

void checkV29(const Fixture &f)
{
    const Row row = f.queue.read([](Database &db) {
        return *db.fetchOne(QStringLiteral("SELECT %1 FROM file_refs WHERE id = 'F'").arg(QLatin1String(kV29Columns)));
    });
    const std::vector<SqlValue> expected = {"F",      "S",     QByteArray::fromHex("BEEF"), 11, "/o/f.png",
                                            "/c/f.png", "image", "relocated", 22, 33, 1.5, "{\"kind\":\"image\"}",
                                            44,      "VOL",   "file"};
    // The loop indexes both lists by position, so their lengths must agree before it starts.
    ASSERT_EQ(row.columnCount(), int(expected.size()));
    for (int i = 0; i < row.columnCount(); ++i)
        EXPECT_EQ(row[i], expected[size_t(i)]) << row.columnName(i).toStdString();

    // In SQLite, dropping a table while foreign keys are enforced first deletes its rows, and the
    // deletes cascade. One row left in each of these tables shows that the rebuild did not set
    // that off.
    for (const char *table : {"cards", "understanding", "plan_items", "relation_members", "associations",
                              "shelf_items"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(scalar(f.queue, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))), 1);
    }
    EXPECT_EQ(scalar(f.queue, QStringLiteral("SELECT COUNT(*) FROM file_refs")), 2);
    // Dropping a table also drops its indexes, so the index has to be made again on the new table
    // under its old name.
    EXPECT_EQ(scalar(f.queue, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' "
                                             "AND name = 'file_refs_on_session_id' AND tbl_name = 'file_refs'")),
              1);
    // No table named file_refs_v29 may be left once the migration is over.
    EXPECT_EQ(scalar(f.queue, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'file_refs_v29'")), 0);

    // A reference that belongs to no space can now be stored, and the foreign keys still point at "file_refs".
    f.queue.write([](Database &db) { raw_rows::insertFileRef(db, QStringLiteral("N"), SqlValue(), QStringLiteral("/n")); });
    EXPECT_TRUE(columnOf(f.queue, "file_refs", "session_id", QStringLiteral("N")).isNull());
    // Deleting F must take its card and its shelf item along. If the foreign keys had followed
    // another table name during the rebuild, this cascade would not reach them.
    f.queue.write([](Database &db) { db.execute(QStringLiteral("DELETE FROM file_refs WHERE id = 'F'")); });
    EXPECT_EQ(scalar(f.queue, QStringLiteral("SELECT COUNT(*) FROM cards")), 0);
    EXPECT_EQ(scalar(f.queue, QStringLiteral("SELECT COUNT(*) FROM shelf_items")), 0);
}

// ---- v36: calendar slots from due dates or modification times --------------------------------------------------

qint64 nanosecondsAt(int year, int month, int day, int hour)
{
    // The time is built in UTC, so the stored number does not depend on the zone the test machine
    // runs in.
    return QDateTime(QDate(year, month, day), QTime(hour, 0), Qt::UTC).toSecsSinceEpoch() * 1'000'000'000;
}

/// A card of its own file, with the file's due date and modification time.
void cardWithDates(Database &db, const QString &id, const QString &groupId, SqlValue dueDate, SqlValue mtime = {},
                   SqlValue slot = {}, SqlValue enteredAt = {})
{
    raw_rows::insertFileRef(db, id, QStringLiteral("S"), QStringLiteral("/cal/") + id, QStringLiteral("doc"), {}, {}, mtime);
    // These two columns are dropped by v36, so the helper works only on a database from before
    // that migration.
    db.execute(QStringLiteral("UPDATE file_refs SET due_date = ?, due_date_source = 'user' WHERE id = ?"),
               {dueDate, id});
    raw_rows::insertCard(db, id, QStringLiteral("S"), id, groupId);
    db.execute(QStringLiteral("UPDATE cards SET slot = ?, slot_entered_at = ? WHERE id = ?"), {slot, enteredAt, id});
}

// A block is a group row with a kind, a configuration and perhaps a slot set afterwards. The
// parent has to be inserted before its children.
void insertBlock(Database &db, const QString &id, const char *kind, SqlValue config, SqlValue parentId = {},
                 SqlValue slot = {})
{
    insertGroup(db, id, QStringLiteral("S"), parentId);
    db.execute(QStringLiteral("UPDATE groups SET kind = ?, block_config = ?, slot = ? WHERE id = ?"),
               {kind, config, slot, id});
}

// Contains both things the migration takes out: the "field" member and a stage.
const char *const kDueDateConfig =
    R"({"calendar":{"field":"dueDate","mode":"month","weekStart":"2024-03-01"},"stages":[{"id":"s1","name":"One"}]})";
// Selects modification times. It has no "stages" member, and the check expects the text to come
// out unchanged.
const char *const kModificationTimeConfig =
    R"({"calendar":{"field":"modificationTime","mode":"week","weekStart":"2024-03-04"}})";

void arrangeV36(Database &db, const Fixture &)
{
    raw_rows::insertSession(db, QStringLiteral("S"));

    insertBlock(db, QStringLiteral("due"), "calendar", kDueDateConfig);
    // The slot is empty but its entry time is set. When the migration fills the slot, it must
    // clear that time.
    cardWithDates(db, QStringLiteral("due 03-05"), QStringLiteral("due"), "2024-03-05", {}, {}, raw_rows::kDate);
    // A slot that is already set wins over the due date and keeps its entry time.
    cardWithDates(db, QStringLiteral("has slot"), QStringLiteral("due"), "2024-03-09", {}, "later", raw_rows::kDate);
    // A day that does not exist in the calendar gives no slot.
    cardWithDates(db, QStringLiteral("feb 30"), QStringLiteral("due"), "2024-02-30");
    // Month and day need two digits each, so this text is not taken as a date.
    cardWithDates(db, QStringLiteral("unpadded"), QStringLiteral("due"), "2024-3-5");
    cardWithDates(db, QStringLiteral("no due date"), QStringLiteral("due"), SqlValue());
    insertBlock(db, QStringLiteral("child"), "plain", SqlValue(), QStringLiteral("due"));
    // The earliest day in the group counts, not the first one inserted: 2024-03-02 is chosen over
    // 2024-03-09, and the card without a date is passed over.
    cardWithDates(db, QStringLiteral("child 03-09"), QStringLiteral("child"), "2024-03-09");
    cardWithDates(db, QStringLiteral("child 03-02"), QStringLiteral("child"), "2024-03-02");
    cardWithDates(db, QStringLiteral("child none"), QStringLiteral("child"), SqlValue());
    // The group has a slot of its own, which must stay although its card has a usable day.
    insertBlock(db, QStringLiteral("child with slot"), "plain", SqlValue(), QStringLiteral("due"), "earlier");
    cardWithDates(db, QStringLiteral("child with slot 03-01"), QStringLiteral("child with slot"), "2024-03-01");
    insertBlock(db, QStringLiteral("child without days"), "plain", SqlValue(), QStringLiteral("due"));
    // The only card has an impossible date, so the group has no day to take and stays without a
    // slot.
    cardWithDates(db, QStringLiteral("child feb 30"), QStringLiteral("child without days"), "2024-02-30");
    // Only direct child groups count: a grandchild's early day changes nothing.
    insertBlock(db, QStringLiteral("grandchild"), "plain", SqlValue(), QStringLiteral("child"));
    cardWithDates(db, QStringLiteral("grandchild 01-01"), QStringLiteral("grandchild"), "2024-01-01");

    // 20:00 UTC is already the next day in the test's zone (UTC+9).
    insertBlock(db, QStringLiteral("mtime"), "calendar", kModificationTimeConfig);
    // 20:00 UTC on 5 March is 05:00 on 6 March at UTC+9, so the slot is 2024-03-06. The due date
    // in January must be ignored, as the block goes by modification time.
    cardWithDates(db, QStringLiteral("late evening"), QStringLiteral("mtime"), "2024-01-15",
                  nanosecondsAt(2024, 3, 5, 20));
    // Without a modification time the card gets no slot; the due date is not used in its place.
    cardWithDates(db, QStringLiteral("no mtime"), QStringLiteral("mtime"), "2024-01-15", SqlValue());
    insertBlock(db, QStringLiteral("mtime child"), "plain", SqlValue(), QStringLiteral("mtime"));
    // 01:00 UTC on 7 March is 10:00 on the same day at UTC+9, so the child group gets 2024-03-07.
    cardWithDates(db, QStringLiteral("mtime child card"), QStringLiteral("mtime child"), SqlValue(),
                  nanosecondsAt(2024, 3, 7, 1));

    // A calendar whose configuration is null or cannot be parsed is treated as one that goes by
    // due dates.
    insertBlock(db, QStringLiteral("null config"), "calendar", SqlValue());
    cardWithDates(db, QStringLiteral("april"), QStringLiteral("null config"), "2024-04-01");
    insertBlock(db, QStringLiteral("broken config"), "calendar", "{not json");
    cardWithDates(db, QStringLiteral("broken config card"), QStringLiteral("broken config"), "2024-04-02");

    // Neither this group nor a parent of it is a calendar, so its card gets no slot despite a
    // valid due date.
    insertBlock(db, QStringLiteral("plain"), "plain", SqlValue());
    cardWithDates(db, QStringLiteral("plain card"), QStringLiteral("plain"), "2024-05-05");
}

void checkV36(const Fixture &f)
{
    // Cards lying directly in a calendar get the slot. For "child 03-09" it stays null, because
    // there the day goes to the child group and not to its cards.
    const std::vector<std::tuple<const char *, SqlValue, SqlValue>> cards = {
        // card, slot, slot_entered_at
        {"due 03-05", "2024-03-05", SqlValue()},
        {"has slot", "later", raw_rows::kDate},
        {"feb 30", SqlValue(), SqlValue()},
        {"unpadded", SqlValue(), SqlValue()},
        {"no due date", SqlValue(), SqlValue()},
        {"child 03-09", SqlValue(), SqlValue()},
        {"late evening", "2024-03-06", SqlValue()},
        {"no mtime", SqlValue(), SqlValue()},
        {"april", "2024-04-01", SqlValue()},
        {"broken config card", "2024-04-02", SqlValue()},
        {"plain card", SqlValue(), SqlValue()},
    };
    for (const auto &[id, slot, enteredAt] : cards) {
        SCOPED_TRACE(id);
        EXPECT_EQ(columnOf(f.queue, "cards", "slot", QString::fromUtf8(id)), slot);
        EXPECT_EQ(columnOf(f.queue, "cards", "slot_entered_at", QString::fromUtf8(id)), enteredAt);
    }

    // Slots go to the direct children of a calendar; the calendar "due" itself has no day and
    // stays null.
    const std::vector<std::pair<const char *, SqlValue>> groups = {
        {"child", "2024-03-02"}, {"child with slot", "earlier"}, {"child without days", SqlValue()},
        {"grandchild", SqlValue()}, {"mtime child", "2024-03-07"}, {"due", SqlValue()},
    };
    for (const auto &[id, slot] : groups) {
        SCOPED_TRACE(id);
        EXPECT_EQ(columnOf(f.queue, "groups", "slot", QString::fromUtf8(id)), slot);
    }

    // A decodable configuration loses its stages and the old "field" member; others are left as they were.
    const QString rewritten = columnOf(f.queue, "groups", "block_config", QStringLiteral("due")).toText();
    // Both sides are compared as parsed JSON, so the order of members and the spacing of the
    // rewritten text do not matter.
    EXPECT_EQ(nlohmann::json::parse(rewritten.toStdString()),
              nlohmann::json::parse(R"({"calendar":{"mode":"month","weekStart":"2024-03-01"},"stages":[]})"));
    // These texts are compared as they stand, since an untouched configuration must not even be
    // reformatted.
    EXPECT_EQ(columnOf(f.queue, "groups", "block_config", QStringLiteral("mtime")), SqlValue(kModificationTimeConfig));
    EXPECT_TRUE(columnOf(f.queue, "groups", "block_config", QStringLiteral("null config")).isNull());
    EXPECT_EQ(columnOf(f.queue, "groups", "block_config", QStringLiteral("broken config")), SqlValue("{not json"));

    const QStringList columns = f.queue.read([](Database &db) {
        QStringList names;
        for (const ColumnInfo &column : db.columns(QStringLiteral("file_refs")))
            names.append(column.name);
        return names;
    });
    EXPECT_FALSE(columns.contains(QStringLiteral("due_date")));
    EXPECT_FALSE(columns.contains(QStringLiteral("due_date_source")));
    // The 15 columns left are as many as kV29Columns lists, so nothing else was lost along with
    // the two due-date columns.
    EXPECT_EQ(columns.size(), 15);
}

// ---- v37: several cards of one file in a space ------------------------------------------------------------------

void arrangeV37(Database &db, const Fixture &)
{
    raw_rows::insertSession(db, QStringLiteral("S"));
    raw_rows::insertFileRef(db, QStringLiteral("F"), QStringLiteral("S"), QStringLiteral("/f"));
    raw_rows::insertCard(db, QStringLiteral("C1"), QStringLiteral("S"), QStringLiteral("F"));
    // Shows that the rule to be lifted is really in force at v36. SQLite undoes only the failed
    // statement, so C1 is still there afterwards.
    EXPECT_THROW(raw_rows::insertCard(db, QStringLiteral("C2"), QStringLiteral("S"), QStringLiteral("F")), DatabaseError);
}

void checkV37(const Fixture &f)
{
    // The same insert that failed before the migration must now succeed.
    f.queue.write([](Database &db) { raw_rows::insertCard(db, QStringLiteral("C2"), QStringLiteral("S"), QStringLiteral("F")); });
    EXPECT_EQ(scalar(f.queue, QStringLiteral("SELECT COUNT(*) FROM cards WHERE file_ref_id = 'F'")), 2);
    const std::vector<IndexInfo> indexes = f.queue.read([](Database &db) { return db.indexes(QStringLiteral("cards")); });
    // The index keeps its name and columns and loses only its uniqueness, so it can still be
    // looked up by name.
    const auto pair = std::find_if(indexes.begin(), indexes.end(), [](const IndexInfo &index) {
        return index.name == QLatin1String("index_cards_on_session_id_file_ref_id");
    });
    // The iterator is dereferenced next, so a missing index must end the check here.
    ASSERT_NE(pair, indexes.end());
    EXPECT_FALSE(pair->unique);
    EXPECT_EQ(pair->columns, (QStringList{QStringLiteral("session_id"), QStringLiteral("file_ref_id")}));
}

// ---- v43: the top of a space's loose cards read from an index ------------------------------------------------------

void arrangeV43(Database &db, const Fixture &)
{
    raw_rows::insertSession(db, QStringLiteral("S"));
    raw_rows::insertFileRef(db, QStringLiteral("F"), QStringLiteral("S"), QStringLiteral("/f"));
    db.execute(QStringLiteral("INSERT INTO groups (id, session_id, name, x, y, w, h) VALUES ('G', 'S', 'g', 0, 0, 1, 1)"));
    // Three cards of one file in one space are possible since v37. The card in the group lies at
    // 90, far above the loose ones at 3 and 7.
    raw_rows::insertCard(db, QStringLiteral("L1"), QStringLiteral("S"), QStringLiteral("F"), {}, 3);
    raw_rows::insertCard(db, QStringLiteral("L2"), QStringLiteral("S"), QStringLiteral("F"), {}, 7);
    raw_rows::insertCard(db, QStringLiteral("M"), QStringLiteral("S"), QStringLiteral("F"), QStringLiteral("G"), 90);
}

void checkV43(const Fixture &f)
{
    const std::vector<IndexInfo> indexes = f.queue.read([](Database &db) { return db.indexes(QStringLiteral("cards")); });
    const auto index = std::find_if(indexes.begin(), indexes.end(), [](const IndexInfo &each) {
        return each.name == QLatin1String("index_cards_on_session_id_group_id_z_order");
    });
    ASSERT_NE(index, indexes.end());
    EXPECT_FALSE(index->unique);
    // The order of the columns matters: with the space and the group fixed by the query, the
    // entries are sorted by z_order, and the highest one is simply the last of that range.
    EXPECT_EQ(index->columns,
              (QStringList{QStringLiteral("session_id"), QStringLiteral("group_id"), QStringLiteral("z_order")}));
    // The rows stay as they were, and the top of the loose cards is found in the index, not by a scan of the space.
    EXPECT_EQ(scalar(f.queue, QStringLiteral("SELECT COUNT(*) FROM cards")), 3);
    // The answer is 7, from L2; 90 would mean that the card inside the group was counted.
    EXPECT_EQ(scalar(f.queue, QStringLiteral("SELECT MAX(z_order) FROM cards WHERE session_id = 'S' AND group_id IS NULL")),
              7);
    // EXPLAIN QUERY PLAN does not run the query but describes how SQLite would, and names the
    // chosen index in the "detail" column.
    const QStringList plan = f.queue.read([](Database &db) {
        QStringList details;
        for (const Row &row : db.fetchAll(QStringLiteral("EXPLAIN QUERY PLAN SELECT MAX(z_order) FROM cards "
                                                         "WHERE session_id = 'S' AND group_id IS NULL")))
            details.append(row.value(QStringLiteral("detail")).toText());
        return details;
    });
    EXPECT_TRUE(plan.join(u' ').contains(QStringLiteral("index_cards_on_session_id_group_id_z_order")))
        << plan.join(u'\n').toStdString();
}

// ---- v44: the index on a card's space alone goes --------------------------------------------------------------------

void arrangeV44(Database &db, const Fixture &f)
{
    // The three cards of space S are reused, and a second space with one card is added, so that
    // reading one space differs from reading the whole table.
    arrangeV43(db, f);
    raw_rows::insertSession(db, QStringLiteral("T"));
    raw_rows::insertFileRef(db, QStringLiteral("FT"), QStringLiteral("T"), QStringLiteral("/t"));
    raw_rows::insertCard(db, QStringLiteral("T1"), QStringLiteral("T"), QStringLiteral("FT"));
}

void checkV44(const Fixture &f)
{
    const std::vector<IndexInfo> indexes = f.queue.read([](Database &db) { return db.indexes(QStringLiteral("cards")); });
    EXPECT_TRUE(std::none_of(indexes.begin(), indexes.end(), [](const IndexInfo &each) {
        return each.name == QLatin1String("cards_on_session_id");
    }));
    // Three cards in S and one in T: removing an index must not touch the rows.
    EXPECT_EQ(scalar(f.queue, QStringLiteral("SELECT COUNT(*) FROM cards")), 4);
    // A space's cards are still read through an index that starts with the space, never by a scan of all cards.
    EXPECT_EQ(scalar(f.queue, QStringLiteral("SELECT COUNT(*) FROM cards WHERE session_id = 'S'")), 3);
    const QStringList plan = f.queue.read([](Database &db) {
        QStringList details;
        for (const Row &row :
             db.fetchAll(QStringLiteral("EXPLAIN QUERY PLAN SELECT id FROM cards WHERE session_id = 'T'")))
            details.append(row.value(QStringLiteral("detail")).toText());
        return details;
    });
    const QString joined = plan.join(u' ');
    // SQLite says "COVERING" when the index alone holds what the query needs, so either wording
    // counts.
    EXPECT_TRUE(joined.contains(QStringLiteral("USING INDEX")) || joined.contains(QStringLiteral("USING COVERING INDEX")))
        << joined.toStdString();
    // The check above is not enough alone, because a walk through a complete index is also
    // reported as using it; such a plan would begin with "SCAN cards".
    EXPECT_FALSE(joined.contains(QStringLiteral("SCAN cards"))) << joined.toStdString();
}

// Each case gets its own folder and its own database, so the rows of one version cannot affect
// another.
TEST(SchemaMigrations, DataChangingMigrationsTransformTheirRows)
{
    // In the POSIX form of TZ the sign is the reverse of the usual one: "JST-9" lies nine hours
    // ahead of UTC.
    const std::vector<DataMigrationCase> cases = {
        {11, {}, arrangeV11, checkV11},
        {12, {}, arrangeV12, checkV12},
        {14, {}, arrangeV14, checkV14},
        {15, {}, arrangeV15, checkV15},
        {16, volumesForV16, arrangeV16, checkV16},
        {22, {}, arrangeV22, checkV22},
        {24, {}, arrangeV24, checkV24},
        {29, {}, arrangeV29, checkV29},
        {36, [](const Fixture &) { return std::make_shared<TimeZoneGuard>("JST-9"); }, arrangeV36, checkV36},
        {37, {}, arrangeV37, checkV37},
        {43, {}, arrangeV43, checkV43},
        {44, {}, arrangeV44, checkV44},
    };
    for (const DataMigrationCase &testCase : cases) {
        const QString target = QStringLiteral("v%1").arg(testCase.version);
        SCOPED_TRACE(target.toStdString());
        test::TempDir dir;
        // The case for version 11, for example, starts from a database at "v10", so the migrator
        // has exactly one step to take.
        auto queue = raw_rows::databaseAt(QStringLiteral("v%1").arg(testCase.version - 1));
        const Fixture fixture{*queue, dir};
        queue->write([&](Database &db) { testCase.arrange(db, fixture); });
        {
            // The environment lives until the closing brace of this block: it is in place while
            // the migration runs and gone before the check.
            const std::shared_ptr<void> environment = testCase.environment ? testCase.environment(fixture) : nullptr;
            ASSERT_NO_THROW(DatabaseManager::migrator().migrate(*queue, target));
        }
        testCase.check(fixture);
        // Each migration leaves one row here, so at version 11 there are 11 of them. A skipped or
        // repeated step would change the count.
        EXPECT_EQ(scalar(*queue, QStringLiteral("SELECT COUNT(*) FROM grdb_migrations")), testCase.version);
    }
}

TEST(SchemaMigrations, DatabaseOfANewerBuildIsRefusedUntouched)
{
    auto queue = raw_rows::databaseAt(QStringLiteral("v5"));
    queue->write([](Database &db) {
        // Plays a database already taken further by a build that knows a migration "v45", which
        // this migrator does not.
        db.execute(QStringLiteral("INSERT INTO grdb_migrations (identifier) VALUES ('v45')"));
    });
    try {
        // No target is given, so without the refusal the migrator would go on through the later
        // versions.
        DatabaseManager::migrator().migrate(*queue);
        FAIL() << "a database with an unknown migration was migrated";
    } catch (const DatabaseError &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("v45"))) << error.what();
    }
    // Five rows from "v5" plus the one inserted above; a higher number would mean that some
    // migration ran before the refusal.
    EXPECT_EQ(scalar(*queue, QStringLiteral("SELECT COUNT(*) FROM grdb_migrations")), 6);
    // The column "note" does not belong to the table at "v5", so finding it would mean that the
    // schema had been moved on.
    const bool hasNote = queue->read([](Database &db) {
        for (const ColumnInfo &column : db.columns(QStringLiteral("understanding"))) {
            if (column.name == QLatin1String("note"))
                return true;
        }
        return false;
    });
    EXPECT_FALSE(hasNote);
}

TEST(SchemaMigrations, ForeignKeyViolationRollsTheMigrationBackWhole)
{
    // The database stops at "v28" because the next step rebuilds file_refs and has to check the
    // foreign keys that point at it.
    auto queue = raw_rows::databaseAt(QStringLiteral("v28"));
    queue->write([](Database &db) {
        raw_rows::insertSession(db, QStringLiteral("S"));
        raw_rows::insertFileRef(db, QStringLiteral("F"), QStringLiteral("S"), QStringLiteral("/f"));
    });
    // An orphan row, as an old build without enforcement could leave behind.
    queue->inDatabase([](Database &db) {
        db.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
        raw_rows::insertCard(db, QStringLiteral("orphan"), QStringLiteral("S"), QStringLiteral("missing file"));
        // Enforcement is put back before the migration starts, so the orphan is the only thing out
        // of order.
        db.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    });

    try {
        DatabaseManager::migrator().migrate(*queue, QStringLiteral("v29"));
        FAIL() << "the migration committed over a foreign-key violation";
    } catch (const DatabaseError &error) {
        EXPECT_TRUE(error.isConstraintViolation()) << error.what();
    }

    EXPECT_EQ(scalar(*queue, QStringLiteral("SELECT COUNT(*) FROM grdb_migrations WHERE identifier = 'v29'")), 0);
    // Neither the record of v29 nor its table may remain, which shows that the step was undone as
    // a whole.
    EXPECT_EQ(scalar(*queue, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'file_refs_v29'")), 0);
    EXPECT_EQ(scalar(*queue, QStringLiteral("SELECT COUNT(*) FROM file_refs")), 1);
    // The orphan card is still there: the failed migration reports the violation and does not
    // repair it by deleting rows.
    EXPECT_EQ(scalar(*queue, QStringLiteral("SELECT COUNT(*) FROM cards")), 1);
    // A session_id that may not be null is the mark of the table from before v29. If the column
    // were missing, the lambda would return false and the test would fail too.
    const bool sessionRequired = queue->read([](Database &db) {
        for (const ColumnInfo &column : db.columns(QStringLiteral("file_refs"))) {
            if (column.name == QLatin1String("session_id"))
                return column.notNull;
        }
        return false;
    });
    EXPECT_TRUE(sessionRequired);
    // The setting belongs to the connection and not to the rolled-back transaction, so it is
    // checked separately: enforcement must be on after a failure as well.
    EXPECT_EQ(scalar(*queue, QStringLiteral("PRAGMA foreign_keys")), 1);
}

} // namespace
} // namespace zelvo
