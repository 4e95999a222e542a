/*
 * Checks how FileRefRecord, UnderstandingRecord and ShelfItemRecord travel between C++ values and
 * database rows. Records are inserted and fetched back for comparison, and raw rows are read
 * beside them to pin down the stored form. To test decoding of unusual rows, a good row is stored
 * first and then read with one column replaced or left out. Partial updates and the update for
 * moved files are compared with a full expected record, so a change to a column that should stay
 * untouched shows up too. The tests share a fixture that provides a database with session S
 * already in it.
 */
#include "kit/database/database_error.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/shelf_item_record.h"
#include "kit/database/understanding_record.h"

#include "record_test_schema.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zelvo {
namespace {

using test::recordTestDate;

// One way to spoil a row while it is read: the expression is SQL text that takes the column's
// place, so a string value needs its own quotes, as in 'OK'.
struct FileRefCorruption
{
    const char *column;
    const char *expression; // empty: the column is not selected
};

// GoogleTest builds a new fixture object for each test, so no rows carry over from one test to the
// next.
class FileRecordsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // fullRef and several other rows name session S, so it is created before any test body
        // runs.
        m_queue->write([](Database &db) { test::insertTestSession(db, QStringLiteral("S")); });
    }

    // Reads the table's row once per corruption and expects fromRow to throw. The table must
    // already hold a row that decodes, otherwise the failure could not be blamed on the replaced
    // column. The error is thrown inside the read callback and has to reach the caller with its
    // type intact.
    template<typename Record>
    void expectDecodingFails(const QString &table, std::initializer_list<FileRefCorruption> corruptions)
    {
        for (const FileRefCorruption &c : corruptions) {
            SCOPED_TRACE(std::string(c.column) + " := " + c.expression);
            EXPECT_THROW(m_queue->read([&](Database &db) {
                return Record::fromRow(test::fetchRowReplacing(db, table, QString::fromLatin1(c.column),
                                                               QString::fromLatin1(c.expression)));
            }),
                         RowDecodingError);
        }
    }

    // The counterpart for values that decoding tolerates: returns the record decoded from the row
    // with one column replaced, so the caller can look at the fallback.
    template<typename Record>
    Record readReplacing(const QString &table, const char *column, const char *expression)
    {
        return m_queue->read([&](Database &db) {
            return Record::fromRow(
                test::fetchRowReplacing(db, table, QString::fromLatin1(column), QString::fromLatin1(expression)));
        });
    }

    // A reference with its optional fields filled in and values chosen to expose lossy storage: a
    // zero byte, a negative number, non-ASCII paths and integers too large for a double.
    static FileRefRecord fullRef()
    {
        FileRefRecord record;
        record.id = QStringLiteral("11111111-2222-3333-4444-555555555555");
        record.sessionId = QStringLiteral("S");
        // The length is explicit because the data contains a zero byte: 3 bytes plus the 8 of
        // "bookmark" make 11. The literal is split because the b after \xff would otherwise be
        // read as another hex digit.
        record.bookmarkData = QByteArray("\x01\x00\xff" "bookmark", 11);
        // This is 2^53 + 1. A detour through a double would give 9007199254740992 and the
        // comparison would fail.
        record.inode = 9'007'199'254'740'993; // beyond a double's exact range
        record.deviceID = -2;
        record.volumeUUID = QStringLiteral("0A1B-2C3D");
        record.originalPath = QStringLiteral("/data/原件.pdf");
        record.currentPath = QStringLiteral("/data/moved/原件.pdf");
        record.fileType = FileType::Doc;
        record.status = FileRefRecord::Status::Relocated;
        record.sizeBytes = 123'456;
        record.mtime = 1'700'000'000'123'456'789;
        record.aspectRatio = 1.5;
        record.nativeMeta = QStringLiteral(R"({"kind":"image","pixelWidth":3})");
        record.itemKind = FileRefRecord::ItemKind::Directory;
        return record;
    }

    // Opened while the fixture is constructed, so it is ready when SetUp inserts the session.
    std::shared_ptr<DatabaseQueue> m_queue = test::openRecordTestDatabase();
};

TEST_F(FileRecordsTest, FileRefRoundTripsEveryField)
{
    const FileRefRecord full = fullRef();
    // Only the id, both paths and the bookmark are set. Everything else keeps its default, so the
    // comparison also shows that defaults and empty optionals survive storage.
    FileRefRecord minimal;
    minimal.id = QStringLiteral("M");
    minimal.originalPath = minimal.currentPath = QStringLiteral("/m");
    minimal.bookmarkData = QByteArray("b");
    m_queue->write([&](Database &db) {
        full.insert(db);
        minimal.insert(db);
    });
    EXPECT_EQ(m_queue->read([&](Database &db) { return FileRefRecord::fetchOne(db, full.id); }), full);
    EXPECT_EQ(m_queue->read([&](Database &db) { return FileRefRecord::fetchOne(db, minimal.id); }), minimal);

    const Row row = *m_queue->read([&](Database &db) {
        return db.fetchOne(QStringLiteral("SELECT * FROM file_refs WHERE id = 'M'"));
    });
    // An absent kind is stored as NULL, never as the "file" it reads as.
    EXPECT_TRUE(row.value(u"item_kind").isNull());
    EXPECT_TRUE(row.value(u"session_id").isNull());
    EXPECT_EQ(row.text(u"status"), "ok");
    EXPECT_EQ(row.text(u"file_type"), "other");
}

// The types are checked as well as the values: mtime must be stored as an integer, because
// 1700000000123456789 does not fit a double exactly.
TEST_F(FileRecordsTest, FileRefStoredFormsAndResolvedKind)
{
    m_queue->write([&](Database &db) { fullRef().insert(db); });
    const Row row = *m_queue->read(
        [&](Database &db) { return db.fetchOne(QStringLiteral("SELECT * FROM file_refs")); });
    EXPECT_EQ(row.value(u"mtime").type(), SqlValue::Type::Integer);
    EXPECT_EQ(row.value(u"bookmark_data").type(), SqlValue::Type::Blob);
    EXPECT_EQ(row.text(u"status"), "relocated");
    EXPECT_EQ(row.text(u"item_kind"), "directory");

    // A NULL kind and a column that was not selected both decode without error. The field itself
    // stays empty, and resolvedItemKind is what turns that into File.
    EXPECT_EQ(readReplacing<FileRefRecord>("file_refs", "item_kind", "NULL").resolvedItemKind(),
              FileRefRecord::ItemKind::File);
    EXPECT_EQ(readReplacing<FileRefRecord>("file_refs", "item_kind", "").itemKind, std::nullopt);
    EXPECT_EQ(fullRef().resolvedItemKind(), FileRefRecord::ItemKind::Directory);
}

// Enumeration text must match exactly, so a wrong case such as 'Image' fails just like the unknown
// 'picture'. Columns the record cannot do without fail when they are NULL or absent.
TEST_F(FileRecordsTest, FileRefDecodingFailures)
{
    m_queue->write([&](Database &db) { fullRef().insert(db); });
    expectDecodingFails<FileRefRecord>(
        "file_refs", {{"file_type", "'Image'"}, {"file_type", "'picture'"}, {"file_type", "NULL"},
                      {"status", "'OK'"},        {"status", "NULL"},        {"item_kind", "'folder'"},
                      {"bookmark_data", "NULL"}, {"original_path", ""},     {"current_path", "NULL"},
                      {"id", "NULL"}});
}

TEST_F(FileRecordsTest, FileRefPartialUpdateWritesOnlyNamedColumns)
{
    const FileRefRecord stored = fullRef();
    m_queue->write([&](Database &db) { stored.insert(db); });
    FileRefRecord changed = stored;
    changed.status = FileRefRecord::Status::Excluded;
    // Changed in memory but not named in the update below, so the stored path must stay as it was.
    changed.currentPath = QStringLiteral("/elsewhere");
    m_queue->write([&](Database &db) { changed.update(db, {QStringLiteral("status")}); });

    FileRefRecord expected = stored;
    expected.status = FileRefRecord::Status::Excluded;
    EXPECT_EQ(m_queue->read([&](Database &db) { return FileRefRecord::fetchOne(db, stored.id); }), expected);

    // Column names are checked before use: text that is not a known column is refused with
    // std::invalid_argument, and so is id, which identifies the row.
    EXPECT_THROW(m_queue->write([&](Database &db) { changed.update(db, {QStringLiteral("status; DROP TABLE x")}); }),
                 std::invalid_argument);
    EXPECT_THROW(m_queue->write([&](Database &db) { changed.update(db, {QStringLiteral("id")}); }),
                 std::invalid_argument);

    // Updating a row that does not exist is an error rather than a silent no-op. It is reported as
    // DatabaseError, unlike the bad column names above.
    FileRefRecord missing = stored;
    missing.id = QStringLiteral("nope");
    EXPECT_THROW(m_queue->write([&](Database &db) { missing.update(db); }), DatabaseError);
}

// Updates of one shape reuse their statement: each still writes its own row and values, only the named columns, and
// an update of a missing row or of a column that is not updatable still fails after the shape was seen.
TEST_F(FileRecordsTest, RepeatedPartialUpdatesOfOneShapeWriteTheirOwnRows)
{
    // Three rows that differ only in id and current path, so a value bound for one row and left
    // over for the next would show up as a mismatch.
    std::vector<FileRefRecord> stored;
    for (int i = 0; i < 3; ++i) {
        FileRefRecord ref = fullRef();
        ref.id = QStringLiteral("REF-%1").arg(i);
        ref.currentPath = QStringLiteral("/start/%1").arg(i);
        stored.push_back(ref);
    }
    m_queue->write([&](Database &db) {
        for (const FileRefRecord &ref : stored)
            ref.insert(db);
    });
    const QStringList placeOnly{QStringLiteral("current_path")};
    std::vector<FileRefRecord> expected = stored;
    m_queue->write([&](Database &db) {
        for (size_t i = 0; i < stored.size(); ++i) {
            FileRefRecord changed = stored[i];
            // Row REF-1, for instance, goes from /start/1 to /moved/1. If the previous binding
            // were reused, it would end up with /moved/0.
            changed.currentPath = QStringLiteral("/moved/%1").arg(i);
            changed.status = FileRefRecord::Status::Excluded; // not among the named columns
            changed.update(db, placeOnly);
            expected[i].currentPath = changed.currentPath;
        }
        // Another shape on the same table after the first.
        FileRefRecord trashed = expected[1];
        trashed.status = FileRefRecord::Status::Trashed;
        trashed.update(db, {QStringLiteral("status")});
        expected[1].status = FileRefRecord::Status::Trashed;
    });
    for (const FileRefRecord &ref : expected)
        EXPECT_EQ(m_queue->read([&](Database &db) { return FileRefRecord::fetchOne(db, ref.id); }), ref);

    FileRefRecord missing = stored[0];
    missing.id = QStringLiteral("nope");
    EXPECT_THROW(m_queue->write([&](Database &db) { missing.update(db, placeOnly); }), DatabaseError);
    // One valid name does not rescue the list: a single column that may not be updated makes the
    // whole call fail.
    EXPECT_THROW(m_queue->write([&](Database &db) { stored[0].update(db, {QStringLiteral("current_path"), QStringLiteral("id")}); }),
                 std::invalid_argument);
}

// updateMoved always writes the new path, but replaces the identity and the bookmark only when
// they are supplied. Of the statuses tried here, Trashed becomes Ok, while Relocated and Missing
// stay as they are.
TEST_F(FileRecordsTest, MovedUpdateWritesThePlaceIdentityAndBringsATrashedFileBack)
{
    struct Case
    {
        const char *name;
        FileRefRecord::Status before;
        bool identityKnown;
        bool bookmarkKnown;
        FileRefRecord::Status after;
    };
    const Case cases[] = {
        {"everything known, trashed comes back", FileRefRecord::Status::Trashed, true, true, FileRefRecord::Status::Ok},
        {"identity unreadable", FileRefRecord::Status::Relocated, false, true, FileRefRecord::Status::Relocated},
        {"no bookmark", FileRefRecord::Status::Missing, true, false, FileRefRecord::Status::Missing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FileRefRecord stored = fullRef();
        stored.status = c.before;
        m_queue->write([&](Database &db) {
            // The cases share one id, so the row of the previous case has to go before the insert.
            // On the first pass there is nothing to delete.
            FileRefRecord::deleteOne(db, stored.id);
            stored.insert(db);
        });
        // A known identity replaces all three parts together. Its empty volume must clear the
        // stored 0A1B-2C3D, whereas an unknown identity leaves the inode, device and volume alone.
        const FileRefRecord::MovedIdentity identity{77, 5, std::nullopt};
        m_queue->write([&](Database &db) {
            FileRefRecord::updateMoved(db, stored.id, QStringLiteral("/新/place.pdf"),
                                       c.identityKnown ? std::optional(identity) : std::nullopt,
                                       c.bookmarkKnown ? std::optional(QByteArray("new mark")) : std::nullopt);
        });

        // Built from the stored record, so fields the move must not touch, such as originalPath,
        // sizeBytes and mtime, are compared as well.
        FileRefRecord expected = stored;
        expected.currentPath = QStringLiteral("/新/place.pdf");
        if (c.identityKnown) {
            expected.inode = 77;
            expected.deviceID = 5;
            expected.volumeUUID.reset();
        }
        if (c.bookmarkKnown)
            expected.bookmarkData = QByteArray("new mark");
        expected.status = c.after;
        EXPECT_EQ(m_queue->read([&](Database &db) { return FileRefRecord::fetchOne(db, stored.id); }), expected);
    }
    // A reference deleted meanwhile stays deleted, and nothing fails.
    EXPECT_NO_THROW(m_queue->write([&](Database &db) {
        FileRefRecord::updateMoved(db, QStringLiteral("gone"), QStringLiteral("/x"), std::nullopt, std::nullopt);
    }));
    EXPECT_FALSE(m_queue->read([&](Database &db) { return FileRefRecord::fetchOne(db, QStringLiteral("gone")); }));
}

// Raw values are matched with regard to case, and an unknown text gives an empty result instead of
// a default.
TEST_F(FileRecordsTest, FileRefEnumerationsMatchExactly)
{
    EXPECT_EQ(fileRefStatusFromRawValue(u"trashed"), FileRefRecord::Status::Trashed);
    EXPECT_FALSE(fileRefStatusFromRawValue(u"OK"));
    EXPECT_EQ(itemKindFromRawValue(u"directory"), FileRefRecord::ItemKind::Directory);
    EXPECT_FALSE(itemKindFromRawValue(u"Directory"));
    EXPECT_EQ(itemKindRawValue(FileRefRecord::ItemKind::File), "file");
}

TEST_F(FileRecordsTest, UnderstandingRoundTripsAndReadsStaleFlagLeniently)
{
    // The understanding row refers to file F, so that reference is inserted first.
    m_queue->write([](Database &db) { test::insertTestFileRef(db, QStringLiteral("F"), QStringLiteral("S")); });
    UnderstandingRecord record;
    record.fileRefId = QStringLiteral("F");
    record.extractedText = QStringLiteral("text");
    record.aiSummary = QStringLiteral("摘要");
    record.renameSuggestion = QStringLiteral("new.pdf");
    record.renameAccepted = false;
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end.
    record.embedding = QByteArray("\x00\x01", 2);
    record.pipelineStage = QStringLiteral("done");
    record.error = QStringLiteral("e");
    record.purpose = QStringLiteral("p");
    record.topic = QStringLiteral("t");
    record.entities = QStringLiteral(R"(["a"])");
    record.note = QStringLiteral("n");
    record.tags = QStringLiteral(R"(["x","y"])");
    record.summarySource = Source::User;
    // Stored as true on purpose: the false read back further down can then only come from the
    // missing or NULL column, not from the stored value.
    record.contentStale = true;
    m_queue->write([&](Database &db) { record.insert(db); });
    EXPECT_EQ(m_queue->read([&](Database &db) { return UnderstandingRecord::fetchOne(db, QStringLiteral("F")); }),
              record);

    EXPECT_FALSE(readReplacing<UnderstandingRecord>("understanding", "content_stale", "").contentStale);
    EXPECT_FALSE(readReplacing<UnderstandingRecord>("understanding", "content_stale", "NULL").contentStale);
    EXPECT_FALSE(readReplacing<UnderstandingRecord>("understanding", "rename_accepted", "NULL").renameAccepted);
    // The leniency covers the flags only. A source in the wrong case, a NULL stage or an absent
    // file reference id still fails.
    expectDecodingFails<UnderstandingRecord>(
        "understanding", {{"summary_source", "'AI'"}, {"pipeline_stage", "NULL"}, {"file_ref_id", ""}});
}

// A stage other than "done" must be stored as given, not normalised. Fields left unset show their
// stored defaults: a NULL summary source and a stale flag of 0.
TEST_F(FileRecordsTest, UnderstandingStoresItsOwnPipelineStage)
{
    m_queue->write([](Database &db) { test::insertTestFileRef(db, QStringLiteral("F"), QStringLiteral("S")); });
    UnderstandingRecord record;
    record.fileRefId = QStringLiteral("F");
    record.pipelineStage = QStringLiteral("note");
    m_queue->write([&](Database &db) { record.insert(db); });
    const Row row = *m_queue->read(
        [](Database &db) { return db.fetchOne(QStringLiteral("SELECT * FROM understanding")); });
    EXPECT_EQ(row.text(u"pipeline_stage"), "note");
    EXPECT_TRUE(row.value(u"summary_source").isNull());
    EXPECT_EQ(row.int64(u"content_stale"), 0);
}

TEST_F(FileRecordsTest, ShelfItemRoundTripsAndKeepsOneItemPerFile)
{
    m_queue->write([](Database &db) {
        test::insertTestFileRef(db, QStringLiteral("F"), std::nullopt);
        test::insertTestFileRef(db, QStringLiteral("G"), std::nullopt);
    });
    // Both records are filled by position, so reordering the members of ShelfItemRecord would
    // break these lines or silently swap values of the same type.
    const ShelfItemRecord full{QStringLiteral("I1"),  QStringLiteral("F"),      7, recordTestDate(),
                               QStringLiteral("S"),   QStringLiteral("token"), QStringLiteral("组")};
    // Leaves the session, group token and group name empty, and uses a negative sort order to show
    // that the sign is kept.
    const ShelfItemRecord bare{QStringLiteral("I2"), QStringLiteral("G"), -1, recordTestDate(5), std::nullopt,
                               std::nullopt,          std::nullopt};
    m_queue->write([&](Database &db) {
        full.insert(db);
        bare.insert(db);
    });
    EXPECT_EQ(m_queue->read([&](Database &db) { return ShelfItemRecord::fetchOne(db, full.id); }), full);
    EXPECT_EQ(m_queue->read([&](Database &db) { return ShelfItemRecord::fetchOne(db, bare.id); }), bare);

    ShelfItemRecord duplicate = bare;
    // A new id rules out a clash on the key, so the insert can only be refused because file G
    // already has an item.
    duplicate.id = QStringLiteral("I3");
    EXPECT_THROW(m_queue->write([&](Database &db) { duplicate.insert(db); }), DatabaseError);

    // The time an item was added is required and must be complete: a date without a time of day
    // does not decode.
    expectDecodingFails<ShelfItemRecord>("shelf_items",
                                         {{"sort_order", "NULL"}, {"added_at", ""}, {"added_at", "'2024-01-01'"}});
}

// Walks through the four combinations of token and name. Only when both are set is there a tag,
// which then carries the two values.
TEST_F(FileRecordsTest, ShelfGroupTagNeedsTokenAndName)
{
    ShelfItemRecord item;
    EXPECT_FALSE(item.groupTag());
    item.groupToken = QStringLiteral("t");
    EXPECT_FALSE(item.groupTag());
    // The token is cleared before the name is set, so that the name is tested on its own.
    item.groupToken.reset();
    item.groupName = QStringLiteral("n");
    EXPECT_FALSE(item.groupTag());
    item.groupToken = QStringLiteral("t");
    EXPECT_EQ(item.groupTag(), (ShelfItemRecord::GroupTag{QStringLiteral("t"), QStringLiteral("n")}));
}

} // namespace
} // namespace zelvo
