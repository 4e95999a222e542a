// The 44 schema migrations, "v1" … "v44". Each body runs inside the migrator's own write transaction with foreign-key
// enforcement off; the migrator checks the whole database for violations before it commits. Column additions append
// at the end of their table, so the physical column order is the order of these bodies.
//
// The data-transforming migrations (v14, v15, v16, v22, v36) live in schema_data_migrations.cpp.

#include "kit/database/database_manager.h"

#include "kit/database/database.h"
#include "kit/database/content_hash_cache_table.h"
#include "kit/database/schema_data_migrations.h"

namespace zelvo {

namespace {

// Appends one column. The definition goes into the statement verbatim, with its own quotes around
// the name. SQLite accepts NOT NULL here only with a default that is not NULL, which the rows
// already in the table then take; without a default they read as NULL.
void addColumn(Database &db, const char *table, const char *definition)
{
    db.execute(QStringLiteral("ALTER TABLE \"%1\" ADD COLUMN %2")
                   .arg(QLatin1String(table), QLatin1String(definition)));
}

// The base tables that later bodies extend. SQLite lets a non-integer primary key hold NULL, so
// the text keys say NOT NULL themselves. Deleting a session cascades to its file references,
// groups, cards, plans and log, while deleting a group only clears "group_id" and leaves its cards
// loose. AUTOINCREMENT keeps a log id from being used again after a deletion. Without IF NOT
// EXISTS, a second run of this body would fail.
void v1(Database &db)
{
    db.execute(QStringLiteral(R"sql(
CREATE TABLE "sessions" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "name" TEXT NOT NULL,
  "source_paths" TEXT NOT NULL,
  "status" TEXT NOT NULL DEFAULT 'active',
  "canvas_viewport" TEXT,
  "created_at" DATETIME NOT NULL,
  "archived_at" DATETIME
);
CREATE TABLE "file_refs" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "session_id" TEXT NOT NULL REFERENCES "sessions"("id") ON DELETE CASCADE,
  "bookmark_data" BLOB NOT NULL,
  "inode" INTEGER,
  "original_path" TEXT NOT NULL,
  "current_path" TEXT NOT NULL,
  "file_type" TEXT NOT NULL,
  "status" TEXT NOT NULL DEFAULT 'ok',
  "size_bytes" INTEGER,
  "mtime" INTEGER
);
CREATE INDEX "file_refs_on_session_id" ON "file_refs"("session_id");
CREATE TABLE "understanding" (
  "file_ref_id" TEXT NOT NULL PRIMARY KEY REFERENCES "file_refs"("id") ON DELETE CASCADE,
  "extracted_text" TEXT,
  "ai_summary" TEXT,
  "rename_suggestion" TEXT,
  "rename_accepted" BOOLEAN,
  "embedding" BLOB,
  "pipeline_stage" TEXT NOT NULL DEFAULT 'pending',
  "error" TEXT
);
CREATE TABLE "groups" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "session_id" TEXT NOT NULL REFERENCES "sessions"("id") ON DELETE CASCADE,
  "name" TEXT NOT NULL,
  "name_source" TEXT NOT NULL DEFAULT 'user',
  "suggested_dest" TEXT,
  "dest_source" TEXT,
  "action" TEXT NOT NULL DEFAULT 'move',
  "x" DOUBLE NOT NULL,
  "y" DOUBLE NOT NULL,
  "w" DOUBLE NOT NULL,
  "h" DOUBLE NOT NULL
);
CREATE INDEX "groups_on_session_id" ON "groups"("session_id");
CREATE TABLE "cards" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "session_id" TEXT NOT NULL REFERENCES "sessions"("id") ON DELETE CASCADE,
  "file_ref_id" TEXT NOT NULL REFERENCES "file_refs"("id") ON DELETE CASCADE,
  "group_id" TEXT REFERENCES "groups"("id") ON DELETE SET NULL,
  "x" DOUBLE NOT NULL,
  "y" DOUBLE NOT NULL,
  "z_order" INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX "cards_on_session_id" ON "cards"("session_id");
CREATE INDEX "cards_on_file_ref_id" ON "cards"("file_ref_id");
CREATE INDEX "cards_on_group_id" ON "cards"("group_id");
CREATE UNIQUE INDEX "index_cards_on_session_id_file_ref_id" ON "cards"("session_id", "file_ref_id");
CREATE TABLE "plans" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "session_id" TEXT NOT NULL REFERENCES "sessions"("id") ON DELETE CASCADE,
  "kind" TEXT NOT NULL,
  "status" TEXT NOT NULL,
  "created_at" DATETIME NOT NULL
);
CREATE INDEX "plans_on_session_id" ON "plans"("session_id");
CREATE TABLE "plan_items" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "plan_id" TEXT NOT NULL REFERENCES "plans"("id") ON DELETE CASCADE,
  "file_ref_id" TEXT NOT NULL REFERENCES "file_refs"("id") ON DELETE CASCADE,
  "op" TEXT NOT NULL,
  "from_path" TEXT NOT NULL,
  "to_path" TEXT NOT NULL,
  "status" TEXT NOT NULL DEFAULT 'pending',
  "error" TEXT,
  "executed_at" DATETIME
);
CREATE INDEX "plan_items_on_plan_id" ON "plan_items"("plan_id");
CREATE INDEX "plan_items_on_file_ref_id" ON "plan_items"("file_ref_id");
CREATE TABLE "audit_log" (
  "id" INTEGER PRIMARY KEY AUTOINCREMENT,
  "session_id" TEXT NOT NULL REFERENCES "sessions"("id") ON DELETE CASCADE,
  "plan_id" TEXT REFERENCES "plans"("id") ON DELETE SET NULL,
  "event" TEXT NOT NULL,
  "detail" TEXT,
  "ts" DATETIME NOT NULL
);
CREATE INDEX "audit_log_on_session_id" ON "audit_log"("session_id");
CREATE INDEX "audit_log_on_plan_id" ON "audit_log"("plan_id");
)sql"));
}

// Needs "intent" from v2 and "description" from v7. A session with the intent 'Taxes' and a
// description that is NULL or only spaces gets 'Taxes' as its description; a description already
// written is kept, and "intent" stays filled either way.
void v11(Database &db)
{
    addColumn(db, "groups", R"("note" TEXT)");
    addColumn(db, "groups", R"("summary" TEXT)");
    addColumn(db, "groups", R"("summary_source" TEXT)");
    addColumn(db, "groups", R"("color" TEXT)");
    addColumn(db, "understanding", R"("summary_source" TEXT)");
    addColumn(db, "file_refs", R"("native_meta" TEXT)");
    // The old free-text purpose becomes the description wherever the description is still blank.
    db.execute(QStringLiteral("UPDATE sessions SET description = intent\n"
                              "WHERE intent IS NOT NULL AND TRIM(intent) <> ''\n"
                              "  AND (description IS NULL OR TRIM(description) = '')"));
}

// Relies on "summary_source", which v11 adds as NULL for existing rows. A blank or missing summary
// gets no source, and a source already recorded is not overwritten.
void v12(Database &db)
{
    // Summaries written before the source was recorded can only have come from the model.
    db.execute(QStringLiteral("UPDATE understanding SET summary_source = 'ai'\n"
                              "WHERE (summary_source IS NULL OR TRIM(summary_source) = '')\n"
                              "  AND ai_summary IS NOT NULL AND TRIM(ai_summary) <> ''"));
}

// The two-column key lets a file reference appear once in a relation group but in many groups.
// That key starts with "group_id", so finding the groups of one file needs the separate index on
// "ref_id". UNIQUE on "natural_key" refuses a second group with the same key.
void v18(Database &db)
{
    db.execute(QStringLiteral(R"sql(
CREATE TABLE "relation_groups" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "kind" TEXT NOT NULL,
  "status" TEXT NOT NULL,
  "natural_key" TEXT NOT NULL UNIQUE,
  "explain" TEXT NOT NULL,
  "evidence" TEXT,
  "created_by" TEXT NOT NULL DEFAULT 'engine',
  "created_at" DATETIME NOT NULL,
  "updated_at" DATETIME NOT NULL
);
CREATE TABLE "relation_members" (
  "group_id" TEXT NOT NULL REFERENCES "relation_groups"("id") ON DELETE CASCADE,
  "ref_id" TEXT NOT NULL REFERENCES "file_refs"("id") ON DELETE CASCADE,
  "role" TEXT,
  PRIMARY KEY ("group_id", "ref_id")
);
CREATE INDEX "relation_members_on_group_id" ON "relation_members"("group_id");
CREATE INDEX "relation_members_on_ref_id" ON "relation_members"("ref_id");
)sql"));
}

// The CHECK refuses a link from a file to itself. The pair index stores the smaller id first
// through the two-argument MIN and MAX, so a link from 'a' to 'b' and one from 'b' to 'a' in the
// same session both index as ('a', 'b') and the second is refused. In another session the same
// pair is allowed.
void v21(Database &db)
{
    db.execute(QStringLiteral(R"sql(
CREATE TABLE "associations" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "session_id" TEXT NOT NULL REFERENCES "sessions"("id") ON DELETE CASCADE,
  "from_ref_id" TEXT NOT NULL REFERENCES "file_refs"("id") ON DELETE CASCADE,
  "to_ref_id" TEXT NOT NULL REFERENCES "file_refs"("id") ON DELETE CASCADE,
  "label" TEXT,
  "direction" TEXT NOT NULL DEFAULT 'none',
  "created_by" TEXT NOT NULL DEFAULT 'user',
  "created_at" DATETIME NOT NULL,
  CHECK (from_ref_id <> to_ref_id)
);
CREATE INDEX "associations_on_session_id" ON "associations"("session_id");
CREATE INDEX "associations_on_from_ref_id" ON "associations"("from_ref_id");
CREATE INDEX "associations_on_to_ref_id" ON "associations"("to_ref_id");
)sql"));
    // One association per unordered pair of files in a space, whichever end is "from".
    db.execute(QStringLiteral("CREATE UNIQUE INDEX idx_associations_pair\n"
                              "ON associations(session_id, MIN(from_ref_id, to_ref_id), MAX(from_ref_id, to_ref_id))"));
}

// The INSERT selects constants without a FROM, so it adds one row whether there is one session or
// fifty, and none when "sessions" is empty.
void v24(Database &db)
{
    db.execute(QStringLiteral(R"sql(
CREATE TABLE "app_meta" (
  "key" TEXT NOT NULL PRIMARY KEY,
  "value" TEXT NOT NULL
)
)sql"));
    // Spaces created before the anchor existed were written in Chinese; a new database decides on first use.
    db.execute(QStringLiteral("INSERT INTO app_meta (key, value)\n"
                              "SELECT 'language_anchor', 'zh-Hans'\n"
                              "WHERE EXISTS (SELECT 1 FROM sessions)"));
}

// Shared by v25 and v27, so an edit here changes the tables of both. A single `arg` call fills
// every %1, which gives each table an index named after it. A path can be ignored once per
// session, and the same path separately in other sessions.
void createIgnoreTable(Database &db, const QString &table)
{
    db.execute(QStringLiteral(R"sql(
CREATE TABLE "%1" (
  "session_id" TEXT NOT NULL REFERENCES "sessions"("id") ON DELETE CASCADE,
  "normalized_path" TEXT NOT NULL,
  "ignored_at" DATETIME NOT NULL,
  PRIMARY KEY ("session_id", "normalized_path")
);
CREATE INDEX "%1_on_session_id" ON "%1"("session_id");
)sql")
                   .arg(table));
}

// UNIQUE on "file_ref_id" keeps a reference from being shelved twice. Deleting the reference
// removes its shelf item, while deleting the source session by itself only clears
// "source_session_id" on the item.
void v28(Database &db)
{
    addColumn(db, "file_refs", R"("item_kind" TEXT)");
    db.execute(QStringLiteral(R"sql(
CREATE TABLE "shelf_items" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "file_ref_id" TEXT NOT NULL UNIQUE REFERENCES "file_refs"("id") ON DELETE CASCADE,
  "sort_order" INTEGER NOT NULL,
  "added_at" DATETIME NOT NULL,
  "source_session_id" TEXT REFERENCES "sessions"("id") ON DELETE SET NULL
);
CREATE INDEX "shelf_items_on_sort_order" ON "shelf_items"("sort_order");
CREATE INDEX "shelf_items_on_source_session_id" ON "shelf_items"("source_session_id");
)sql"));
}

// Makes "session_id" nullable, so that a file reference can exist outside any session. The index
// and trigger statements must be read before the old table is dropped, because the drop removes
// them from sqlite_master too.
void v29(Database &db)
{
    // SQLite cannot drop NOT NULL in place: rebuild the table and re-create its explicit indexes and triggers from
    // their own statements. Foreign keys are off during migrations, so dropping the old table cascades nothing.
    const QStringList statements = db.fetchTexts(QStringLiteral(
        "SELECT sql FROM sqlite_master\n"
        "WHERE tbl_name = 'file_refs' AND type IN ('index', 'trigger') AND sql IS NOT NULL"));
    // The columns of v1 followed by those added in v8, v11, v15, v16 and v28, in that order, so
    // that only the NOT NULL on "session_id" differs. A column left out here would lose its data
    // in the copy.
    db.execute(QStringLiteral(R"sql(
CREATE TABLE "file_refs_v29" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "session_id" TEXT REFERENCES "sessions"("id") ON DELETE CASCADE,
  "bookmark_data" BLOB NOT NULL,
  "inode" INTEGER,
  "original_path" TEXT NOT NULL,
  "current_path" TEXT NOT NULL,
  "file_type" TEXT NOT NULL,
  "status" TEXT NOT NULL DEFAULT 'ok',
  "size_bytes" INTEGER,
  "mtime" INTEGER,
  "aspect_ratio" DOUBLE,
  "native_meta" TEXT,
  "device_id" INTEGER,
  "volume_uuid" TEXT,
  "item_kind" TEXT
)
)sql"));
    // The same list names the target and the source columns, so each value lands in the column of
    // its own name whatever the physical order of the old table.
    const QString columns = QStringLiteral("id, session_id, bookmark_data, inode, original_path, current_path, "
                                           "file_type, status, size_bytes, mtime, aspect_ratio, native_meta, "
                                           "device_id, volume_uuid, item_kind");
    db.execute(QStringLiteral("INSERT INTO file_refs_v29 (") + columns + QStringLiteral(") SELECT ") + columns
               + QStringLiteral(" FROM file_refs"));
    db.execute(QStringLiteral("DROP TABLE file_refs"));
    // The old table is dropped before the new one takes its name. Renaming the old one out of the
    // way instead could make SQLite rewrite the REFERENCES clauses of other tables to follow it;
    // this way they keep naming "file_refs".
    db.execute(QStringLiteral("ALTER TABLE file_refs_v29 RENAME TO file_refs"));
    // Runs after the rename because the saved statements name "file_refs". The index behind the
    // primary key has no statement of its own and came with the new table.
    for (const QString &statement : statements)
        db.execute(statement);
}

// The drop has to come first, as the new index takes the name that v1 gave the unique one and
// CREATE INDEX fails on a name in use.
void v37(Database &db)
{
    // One space may now hold several cards of one file: the unique pair index becomes a plain one.
    const QStringList pair{QStringLiteral("session_id"), QStringLiteral("file_ref_id")};
    // Matches by shape, not by name: unique, and on exactly these two columns in this order. An
    // index with the columns reversed or with a third one stays.
    for (const IndexInfo &index : db.indexes(QStringLiteral("cards"))) {
        if (index.unique && index.columns == pair)
            db.execute(QStringLiteral("DROP INDEX ") + quoteIdentifier(index.name));
    }
    db.execute(QStringLiteral(
        R"sql(CREATE INDEX "index_cards_on_session_id_file_ref_id" ON "cards"("session_id", "file_ref_id"))sql"));
}

} // namespace

// Only registers the bodies; none runs here, as each needs the `Database` it is handed later. The
// order of registration matters, because many bodies use tables and columns that earlier ones
// create.
DatabaseMigrator DatabaseManager::migrator()
{
    DatabaseMigrator migrator;
    auto add = [&](const char *identifier, DatabaseMigrator::Body body) {
        migrator.registerMigration(QLatin1String(identifier), std::move(body));
    };
    auto columns = [](const char *table, std::initializer_list<const char *> definitions) {
        // Copied because the array behind an initializer list is gone once the `add` call ends,
        // while the returned body runs later. Keeping bare pointers is enough for the texts, as
        // the callers pass string literals, which live as long as the program.
        std::vector<const char *> list(definitions);
        return [table, list](Database &db) {
            for (const char *definition : list)
                addColumn(db, table, definition);
        };
    };

    add("v1", v1);
    add("v2", columns("sessions", {R"("intent" TEXT)"}));
    add("v3", columns("groups", {R"("collapsed" BOOLEAN NOT NULL DEFAULT 0)"}));
    add("v4", columns("understanding", {R"("purpose" TEXT)", R"("topic" TEXT)", R"("entities" TEXT)"}));
    // NULL marks a top-level group, a distinction v22 builds on. Deleting a parent deletes its
    // child groups as well, and the cards in them become loose through the SET NULL of v1.
    add("v5", columns("groups", {R"("parent_id" TEXT REFERENCES "groups"("id") ON DELETE CASCADE)"}));
    add("v6", columns("understanding", {R"("note" TEXT)", R"("tags" TEXT)"}));
    add("v7", columns("sessions", {R"("description" TEXT)", R"("color" TEXT)"}));
    add("v8", columns("file_refs", {R"("aspect_ratio" DOUBLE)"}));
    // Items planned before this column existed get 0, so they count as not overwriting.
    add("v9", columns("plan_items", {R"("overwrite" BOOLEAN NOT NULL DEFAULT 0)"}));
    add("v10", columns("plan_items", {R"("trashed_path" TEXT)"}));
    add("v11", v11);
    add("v12", v12);
    add("v13", columns("groups", {R"("summary_stale" BOOLEAN NOT NULL DEFAULT 0)"}));
    add("v14", SchemaDataMigrations::reinferOtherFileTypes);
    // The order is fixed: the column must exist before the backfill writes to it, and the merge
    // comes last, when the device ids are in place.
    add("v15", [](Database &db) {
        addColumn(db, "file_refs", R"("device_id" INTEGER)");
        SchemaDataMigrations::backfillDeviceIds(db);
        SchemaDataMigrations::mergeFileRefIdentities(db, QStringLiteral("qxt135_v15_file_ref_identity_merge"));
    });
    // Repeats the backfill and the merge of v15, now with the volume's identity filled in as well,
    // and passes its own event text.
    add("v16", [](Database &db) {
        addColumn(db, "file_refs", R"("volume_uuid" TEXT)");
        SchemaDataMigrations::backfillVolumeIdentities(db);
        SchemaDataMigrations::mergeFileRefIdentities(db, QStringLiteral("qxt142_v16_file_ref_identity_merge"));
    });
    add("v17", columns("cards", {R"("display_mode" TEXT NOT NULL DEFAULT 'normal')"}));
    add("v18", v18);
    add("v19", columns("sessions", {R"("base_dir" TEXT)"}));
    add("v20", columns("plan_items", {R"("created_dirs" TEXT)"}));
    add("v21", v21);
    // Uses "parent_id" from v5. With a card at z-order 3 in a top-level group and one at 7 in its
    // child group, both groups end at 7; a top-level group without cards stays at 0.
    add("v22", [](Database &db) {
        addColumn(db, "groups", R"("z_order" INTEGER NOT NULL DEFAULT 0)");
        SchemaDataMigrations::backfillGroupZOrders(db);
    });
    add("v23", columns("groups", {R"("stow_anchor" TEXT)"}));
    add("v24", v24);
    add("v25", [](Database &db) { createIgnoreTable(db, QStringLiteral("ignored_new_files")); });
    add("v26", columns("sessions", {R"("pinned_applications" TEXT NOT NULL DEFAULT '[]')"}));
    add("v27", [](Database &db) { createIgnoreTable(db, QStringLiteral("ignored_directories")); });
    add("v28", v28);
    add("v29", v29);
    add("v30", columns("shelf_items", {R"("group_token" TEXT)", R"("group_name" TEXT)"}));
    add("v31", columns("understanding", {R"("content_stale" BOOLEAN NOT NULL DEFAULT 0)"}));
    add("v32", columns("sessions", {R"("source_file_types" TEXT NOT NULL DEFAULT '{}')"}));
    // The session is itself the key, so it has at most one position. Positions are not unique, so
    // two sessions may share a number.
    add("v33", [](Database &db) {
        db.execute(QStringLiteral(R"sql(
CREATE TABLE "session_list_order" (
  "session_id" TEXT NOT NULL PRIMARY KEY REFERENCES "sessions"("id") ON DELETE CASCADE,
  "position" INTEGER NOT NULL
)
)sql"));
    });
    // Existing groups become 'plain', and v36 converts only those of kind 'calendar'. A NULL
    // "slot" means not yet filed, which is the state v36 looks for before it writes one.
    add("v34", [](Database &db) {
        addColumn(db, "groups", R"("kind" TEXT NOT NULL DEFAULT 'plain')");
        addColumn(db, "groups", R"("block_config" TEXT)");
        addColumn(db, "groups", R"("slot" TEXT)");
        addColumn(db, "groups", R"("slot_order" INTEGER NOT NULL DEFAULT 0)");
        addColumn(db, "groups", R"("slot_entered_at" DATETIME)");
        addColumn(db, "cards", R"("slot" TEXT)");
        addColumn(db, "cards", R"("slot_order" INTEGER NOT NULL DEFAULT 0)");
        addColumn(db, "cards", R"("slot_entered_at" DATETIME)");
    });
    // Both columns last only until v36 drops them. In a database that goes through v35 and v36 in
    // one upgrade the due dates are still NULL, so v36 files nothing by due date there.
    add("v35", columns("file_refs", {R"("due_date" TEXT)", R"("due_date_source" TEXT)"}));
    // The slots must be worked out first, since they are read from "due_date", which the next
    // statement removes. SQLite refuses to drop a column that an index or a key uses; v35 added
    // these two as plain columns.
    add("v36", [](Database &db) {
        SchemaDataMigrations::calendarSlotsFromDates(db);
        db.execute(QStringLiteral("ALTER TABLE file_refs DROP COLUMN due_date"));
        db.execute(QStringLiteral("ALTER TABLE file_refs DROP COLUMN due_date_source"));
    });
    add("v37", v37);
    // IF NOT EXISTS lets this pass on a database that already has an index of either name; such an
    // index is kept as it is.
    add("v38", [](Database &db) {
        db.execute(QStringLiteral(
            R"sql(CREATE INDEX IF NOT EXISTS "index_file_refs_on_current_path" ON "file_refs"("current_path"))sql"));
        db.execute(QStringLiteral(
            R"sql(CREATE INDEX IF NOT EXISTS "index_file_refs_on_inode" ON "file_refs"("inode"))sql"));
    });
    add("v39", columns("groups", {R"("manual_width" DOUBLE)", R"("manual_height" DOUBLE)",
                                  R"("auto_arrange" BOOLEAN NOT NULL DEFAULT 0)",
                                  R"("arrangement_rule" TEXT NOT NULL DEFAULT 'compact')"}));
    // The file reference is itself the key, so a file has at most one entry here, and the entry
    // goes when the reference is deleted.
    add("v40", [](Database &db) {
        db.execute(QStringLiteral(R"sql(
CREATE TABLE "ai_language_updates" (
  "file_ref_id" TEXT PRIMARY KEY REFERENCES "file_refs"("id") ON DELETE CASCADE,
  "reason" TEXT
)
)sql"));
    });
    add("v41", columns("groups", {R"("display_style" TEXT NOT NULL DEFAULT 'cards')"}));
    add("v42", createContentHashCacheTable);
    // The top of a space's stack of loose cards (and of a group's members) is read from the end of this index.
    add("v43", [](Database &db) {
        // Entries sort by session, then group, then z-order, so the cards of one group lie
        // together: with z-orders 1, 4 and 9, the last entry of that stretch is 9 and no sorting
        // is needed. Loose cards form such a stretch too, under a NULL group.
        db.execute(QStringLiteral(
            R"sql(CREATE INDEX IF NOT EXISTS "index_cards_on_session_id_group_id_z_order" ON "cards"("session_id", "group_id", "z_order"))sql"));
    });
    // Cards of a space are found through the indexes that start with the space's id; the one on the id alone only
    // cost every card write.
    add("v44", [](Database &db) { db.execute(QStringLiteral(R"sql(DROP INDEX IF EXISTS "cards_on_session_id")sql")); });
    return migrator;
}

} // namespace zelvo
