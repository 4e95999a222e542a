/*
 * Gives each test a fresh in-memory database with a store over it. The queue and the store are
 * made with the fixture, and SetUp then creates the tables, so the helpers work only after it has
 * run. They write and read rows with SQL of their own, past the store, so a test can set up any
 * state and check what the store really wrote. They are public because some tests call them
 * through a reference to the fixture.
 */
#pragma once

#include "kit/base/ids.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/understanding_record.h"
#include "kit/understanding/ai_content_language_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace zelvo::test {

/// How one understanding row is written by `AILanguageFixture::addFile`.
struct AILanguageRow
{
    QString path;
    QString status = QStringLiteral("ok");
    // Unset is written as NULL, which the store treats like "file".
    std::optional<QString> itemKind;
    std::optional<QString> purpose;
    std::optional<QString> topic;
    std::optional<QString> extractedText;
    std::optional<QString> summary;
    // "ai" or "user" in the tests; unset leaves a summary without a known source, which counts as
    // the AI's.
    std::optional<QString> summarySource;
    std::optional<QString> note;
    /// False: the file has no understanding row at all.
    bool understood = true;
};

/// A migrated in-memory database with file references, their understanding rows and the language queue, and a
/// store over it.
class AILanguageFixture : public ::testing::Test
{
public:
    void SetUp() override { DatabaseManager::migrator().migrate(*queue); }

    QString addFile(const AILanguageRow &row)
    {
        const QString id = newIdentifier();
        queue->write([&](Database &db) {
            // Both paths get the same value, and the bookmark is an empty blob.
            db.execute("INSERT INTO file_refs (id, session_id, bookmark_data, original_path, current_path, file_type, "
                       "status, item_kind) VALUES (?, NULL, x'00', ?, ?, 'doc', ?, ?)",
                       {id, row.path, row.path, row.status, row.itemKind});
            // Entities accompany a purpose and are NULL without one, so a row meant to have no AI
            // content has none here either.
            if (row.understood)
                db.execute("INSERT INTO understanding (file_ref_id, purpose, topic, extracted_text, ai_summary, "
                           "summary_source, note, entities, pipeline_stage) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'done')",
                           {id, row.purpose, row.topic, row.extractedText, row.summary, row.summarySource, row.note,
                            row.purpose ? SqlValue(QStringLiteral("[\"E\"]")) : SqlValue()});
        });
        return id;
    }

    /// A file with an AI analysis, at `path`.
    QString addAnalysed(const QString &path, const QString &status = QStringLiteral("ok"))
    {
        // A purpose alone is enough to make a file with status "ok" count as analysed.
        return addFile({.path = path, .status = status, .purpose = QStringLiteral("P")});
    }

    // Without a reason the file is waiting; with one it has failed.
    void queueRow(const QString &refId, const std::optional<QString> &reason = {})
    {
        queue->write([&](Database &db) {
            db.execute("INSERT INTO ai_language_updates (file_ref_id, reason) VALUES (?, ?)", {refId, reason});
        });
    }

    void setMeta(const QString &key, const QString &value)
    {
        queue->write([&](Database &db) {
            // Replaces an existing value, so a test can set the same key repeatedly.
            db.execute("INSERT OR REPLACE INTO app_meta (key, value) VALUES (?, ?)", {key, value});
        });
    }

    std::optional<QString> meta(const QString &key)
    {
        return queue->read([&](Database &db) -> std::optional<QString> {
            // A missing key and a stored NULL both give nullopt.
            const auto value = db.fetchScalar("SELECT value FROM app_meta WHERE key = ?", {key});
            return value && !value->isNull() ? std::optional(value->toText()) : std::nullopt;
        });
    }

    QStringList queued()
    {
        return queue->read([](Database &db) {
            // Sorted by id and not by order of queueing, so an expected list of several ids has to
            // be sorted as well.
            return db.fetchTexts("SELECT file_ref_id FROM ai_language_updates ORDER BY file_ref_id");
        });
    }

    UnderstandingRecord understanding(const QString &refId)
    {
        // Dereferenced unchecked: only for files added with an understanding row.
        return queue->read([&](Database &db) { return *UnderstandingRecord::fetchOne(db, refId); });
    }

    void setStatus(const QString &refId, const QString &status)
    {
        queue->write([&](Database &db) { db.execute("UPDATE file_refs SET status = ? WHERE id = ?", {status, refId}); });
    }

    // Has to stay above the store, which is built from it; members are initialised in the order of
    // their declaration.
    std::shared_ptr<DatabaseQueue> queue = DatabaseQueue::openInMemory();
    AIContentLanguageStore store{queue};
};

} // namespace zelvo::test
