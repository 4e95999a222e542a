/*
 * Compares rows written by the builder with the same rows written as plain SQL, in a migrated
 * in-memory database. For each case the SQL row is written, read and deleted, then the builder
 * writes its own, and the two are compared as maps from column name to type and text. The id is
 * left out because the builder chooses a new one.
 */
#include "tests/support/space_builder.h"

#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

#include <QMap>

#include <functional>
#include <vector>

namespace zelvo::test {
namespace {

class SpaceBuilderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tables must exist before the builder writes, and the reference needs the id of the
        // space created just before it.
        DatabaseManager::migrator().migrate(*queue);
        space = builder.createSpace();
        ref = builder.ref({.space = space, .path = QStringLiteral("/f/a.txt")});
    }

    /// Every column of the row but its id, by column name.
    QMap<QString, QString> columns(const QString &table, const QString &id)
    {
        const std::vector<Row> rows = queue->read(
            [&](Database &db) { return db.fetchAll(QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(table), {id}); });
        QMap<QString, QString> out;
        // An empty map stands for a missing row; the test asserts against it, since two empty maps
        // would compare equal.
        if (rows.size() != 1)
            return out;
        for (int i = 0; i < rows[0].columnCount(); ++i) {
            if (rows[0].columnName(i) == QLatin1String("id"))
                continue;
            const SqlValue &value = rows[0][i];
            // The type number goes in front of the text, so an integer 3 and a real 3 differ, and
            // a text "NULL" is not taken for a real NULL.
            out.insert(rows[0].columnName(i),
                       value.isNull() ? QStringLiteral("NULL")
                                      : QStringLiteral("%1:%2").arg(int(value.type())).arg(value.toText()));
        }
        return out;
    }

    // Declared before the builder, which is initialized from it.
    std::shared_ptr<DatabaseQueue> queue = DatabaseQueue::openInMemory();
    SpaceBuilder builder{queue};
    QString space;
    QString ref;
};

// The builder replaced SQL that tests wrote by hand: an ordinary row it writes holds what that SQL left, column for
// column and type for type, so that no test reads other data than it did.
TEST_F(SpaceBuilderTest, OrdinaryRowsHoldWhatTheHandWrittenRowsHeld)
{
    struct Case
    {
        const char *name;
        const char *table;
        QString sql;
        std::function<SqlArguments(const QString &id)> arguments;
        // A function rather than a finished row, so that the builder writes only when its case is
        // reached and the hand-written row is gone.
        std::function<QString()> build;
    };
    const QString group = builder.group({.space = space});
    // Built rows stay in the database, so the grouped card gets a reference of its own instead of
    // the one the loose card already uses.
    const QString otherRef = builder.ref({.space = space, .path = QStringLiteral("/f/b.txt")});
    // Columns that the SQL does not name take the defaults of the schema, so the comparison also
    // holds the defaults of the builder's row structs to those.
    const std::vector<Case> cases = {
        {"reference", "file_refs",
         "INSERT INTO file_refs (id, session_id, bookmark_data, original_path, current_path, file_type, status) "
         "VALUES (?, ?, x'00', '/f/c.txt', '/f/c.txt', 'doc', 'ok')",
         [&](const QString &id) { return SqlArguments{id, space}; },
         [&] { return builder.ref({.space = space, .path = QStringLiteral("/f/c.txt")}); }},
        {"loose card", "cards", "INSERT INTO cards (id, session_id, file_ref_id, x, y) VALUES (?, ?, ?, 3, 4)",
         [&](const QString &id) { return SqlArguments{id, space, ref}; },
         [&] { return builder.card({.space = space, .ref = ref, .x = 3, .y = 4}); }},
        {"card in a group", "cards",
         "INSERT INTO cards (id, session_id, file_ref_id, group_id, x, y) VALUES (?, ?, ?, ?, 0, 0)",
         [&](const QString &id) { return SqlArguments{id, space, otherRef, group}; },
         [&] { return builder.card({.space = space, .ref = otherRef, .group = group}); }},
        {"group", "groups",
         "INSERT INTO groups (id, session_id, name, kind, x, y, w, h) VALUES (?, ?, 'G', 'plain', 0, 0, 100, 100)",
         [&](const QString &id) { return SqlArguments{id, space}; }, [&] { return builder.group({.space = space}); }},
        {"space", "sessions",
         "INSERT INTO sessions (id, name, source_paths, status, created_at) "
         "VALUES (?, 'Space', '[]', 'active', '2024-05-01 10:00:00.000')",
         [](const QString &id) { return SqlArguments{id}; }, [&] { return builder.space({}); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString handId = QStringLiteral("HAND");
        queue->write([&](Database &db) { db.execute(c.sql, c.arguments(handId)); });
        const QMap<QString, QString> byHand = columns(QString::fromLatin1(c.table), handId);
        // Deleted before the builder runs, so that the two equal rows never exist together and
        // "HAND" is free for the next case.
        queue->write([&](Database &db) {
            db.execute(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(QString::fromLatin1(c.table)), {handId});
        });
        const QMap<QString, QString> built = columns(QString::fromLatin1(c.table), c.build());
        ASSERT_FALSE(byHand.isEmpty());
        EXPECT_EQ(built, byHand);
    }
}

} // namespace
} // namespace zelvo::test
