/*
 * Tests how session records and the two ignore lists are stored and read back. The session tests
 * share a fixture with its own database and a fully filled record; they write through the record,
 * then either fetch it again and compare for equality or read the raw row to fix the exact stored
 * text. Another test feeds single bad columns to the row decoder. The ignore lists have the same
 * shape, so one typed test runs for both record types.
 */
#include "kit/database/database_error.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/ignored_directory_record.h"
#include "kit/database/ignored_external_file_record.h"
#include "kit/database/session_record.h"

#include "record_test_schema.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using test::recordTestDate;

class SessionRecordTest : public testing::Test
{
protected:
    // gtest builds a new fixture object for each test, so no test sees the rows of another.
    std::shared_ptr<DatabaseQueue> m_queue = test::openRecordTestDatabase();

    // Fills the optional fields too, so that a column forgotten in insert, fetch or update shows
    // as an inequality. The dates end in 001 and 999 milliseconds, which a form rounded to seconds
    // would lose.
    SessionRecord fullRecord() const
    {
        SessionRecord record;
        record.id = QStringLiteral("6F1C0C5E-8C8A-4F4B-9B61-0A4D3C1B2A10");
        record.name = QStringLiteral("照片整理");
        record.sourcePaths = {QStringLiteral("~/Pictures"), QStringLiteral("/data/b")};
        record.sourceFileTypes = {{QStringLiteral("/data/b"), {FileType::Image, FileType::Video}}};
        record.status = SessionRecord::Status::Archived;
        record.canvasViewport = QStringLiteral(R"({"scale":1.5,"x":10,"y":-4})");
        record.createdAt = recordTestDate(1'700'000'000'001);
        record.archivedAt = recordTestDate(1'700'000'500'999);
        record.spaceDescription = QStringLiteral("desc");
        record.color = QStringLiteral("#5B7FB5");
        record.baseDir = QStringLiteral("/data");
        record.pinnedApplications = {{QStringLiteral("org.gnome.Nautilus"), QStringLiteral("Files"),
                                      QStringLiteral("/usr/share/applications/org.gnome.Nautilus.desktop")}};
        return record;
    }
};

TEST_F(SessionRecordTest, RoundTripsEveryField)
{
    const SessionRecord record = fullRecord();
    m_queue->write([&](Database &db) { record.insert(db); });
    EXPECT_EQ(m_queue->read([&](Database &db) { return SessionRecord::fetchOne(db, record.id); }), record);

    // The opposite case: only id, name and creation date are set, and the fields left alone must
    // come back as they were, not as something filled in by the database.
    SessionRecord minimal;
    minimal.id = QStringLiteral("B");
    minimal.name = QStringLiteral("n");
    minimal.createdAt = recordTestDate();
    m_queue->write([&](Database &db) { minimal.insert(db); });
    EXPECT_EQ(m_queue->read([&](Database &db) { return SessionRecord::fetchOne(db, minimal.id); }), minimal);
}

TEST_F(SessionRecordTest, StoredForms)
{
    const SessionRecord record = fullRecord();
    m_queue->write([&](Database &db) { record.insert(db); });
    const Row row = *m_queue->read([&](Database &db) {
        return db.fetchOne(QStringLiteral("SELECT * FROM sessions WHERE id = ?"), {record.id});
    });
    EXPECT_EQ(row.text(u"status"), "archived");
    // Compared as raw text, not as parsed JSON: the escaped slashes are part of the stored form,
    // and writing plain ones would fail here even though both mean the same.
    EXPECT_EQ(row.text(u"source_paths"), R"(["~\/Pictures","\/data\/b"])");
    EXPECT_EQ(row.text(u"source_file_types"), R"({"\/data\/b":["image","video"]})");
    // The order of the keys counts as well, since this too is a comparison of text. The adjacent
    // literals form one string.
    EXPECT_EQ(row.text(u"pinned_applications"),
              R"([{"bundleIdentifier":"org.gnome.Nautilus","displayName":"Files",)"
              R"("lastKnownPath":"\/usr\/share\/applications\/org.gnome.Nautilus.desktop"}])");
    // The 1,700,000,000,001 milliseconds since the epoch, written in UTC with three decimals.
    EXPECT_EQ(row.text(u"created_at"), "2023-11-14 22:13:20.001");
    EXPECT_EQ(row.text(u"description"), "desc");
    // The column still exists in the table, but the record does not write it.
    EXPECT_TRUE(row.value(u"intent").isNull());
}

TEST_F(SessionRecordTest, OldRowsReadWithEmptyListsAndRejectUnknownStatus)
{
    m_queue->write([&](Database &db) {
        db.execute(QStringLiteral("INSERT INTO sessions (id, name, source_paths, status, created_at, intent) "
                                  "VALUES ('A', 'n', '[\"/x\"]', 'active', '2024-01-02 03:04:05.678', 'old')"));
    });
    // A selection without the newer columns, as a row written before they existed reads.
    const SessionRecord old = m_queue->read([](Database &db) {
        return SessionRecord::fromRow(*db.fetchOne(
            QStringLiteral("SELECT id, name, source_paths, status, created_at FROM sessions WHERE id = 'A'")));
    });
    // A column that is not in the row reads as an empty list or an absent value for these fields;
    // the cases below show that status and name get no such leniency.
    EXPECT_TRUE(old.sourceFileTypes.isEmpty());
    EXPECT_TRUE(old.pinnedApplications.isEmpty());
    EXPECT_FALSE(old.spaceDescription);
    EXPECT_EQ(old.sourcePaths, QStringList{"/x"});

    struct Corruption
    {
        const char *column;
        const char *expression; // empty: column not selected
    };
    // Goes through the ways a column can be wrong: NULL, not selected, an unknown word, text that
    // is no JSON, JSON of another type, and a list entry with missing fields. The expressions are
    // SQL, hence the inner quotes. 'Archived' fails by its capital letter alone.
    for (const Corruption &c : {Corruption{"status", "'Archived'"}, Corruption{"status", "NULL"},
                                Corruption{"status", ""}, Corruption{"id", "NULL"}, Corruption{"name", ""},
                                Corruption{"source_paths", "NULL"}, Corruption{"source_paths", "'{}'"},
                                Corruption{"source_paths", "'[1]'"}, Corruption{"source_paths", "'not json'"},
                                Corruption{"source_file_types", "'{\"/x\":[\"photo\"]}'"},
                                Corruption{"source_file_types", "'[]'"},
                                Corruption{"pinned_applications", "'[{\"bundleIdentifier\":\"a\"}]'"},
                                Corruption{"created_at", "'yesterday'"}, Corruption{"created_at", "NULL"}}) {
        SCOPED_TRACE(std::string(c.column) + " := " + c.expression);
        EXPECT_THROW(m_queue->read([&](Database &db) {
            return SessionRecord::fromRow(test::fetchRowReplacing(db, QStringLiteral("sessions"),
                                                                  QString::fromLatin1(c.column),
                                                                  QString::fromLatin1(c.expression)));
        }),
                     RowDecodingError);
    }
}

TEST_F(SessionRecordTest, UpdateClearsAbsentOptionals)
{
    SessionRecord record = fullRecord();
    m_queue->write([&](Database &db) { record.insert(db); });
    // An update has to write NULL for emptied fields. If it skipped them, the old archive date and
    // base folder would stay in the row and the fetched record would differ.
    record.archivedAt.reset();
    record.baseDir.reset();
    record.status = SessionRecord::Status::Active;
    m_queue->write([&](Database &db) { record.update(db); });
    EXPECT_EQ(m_queue->read([&](Database &db) { return SessionRecord::fetchOne(db, record.id); }), record);
}

TEST_F(SessionRecordTest, EffectiveBaseDir)
{
    // Goes through the order of choice: nothing set gives no folder, source paths give the first
    // one, "/a", and an explicit base folder wins over both paths.
    SessionRecord record;
    EXPECT_FALSE(record.effectiveBaseDir());
    record.sourcePaths = {QStringLiteral("/a"), QStringLiteral("/b")};
    EXPECT_EQ(record.effectiveBaseDir(), QStringLiteral("/a"));
    record.baseDir = QStringLiteral("/base");
    EXPECT_EQ(record.effectiveBaseDir(), QStringLiteral("/base"));
}

TEST_F(SessionRecordTest, PinnedApplicationsCompareAllFields)
{
    const AppDockPinnedApplication a{QStringLiteral("id"), QStringLiteral("App"), QStringLiteral("/one")};
    AppDockPinnedApplication b = a;
    EXPECT_EQ(a, b);
    // Equal values must hash alike to work in Qt's hash containers. For the unequal pair below no
    // hash is checked, since collisions are allowed.
    EXPECT_EQ(qHash(a), qHash(b));
    b.lastKnownPath = QStringLiteral("/two");
    EXPECT_NE(a, b);
}

TEST_F(SessionRecordTest, StatusRawValues)
{
    EXPECT_EQ(sessionStatusRawValue(SessionRecord::Status::Applying), "applying");
    EXPECT_EQ(sessionStatusFromRawValue(u"archived"), SessionRecord::Status::Archived);
    // The lookup is sensitive to case, so a wrongly written status is reported as unknown instead
    // of being mapped.
    EXPECT_FALSE(sessionStatusFromRawValue(u"Archived"));
}

// Empty on purpose: it only carries the type parameter, and the test body reaches the record
// through TypeParam.
template<typename Record>
class IgnoreListRecordTest : public testing::Test
{
};

using IgnoreListRecords = testing::Types<IgnoredExternalFileRecord, IgnoredDirectoryRecord>;
TYPED_TEST_SUITE(IgnoreListRecordTest, IgnoreListRecords);

TYPED_TEST(IgnoreListRecordTest, RoundTripsAndEnforcesItsKeys)
{
    auto queue = test::openRecordTestDatabase();
    queue->write([](Database &db) { test::insertTestSession(db, QStringLiteral("S")); });
    // Filled by position, so both record types must keep their fields in the order session, path,
    // date.
    const TypeParam record{QStringLiteral("S"), QStringLiteral("/home/me/Downloads/a.pdf"), recordTestDate()};
    queue->write([&](Database &db) { record.insert(db); });
    EXPECT_EQ(queue->read([&](Database &db) { return TypeParam::fetchOne(db, record.sessionId, record.normalizedPath); }),
              record);

    // The same session and path a second time must be refused by the table's key rather than
    // replace the row.
    EXPECT_THROW(queue->write([&](Database &db) { record.insert(db); }), DatabaseError);
    // Here the path is new, so only the missing session can cause the refusal.
    const TypeParam orphan{QStringLiteral("nope"), QStringLiteral("/x"), recordTestDate()};
    EXPECT_THROW(queue->write([&](Database &db) { orphan.insert(db); }), DatabaseError);

    // The result tells whether a row was removed; the fetch after it confirms that the row is
    // gone.
    EXPECT_TRUE(queue->write([&](Database &db) {
        return TypeParam::deleteOne(db, record.sessionId, record.normalizedPath);
    }));
    EXPECT_FALSE(queue->read([&](Database &db) { return TypeParam::fetchOne(db, record.sessionId, record.normalizedPath); }));
}

TEST(IgnoreListRecordTables, Names)
{
    // The first table is not named after its type, so a name derived from the type would miss it.
    EXPECT_EQ(IgnoredExternalFileRecord::databaseTableName(), "ignored_new_files");
    EXPECT_EQ(IgnoredDirectoryRecord::databaseTableName(), "ignored_directories");
}

} // namespace
} // namespace zelvo
