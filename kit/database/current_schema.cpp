// The current schema written at once into a new database. Stepping a new database through every migration costs one
// transaction (and its syncs) each and rebuilds tables that hold nothing yet; this script is what those steps leave
// behind: the texts of every table and index as the migrations' CREATE and ALTER statements leave them in
// sqlite_master, in the order they leave them there, and the record of every migration applied. The tests compare a
// database made each way, object by object and pragma by pragma, so that the script cannot drift from the migrations.

#include "kit/database/database_manager.h"

#include "kit/database/database.h"
#include "kit/database/database_queue.h"

#include <QString>

namespace zelvo {

namespace {

// A column list that goes on after a line break with a comma has the shape ALTER TABLE ADD COLUMN
// leaves in sqlite_master, so tidying that whitespace changes the stored text. Tables such as
// "cards" may name "file_refs" before it is created, because SQLite does not look for a foreign
// key's parent at CREATE TABLE. The index idx_associations_pair makes a pair unordered within a
// session: (s, a, b) and (s, b, a) both index as (s, a, b), so the second insert fails. A schema
// change has to bring both its resulting text and its migration identifier here.
const char *const kCurrentSchemaScript = R"sql(
CREATE TABLE grdb_migrations (identifier TEXT NOT NULL PRIMARY KEY);
CREATE TABLE "sessions" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "name" TEXT NOT NULL,
  "source_paths" TEXT NOT NULL,
  "status" TEXT NOT NULL DEFAULT 'active',
  "canvas_viewport" TEXT,
  "created_at" DATETIME NOT NULL,
  "archived_at" DATETIME
, "intent" TEXT, "description" TEXT, "color" TEXT, "base_dir" TEXT, "pinned_applications" TEXT NOT NULL DEFAULT '[]', "source_file_types" TEXT NOT NULL DEFAULT '{}');
CREATE TABLE "understanding" (
  "file_ref_id" TEXT NOT NULL PRIMARY KEY REFERENCES "file_refs"("id") ON DELETE CASCADE,
  "extracted_text" TEXT,
  "ai_summary" TEXT,
  "rename_suggestion" TEXT,
  "rename_accepted" BOOLEAN,
  "embedding" BLOB,
  "pipeline_stage" TEXT NOT NULL DEFAULT 'pending',
  "error" TEXT
, "purpose" TEXT, "topic" TEXT, "entities" TEXT, "note" TEXT, "tags" TEXT, "summary_source" TEXT, "content_stale" BOOLEAN NOT NULL DEFAULT 0);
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
, "collapsed" BOOLEAN NOT NULL DEFAULT 0, "parent_id" TEXT REFERENCES "groups"("id") ON DELETE CASCADE, "note" TEXT, "summary" TEXT, "summary_source" TEXT, "color" TEXT, "summary_stale" BOOLEAN NOT NULL DEFAULT 0, "z_order" INTEGER NOT NULL DEFAULT 0, "stow_anchor" TEXT, "kind" TEXT NOT NULL DEFAULT 'plain', "block_config" TEXT, "slot" TEXT, "slot_order" INTEGER NOT NULL DEFAULT 0, "slot_entered_at" DATETIME, "manual_width" DOUBLE, "manual_height" DOUBLE, "auto_arrange" BOOLEAN NOT NULL DEFAULT 0, "arrangement_rule" TEXT NOT NULL DEFAULT 'compact', "display_style" TEXT NOT NULL DEFAULT 'cards');
CREATE INDEX "groups_on_session_id" ON "groups"("session_id");
CREATE TABLE "cards" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "session_id" TEXT NOT NULL REFERENCES "sessions"("id") ON DELETE CASCADE,
  "file_ref_id" TEXT NOT NULL REFERENCES "file_refs"("id") ON DELETE CASCADE,
  "group_id" TEXT REFERENCES "groups"("id") ON DELETE SET NULL,
  "x" DOUBLE NOT NULL,
  "y" DOUBLE NOT NULL,
  "z_order" INTEGER NOT NULL DEFAULT 0
, "display_mode" TEXT NOT NULL DEFAULT 'normal', "slot" TEXT, "slot_order" INTEGER NOT NULL DEFAULT 0, "slot_entered_at" DATETIME);
CREATE INDEX "cards_on_file_ref_id" ON "cards"("file_ref_id");
CREATE INDEX "cards_on_group_id" ON "cards"("group_id");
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
, "overwrite" BOOLEAN NOT NULL DEFAULT 0, "trashed_path" TEXT, "created_dirs" TEXT);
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
CREATE UNIQUE INDEX idx_associations_pair
ON associations(session_id, MIN(from_ref_id, to_ref_id), MAX(from_ref_id, to_ref_id));
CREATE TABLE "app_meta" (
  "key" TEXT NOT NULL PRIMARY KEY,
  "value" TEXT NOT NULL
);
CREATE TABLE "ignored_new_files" (
  "session_id" TEXT NOT NULL REFERENCES "sessions"("id") ON DELETE CASCADE,
  "normalized_path" TEXT NOT NULL,
  "ignored_at" DATETIME NOT NULL,
  PRIMARY KEY ("session_id", "normalized_path")
);
CREATE INDEX "ignored_new_files_on_session_id" ON "ignored_new_files"("session_id");
CREATE TABLE "ignored_directories" (
  "session_id" TEXT NOT NULL REFERENCES "sessions"("id") ON DELETE CASCADE,
  "normalized_path" TEXT NOT NULL,
  "ignored_at" DATETIME NOT NULL,
  PRIMARY KEY ("session_id", "normalized_path")
);
CREATE INDEX "ignored_directories_on_session_id" ON "ignored_directories"("session_id");
CREATE TABLE "shelf_items" (
  "id" TEXT NOT NULL PRIMARY KEY,
  "file_ref_id" TEXT NOT NULL UNIQUE REFERENCES "file_refs"("id") ON DELETE CASCADE,
  "sort_order" INTEGER NOT NULL,
  "added_at" DATETIME NOT NULL,
  "source_session_id" TEXT REFERENCES "sessions"("id") ON DELETE SET NULL
, "group_token" TEXT, "group_name" TEXT);
CREATE INDEX "shelf_items_on_sort_order" ON "shelf_items"("sort_order");
CREATE INDEX "shelf_items_on_source_session_id" ON "shelf_items"("source_session_id");
CREATE TABLE "file_refs" (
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
);
CREATE INDEX "file_refs_on_session_id" ON "file_refs"("session_id");
CREATE TABLE "session_list_order" (
  "session_id" TEXT NOT NULL PRIMARY KEY REFERENCES "sessions"("id") ON DELETE CASCADE,
  "position" INTEGER NOT NULL
);
CREATE INDEX "index_cards_on_session_id_file_ref_id" ON "cards"("session_id", "file_ref_id");
CREATE INDEX "index_file_refs_on_current_path" ON "file_refs"("current_path");
CREATE INDEX "index_file_refs_on_inode" ON "file_refs"("inode");
CREATE TABLE "ai_language_updates" (
  "file_ref_id" TEXT PRIMARY KEY REFERENCES "file_refs"("id") ON DELETE CASCADE,
  "reason" TEXT
);
CREATE TABLE "content_hashes" (
  "device" INTEGER NOT NULL,
  "inode" INTEGER NOT NULL,
  "size_bytes" INTEGER NOT NULL,
  "mtime_ns" INTEGER NOT NULL,
  "sha256" BLOB NOT NULL,
  PRIMARY KEY ("device", "inode")
) WITHOUT ROWID
;
CREATE INDEX "index_cards_on_session_id_group_id_z_order" ON "cards"("session_id", "group_id", "z_order");
INSERT INTO grdb_migrations (identifier) VALUES
('v1'),
('v2'),
('v3'),
('v4'),
('v5'),
('v6'),
('v7'),
('v8'),
('v9'),
('v10'),
('v11'),
('v12'),
('v13'),
('v14'),
('v15'),
('v16'),
('v17'),
('v18'),
('v19'),
('v20'),
('v21'),
('v22'),
('v23'),
('v24'),
('v25'),
('v26'),
('v27'),
('v28'),
('v29'),
('v30'),
('v31'),
('v32'),
('v33'),
('v34'),
('v35'),
('v36'),
('v37'),
('v38'),
('v39'),
('v40'),
('v41'),
('v42'),
('v43'),
('v44');
)sql";

} // namespace

// Returns true when this call created the schema, and false when it found an object and wrote
// nothing, so after false the schema may still be an old one that needs the migrator. For example,
// a database holding just an empty grdb_migrations table counts 2, the table and the automatic
// index of its text primary key, and gives false; a new file counts 0 and gets the script. A
// failing statement is a third outcome: it surfaces as a DatabaseError, not as false, so a caller
// must not read false as an error.
bool DatabaseManager::createCurrentSchema(DatabaseQueue &queue)
{
    // The emptiness test and the script share one write call and one connection. Split over two
    // calls, another use of the queue could create objects between them, and the script would then
    // run against a database that is no longer empty. The lambda's Boolean is passed straight on
    // as the result. The test may dereference fetchScalar unchecked because count(*) without GROUP
    // BY yields one row even when sqlite_master is empty: the optional then holds 0, not nothing.
    // A query that can come back without rows would need a check first.
    return queue.write([](Database &db) {
        // Anything at all (a table, an index, an empty bookkeeping table) leaves the database to the migrator, which
        // knows how to bring an existing schema forward.
        if (db.fetchScalar(QStringLiteral("SELECT count(*) FROM sqlite_master"))->toInt64() != 0)
            return false;
        // Called without arguments, this takes the positional overload with an empty list, which
        // fits because the script has no placeholders. The statements are prepared and stepped one
        // after the other, and that order matters: an index can be prepared only once its table
        // has really been created, and the closing INSERT needs grdb_migrations from the first
        // statement. So a new index goes somewhere below its table, and a new identifier goes into
        // the INSERT. As the text holds many statements, it is not put into the statement cache.
        db.execute(QString::fromUtf8(kCurrentSchemaScript));
        // Reached only when every statement of the script has run, since execute throws at the
        // first one that fails. At this point grdb_migrations holds 44 rows, v1 to v44. The
        // identifier is that table's primary key, so listing one twice would fail the INSERT and
        // end the call with an exception instead of this result.
        return true;
    });
}

} // namespace zelvo
