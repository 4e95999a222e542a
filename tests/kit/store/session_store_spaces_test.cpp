/*
 * Checks the life of a space in the store: creation, listing, moves in the list, status changes,
 * deletion, metadata, the language anchor and the audit log. Fixtures open a store on a test
 * database, and those that watch usage events also install a recording sink. Several groups of
 * tests are tables of cases that run through one body, so a new rule is mostly a new row. Refusals
 * are checked twice, by the error and by the rows left behind. The last tests cover error values
 * and a display rule without a database.
 */
#include "tests/kit/store/store_fixture.h"

#include "kit/database/audit_log_record.h"
#include "kit/database/database_error.h"
#include "kit/database/group_record.h"
#include "kit/telemetry/usage_telemetry.h"

#include <QDir>

#include <algorithm>
#include <mutex>
#include <vector>

namespace zelvo {
namespace {

using test::expectStoreError;
using Status = SessionRecord::Status;
using StoreError = SessionStore::StoreError;

// Keeps the usage events it receives so that a test can compare them. The mutex guards the list in
// case events are recorded from another thread while a test reads it.
class RecordingSink final : public UsageEventSink
{
public:
    void record(const UsageEvent &event) override
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(event);
    }
    // Returns a copy made under the lock, so the caller can go through it while more events
    // arrive.
    std::vector<UsageEvent> events()
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    std::mutex m_mutex;
    std::vector<UsageEvent> m_events;
};

class SessionStoreSpaces : public test::StoreFixture
{
protected:
    // The base set-up makes the store first; the sink is in place before a test body creates its
    // first space.
    void SetUp() override
    {
        StoreFixture::SetUp();
        UsageTelemetry::install(sink);
    }
    // The sink is installed through a static function and not on the store, so it is taken out
    // again before other tests run.
    void TearDown() override { UsageTelemetry::install(nullptr); }

    // Names stand in for records in list order, which keeps the expected orders short and
    // independent of generated ids.
    QStringList listedNames()
    {
        QStringList names;
        for (const SessionRecord &record : store.listSessions())
            names.append(record.name);
        return names;
    }

    // Returns the events in the order the store gives them, so comparing lists checks the order as
    // well as the content.
    QStringList auditEventNames(const QString &sessionId)
    {
        QStringList names;
        for (const AuditLogRecord &event : store.auditEvents(sessionId))
            names.append(event.event);
        return names;
    }

    // GoogleTest builds a new fixture object for each test, so every test starts with an empty
    // sink.
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
};

TEST_F(SessionStoreSpaces, CreateStoresAnActiveSpaceLogsItAndSignalsAfterCommit)
{
    // Creation does not look at the disk: neither path is checked and the tilde is stored
    // unexpanded, unlike when a source is added later.
    const SessionRecord created = store.createSession("Trip", {"~/Photos", "/no/check"}, at(3));

    // The id is an upper-case text of 36 characters, the length of a UUID written with hyphens (32
    // digits and 4 hyphens).
    EXPECT_EQ(created.id, created.id.toUpper());
    EXPECT_EQ(created.id.size(), 36);
    EXPECT_EQ(created.name, "Trip");
    EXPECT_EQ(created.sourcePaths, QStringList({"~/Photos", "/no/check"}));
    EXPECT_EQ(created.status, Status::Active);
    EXPECT_EQ(created.createdAt, at(3));
    EXPECT_FALSE(created.archivedAt || created.baseDir || created.color || created.spaceDescription
                 || created.canvasViewport);
    // The returned record must equal the one read back, so a caller may use it without another
    // read.
    EXPECT_EQ(store.session(created.id), created);

    const std::vector<AuditLogRecord> events = store.auditEvents(created.id);
    // ASSERT ends the test here if the size is wrong, since the next lines index the first
    // element.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, "session_created");
    EXPECT_FALSE(events[0].planId);
    EXPECT_FALSE(events[0].detail);
    EXPECT_EQ(events[0].ts, at(3));

    // One creation gives exactly one usage event.
    EXPECT_EQ(sink->events(), std::vector<UsageEvent>({UsageEvent::spaceCreated()}));
}

TEST_F(SessionStoreSpaces, FailedCreateLeavesNothingAndSignalsNothing)
{
    // The trigger aborts any insert into the audit log, which makes the creation fail at its audit
    // row.
    queue->inDatabase([](Database &db) {
        db.execute("CREATE TEMP TRIGGER refuse_audit BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ABORT, 'no'); END");
    });
    // The empty sessions table shows that the space and its audit row share one transaction. The
    // empty sink shows that the usage event waits for that transaction to succeed.
    EXPECT_THROW(store.createSession("Trip", {}, at(0)), DatabaseError);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions"), 0);
    EXPECT_TRUE(sink->events().empty());
}

TEST_F(SessionStoreSpaces, ListPutsUnplacedSpacesFirstNewestFirstThenPlacedByPosition)
{
    // The number is the creation time, so C is newest and comes first while no space has a
    // position.
    const QString a = createSpace("A", 1);
    createSpace("B", 2);
    const QString c = createSpace("C", 3);
    EXPECT_EQ(listedNames(), QStringList({"C", "B", "A"}));

    // The first move gives a position to all three spaces, not just to the moved one: A gets 0 and
    // the table holds 3 rows.
    EXPECT_TRUE(store.moveSession(a, c, SessionStore::ListPlacement::Before));
    EXPECT_EQ(listedNames(), QStringList({"A", "C", "B"}));
    EXPECT_EQ(count("SELECT position FROM session_list_order WHERE session_id = ?", {a}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM session_list_order"), 3);

    // D has no position yet and therefore goes ahead of the placed spaces until a move numbers it.
    createSpace("D", 4);
    EXPECT_EQ(listedNames(), QStringList({"D", "A", "C", "B"}));
}

TEST_F(SessionStoreSpaces, ListBreaksCreationTiesByIdentifier)
{
    // The two spaces created at time 5 are inserted in the reverse of their id order, so an order
    // of insertion would put "second" before "first".
    insertSpace("BBBB", "second", 5);
    insertSpace("AAAA", "first", 5);
    insertSpace("CCCC", "newest", 6);
    EXPECT_EQ(listedNames(), QStringList({"newest", "first", "second"}));
}

// One move in a list of five spaces and the state it should leave. A refused move and an accepted
// one without effect both keep the order; they differ in the accepted flag.
struct MoveCase
{
    // Becomes part of the test's name, so it has to be unique in the table and made of letters,
    // digits or underscores.
    const char *name;
    QString moved;   ///< name of the space to move, or an unknown identifier
    QString target;  ///< name of the target space
    SessionStore::ListPlacement placement;
    // The value moveSession returns: true also when the space is already where it was asked to go.
    bool accepted;
    QStringList order;  ///< the list afterwards
    // Whether the table of positions holds any row afterwards. It starts empty, so false means the
    // call wrote no position.
    bool writesPositions;
};

class SessionStoreMove : public SessionStoreSpaces, public ::testing::WithParamInterface<MoveCase>
{
};

TEST_P(SessionStoreMove, MovesOrRefuses)
{
    // Listed as E, D, C, B, A (newest first); D and C are archived.
    QMap<QString, QString> ids;
    // Names A to E get the creation times 0 to 4, and the list shows the newest first.
    for (int i = 0; i < 5; ++i) {
        const QString name(QChar(u'A' + i));
        ids.insert(name, createSpace(name, i));
    }
    // Archiving leaves D and C at their places in the list, so active and archived spaces stand
    // mixed.
    store.archive(ids["D"], at(10));
    store.archive(ids["C"], at(10));

    const MoveCase &param = GetParam();
    // A name that is not in the map is passed on as it stands, which is how "NOPE" reaches the
    // store as an unknown id.
    const QString moved = ids.value(param.moved, param.moved);
    const QString target = ids.value(param.target, param.target);
    EXPECT_EQ(store.moveSession(moved, target, param.placement), param.accepted);
    EXPECT_EQ(listedNames(), param.order);
    EXPECT_EQ(count("SELECT COUNT(*) FROM session_list_order") > 0, param.writesPositions);
}

using Placement = SessionStore::ListPlacement;
// A space may move only next to one of the same kind, archived or not, so D before B and A after C
// are refused. B before A and A after B ask for the present order and succeed without a write.
// Neighbours of the other kind are passed over freely: E after A goes by both archived spaces and
// gives D, C, B, A, E.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionStoreMove,
    ::testing::Values(
        MoveCase{"SameSpace", "B", "B", Placement::Before, false, {"E", "D", "C", "B", "A"}, false},
        MoveCase{"UnknownMoved", "NOPE", "B", Placement::Before, false, {"E", "D", "C", "B", "A"}, false},
        MoveCase{"UnknownTarget", "B", "NOPE", Placement::After, false, {"E", "D", "C", "B", "A"}, false},
        MoveCase{"ArchivedBeforeActive", "D", "B", Placement::Before, false, {"E", "D", "C", "B", "A"}, false},
        MoveCase{"ActiveAfterArchived", "A", "C", Placement::After, false, {"E", "D", "C", "B", "A"}, false},
        MoveCase{"BeforeItsFollower", "B", "A", Placement::Before, true, {"E", "D", "C", "B", "A"}, false},
        MoveCase{"AfterItsPredecessor", "A", "B", Placement::After, true, {"E", "D", "C", "B", "A"}, false},
        MoveCase{"ActiveBeforeActive", "A", "E", Placement::Before, true, {"A", "E", "D", "C", "B"}, true},
        MoveCase{"ActiveAfterActive", "E", "A", Placement::After, true, {"D", "C", "B", "A", "E"}, true},
        MoveCase{"ArchivedAmongArchived", "D", "C", Placement::After, true, {"E", "C", "D", "B", "A"}, true}),
    [](const auto &info) { return std::string(info.param.name); });

// Status lifecycle --------------------------------------------------------------------------------------------

enum class Operation { Archive, Reactivate, BeginApplying, EndApplying, Delete };

// One operation on a space in a given status. With an error set, the record and the log must stay
// as they were and the last two fields are not read. Without one, a missing final status means
// that the row is deleted.
struct LifecycleCase
{
    const char *name;
    Status from;
    Operation operation;
    // Holds the kind of error alone, because the space's id is generated while the test runs.
    std::optional<StoreError::Case> error;
    std::optional<Status> to;  ///< nothing: the row is gone
    QStringList newEvents;     ///< audit events written by the operation
};

class SessionStoreLifecycle : public SessionStoreSpaces, public ::testing::WithParamInterface<LifecycleCase>
{
};

TEST_P(SessionStoreLifecycle, MovesOrRefuses)
{
    const LifecycleCase &param = GetParam();
    const QString id = createSpace("S");
    // A new space is active, so that status needs no step. The others are reached through the
    // store's own calls.
    if (param.from == Status::Applying)
        store.beginApplying(id);
    if (param.from == Status::Archived)
        store.archive(id, at(1));
    // Taken after the set-up, so the events written by creating or archiving the space are not
    // counted as new.
    const SessionRecord before = store.session(id);
    const QStringList eventsBefore = auditEventNames(id);

    // Shared by the refused and the accepted path. Time 7 differs from the set-up's 1, so a new
    // archive time can be told from the old one.
    auto run = [&] {
        switch (param.operation) {
        case Operation::Archive: store.archive(id, at(7)); break;
        case Operation::Reactivate: store.reactivate(id, at(7)); break;
        case Operation::BeginApplying: store.beginApplying(id); break;
        case Operation::EndApplying: store.endApplying(id); break;
        case Operation::Delete: store.deleteSession(id); break;
        }
    };

    if (param.error) {
        // The exception is caught here because the table knows just its case; the text must be the
        // id of the space made above.
        try {
            run();
            ADD_FAILURE() << "no error";
        } catch (const StoreError &error) {
            EXPECT_EQ(error.errorCase(), *param.error);
            EXPECT_EQ(error.text(), id);
        }
        // A refusal must leave both the record and the audit log alone.
        EXPECT_EQ(store.session(id), before);
        EXPECT_EQ(auditEventNames(id), eventsBefore);
        return;
    }

    run();
    // Deletion also takes the space's audit rows. No other space exists in this test, so the whole
    // log must be empty.
    if (!param.to) {
        EXPECT_EQ(count("SELECT COUNT(*) FROM sessions WHERE id = ?", {id}), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 0);
        return;
    }
    const SessionRecord after = store.session(id);
    EXPECT_EQ(after.status, *param.to);
    // Archiving stamps the time even when the space is archived already, which moves it from 1 to
    // 7. Leaving the archived status clears it, and the remaining operations keep what was there.
    if (*param.to == Status::Archived) {
        EXPECT_EQ(after.archivedAt, std::optional<QDateTime>(at(7)));
    } else {
        EXPECT_EQ(after.archivedAt,
                  before.status == Status::Archived ? std::optional<QDateTime>() : before.archivedAt);
    }
    // The new events are appended to the old list, so an operation with no events in the table
    // must write none. Beginning and ending an application are such cases.
    EXPECT_EQ(auditEventNames(id), eventsBefore + param.newEvents);
}

// The fields after the operation are the error, the final status and the new events.
// DeleteArchived leaves all three empty, which stands for success with the row gone. Reactivating
// a space that is not archived succeeds and keeps its status, so an applying space stays applying.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionStoreLifecycle,
    ::testing::Values(
        LifecycleCase{"ArchiveActive", Status::Active, Operation::Archive, {}, Status::Archived, {"archived"}},
        // The run that holds the space applying could not end it once archived.
        LifecycleCase{"ArchiveApplying", Status::Applying, Operation::Archive, StoreError::Case::SessionApplying, {},
                      {}},
        LifecycleCase{"ArchiveAgainRestamps", Status::Archived, Operation::Archive, {}, Status::Archived,
                      {"archived"}},
        LifecycleCase{"ReactivateArchived", Status::Archived, Operation::Reactivate, {}, Status::Active,
                      {"reactivated"}},
        LifecycleCase{"ReactivateActiveDoesNothing", Status::Active, Operation::Reactivate, {}, Status::Active, {}},
        LifecycleCase{"ReactivateApplyingDoesNothing", Status::Applying, Operation::Reactivate, {}, Status::Applying,
                      {}},
        LifecycleCase{"BeginApplyingActive", Status::Active, Operation::BeginApplying, {}, Status::Applying, {}},
        LifecycleCase{"BeginApplyingTwice", Status::Applying, Operation::BeginApplying,
                      StoreError::Case::SessionApplying, {}, {}},
        LifecycleCase{"BeginApplyingArchived", Status::Archived, Operation::BeginApplying,
                      StoreError::Case::SessionArchived, {}, {}},
        LifecycleCase{"EndApplying", Status::Applying, Operation::EndApplying, {}, Status::Active, {}},
        LifecycleCase{"EndApplyingActive", Status::Active, Operation::EndApplying, StoreError::Case::SessionArchived,
                      {}, {}},
        LifecycleCase{"EndApplyingArchived", Status::Archived, Operation::EndApplying,
                      StoreError::Case::SessionArchived, {}, {}},
        LifecycleCase{"DeleteActive", Status::Active, Operation::Delete, StoreError::Case::SessionNotArchived, {}, {}},
        LifecycleCase{"DeleteApplying", Status::Applying, Operation::Delete, StoreError::Case::SessionNotArchived, {},
                      {}},
        LifecycleCase{"DeleteArchived", Status::Archived, Operation::Delete, {}, {}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SessionStoreSpaces, ReactivateOfAnActiveSpaceWritesNothing)
{
    const QString id = createSpace("S");
    // The lifecycle table compares values, so writing the same values again would pass there.
    // Counting the writes shows that the row is not touched.
    countSessionWrites();
    store.reactivate(id, at(5));
    EXPECT_EQ(sessionWrites(), 0);
}

// Unknown spaces ----------------------------------------------------------------------------------------------

struct UnknownSpaceCase
{
    const char *name;
    // Gets a folder that exists, so operations on paths cannot fail over the path before they look
    // for the space.
    std::function<void(SessionStore &, const QString &id, const QString &existingDir)> run;
};

// Uses the plain store fixture, since these tests look at errors and the audit log, not at usage
// events.
class SessionStoreUnknownSpace : public test::StoreFixture, public ::testing::WithParamInterface<UnknownSpaceCase>
{
};

TEST_P(SessionStoreUnknownSpace, ThrowsSessionNotFoundWithTheIdentifier)
{
    const QString existingDir = QDir::tempPath();
    // The error must carry the id that was asked for. The empty log shows that no operation
    // recorded an event for a space that does not exist.
    expectStoreError([&] { GetParam().run(store, "GONE", existingDir); }, StoreError::sessionNotFound("GONE"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 0);
}

// A new store operation that takes a space id belongs in this table. Its other arguments should be
// acceptable by themselves, so that the unknown space is the one reason to refuse the call.
INSTANTIATE_TEST_SUITE_P(
    Operations, SessionStoreUnknownSpace,
    ::testing::Values(
        UnknownSpaceCase{"Session", [](SessionStore &s, const QString &id, const QString &) { s.session(id); }},
        UnknownSpaceCase{"Archive",
                         [](SessionStore &s, const QString &id, const QString &) { s.archive(id, QDateTime()); }},
        UnknownSpaceCase{"Reactivate",
                         [](SessionStore &s, const QString &id, const QString &) { s.reactivate(id, QDateTime()); }},
        UnknownSpaceCase{"BeginApplying",
                         [](SessionStore &s, const QString &id, const QString &) { s.beginApplying(id); }},
        UnknownSpaceCase{"EndApplying", [](SessionStore &s, const QString &id, const QString &) { s.endApplying(id); }},
        UnknownSpaceCase{"DeletionImpact",
                         [](SessionStore &s, const QString &id, const QString &) { s.deletionImpact(id); }},
        UnknownSpaceCase{"Delete", [](SessionStore &s, const QString &id, const QString &) { s.deleteSession(id); }},
        UnknownSpaceCase{"SetName", [](SessionStore &s, const QString &id, const QString &) { s.setName(id, "N"); }},
        UnknownSpaceCase{"SetDescription",
                         [](SessionStore &s, const QString &id, const QString &) { s.setDescription(id, "D"); }},
        UnknownSpaceCase{"SetColor",
                         [](SessionStore &s, const QString &id, const QString &) { s.setColor(id, "#FFFFFF"); }},
        UnknownSpaceCase{"SetBaseDir",
                         [](SessionStore &s, const QString &id, const QString &) { s.setBaseDir(id, "/b"); }},
        UnknownSpaceCase{"SetCanvasViewport",
                         [](SessionStore &s, const QString &id, const QString &) { s.setCanvasViewport(id, "{}"); }},
        UnknownSpaceCase{"SetSourcePaths",
                         [](SessionStore &s, const QString &id, const QString &dir) { s.setSourcePaths(id, {dir}); }},
        UnknownSpaceCase{"AddSourcePath",
                         [](SessionStore &s, const QString &id, const QString &dir) { s.addSourcePath(id, dir); }},
        UnknownSpaceCase{"RemoveSourcePath",
                         [](SessionStore &s, const QString &id, const QString &dir) { s.removeSourcePath(id, dir); }},
        UnknownSpaceCase{"SetSourceFileTypes",
                         [](SessionStore &s, const QString &id, const QString &dir) {
                             // The set holds one type because an empty set is refused with an
                             // error of its own.
                             s.setSourceFileTypes(id, dir, {FileType::Image});
                         }},
        UnknownSpaceCase{"LogEvent",
                         [](SessionStore &s, const QString &id, const QString &) {
                             s.logEvent(id, std::nullopt, "x", std::nullopt, QDateTime::currentDateTimeUtc());
                         }},
        UnknownSpaceCase{"PinApplication",
                         [](SessionStore &s, const QString &id, const QString &) {
                             s.pinApplication({"org.example.App", "App", "/usr/bin/app"}, id);
                         }},
        UnknownSpaceCase{"UnpinApplication",
                         [](SessionStore &s, const QString &id, const QString &) {
                             s.unpinApplication("org.example.App", id);
                         }}),
    [](const auto &info) { return std::string(info.param.name); });

// Deletion ----------------------------------------------------------------------------------------------------

TEST_F(SessionStoreSpaces, DeletionImpactCountsCardRowsOnFilesThatAreNotTrashed)
{
    // Card rows are counted, not files. For the doomed space that gives 3: two cards on the shared
    // file and one on its own file. The card on the trashed file is left out.
    const QString doomed = createSpace("Doomed");
    const QString other = createSpace("Other");
    const QString shared = addRef(doomed, "/f/shared.txt");
    const QString own = addRef(doomed, "/f/own.txt");
    const QString trashedShared = addRef(doomed, "/f/trashed.txt", "trashed");
    addCard(doomed, shared);
    addCard(doomed, shared);
    addCard(doomed, own);
    addCard(doomed, trashedShared);
    addCard(other, shared);
    addCard(other, trashedShared);

    const SessionStore::DeletionImpact impact = store.deletionImpact(doomed);
    EXPECT_EQ(impact, (SessionStore::DeletionImpact{3, 2}));
    // Seen from the other space, the card on the shared file counts and the one on the trashed
    // file does not, although both files are referenced from the doomed space.
    EXPECT_EQ(store.deletionImpact(other), (SessionStore::DeletionImpact{1, 1}));
}

TEST_F(SessionStoreSpaces, DeletingAnArchivedSpaceRehomesSharedReferencesAndDetachesShelfOnes)
{
    // The ids are fixed texts so that their order is known: s1 is the smallest of the three spaces
    // that stay.
    const QString doomed = insertSpace("DDDD", "Doomed");
    const QString s1 = insertSpace("1111", "s1");
    const QString s2 = insertSpace("2222", "s2");
    const QString s3 = insertSpace("3333", "s3");

    struct Expectation
    {
        const char *what;
        QString refId;
        std::optional<QString> owner;  ///< nothing: owned by no space
        bool survives;
    };
    // The card in s2 is added before the one in s1. That s1 becomes the owner shows that the
    // smallest id decides, not the order of adding.
    const QString cardsInTwoSpaces = addRef(doomed, "/f/cards");
    addCard(doomed, cardsInTwoSpaces);
    addCard(s2, cardsInTwoSpaces);
    addCard(s1, cardsInTwoSpaces);
    // s1 has the smaller id but holds a plan item; s3 holds a card and becomes the owner. The kind
    // of use is weighed before the id.
    const QString cardBeatsPlan = addRef(doomed, "/f/card-plan");
    addCard(s3, cardBeatsPlan);
    addPlanItem(s1, cardBeatsPlan);
    const QString planOnly = addRef(doomed, "/f/plan");
    addPlanItem(s2, planOnly);
    // The reference is tied to s3 by nothing but an association with one of s3's own files, and
    // that is enough to keep it.
    const QString linkedOnly = addRef(doomed, "/f/linked");
    addAssociation(s3, linkedOnly, addRef(s3, "/f/s3-own"));
    // The shelf belongs to no space, so the reference stays without an owner.
    const QString shelfOnly = addRef(doomed, "/f/shelf");
    addShelfItem(shelfOnly, doomed);
    const QString ownOnly = addRef(doomed, "/f/own");
    addCard(doomed, ownOnly);
    // The reverse situation: the file belongs to s1 and is merely shown in the doomed space. The
    // card goes, while the reference and its owner stay.
    const QString foreignShownHere = addRef(s1, "/f/foreign");
    const QString foreignCard = addCard(doomed, foreignShownHere);

    // The archive step is required, since deleting an active space is refused.
    store.archive(doomed, at(1));
    store.deleteSession(doomed);

    const std::vector<Expectation> expectations = {
        {"smallest space with a card", cardsInTwoSpaces, s1, true},
        {"a card wins over a plan item", cardBeatsPlan, s3, true},
        {"a plan item of another space", planOnly, s2, true},
        {"an association of another space", linkedOnly, s3, true},
        {"held by the shelf", shelfOnly, std::nullopt, true},
        {"used only by the deleted space", ownOnly, std::nullopt, false},
        {"owned by another space", foreignShownHere, s1, true},
    };
    for (const Expectation &expectation : expectations) {
        SCOPED_TRACE(expectation.what);
        EXPECT_EQ(count("SELECT COUNT(*) FROM file_refs WHERE id = ?", {expectation.refId}),
                  expectation.survives ? 1 : 0);
        // A deleted row has no owner to compare.
        if (expectation.survives) {
            EXPECT_EQ(scalar("SELECT session_id FROM file_refs WHERE id = ?", {expectation.refId}), expectation.owner);
        }
    }

    EXPECT_EQ(count("SELECT COUNT(*) FROM sessions WHERE id = ?", {doomed}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM cards WHERE session_id = ?", {doomed}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM cards WHERE id = ?", {foreignCard}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE session_id = ?", {doomed}), 0);
    // The cards of s1 and s2 must still point at the rehomed reference. If it were deleted and
    // created again, they could be lost with it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM cards WHERE file_ref_id = ?", {cardsInTwoSpaces}), 2);
    // The shelf item stays on the shelf, but its link to the deleted space is cleared.
    EXPECT_EQ(count("SELECT COUNT(*) FROM shelf_items WHERE file_ref_id = ? AND source_session_id IS NULL",
                    {shelfOnly}),
              1);
}

TEST_F(SessionStoreSpaces, AnArchivedSpaceWithAPlanStillRunningIsNotDeleted)
{
    // Deleting the space cascades to its plans' rows and its references: a run or a rollback still under way (or cut
    // short and not yet recovered) would be left with files moved and nothing recording where. A run holds its plan
    // "applying"; a rollback leaves the plan's status alone and is told by its last audit row.
    struct Case
    {
        const char *name;
        const char *kind;
        const char *planStatus;
        QStringList events; ///< the plan's audit rows, in the order written
        bool deleted;
    };
    // A plan with status "applying" blocks the deletion even if an earlier finish is logged, as in
    // the retry. With another status the last row decides: "rollback_started" blocks, including
    // after an earlier rollback that finished, while "rollback_finished" or "apply_finished" does
    // not. An export counts like an applied plan.
    const std::vector<Case> cases = {
        {"applying", "apply", "applying", {"plan_frozen", "apply_started"}, false},
        {"retrying", "apply", "applying", {"apply_started", "apply_finished", "retry_started"}, false},
        {"applied", "apply", "applied", {"apply_started", "apply_finished"}, true},
        {"partial", "apply", "partial", {"apply_started", "apply_finished"}, true},
        {"rolling back a partial plan", "apply", "partial", {"apply_finished", "rollback_started"}, false},
        {"rolling back again", "apply", "rolled_back",
         {"rollback_started", "rollback_finished", "rollback_started"}, false},
        {"rolling back an export", "export", "applied", {"export_finished", "rollback_started"}, false},
        // Last, so that the spaces still rolling back above are there: only the space's own plans count.
        {"rolled back", "apply", "rolled_back", {"rollback_started", "rollback_finished"}, true},
    };
    for (const Case &tried : cases) {
        SCOPED_TRACE(tried.name);
        // A new id for each case, because refused spaces stay in the database until the test ends.
        const QString doomed = insertSpace(newIdentifier(), "Doomed");
        const QString refId = addRef(doomed, "/f/moving");
        addCard(doomed, refId);
        const QString planId = newIdentifier();
        // The rows are inserted directly, which allows states that would otherwise need a plan
        // stopped halfway through its work.
        queue->write([&](Database &db) {
            db.execute("INSERT INTO plans (id, session_id, kind, status, created_at) VALUES (?, ?, ?, ?, ?)",
                       {planId, doomed, QString::fromLatin1(tried.kind), QString::fromLatin1(tried.planStatus),
                        at(0)});
            db.execute("INSERT INTO plan_items (id, plan_id, file_ref_id, op, from_path, to_path, status) "
                       "VALUES (?, ?, ?, 'move', '/f/moving', '/g/moving', 'done')",
                       {newIdentifier(), planId, refId});
            // Written in order with times running backwards: the order of writing tells the last row, not the time.
            for (qsizetype i = 0; i < tried.events.size(); ++i)
                db.execute("INSERT INTO audit_log (session_id, plan_id, event, ts) VALUES (?, ?, ?, ?)",
                           {doomed, planId, tried.events[i], at(int(60 - i))});
        });
        // Archiving removes the ordinary reason to refuse, so a refusal below can come from the
        // plan alone.
        store.archive(doomed, at(1));

        if (tried.deleted) {
            store.deleteSession(doomed);
        } else {
            // The error is the one for an applying space, although the space itself is archived.
            expectStoreError([&] { store.deleteSession(doomed); }, StoreError::sessionApplying(doomed));
        }
        // Deletion is all or nothing: the space, plan, plan item and file reference are either all
        // gone or all still there.
        const int left = tried.deleted ? 0 : 1;
        EXPECT_EQ(count("SELECT COUNT(*) FROM sessions WHERE id = ?", {doomed}), left);
        EXPECT_EQ(count("SELECT COUNT(*) FROM plans WHERE id = ?", {planId}), left);
        EXPECT_EQ(count("SELECT COUNT(*) FROM plan_items WHERE plan_id = ?", {planId}), left);
        EXPECT_EQ(count("SELECT COUNT(*) FROM file_refs WHERE id = ?", {refId}), left);
        // After a refusal the plan keeps exactly the rows inserted above, so the refused call adds
        // none under the plan.
        EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE plan_id = ?", {planId}),
                  tried.deleted ? 0 : tried.events.size());
    }
}

// Metadata ----------------------------------------------------------------------------------------------------

TEST_F(SessionStoreSpaces, SetNameTrimsAndRefusesBlankNames)
{
    const QString id = createSpace("Old");
    // Blanks and line breaks are removed at both ends, and the one inside the name stays.
    store.setName(id, " New name\n");
    EXPECT_EQ(store.session(id).name, "New name");

    // Text of blanks, tabs or line breaks is refused just like a null string.
    for (const QString &blank : {QString("  "), QString("\n\t "), QString()}) {
        expectStoreError([&] { store.setName(id, blank); }, StoreError::emptyName(id));
    }
    // The name is checked before the space is looked up, so an unknown space with a blank name
    // reports the blank name.
    expectStoreError([&] { store.setName("GONE", " "); }, StoreError::emptyName("GONE"));
    EXPECT_EQ(store.session(id).name, "New name");
}

// One setter call and the column it should change. Input and stored value are separate because
// some setters turn empty text into null.
struct SetterCase
{
    const char *name;
    // Goes into the SQL text and also chooses the record field to compare, so it must be one of
    // the four columns handled in the test.
    const char *column;
    std::function<void(SessionStore &, const QString &, const std::optional<QString> &)> set;
    std::optional<QString> input;
    std::optional<QString> stored;
};

class SessionStoreSetters : public test::StoreFixture, public ::testing::WithParamInterface<SetterCase>
{
};

TEST_P(SessionStoreSetters, StoreTheValueInTheirColumnOnly)
{
    const SetterCase &param = GetParam();
    const QString id = createSpace("S");
    // All four columns get a value first. Otherwise a setter that failed to store null, or that
    // cleared a neighbouring column, would go unnoticed.
    store.setDescription(id, "before");
    store.setColor(id, "#000000");
    store.setBaseDir(id, "/before");
    store.setCanvasViewport(id, "{\"scale\":1,\"x\":0,\"y\":0}");
    // A copy from before the call. One field is changed below, and the rest must come back equal.
    SessionRecord expected = store.session(id);

    param.set(store, id, param.input);

    // A column name cannot be a bound parameter, so it is placed in the SQL text while the id is
    // still bound.
    const QString column = QString::fromLatin1(param.column);
    // Closed set of column names from the table below.
    EXPECT_EQ(scalar(QStringLiteral("SELECT %1 FROM sessions WHERE id = ?").arg(column), {id}), param.stored);
    // The last branch takes any other name to be the viewport, so a further column needs a branch
    // of its own.
    if (column == "description")
        expected.spaceDescription = param.stored;
    else if (column == "color")
        expected.color = param.stored;
    else if (column == "base_dir")
        expected.baseDir = param.stored;
    else
        expected.canvasViewport = param.stored;
    // Comparing whole records shows that no other field changed, which the query on the single
    // column cannot.
    EXPECT_EQ(store.session(id), expected);
}

// These four wrappers give the setters one common signature, so the table can hold them in the
// same field.
const auto setDescription = [](SessionStore &s, const QString &id, const std::optional<QString> &v) {
    s.setDescription(id, v);
};
const auto setColor = [](SessionStore &s, const QString &id, const std::optional<QString> &v) { s.setColor(id, v); };
const auto setBaseDir = [](SessionStore &s, const QString &id, const std::optional<QString> &v) {
    s.setBaseDir(id, v);
};
const auto setViewport = [](SessionStore &s, const QString &id, const std::optional<QString> &v) {
    s.setCanvasViewport(id, v);
};

// The description is stored untrimmed, unlike a name. Empty text becomes null for the description,
// colour and base folder. The viewport keeps empty text as it is, and null stays a separate value
// there.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionStoreSetters,
    ::testing::Values(SetterCase{"Description", "description", setDescription, " A trip ", " A trip "},
                      SetterCase{"EmptyDescriptionIsNull", "description", setDescription, "", std::nullopt},
                      SetterCase{"NoDescription", "description", setDescription, std::nullopt, std::nullopt},
                      SetterCase{"Color", "color", setColor, "#5B7FB5", "#5B7FB5"},
                      SetterCase{"EmptyColorIsNull", "color", setColor, "", std::nullopt},
                      SetterCase{"BaseDir", "base_dir", setBaseDir, "/work", "/work"},
                      SetterCase{"EmptyBaseDirIsNull", "base_dir", setBaseDir, "", std::nullopt},
                      SetterCase{"Viewport", "canvas_viewport", setViewport, "{\"scale\":2,\"x\":1,\"y\":1}",
                                 "{\"scale\":2,\"x\":1,\"y\":1}"},
                      SetterCase{"EmptyViewportStaysEmpty", "canvas_viewport", setViewport, "", ""},
                      SetterCase{"NoViewport", "canvas_viewport", setViewport, std::nullopt, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// Language anchor ---------------------------------------------------------------------------------------------

struct AnchorCase
{
    // An unreadable anchor has two answers: the lenient read falls back to a language, and the
    // strict read throws. The row holds both results for one stored text.
    const char *name;
    // Nothing means that no row is written, which is different from a row with an unknown text.
    std::optional<QString> stored;
    std::optional<CanonicalLanguage> lenient;
    std::optional<CanonicalLanguage> strict;  ///< meaningful when `strictThrows` is false
    bool strictThrows;
};

class SessionStoreAnchorRead : public test::StoreFixture, public ::testing::WithParamInterface<AnchorCase>
{
};

TEST_P(SessionStoreAnchorRead, ReadsTheStoredAnchor)
{
    const AnchorCase &param = GetParam();
    // Written straight into the table, because the store would not write an unknown language
    // itself.
    if (param.stored) {
        queue->write([&](Database &db) {
            db.execute("INSERT INTO app_meta (key, value) VALUES ('language_anchor', ?)", {*param.stored});
        });
    }
    EXPECT_EQ(store.languageAnchor(), param.lenient);
    if (param.strictThrows) {
        expectStoreError([&] { store.languageAnchorStrict(); }, StoreError::unknownLanguageAnchor(*param.stored));
        // Resolving throws as well and leaves the stored text in place, so an unknown anchor is
        // not replaced by the language passed in.
        expectStoreError([&] { store.resolveLanguageAnchor(CanonicalLanguage::English); },
                         StoreError::unknownLanguageAnchor(*param.stored));
        EXPECT_EQ(scalar("SELECT value FROM app_meta WHERE key = 'language_anchor'"), param.stored);
    } else {
        EXPECT_EQ(store.languageAnchorStrict(), param.strict);
    }
}

// No row is no error: both reads return nothing. "de" and "EN" are both unknown, as the match is
// case-sensitive; for them the lenient read gives ZhHans.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionStoreAnchorRead,
    ::testing::Values(AnchorCase{"None", std::nullopt, std::nullopt, std::nullopt, false},
                      AnchorCase{"English", "en", CanonicalLanguage::English, CanonicalLanguage::English, false},
                      AnchorCase{"Chinese", "zh-Hans", CanonicalLanguage::ZhHans, CanonicalLanguage::ZhHans, false},
                      AnchorCase{"German", "de", CanonicalLanguage::ZhHans, std::nullopt, true},
                      AnchorCase{"WrongCase", "EN", CanonicalLanguage::ZhHans, std::nullopt, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SessionStoreSpaces, TheFirstResolutionFixesTheAnchor)
{
    // The first call stores its language. The second asks for another one, gets the stored one
    // back and leaves the row alone.
    EXPECT_EQ(store.resolveLanguageAnchor(CanonicalLanguage::English), CanonicalLanguage::English);
    EXPECT_EQ(scalar("SELECT value FROM app_meta WHERE key = 'language_anchor'"), "en");
    EXPECT_EQ(store.resolveLanguageAnchor(CanonicalLanguage::ZhHans), CanonicalLanguage::English);
    EXPECT_EQ(scalar("SELECT value FROM app_meta WHERE key = 'language_anchor'"), "en");

    // A second database is needed to show a different first choice, since the anchor in the
    // fixture's database is already fixed. It has to be migrated before the store can use its
    // tables.
    const auto fresh = DatabaseQueue::openInMemory();
    DatabaseManager::migrator().migrate(*fresh);
    EXPECT_EQ(SessionStore(fresh).resolveLanguageAnchor(CanonicalLanguage::ZhHans), CanonicalLanguage::ZhHans);
    EXPECT_EQ(fresh->read([](Database &db) { return db.fetchScalar("SELECT value FROM app_meta")->toText(); }),
              "zh-Hans");
}

// Audit log ---------------------------------------------------------------------------------------------------

TEST_F(SessionStoreSpaces, AuditEventsComeInInsertionOrderPerSpace)
{
    const QString a = createSpace("A");
    const QString b = createSpace("B");
    // The times go from 9 to 1 and an event of B lies between, so sorting by time or mixing spaces
    // would give another list.
    store.logEvent(a, std::nullopt, "plan_applied", "{\"n\":1}", at(9));
    store.logEvent(b, std::nullopt, "elsewhere", std::nullopt, at(2));
    store.logEvent(a, std::nullopt, "plan_undone", std::nullopt, at(1));

    const std::vector<AuditLogRecord> events = store.auditEvents(a);
    // The third event is the "session_created" row written when the space was made, which comes
    // first.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(auditEventNames(a), QStringList({"session_created", "plan_applied", "plan_undone"}));
    EXPECT_EQ(events[1].detail, std::optional<QString>("{\"n\":1}"));
    EXPECT_EQ(events[2].ts, at(1));
    // The ids grow with the order of writing, even though the times do not.
    EXPECT_LT(*events[0].id, *events[1].id);
    // Reading the log of an unknown space gives an empty list, whereas writing to it throws.
    EXPECT_TRUE(store.auditEvents("GONE").empty());
}

// Small values and rules --------------------------------------------------------------------------------------

TEST(SessionStoreError, EqualOnlyForTheSameCaseAndPayloads)
{
    // Both payloads count and so does their order: ("a", "b") differs from ("b", "a"). Errors
    // without a payload are told apart by their case, and the same payload under two cases is not
    // equal.
    EXPECT_EQ(StoreError::sessionMismatch("a", "b"), StoreError::sessionMismatch("a", "b"));
    EXPECT_NE(StoreError::sessionMismatch("a", "b"), StoreError::sessionMismatch("a", "c"));
    EXPECT_NE(StoreError::sessionMismatch("a", "b"), StoreError::sessionMismatch("c", "b"));
    EXPECT_NE(StoreError::sessionMismatch("a", "b"), StoreError::sessionMismatch("b", "a"));
    EXPECT_EQ(StoreError::invalidSourceFileTypes(), StoreError::invalidSourceFileTypes());
    EXPECT_NE(StoreError::invalidSourceFileTypes(), StoreError::blockConfigNeedsStage());
    EXPECT_NE(StoreError::sessionNotFound("x"), StoreError::sessionArchived("x"));
    EXPECT_NE(StoreError::sessionNotFound("x"), StoreError::sessionNotFound("y"));

    const StoreError mismatch = StoreError::languageAnchorMismatch("en", "zh-Hans");
    EXPECT_EQ(mismatch.generated(), "en");
    EXPECT_EQ(mismatch.anchor(), "zh-Hans");
    // The message is the case name with quoted payloads, and this case also labels its two.
    // Swapping them would change the meaning, so the accessors are checked as well.
    EXPECT_STREQ(mismatch.what(), "languageAnchorMismatch(generated: \"en\", anchor: \"zh-Hans\")");
    EXPECT_STREQ(StoreError::notADirectory("/a/b").what(), "notADirectory(\"/a/b\")");
}

// Builds a group in memory with the fields the rule tests set; nothing is written to a database.
GroupRecord groupOf(GroupRecord::Kind kind, bool calendarRow = false)
{
    GroupRecord group;
    group.id = newIdentifier();
    group.kind = kind;
    group.isCalendarRow = calendarRow;
    return group;
}

// The rule looks at the group and its direct parent, passed in by the caller, so no database is
// needed.
TEST(SessionStoreDisplayStyle, OnlyPlainGroupsOutsideBlocks)
{
    using Kind = GroupRecord::Kind;
    struct Case
    {
        const char *what;
        GroupRecord group;
        std::optional<GroupRecord> parent;
        bool supported;
    };
    // A parent that is a flow or calendar block rules the style out even for a plain group. The
    // calendar row is of plain kind inside a plain parent, so its flag alone decides that case.
    const std::vector<Case> cases = {
        {"plain top-level group", groupOf(Kind::Plain), std::nullopt, true},
        {"plain group in a plain group", groupOf(Kind::Plain), groupOf(Kind::Plain), true},
        {"plain group in a flow block", groupOf(Kind::Plain), groupOf(Kind::Flow), false},
        {"plain group in a calendar block", groupOf(Kind::Plain), groupOf(Kind::Calendar), false},
        {"flow block", groupOf(Kind::Flow), std::nullopt, false},
        {"calendar block", groupOf(Kind::Calendar), std::nullopt, false},
        {"calendar row", groupOf(Kind::Plain, true), groupOf(Kind::Plain), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SessionStore::supportsDisplayStyle(c.group, c.parent), c.supported) << c.what;
}

} // namespace
} // namespace zelvo
