#include "kit/database/database_error.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zelvo {
namespace {

std::shared_ptr<DatabaseQueue> rowsTestQueue()
{
    auto queue = DatabaseQueue::openInMemory();
    queue->write([](Database &db) {
        db.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, data BLOB)"));
        for (int i = 1; i <= 5; ++i)
            db.execute(QStringLiteral("INSERT INTO t (id, name) VALUES (?, ?)"), {i, QStringLiteral("n%1").arg(i)});
    });
    return queue;
}

TEST(DatabaseRows, FetchEachHandsEveryRowInOrder)
{
    auto queue = rowsTestQueue();
    const QString sql = QStringLiteral("SELECT id, name FROM t WHERE id >= ? ORDER BY id DESC");
    queue->read([&](Database &db) {
        // Twice with other arguments: the kept statement binds each use's own values.
        for (const qint64 from : {qint64(2), qint64(4)}) {
            QStringList seen;
            db.fetchEach(sql, {from}, [&](const Row &row) {
                seen.append(QStringLiteral("%1:%2").arg(row.int64(u"id")).arg(row.text(u"name")));
            });
            QStringList expected;
            for (qint64 id = 5; id >= from; --id)
                expected.append(QStringLiteral("%1:n%1").arg(id));
            EXPECT_EQ(seen, expected);
        }
        // The same rows as the gathering read, named arguments too.
        std::vector<Row> each;
        db.fetchEach(QStringLiteral("SELECT * FROM t WHERE id < :below ORDER BY id"),
                     SqlNamedArguments{{QStringLiteral(":below"), 3}}, [&](const Row &row) { each.push_back(row); });
        const std::vector<Row> all = db.fetchAll(QStringLiteral("SELECT * FROM t WHERE id < ? ORDER BY id"), {3});
        ASSERT_EQ(each.size(), all.size());
        for (size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(each[i].columnNames(), all[i].columnNames());
            for (int c = 0; c < all[i].columnCount(); ++c)
                EXPECT_EQ(each[i][c], all[i][c]);
        }
    });
}

TEST(DatabaseRows, FetchEachStopsAtAThrowAndTheStatementServesAgain)
{
    auto queue = rowsTestQueue();
    const QString sql = QStringLiteral("SELECT id FROM t ORDER BY id");
    queue->read([&](Database &db) {
        int seen = 0;
        EXPECT_THROW(db.fetchEach(sql, SqlArguments{},
                                  [&](const Row &row) {
                                      ++seen;
                                      if (row.int64(u"id") == 2)
                                          throw std::runtime_error("stop");
                                  }),
                     std::runtime_error);
        EXPECT_EQ(seen, 2);
        // Given back reset: the next use starts from the first row.
        QList<qint64> ids;
        db.fetchEach(sql, SqlArguments{}, [&](const Row &row) { ids.append(row.int64(u"id")); });
        EXPECT_EQ(ids, QList<qint64>({1, 2, 3, 4, 5}));
        // A nested read of the same text while the outer one is half-way gets a statement of its own.
        int pairs = 0;
        db.fetchEach(sql, SqlArguments{}, [&](const Row &) {
            db.fetchEach(sql, SqlArguments{}, [&](const Row &) { ++pairs; });
        });
        EXPECT_EQ(pairs, 25);
    });
}

TEST(DatabaseRows, TextIsStoredAsItsUtf8)
{
    auto queue = rowsTestQueue();
    QString lone;
    lone.append(QChar(0xD800)); // a high surrogate with nothing after it
    QString loneInside = QStringLiteral("a");
    loneInside.append(QChar(0xDC00));
    loneInside.append(QStringLiteral("b"));
    const QStringList texts{
        QString(),
        QStringLiteral(""),
        QStringLiteral("plain"),
        QStringLiteral("Grüße, 東京 and 🙂"),
        QString(1000, QChar(u'é')), // longer than any buffer kept from an earlier value
        QString(40000, QChar(u'é')), // too long for the kept buffer: encoded in one of its own
        QStringLiteral("short again"),
        lone,
        loneInside,
        QStringLiteral("after the surrogates"),
    };
    queue->write([&](Database &db) {
        db.execute(QStringLiteral("DELETE FROM t"));
        for (qsizetype i = 0; i < texts.size(); ++i)
            db.execute(QStringLiteral("INSERT INTO t (id, name) VALUES (?, ?)"), {i, texts[i]});
    });
    queue->read([&](Database &db) {
        for (qsizetype i = 0; i < texts.size(); ++i) {
            SCOPED_TRACE(i);
            const std::optional<Row> row
                = db.fetchOne(QStringLiteral("SELECT typeof(name), CAST(name AS BLOB) FROM t WHERE id = ?"), {i});
            ASSERT_TRUE(row);
            // An empty text stays text, a null string's too: only a value of no type binds NULL.
            EXPECT_EQ((*row)[0].toText(), QStringLiteral("text"));
            EXPECT_EQ((*row)[1].toBlob(), texts[i].toUtf8());
        }
    });
}

} // namespace
} // namespace zelvo
