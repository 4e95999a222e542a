/*
 * Checks how group and card records travel to the database and back: full round trips, the exact
 * stored text, defaults for absent columns, and rejection of malformed values. Fixture helpers
 * build a fully populated group, a minimal group and a card, which tests insert through the queue
 * and then fetch and compare whole. For bad or missing data, a stored row is read again with one
 * column swapped for an SQL expression, so one inserted row serves many cases. The remaining tests
 * cover the enumerations, the restricted column list for replays and the preview toggle, partly
 * without touching the database.
 */
#include "kit/database/card_record.h"
#include "kit/database/database_error.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/group_record.h"

#include "record_test_schema.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace zelvo {
namespace {

using test::recordTestDate;

// One column swap for a decoding test. The expression is SQL source, so text values carry their
// own single quotes inside the C++ string.
struct Corruption
{
    const char *column;
    const char *expression; // empty: the column is not selected
};

class CanvasRecordsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Session S goes in before file reference F, which is inserted with its id. The record
        // helpers below use the same two ids.
        m_queue->write([](Database &db) {
            test::insertTestSession(db, QStringLiteral("S"));
            test::insertTestFileRef(db, QStringLiteral("F"), QStringLiteral("S"));
        });
    }

    // Decodes a row in which one column has been replaced at selection time. It runs in a read
    // block, so the inserted row stays as it was and the next case starts from the same data.
    template<typename Record>
    Record readReplacing(const char *table, const char *column, const char *expression)
    {
        return m_queue->read([&](Database &db) {
            return Record::fromRow(test::fetchRowReplacing(db, QString::fromLatin1(table), QString::fromLatin1(column),
                                                           QString::fromLatin1(expression)));
        });
    }

    template<typename Record>
    void expectDecodingFails(const char *table, std::initializer_list<Corruption> corruptions)
    {
        for (const Corruption &c : corruptions) {
            // The trace names the column and expression, because the failures in this loop would
            // otherwise all point at the same assertion.
            SCOPED_TRACE(std::string(c.column) + " := " + c.expression);
            EXPECT_THROW(readReplacing<Record>(table, c.column, c.expression), RowDecodingError);
        }
    }

    // Gives the fields values that differ from their defaults, so a column forgotten in writing or
    // reading shows up as a mismatch. The parent id and the calendar row flag stay unset and have
    // their own tests; a new stored field belongs here too.
    static GroupRecord fullGroup()
    {
        GroupRecord group;
        group.id = QStringLiteral("G1");
        group.sessionId = QStringLiteral("S");
        group.name = QStringLiteral("发票");
        group.nameSource = Source::Ai;
        group.suggestedDest = QStringLiteral("/home/me/Invoices");
        group.destSource = Source::User;
        group.action = GroupRecord::Action::CleanupSuggest;
        group.x = 10.25;
        group.y = -3.5;
        group.w = 200;
        group.h = 120.75;
        group.collapsed = true;
        group.zOrder = 4;
        group.stowAnchor = GroupRecord::StowAnchor{1.5, -2, true};
        group.note = QStringLiteral("note");
        group.summary = QStringLiteral("summary");
        group.summarySource = Source::Ai;
        group.color = QStringLiteral("#5B7FB5");
        group.summaryStale = true;
        group.kind = GroupRecord::Kind::Flow;
        group.blockConfig = BlockConfig::defaultFlow();
        // Changing a stage makes the configuration differ from the default one, and the slashes in
        // the path let the stored-form test see how JSON escapes them.
        group.blockConfig->stages[0].destination = QStringLiteral("/home/me/Done");
        group.slot = QStringLiteral("stage-1");
        group.slotOrder = 2;
        // The 42 milliseconds show whether the stored timestamp keeps its fraction.
        group.slotEnteredAt = recordTestDate(1'710'000'000'042);
        group.manualWidth = 320;
        group.manualHeight = 240.5;
        group.autoArrange = true;
        group.arrangementRule = GroupRecord::ArrangementRule::Modified;
        group.displayStyle = GroupRecord::DisplayStyle::Thumbnails;
        return group;
    }

    // Sets just the id, session and name and leaves the rest at the defaults of GroupRecord, which
    // makes it the expected result once optional values have been cleared.
    static GroupRecord bareGroup(const QString &id)
    {
        GroupRecord group;
        group.id = id;
        group.sessionId = QStringLiteral("S");
        group.name = QStringLiteral("g");
        return group;
    }

    static CardRecord card(const QString &id, CardRecord::DisplayMode mode = CardRecord::DisplayMode::Normal)
    {
        CardRecord record;
        record.id = id;
        record.sessionId = QStringLiteral("S");
        record.fileRefId = QStringLiteral("F");
        record.displayMode = mode;
        return record;
    }

    // GoogleTest constructs a new fixture for each test, so this initializer runs again before
    // every SetUp.
    std::shared_ptr<DatabaseQueue> m_queue = test::openRecordTestDatabase();
};

TEST_F(CanvasRecordsTest, GroupRoundTripsEveryField)
{
    const GroupRecord full = fullGroup();
    GroupRecord calendarChild = bareGroup(QStringLiteral("G2"));
    calendarChild.parentId = full.id;
    GroupRecord calendar = bareGroup(QStringLiteral("G3"));
    calendar.kind = GroupRecord::Kind::Calendar;
    calendar.blockConfig = BlockConfig::defaultCalendar();
    calendar.blockConfig->calendar->focusedSlot = QStringLiteral("later");
    // The parent G1 is inserted before G2, which refers to it.
    m_queue->write([&](Database &db) {
        full.insert(db);
        calendarChild.insert(db);
        calendar.insert(db);
    });
    for (const GroupRecord &expected : {full, calendarChild, calendar})
        EXPECT_EQ(m_queue->read([&](Database &db) { return GroupRecord::fetchOne(db, expected.id); }), expected);
}

TEST_F(CanvasRecordsTest, GroupStoredForms)
{
    m_queue->write([&](Database &db) { fullGroup().insert(db); });
    const Row row = *m_queue->read([](Database &db) { return db.fetchOne(QStringLiteral("SELECT * FROM groups")); });
    // The JSON form is fixed to the character: keys in alphabetical order, and the whole number -2
    // written as -2.0.
    EXPECT_EQ(row.text(u"stow_anchor"), R"({"collapsed":true,"x":1.5,"y":-2.0})");
    EXPECT_EQ(row.text(u"action"), "cleanup_suggest");
    EXPECT_EQ(row.text(u"name_source"), "ai");
    EXPECT_EQ(row.text(u"kind"), "flow");
    EXPECT_EQ(row.text(u"arrangement_rule"), "modified");
    EXPECT_EQ(row.text(u"display_style"), "thumbnails");
    EXPECT_EQ(row.int64(u"collapsed"), 1);
    // 1'710'000'000'042 milliseconds after the epoch, written in UTC with three fraction digits
    // and no zone suffix.
    EXPECT_EQ(row.text(u"slot_entered_at"), "2024-03-09 16:00:00.042");
    // Slashes inside the JSON text are stored escaped, as \/.
    EXPECT_TRUE(row.text(u"block_config").contains(QStringLiteral(R"("destination":"\/home\/me\/Done")")));
}

TEST_F(CanvasRecordsTest, GroupDefaultsApplyOnlyToNullOrUnselectedColumns)
{
    m_queue->write([&](Database &db) { fullGroup().insert(db); });
    // NULL keeps the column in the row without a value, while the empty expression leaves the
    // column out of the row. The inserted group holds other values in these columns, such as kind
    // flow and z-order 4, so a default seen here cannot come from the stored data.
    for (const char *expression : {"NULL", ""}) {
        SCOPED_TRACE(expression);
        EXPECT_EQ(readReplacing<GroupRecord>("groups", "kind", expression).kind, GroupRecord::Kind::Plain);
        EXPECT_EQ(readReplacing<GroupRecord>("groups", "arrangement_rule", expression).arrangementRule,
                  GroupRecord::ArrangementRule::Compact);
        EXPECT_EQ(readReplacing<GroupRecord>("groups", "display_style", expression).displayStyle,
                  GroupRecord::DisplayStyle::Cards);
        EXPECT_EQ(readReplacing<GroupRecord>("groups", "z_order", expression).zOrder, 0);
        EXPECT_EQ(readReplacing<GroupRecord>("groups", "slot_order", expression).slotOrder, 0);
        EXPECT_FALSE(readReplacing<GroupRecord>("groups", "auto_arrange", expression).autoArrange);
        EXPECT_FALSE(readReplacing<GroupRecord>("groups", "stow_anchor", expression).stowAnchor);
        EXPECT_FALSE(readReplacing<GroupRecord>("groups", "block_config", expression).blockConfig);
    }
}

TEST_F(CanvasRecordsTest, GroupDecodingFailures)
{
    m_queue->write([&](Database &db) { fullGroup().insert(db); });
    // Defaults cover absent values, not wrong ones: kind falls back to plain on NULL, yet 'Flow'
    // is rejected because raw values are case-sensitive. Columns without a default, such as
    // action, collapsed and x, fail on NULL as well. JSON columns fail on missing keys, on a
    // number given as text and on a day that does not exist, such as 2024-02-30.
    expectDecodingFails<GroupRecord>(
        "groups",
        {{"kind", "'Flow'"},
         {"kind", "'folder'"},
         {"arrangement_rule", "'size'"},
         {"display_style", "'list'"},
         {"action", "'cleanupSuggest'"},
         {"action", "NULL"},
         {"name_source", "'AI'"},
         {"name_source", "NULL"},
         {"dest_source", "'model'"},
         {"summary_source", "'x'"},
         {"collapsed", "NULL"},
         {"summary_stale", ""},
         {"x", "NULL"},
         {"h", ""},
         {"name", "NULL"},
         {"session_id", ""},
         {"stow_anchor", R"('{"x":1,"y":2}')"},
         {"stow_anchor", R"('{"x":"1","y":2,"collapsed":false}')"},
         {"stow_anchor", "'nonsense'"},
         {"block_config", "'{}'"},
         {"block_config", R"('{"calendar":{"weekStart":"2024-02-30"},"stages":[]}')"},
         {"block_config", R"('{"stages":[{"id":"a"}]}')"},
         {"slot_entered_at", "'soon'"}});
}

TEST_F(CanvasRecordsTest, StowAnchorIgnoresExtraKeys)
{
    m_queue->write([&](Database &db) { fullGroup().insert(db); });
    // Key order, spaces and whole numbers do not matter and the unknown key z is skipped, whereas
    // leaving out collapsed is an error in the test above.
    const GroupRecord group
        = readReplacing<GroupRecord>("groups", "stow_anchor", R"('{ "y": 2, "x": 1, "collapsed": false, "z": 9 }')");
    EXPECT_EQ(group.stowAnchor, (GroupRecord::StowAnchor{1, 2, false}));
}

TEST_F(CanvasRecordsTest, GroupCalendarRowFlagIsNeverStored)
{
    GroupRecord group = bareGroup(QStringLiteral("G"));
    group.isCalendarRow = true;
    m_queue->write([&](Database &db) { group.insert(db); });
    const GroupRecord read = *m_queue->read([](Database &db) { return GroupRecord::fetchOne(db, QStringLiteral("G")); });
    EXPECT_FALSE(read.isCalendarRow);
    // The flag takes part in equality although it is not stored, so a record carrying it differs
    // from its own stored copy until the flag is reset.
    EXPECT_NE(read, group);
    group.isCalendarRow = false;
    EXPECT_EQ(read, group);
}

TEST_F(CanvasRecordsTest, GroupUpdateClearsAbsentOptionals)
{
    GroupRecord group = fullGroup();
    m_queue->write([&](Database &db) { group.insert(db); });
    // It has the same id as the full group, so the update hits that row and has to overwrite the
    // columns whose optionals are now empty instead of skipping them.
    GroupRecord cleared = bareGroup(group.id);
    m_queue->write([&](Database &db) { cleared.update(db); });
    EXPECT_EQ(m_queue->read([&](Database &db) { return GroupRecord::fetchOne(db, group.id); }), cleared);
    const Row row = *m_queue->read([](Database &db) { return db.fetchOne(QStringLiteral("SELECT * FROM groups")); });
    // The raw columns are checked as well, to show that an empty optional is stored as SQL NULL
    // and not as an empty string or other placeholder.
    for (const char *column : {"stow_anchor", "block_config", "suggested_dest", "dest_source", "slot",
                               "slot_entered_at", "manual_width", "color", "summary_source"})
        EXPECT_TRUE(row.value(QString::fromLatin1(column)).isNull()) << column;
}

TEST_F(CanvasRecordsTest, NonFiniteStowAnchorWritesNothing)
{
    GroupRecord group = bareGroup(QStringLiteral("G"));
    // JSON has no notation for infinity, so encoding the anchor throws before a row exists, and
    // the error is an invalid argument rather than a database error.
    group.stowAnchor = GroupRecord::StowAnchor{std::numeric_limits<double>::infinity(), 0, false};
    EXPECT_THROW(m_queue->write([&](Database &db) { group.insert(db); }), std::invalid_argument);
    EXPECT_FALSE(m_queue->read([](Database &db) { return GroupRecord::fetchOne(db, QStringLiteral("G")); }));
}

TEST_F(CanvasRecordsTest, GroupEnumerations)
{
    EXPECT_EQ(groupActionFromRawValue(u"cleanup_suggest"), GroupRecord::Action::CleanupSuggest);
    // The lookup takes the stored spelling with the underscore; the enumerator's spelling gives an
    // empty optional.
    EXPECT_FALSE(groupActionFromRawValue(u"cleanupSuggest"));
    EXPECT_EQ(allGroupKinds(), (QList<GroupRecord::Kind>{GroupRecord::Kind::Plain, GroupRecord::Kind::Flow,
                                                         GroupRecord::Kind::Calendar}));
    EXPECT_FALSE(isBlock(GroupRecord::Kind::Plain));
    EXPECT_TRUE(isBlock(GroupRecord::Kind::Flow));
    EXPECT_TRUE(isBlock(GroupRecord::Kind::Calendar));
    // These counts have to change together with the enumerations.
    EXPECT_EQ(allArrangementRules().size(), 4);
    EXPECT_EQ(allDisplayStyles().size(), 2);
}

TEST_F(CanvasRecordsTest, CardRoundTripsWithoutDefaults)
{
    // The group has to exist first, because the full card below is placed in it.
    m_queue->write([](Database &db) { test::insertTestGroup(db, QStringLiteral("G"), QStringLiteral("S")); });
    CardRecord full = card(QStringLiteral("C1"), CardRecord::DisplayMode::Preview);
    full.groupId = QStringLiteral("G");
    full.x = 12.5;
    full.y = -7;
    full.zOrder = 3;
    full.slot = QStringLiteral("2024-03-05");
    full.slotOrder = 1;
    full.slotEnteredAt = recordTestDate();
    const CardRecord loose = card(QStringLiteral("C2"));
    // Several cards of one file in one space are fine.
    m_queue->write([&](Database &db) {
        full.insert(db);
        loose.insert(db);
    });
    EXPECT_EQ(m_queue->read([&](Database &db) { return CardRecord::fetchOne(db, full.id); }), full);
    EXPECT_EQ(m_queue->read([&](Database &db) { return CardRecord::fetchOne(db, loose.id); }), loose);

    // Cards are stricter than groups: a NULL z-order or an unselected slot order falls back to 0
    // for a group, but is a decoding error here.
    expectDecodingFails<CardRecord>("cards", {{"display_mode", "NULL"},
                                              {"display_mode", ""},
                                              {"display_mode", "'Preview'"},
                                              {"z_order", "NULL"},
                                              {"slot_order", ""},
                                              {"file_ref_id", "NULL"},
                                              {"x", ""}});
}

TEST_F(CanvasRecordsTest, CardReplayColumnsKeepTheCardsIdentity)
{
    const CardRecord stored = card(QStringLiteral("C"));
    m_queue->write([&](Database &db) {
        // F2 is a real file reference, so writing it would be possible; only the column list keeps
        // the card on F.
        test::insertTestFileRef(db, QStringLiteral("F2"), QStringLiteral("S"));
        stored.insert(db);
    });
    CardRecord replay = stored;
    replay.fileRefId = QStringLiteral("F2");
    replay.x = 99;
    replay.zOrder = 5;
    replay.displayMode = CardRecord::DisplayMode::Preview;
    replay.slot = QStringLiteral("s");
    // Just the listed columns are written, so the changed position, z-order, mode and slot arrive
    // while the new file reference is ignored.
    m_queue->write([&](Database &db) { replay.update(db, CardRecord::canvasReplayColumns()); });

    CardRecord expected = replay;
    expected.fileRefId = QStringLiteral("F");
    EXPECT_EQ(m_queue->read([&](Database &db) { return CardRecord::fetchOne(db, stored.id); }), expected);
    // The comparison covers order as well as content. The id, session and file reference are
    // absent, which is what preserves the card's identity during a replay.
    EXPECT_EQ(CardRecord::canvasReplayColumns(),
              (QStringList{"group_id", "x", "y", "z_order", "display_mode", "slot", "slot_order", "slot_entered_at"}));
}

TEST_F(CanvasRecordsTest, PreviewToggleExpandsWhenAnyCardIsNormal)
{
    using Mode = CardRecord::DisplayMode;
    // With no cards there is nothing to expand, so the answer is false, the same as when all cards
    // already show a preview. One normal card among three is enough to make it true. Both
    // std::vector and QList are accepted.
    EXPECT_FALSE(previewToggleWillExpand(std::vector<CardRecord>{}));
    EXPECT_FALSE(previewToggleWillExpand(QList<CardRecord>{card("a", Mode::Preview), card("b", Mode::Preview)}));
    EXPECT_TRUE(previewToggleWillExpand(
        std::vector<CardRecord>{card("a", Mode::Preview), card("b", Mode::Normal), card("c", Mode::Preview)}));
}

} // namespace
} // namespace zelvo
