/*
 * Builds the tables for tests of the identity merge and fills them through IdentityRows, whose
 * methods are each one parameterised insert. Rows depend on one another through foreign keys: a
 * session comes before its references and plans, a reference before its cards and understanding, a
 * plan before its items. The methods take ids from the caller and fill columns that may not be
 * null with fixed values, so a test spells out only what it compares.
 */
#include "tests/kit/database/identity_test_schema.h"

#include "kit/database/database.h"

namespace zelvo::test {

// Expects a database without these tables: the statements have no IF NOT EXISTS, so a second call
// on the same database fails.
void createIdentityTestSchema(Database &db, bool uniqueCardsPerSpace)
{
    // Understanding rows, cards and plan items are declared to cascade from file_refs. With
    // foreign keys enforced, deleting a reference takes them along, so code that wants to keep
    // them must point them at another reference first. The session_id of file_refs may be null,
    // which is what lets Ref::sessionId be empty.
    db.execute(QStringLiteral(R"sql(
CREATE TABLE sessions (
    id TEXT NOT NULL PRIMARY KEY,
    name TEXT NOT NULL,
    source_paths TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'active',
    canvas_viewport TEXT,
    created_at DATETIME NOT NULL,
    archived_at DATETIME);
CREATE TABLE file_refs (
    id TEXT NOT NULL PRIMARY KEY,
    session_id TEXT REFERENCES sessions(id) ON DELETE CASCADE,
    bookmark_data BLOB NOT NULL,
    inode INTEGER,
    original_path TEXT NOT NULL,
    current_path TEXT NOT NULL,
    file_type TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'ok',
    size_bytes INTEGER,
    mtime INTEGER,
    aspect_ratio DOUBLE,
    native_meta TEXT,
    device_id INTEGER,
    volume_uuid TEXT);
CREATE INDEX file_refs_on_session_id ON file_refs(session_id);
CREATE TABLE understanding (
    file_ref_id TEXT NOT NULL PRIMARY KEY REFERENCES file_refs(id) ON DELETE CASCADE,
    extracted_text TEXT,
    ai_summary TEXT,
    rename_suggestion TEXT,
    rename_accepted BOOLEAN,
    embedding BLOB,
    pipeline_stage TEXT NOT NULL DEFAULT 'pending',
    error TEXT,
    purpose TEXT,
    topic TEXT,
    entities TEXT,
    note TEXT,
    tags TEXT,
    summary_source TEXT);
CREATE TABLE groups (
    id TEXT NOT NULL PRIMARY KEY,
    session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
    name TEXT NOT NULL);
CREATE TABLE cards (
    id TEXT NOT NULL PRIMARY KEY,
    session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
    file_ref_id TEXT NOT NULL REFERENCES file_refs(id) ON DELETE CASCADE,
    group_id TEXT REFERENCES groups(id) ON DELETE SET NULL,
    x DOUBLE NOT NULL,
    y DOUBLE NOT NULL,
    z_order INTEGER NOT NULL DEFAULT 0);
CREATE TABLE plans (
    id TEXT NOT NULL PRIMARY KEY,
    session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
    kind TEXT NOT NULL,
    status TEXT NOT NULL,
    created_at DATETIME NOT NULL);
CREATE TABLE plan_items (
    id TEXT NOT NULL PRIMARY KEY,
    plan_id TEXT NOT NULL REFERENCES plans(id) ON DELETE CASCADE,
    file_ref_id TEXT NOT NULL REFERENCES file_refs(id) ON DELETE CASCADE,
    op TEXT NOT NULL,
    from_path TEXT NOT NULL,
    to_path TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'pending',
    error TEXT,
    executed_at DATETIME))sql"));
    // With this index, two references of one file cannot both have their cards pointed at the
    // survivor if the cards lie in the same space. Without it, a test can put a file on several
    // cards of a space.
    if (uniqueCardsPerSpace)
        db.execute(QStringLiteral(
            "CREATE UNIQUE INDEX index_cards_on_session_id_file_ref_id ON cards(session_id, file_ref_id)"));
}

// The id doubles as the name, and '[]' is an empty JSON list of source paths. The creation time is
// left to the caller, so a test can decide which space is older.
void IdentityRows::session(const QString &id, const QDateTime &createdAt)
{
    db.execute(QStringLiteral("INSERT INTO sessions (id, name, source_paths, created_at) VALUES (?, ?, '[]', ?)"),
               {id, id, createdAt});
}

// One path fills both original_path and current_path. The single zero byte is there because
// bookmark_data may not be null; volume_uuid is not set and stays null.
void IdentityRows::ref(const Ref &ref)
{
    db.execute(QStringLiteral("INSERT INTO file_refs (id, session_id, bookmark_data, inode, original_path, "
                              "current_path, file_type, status, size_bytes, mtime, device_id) "
                              "VALUES (?, ?, x'00', ?, ?, ?, 'doc', ?, ?, ?, ?)"),
               {ref.id, ref.sessionId, ref.inode, ref.path, ref.path, ref.status, ref.sizeBytes, ref.mtime,
                ref.deviceID});
}

// The card lies at the origin, in no group, with the default z_order of 0.
void IdentityRows::card(const QString &id, const QString &sessionId, const QString &fileRefId)
{
    db.execute(QStringLiteral("INSERT INTO cards (id, session_id, file_ref_id, x, y) VALUES (?, ?, ?, 0, 0)"),
               {id, sessionId, fileRefId});
}

// The creation time is the same for each plan, so plans made here cannot be told apart by age.
void IdentityRows::plan(const QString &id, const QString &sessionId, const QString &status)
{
    db.execute(QStringLiteral("INSERT INTO plans (id, session_id, kind, status, created_at) "
                              "VALUES (?, ?, 'organize', ?, '2024-01-01 00:00:00.000')"),
               {id, sessionId, status});
}

// The paths are fixed and not those of the reference; tests tell items apart by id, plan,
// reference and status.
void IdentityRows::planItem(const QString &id, const QString &planId, const QString &fileRefId, const QString &status)
{
    db.execute(QStringLiteral("INSERT INTO plan_items (id, plan_id, file_ref_id, op, from_path, to_path, status) "
                              "VALUES (?, ?, ?, 'move', '/a', '/b', ?)"),
               {id, planId, fileRefId, status});
}

// The values are bound by position, so a new column needs its name, its question mark and its
// value at the same place in all three lists. The table's key is file_ref_id, so a reference can
// have one such row. The stage is passed explicitly, which means the struct's "done" applies and
// not the table's 'pending'.
void IdentityRows::understanding(const Understanding &row)
{
    db.execute(QStringLiteral("INSERT INTO understanding (file_ref_id, extracted_text, ai_summary, rename_suggestion, "
                              "rename_accepted, embedding, pipeline_stage, error, purpose, topic, entities, note, tags, "
                              "summary_source) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {row.fileRefId, row.extractedText, row.aiSummary, row.renameSuggestion, row.renameAccepted,
                row.embedding, row.pipelineStage, row.error, row.purpose, row.topic, row.entities, row.note, row.tags,
                row.summarySource});
}

} // namespace zelvo::test
