/*
 * Exercises the relation store against a real SQLite database: writing asserted and proposed
 * groups, resolving proposals, clearing stale groups, and reading groups back with their members.
 * Tests create file references through the base fixture, write groups through the store, and then
 * read them back through the store or with direct SQL on the queue that both share. Direct SQL
 * also puts rows into states a test needs without going through the store's own rules. Later tests
 * compare reads with a reference query and count the evidence bytes SQLite hands out, so they pin
 * down the cost of a read as well as its result.
 */
#include "kit/relations/relation_store.h"

#include "tests/kit/relations/relation_fixture.h"
#include "tests/support/expect_error.h"

#include "kit/database/database_error.h"

#include <sqlite3.h>

#include <atomic>

namespace zelvo {
namespace {

using Kind = RelationGroupRecord::Kind;
using Status = RelationGroupRecord::Status;
using Role = RelationMemberRecord::Role;
using Member = RelationStore::Member;
using Decision = RelationStore::ProposalDecision;

// Stands in wherever the commit question is not what a test is about, so a missing write there
// must come from some other rule of the store.
const RelationStore::ShouldCommit kYes = [] { return true; };

// Holds shorthand for writing groups with fixed texts and times. The tests rely on those fixed
// values: "explain" and at(0) still being there afterwards shows that a later call left the row
// alone.
class RelationStoreTest : public test::RelationFixture
{
protected:
    // Passes the ids on exactly as given, in order and with repeats or unknown ids kept, because
    // several tests need the store itself to meet such input. One role applies to the whole list.
    QList<Member> members(const QStringList &ids, std::optional<Role> role = std::nullopt)
    {
        QList<Member> list;
        for (const QString &id : ids)
            list.append({id, role});
        return list;
    }

    // Gives the group's id, or nothing when the store declined to write. Tests that dereference
    // the result at once depend on the write having gone through.
    std::optional<QString> assertGroup(const QString &key, const QStringList &ids, int minute = 0,
                                       Kind kind = Kind::Duplicate)
    {
        return store.upsert(kind, key, "explain", std::nullopt, members(ids), at(minute), kYes);
    }

    // Always writes at at(0), so a test can tell from updatedAt whether a later call touched the
    // proposal.
    std::optional<QString> proposeGroup(const QString &key, const QStringList &ids, Kind kind = Kind::VersionCluster)
    {
        return store.upsertProposal(kind, key, "maybe", std::nullopt, members(ids), at(0), kYes);
    }

    // Writes the column directly, past the store's rules on which status may follow which, and
    // leaves updated_at as it was. The resolve test needs that: it expects at(0) wherever
    // resolveProposal changed nothing.
    void setStatus(const QString &id, Status status)
    {
        queue->write([&](Database &db) {
            db.execute("UPDATE relation_groups SET status = ? WHERE id = ?", {relationStatusRawValue(status), id});
        });
    }

    // Keeps the order the store returned. Tests that let the fixture choose the ids sort both
    // sides before comparing; those that fix the ids can check the order itself.
    QStringList memberIds(const RelationStore::GroupWithMembers &group)
    {
        QStringList ids;
        for (const RelationMemberRecord &member : group.members)
            ids.append(member.refId);
        return ids;
    }

    RelationStore store{queue};
};

TEST_F(RelationStoreTest, ArgumentErrorsComeBeforeShouldCommitAndTheDatabase)
{
    const QString a = addRef("/a");
    const QString b = addRef("/b");
    struct Case
    {
        const char *name;
        QString explain;
        QStringList ids;
        RelationStore::StoreError expected;
    };
    // Each row breaks one rule only: the blank text comes with two existing files, and the short
    // lists come with a valid text. The too-few error carries the number of members given, here 1
    // or 0.
    const Case cases[] = {
        {"blank explain", " \n\t ", {a, b}, RelationStore::StoreError::emptyExplain()},
        {"one member", "x", {a}, RelationStore::StoreError::tooFewMembers(1)},
        {"no member", "x", {}, RelationStore::StoreError::tooFewMembers(0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int asked = 0;
        // Counts how often it is asked and always agrees, since the count is at least 1 after the
        // increment. A store that asked too early would therefore show up in the counter and not
        // be masked by a refusal.
        const RelationStore::ShouldCommit counting = [&] { return ++asked > 0; };
        test::expectThrowsExactly<RelationStore::StoreError>(
            [&] { store.upsert(Kind::Duplicate, "k", c.explain, std::nullopt, members(c.ids), at(0), counting); },
            c.expected);
        test::expectThrowsExactly<RelationStore::StoreError>(
            [&] {
                store.upsertProposal(Kind::Duplicate, "k", c.explain, std::nullopt, members(c.ids), at(0), counting);
            },
            c.expected);
        // Both calls share the counter, so zero shows that neither the asserting nor the proposing
        // path asked before checking its arguments.
        EXPECT_EQ(asked, 0);
    }
    EXPECT_EQ(count("relation_groups"), 0);
}

// Has one proposed and one asserted group in place first, so that every refused call has something
// it could have changed: new keys to add, existing groups to delete, a proposal to confirm.
TEST_F(RelationStoreTest, ShouldCommitFalseWritesNothingAndGivesTheNeutralResult)
{
    const QString a = addRef("/a");
    const QString b = addRef("/b");
    const QString proposed = *proposeGroup("p", {a, b});
    const QString asserted = *assertGroup("d", {a, b});
    const RelationStore::ShouldCommit no = [] { return false; };

    EXPECT_EQ(store.upsert(Kind::Duplicate, "new", "x", std::nullopt, members({a, b}), at(1), no), std::nullopt);
    EXPECT_EQ(store.upsertProposal(Kind::Duplicate, "new2", "x", std::nullopt, members({a, b}), at(1), no),
              std::nullopt);
    // An empty key list keeps nothing, so with consent this call would delete the asserted group
    // "d" and the next one the proposal "p". The refusal must give 0 and leave both rows.
    EXPECT_EQ(store.reconcileAsserted(Kind::Duplicate, {}, no), 0);
    EXPECT_EQ(store.reconcileProposed(Kind::VersionCluster, {}, no), 0);
    EXPECT_FALSE(store.resolveProposal(proposed, Decision::Confirm, at(1), no));

    EXPECT_EQ(count("relation_groups"), 2);
    EXPECT_EQ(store.group("p")->group.status, Status::Proposed);
    EXPECT_EQ(store.group("d")->group.id, asserted);
}

// The second write must replace the whole content while the id and creation time survive. Evidence
// goes from a value to null, so an update that skipped absent values would fail here.
TEST_F(RelationStoreTest, UpsertBySameKeyRefreshesInPlace)
{
    const QString a = addRef("/a");
    const QString b = addRef("/b");
    const QString c = addRef("/c");
    const QString first = *store.upsert(Kind::FileSet, "file_set:1", "  two files\n", QString(R"({"n":2})"),
                                        {{a, Role::Primary}, {b, Role::Sidecar}}, at(1), kYes);
    // File a moves from Primary to Sidecar and c takes its place. Merely adding the new member
    // would leave a with its old role, so the stored member rows have to follow the new list in
    // full.
    const QString second = *store.upsert(Kind::FileSet, "file_set:1", "three files", std::nullopt,
                                         {{c, Role::Primary}, {a, Role::Sidecar}, {b, Role::Sidecar}}, at(5), kYes);

    EXPECT_EQ(first, second);
    EXPECT_EQ(first, first.toUpper());
    const auto stored = store.group("file_set:1");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->group.kind, Kind::FileSet);
    EXPECT_EQ(stored->group.status, Status::Asserted);
    EXPECT_EQ(stored->group.createdBy, "engine");
    EXPECT_EQ(stored->group.createdAt, at(1));
    EXPECT_EQ(stored->group.updatedAt, at(5));
    EXPECT_EQ(stored->group.explain, "three files");
    EXPECT_EQ(stored->group.evidence, std::nullopt);
    EXPECT_EQ(stored->members.size(), 3);
    for (const RelationMemberRecord &member : stored->members)
        EXPECT_EQ(member.role, member.refId == c ? Role::Primary : Role::Sidecar);
}

// Surrounding whitespace counts only when deciding whether a text is blank. What gets stored is
// the text as passed, so callers see their own string again.
TEST_F(RelationStoreTest, ExplanationIsStoredUntrimmed)
{
    const QString a = addRef("/a");
    const QString b = addRef("/b");
    store.upsert(Kind::Duplicate, "k", "  same bytes \n", std::nullopt, members({a, b}), at(0), kYes);
    EXPECT_EQ(store.group("k")->group.explain, "  same bytes \n");
}

TEST_F(RelationStoreTest, MembersWhoseFilesAreGoneAreDroppedAndTooFewWriteNothing)
{
    const QString a = addRef("/a");
    const QString b = addRef("/b");
    const QString c = addRef("/c");
    assertGroup("k", {a, b});

    // Only a still exists, so one of three members is left, below the minimum of two. The result
    // is empty rather than an error, and the stored group keeps its time and both members.
    EXPECT_EQ(assertGroup("k", {a, "gone-1", "gone-2"}, 3), std::nullopt);
    const auto kept = store.group("k");
    EXPECT_EQ(kept->group.updatedAt, at(0));
    QStringList keptIds = memberIds(*kept);
    keptIds.sort();
    QStringList before{a, b};
    before.sort();
    EXPECT_EQ(keptIds, before);

    // Two of the three ids exist, which is enough to write. The stored set becomes a and c: "gone"
    // is dropped silently, and b leaves because the new list does not name it.
    ASSERT_TRUE(assertGroup("k", {c, "gone", a}, 4));
    QStringList ids = memberIds(*store.group("k"));
    ids.sort();
    QStringList expected{a, c};
    expected.sort();
    EXPECT_EQ(ids, expected);
}

// An asserting write may refresh only an asserted group, and a proposing write only a proposed
// one. This keeps a user's confirmation or dismissal from being undone when the same relation is
// detected again.
TEST_F(RelationStoreTest, OtherStatusUnderTheKeyIsNeverOverwritten)
{
    const QString a = addRef("/a");
    const QString b = addRef("/b");
    const QString c = addRef("/c");
    struct Case
    {
        const char *name;
        Status stored;
        bool proposal; // the second write is upsertProposal
    };
    const Case cases[] = {
        {"assert over proposed", Status::Proposed, false},  {"assert over confirmed", Status::Confirmed, false},
        {"assert over dismissed", Status::Dismissed, false}, {"propose over confirmed", Status::Confirmed, true},
        {"propose over dismissed", Status::Dismissed, true}, {"propose over asserted", Status::Asserted, true},
    };
    int n = 0;
    for (const Case &c2 : cases) {
        SCOPED_TRACE(c2.name);
        // A fresh key for each case keeps the groups of earlier cases out of the lookup, since the
        // key alone decides which row a write meets.
        const QString key = QStringLiteral("key-%1").arg(++n);
        const QString id = *assertGroup(key, {a, b});
        setStatus(id, c2.stored);
        // The second write differs in text, time and member count, so even a partial overwrite
        // would be seen: the text must still be "explain" and the members still two, not three.
        const auto result = c2.proposal
                                ? store.upsertProposal(Kind::Duplicate, key, "new", std::nullopt, members({a, b, c}),
                                                       at(9), kYes)
                                : store.upsert(Kind::Duplicate, key, "new", std::nullopt, members({a, b, c}), at(9),
                                               kYes);
        EXPECT_EQ(result, std::nullopt);
        const auto stored = store.group(key);
        EXPECT_EQ(stored->group.status, c2.stored);
        EXPECT_EQ(stored->group.explain, "explain");
        EXPECT_EQ(stored->members.size(), 2);
    }
}

// The kind takes no part in finding the stored group. Callers that want separate groups for two
// kinds have to give them different keys, or the second write lands on the first one's row.
TEST_F(RelationStoreTest, NaturalKeyIsUniqueAcrossKinds)
{
    const QString a = addRef("/a");
    const QString b = addRef("/b");
    const QString id = *assertGroup("shared", {a, b}, 0, Kind::Duplicate);
    // Same status, other kind: the stored group is refreshed and keeps its kind.
    EXPECT_EQ(assertGroup("shared", {a, b}, 1, Kind::FileSet), id);
    EXPECT_EQ(store.group("shared")->group.kind, Kind::Duplicate);
}

TEST_F(RelationStoreTest, DuplicateMemberFailsAndRollsBackTheWholeUpsert)
{
    const QString a = addRef("/a");
    const QString b = addRef("/b");
    const QString c = addRef("/c");
    assertGroup("k", {a, b});
    // The repeated c is not filtered out by the store but refused by the database, hence
    // DatabaseError and not StoreError. By then the group may already carry the time at(5), so
    // updatedAt still being at(0) shows that the group and its members go back together.
    EXPECT_THROW(assertGroup("k", {c, a, c}, 5), DatabaseError);
    const auto stored = store.group("k");
    EXPECT_EQ(stored->group.updatedAt, at(0));
    EXPECT_EQ(stored->members.size(), 2);
    // Two entries pass the minimum even though they name one file. The failure on the second must
    // also take back the new group row, or an empty group would stay under "fresh".
    EXPECT_THROW(assertGroup("fresh", {c, c}), DatabaseError);
    EXPECT_FALSE(store.group("fresh"));
}

// Sets up one group per reason to be spared: another status, another creator, another kind. Any
// condition missing from the delete would remove one of them and change the key list.
TEST_F(RelationStoreTest, ReconcileDeletesOnlyEngineGroupsOfThatKindAndStatus)
{
    const QString a = addRef("/a");
    const QString b = addRef("/b");
    const QString c = addRef("/c");
    assertGroup("dup:kept", {a, b});
    assertGroup("dup:stale", {a, c});
    assertGroup("dup:shrunk", {b, c});
    const QString confirmed = *assertGroup("dup:confirmed", {a, b, c});
    setStatus(confirmed, Status::Confirmed);
    const QString userMade = *assertGroup("dup:user", {a, c});
    queue->write([&](Database &db) {
        db.execute("UPDATE relation_groups SET created_by = 'user' WHERE id = ?", {userMade});
    });
    assertGroup("set:other-kind", {a, b}, 0, Kind::FileSet);
    proposeGroup("dup:proposal", {a, b, c}, Kind::Duplicate);
    deleteRef(c); // dup:shrunk keeps one member row

    // The two removed are dup:stale, which is not in the list, and dup:shrunk, which is listed but
    // has only b left. Being named does not save a group with fewer than two members. dup:user
    // also has one member left, yet stays because the engine did not create it.
    EXPECT_EQ(store.reconcileAsserted(Kind::Duplicate, {"dup:kept", "dup:shrunk"}, kYes), 2);

    QStringList keys;
    for (const auto &group : store.allGroups())
        keys.append(group.group.naturalKey);
    EXPECT_EQ(keys, QStringList({"dup:confirmed", "dup:kept", "dup:proposal", "dup:user", "set:other-kind"}));

    // With nothing to keep, each call takes just its own status: the proposal goes first, then
    // dup:kept. Confirmed, user-made and other-kind groups outlive even an empty list.
    EXPECT_EQ(store.reconcileProposed(Kind::Duplicate, {}, kYes), 1);
    EXPECT_EQ(store.reconcileAsserted(Kind::Duplicate, {}, kYes), 1);
    keys.clear();
    for (const auto &group : store.allGroups())
        keys.append(group.group.naturalKey);
    EXPECT_EQ(keys, QStringList({"dup:confirmed", "dup:user", "set:other-kind"}));
}

TEST_F(RelationStoreTest, ProposalSuppression)
{
    const QString a = addRef("/a");
    const QString b = addRef("/b");
    const QString c = addRef("/c");
    const QString d = addRef("/d");
    EXPECT_FALSE(store.isProposalSuppressed(Kind::VersionCluster, {}));

    const QString ab = *proposeGroup("p:ab", {a, b});
    EXPECT_FALSE(store.isProposalSuppressed(Kind::VersionCluster, {a, b, c})) << "a proposed group never suppresses";

    // From here the pair a and b counts as rejected by the user, so the same proposal must not
    // come back, even in a larger form.
    setStatus(ab, Status::Dismissed);
    struct Case
    {
        QStringList proposal;
        bool suppressed;
    };
    // A proposal holding both a and b is suppressed, with or without extra files, and the repeated
    // a in the third row makes no difference. {a, c} shares only one file with the dismissed pair
    // and stays allowed.
    const Case cases[] = {
        {{a, b, c}, true}, {{a, b}, true}, {{b, a, a}, true}, {{a, c}, false}, {{c, d}, false},
    };
    for (const Case &c2 : cases)
        EXPECT_EQ(store.isProposalSuppressed(Kind::VersionCluster, c2.proposal), c2.suppressed) << c2.proposal.join(",").toStdString();
    EXPECT_FALSE(store.isProposalSuppressed(Kind::Duplicate, {a, b, c})) << "another kind";

    // Back to proposed, the pair no longer suppresses anything. The asserted group added next does
    // not either, until it is confirmed below and then blocks a proposal that holds all three of
    // its files.
    setStatus(ab, Status::Proposed);
    const QString abd = *assertGroup("v:abd", {a, b, d}, 0, Kind::VersionCluster);
    EXPECT_FALSE(store.isProposalSuppressed(Kind::VersionCluster, {a, b, c}));
    setStatus(abd, Status::Confirmed);
    EXPECT_TRUE(store.isProposalSuppressed(Kind::VersionCluster, {a, b, c, d}));
}

// Only a proposed group changes. The result tells whether the group now stands as the caller
// asked, so confirming a confirmed group gives true without a write, while dismissing it gives
// false.
TEST_F(RelationStoreTest, ResolveProposalOnlyWhileProposed)
{
    const QString a = addRef("/a");
    const QString b = addRef("/b");
    struct Case
    {
        const char *name;
        std::optional<Status> stored; // nothing: no row
        Decision decision;
        bool result;
        std::optional<Status> after;
        bool updated;
    };
    const Case cases[] = {
        {"missing row", std::nullopt, Decision::Confirm, false, std::nullopt, false},
        {"asserted", Status::Asserted, Decision::Confirm, false, Status::Asserted, false},
        {"asserted dismiss", Status::Asserted, Decision::Dismiss, false, Status::Asserted, false},
        {"confirm proposed", Status::Proposed, Decision::Confirm, true, Status::Confirmed, true},
        {"dismiss proposed", Status::Proposed, Decision::Dismiss, true, Status::Dismissed, true},
        {"confirm confirmed", Status::Confirmed, Decision::Confirm, true, Status::Confirmed, false},
        {"dismiss confirmed", Status::Confirmed, Decision::Dismiss, false, Status::Confirmed, false},
        {"confirm dismissed", Status::Dismissed, Decision::Confirm, false, Status::Dismissed, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString key = QStringLiteral("k%1").arg(++n);
        QString id = QStringLiteral("NO-SUCH-GROUP");
        // Without a stored status no group is created, and the id matches no row. That case must
        // return false rather than throw.
        if (c.stored) {
            id = *proposeGroup(key, {a, b});
            setStatus(id, *c.stored);
        }
        EXPECT_EQ(store.resolveProposal(id, c.decision, at(30), kYes), c.result);
        if (c.after) {
            const auto stored = store.group(key);
            EXPECT_EQ(stored->group.status, *c.after);
            // The proposal was written at at(0) and setStatus leaves the time alone, so at(30) can
            // only come from resolveProposal. This separates a real change from the repeated
            // confirmation, which also returns true.
            EXPECT_EQ(stored->group.updatedAt, c.updated ? at(30) : at(0));
        }
    }
}

TEST_F(RelationStoreTest, ReadsOrderGroupsByKeyAndListEachOnce)
{
    // Fixed ids make the member order predictable. With ids chosen by the fixture, the check for
    // A, B, C below could not be written without sorting.
    const QString a = addRef("/a", "A");
    const QString b = addRef("/b", "B");
    const QString c = addRef("/c", "C");
    const QString d = addRef("/d", "D");
    assertGroup("z-last", {c, b, a});
    assertGroup("a-first", {b, a});
    assertGroup("m-middle", {d, c});

    QStringList keys;
    for (const auto &group : store.groupsContaining(b))
        keys.append(group.group.naturalKey);
    EXPECT_EQ(keys, QStringList({"a-first", "z-last"}));

    EXPECT_TRUE(store.groupsContainingAny({}).isEmpty());
    // The three ids match five member rows: a and b in both a-first and z-last, d in m-middle.
    // Each group must still appear once, and with all its members, including C, which was not
    // asked for.
    const auto any = store.groupsContainingAny({a, b, d});
    keys.clear();
    for (const auto &group : any)
        keys.append(group.group.naturalKey);
    EXPECT_EQ(keys, QStringList({"a-first", "m-middle", "z-last"}));
    EXPECT_EQ(memberIds(any.last()), QStringList({"A", "B", "C"}));

    EXPECT_EQ(store.allGroups(Kind::FileSet).size(), 0);
    EXPECT_EQ(store.allGroups(Kind::Duplicate).size(), 3);
    EXPECT_EQ(store.allGroups(), any);
    EXPECT_TRUE(store.groupsContaining("nobody").isEmpty());
    EXPECT_FALSE(store.group("nobody"));
}

TEST_F(RelationStoreTest, ListsLongerThanTheVariableLimitWork)
{
    // SQLite refuses more than 32766 bound variables in one statement.
    const QStringList ids = addRefs(33000);
    QList<Member> all;
    for (const QString &id : ids)
        all.append({id, std::nullopt});
    // One variable per member would already pass the limit with 33000 members, before counting the
    // other columns, so the write has to split or pack the list.
    const auto id = store.upsert(Kind::Duplicate, "big", "many copies", std::nullopt, all, at(0), kYes);
    ASSERT_TRUE(id);
    EXPECT_EQ(count("relation_members"), 33000);
    assertGroup("small", {ids.at(0), ids.at(1)});

    // Asks for every id at once, so the lookup meets the same limit as the write. The first two
    // files belong to both groups, and both must come back with full member lists.
    const QSet<QString> asked(ids.begin(), ids.end());
    const auto groups = store.groupsContainingAny(asked);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups.at(0).group.naturalKey, "big");
    EXPECT_EQ(groups.at(0).members.size(), 33000);
    EXPECT_EQ(groups.at(1).members.size(), 2);
}

/// The groups with their members as one joined statement reads them: every group's columns on each member's row.
QList<RelationStore::GroupWithMembers> joinedReferenceRead(Database &db, const QString &where,
                                                          const SqlArguments &arguments)
{
    QList<RelationStore::GroupWithMembers> result;
    // The left join keeps groups without members: they give a single row whose member columns are
    // null. An inner join would lose them, and the reference would disagree with the store.
    for (const Row &row : db.fetchAll("SELECT g.*, m.group_id AS group_id, m.ref_id AS ref_id, m.role AS role\n"
                                      "FROM relation_groups g LEFT JOIN relation_members m ON m.group_id = g.id\n"
                                          + where + "\nORDER BY g.natural_key, g.id, m.ref_id",
                                      arguments)) {
        // Comparing with the last group is enough because the sort by key and id puts all rows of
        // one group next to each other. In any other order a group could be started twice.
        if (result.isEmpty() || result.constLast().group.id != row.text(u"id"))
            result.append({RelationGroupRecord::fromRow(row), {}});
        // The null row of a group without members must not become a member, so such a group ends
        // up with an empty list.
        if (!row.value(u"ref_id").isNull())
            result.last().members.append(RelationMemberRecord::fromRow(row));
    }
    return result;
}

TEST_F(RelationStoreTest, ReadsGiveTheRowsOfTheJoinedStatement)
{
    const QString a = addRef("/a", "A");
    const QString b = addRef("/b", "B");
    const QString c = addRef("/c", "C");
    const QString d = addRef("/d", "D");
    const QString e = addRef("/e", "E");
    store.upsert(Kind::Duplicate, "dup", "same bytes", QStringLiteral("{\"hash\":\"x\"}"),
                 {{c, std::nullopt}, {a, std::nullopt}}, at(0), kYes);
    store.upsert(Kind::FileSet, "set", "one set", std::nullopt, {{b, Role::Primary}, {d, Role::Sidecar}}, at(1),
                 kYes);
    proposeGroup("versions", {d, a, e});
    // Together with the two deletions below, this leaves a group with no member rows: e goes with
    // its file, b by direct SQL while the file itself stays. The proposal loses e too and keeps A
    // and D.
    const QString emptied = *assertGroup("emptied", {e, b}, 2);
    setStatus(emptied, Status::Confirmed);
    deleteRef(e);
    queue->write([&](Database &db) { db.execute("DELETE FROM relation_members WHERE ref_id = ? AND group_id IN "
                                                "(SELECT id FROM relation_groups WHERE natural_key = 'emptied')",
                                                {b}); });

    const auto reference = [&](const QString &where, const SqlArguments &arguments) {
        return queue->read([&](Database &db) { return joinedReferenceRead(db, where, arguments); });
    };
    // Hands the whole id list over as one JSON text, so the query needs a single bound variable
    // however many ids there are.
    const QString containsAny = "WHERE g.id IN (SELECT group_id FROM relation_members WHERE ref_id IN "
                                "(SELECT value FROM json_each(?)))";
    struct Case
    {
        const char *name;
        QList<RelationStore::GroupWithMembers> read;
        QList<RelationStore::GroupWithMembers> expected;
    };
    // Both sides are read while this table is built, with no write in between, so a difference can
    // only come from how the groups are read. Member order counts as well, since whole lists are
    // compared.
    const Case cases[] = {
        {"all", store.allGroups(), reference({}, {})},
        {"one kind", store.allGroups(Kind::FileSet), reference("WHERE g.kind = ?", {QStringLiteral("file_set")})},
        {"containing one", store.groupsContaining(a),
         reference("WHERE g.id IN (SELECT group_id FROM relation_members WHERE ref_id = ?)", {a})},
        {"containing any", store.groupsContainingAny({a, d}),
         reference(containsAny, {QStringLiteral("[\"A\",\"D\"]")})},
        {"containing none stored", store.groupsContainingAny({QStringLiteral("nobody")}),
         reference(containsAny, {QStringLiteral("[\"nobody\"]")})},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(test.read, test.expected);
    }
    EXPECT_EQ(store.allGroups().size(), 4);
    ASSERT_TRUE(store.group("emptied"));
    // value(0) would give a default group if the reference found none, which is why the line above
    // first makes sure the store has the group.
    EXPECT_EQ(store.group("emptied"), reference("WHERE g.natural_key = ?", {QStringLiteral("emptied")}).value(0));
}

/// The bytes of the "evidence" column that the connection hands out, row by row.
int countEvidenceBytes(unsigned, void *context, void *statement, void *)
{
    // For row events SQLite passes the prepared statement as the third argument, positioned on the
    // row just produced, so its columns can be read here.
    auto *prepared = static_cast<sqlite3_stmt *>(statement);
    for (int column = 0; column < sqlite3_column_count(prepared); ++column) {
        // Matches by result column name, so evidence repeated on each row of a join is counted
        // each time. That repetition is what the tests below are looking for.
        if (qstrcmp(sqlite3_column_name(prepared, column), "evidence") == 0)
            *static_cast<qint64 *>(context) += sqlite3_column_bytes(prepared, column);
    }
    return 0;
}

TEST_F(RelationStoreTest, AGroupsEvidenceIsReadOnceWhateverItsMembers)
{
    // A duplicate group of many files carries evidence that grows with them: it is read once, not once a member.
    const QStringList ids = addRefs(400);
    QList<Member> all;
    for (const QString &id : ids)
        all.append({id, std::nullopt});
    // Plain ASCII, so the byte count SQLite reports equals the string's length. With 400 members,
    // a join that repeats the evidence would count 20000 × 400 = 8000000 bytes instead of 20000.
    const QString evidence(20000, QLatin1Char('e'));
    ASSERT_TRUE(store.upsert(Kind::Duplicate, "big", "many copies", evidence, all, at(0), kYes));

    qint64 bytes = 0;
    // Starts counting only after the group is written, so the bytes belong to the read alone. The
    // trace is set on one connection and sees only what that connection runs.
    queue->inDatabase(
        [&](Database &db) { sqlite3_trace_v2(db.handle(), SQLITE_TRACE_ROW, countEvidenceBytes, &bytes); });
    const auto groups = store.groupsContainingAny(QSet<QString>(ids.begin(), ids.end()));
    // The callback holds a pointer to the local counter, so it has to be removed before the
    // counter goes out of scope, and before the checks below read again.
    queue->inDatabase([](Database &db) { sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr); });
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups.first().members.size(), 400);
    EXPECT_EQ(groups.first().group.evidence, evidence);
    EXPECT_EQ(bytes, evidence.size());
}

TEST_F(RelationStoreTest, AnUnchangedPassReadsAGroupsEvidenceOnce)
{
    // The pass compares with what is stored inside its write transaction: a large group's evidence is read once.
    const QStringList ids = addRefs(400);
    RelationStore::Detected big{Kind::Duplicate, "big", "many copies", QString(20000, QLatin1Char('e')), {}};
    for (const QString &id : ids)
        big.members.append({id, std::nullopt});
    const RelationStore::DetectionPass pass{{big}, {Kind::Duplicate}, {}, Kind::VersionCluster};
    EXPECT_EQ(store.storeDetectionPass(pass, at(0), {}, {}).writtenGroups, 1);

    qint64 bytes = 0;
    queue->inDatabase(
        [&](Database &db) { sqlite3_trace_v2(db.handle(), SQLITE_TRACE_ROW, countEvidenceBytes, &bytes); });
    // Same pass, later time: since the content is equal, at(5) alone must not count as a change.
    // The trace covers only this second run, which needs the stored evidence once for the
    // comparison.
    const RelationStore::DetectionPassResult again = store.storeDetectionPass(pass, at(5), {}, {});
    queue->inDatabase([](Database &db) { sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr); });
    EXPECT_EQ(again.writtenGroups, 0);
    EXPECT_EQ(again.removedStale, 0);
    EXPECT_EQ(bytes, big.evidence->size());
    EXPECT_EQ(store.group("big")->members.size(), 400);
}

TEST_F(RelationStoreTest, AKeyMetTwiceInOnePassIsStoredAsItsLastRelationSaysWithTheRestOfTheBatch)
{
    // The groups of a batch are inserted together at its end; one met again meanwhile is inserted before it is
    // updated, so the later relation's text stands, as when each is written in turn.
    const QStringList ids = addRefs(4);
    RelationStore::Detected first{Kind::Duplicate, "twice", "first text", QStringLiteral("{}"), {}};
    first.members = {{ids[0], std::nullopt}, {ids[1], std::nullopt}};
    RelationStore::Detected other{Kind::Duplicate, "other", "other text", QStringLiteral("{}"), {}};
    other.members = {{ids[2], std::nullopt}, {ids[3], std::nullopt}};
    // Copies the members too, so the pass names the same two files under "twice" both times. Two
    // members at the end show that the second round did not add them again.
    RelationStore::Detected again = first;
    again.explain = "second text";
    // The other relation sits between the two, so it is still waiting in the batch when the key
    // turns up again, and must be stored all the same.
    const RelationStore::DetectionPass pass{{first, other, again}, {Kind::Duplicate}, {}, Kind::VersionCluster};
    const RelationStore::DetectionPassResult result = store.storeDetectionPass(pass, at(0), {}, {});
    EXPECT_EQ(result.failedGroups, 0);
    ASSERT_TRUE(store.group("twice"));
    EXPECT_EQ(store.group("twice")->group.explain, QStringLiteral("second text"));
    EXPECT_EQ(store.group("twice")->members.size(), 2);
    ASSERT_TRUE(store.group("other"));
    EXPECT_EQ(store.group("other")->members.size(), 2);
}

TEST_F(RelationStoreTest, AKeyMetTwiceInOnePassWithOtherMembersKeepsOnlyTheLaterMembers)
{
    // A group met again in one batch with other members (apart from or overlapping the first's) holds the later
    // relation's members only, new to the space or already stored.
    const QStringList ids = addRefs(5);
    struct Case
    {
        const char *name;
        QStringList firstMembers;
        QStringList laterMembers;
        bool storedBefore;
    };
    const QList<Case> cases{
        {"apart, new group", {ids[0], ids[1]}, {ids[2], ids[3]}, false},
        {"overlapping, new group", {ids[0], ids[1]}, {ids[1], ids[4]}, false},
        {"apart, stored group", {ids[0], ids[1]}, {ids[2], ids[3]}, true},
    };
    int round = 0;
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const QString key = QStringLiteral("twice-%1").arg(++round);
        // Builds relations that share the round's key and differ only in text and members, so
        // whatever is stored at the end can be traced to one of them.
        const auto detected = [&](const QStringList &members, const char *text) {
            RelationStore::Detected relation{Kind::Duplicate, key, QString::fromUtf8(text), QStringLiteral("{}"), {}};
            for (const QString &member : members)
                relation.members.push_back({member, std::nullopt});
            return relation;
        };
        // Stores the group in a pass of its own beforehand. In this case the members go from files
        // 3 and 4 to 0 and 1 and then to 2 and 3, so file 3 has to return after the first relation
        // dropped it.
        if (test.storedBefore)
            store.storeDetectionPass({{detected({ids[3], ids[4]}, "stored")}, {Kind::Duplicate}, {}, Kind::VersionCluster},
                                     at(round * 10), {}, {});
        const RelationStore::DetectionPass pass{
            {detected(test.firstMembers, "first"), detected(test.laterMembers, "later")},
            {Kind::Duplicate},
            {},
            Kind::VersionCluster};
        const RelationStore::DetectionPassResult result = store.storeDetectionPass(pass, at(round * 10 + 1), {}, {});
        EXPECT_EQ(result.failedGroups, 0);
        const auto group = store.group(key);
        ASSERT_TRUE(group);
        EXPECT_EQ(group->group.explain, QStringLiteral("later"));
        QStringList stored;
        for (const auto &member : group->members)
            stored.append(member.refId);
        stored.sort();
        QStringList expected = test.laterMembers;
        expected.sort();
        EXPECT_EQ(stored, expected);
    }
}

// Deleting files takes their member rows but leaves the confirmed group. Reads must list it with
// no members instead of skipping it, as a read that starts from the member rows would.
TEST_F(RelationStoreTest, GroupWithoutMemberRowsIsListedEmpty)
{
    const QString a = addRef("/a");
    const QString b = addRef("/b");
    const QString id = *assertGroup("k", {a, b});
    setStatus(id, Status::Confirmed);
    deleteRef(a);
    deleteRef(b);
    const auto all = store.allGroups();
    ASSERT_EQ(all.size(), 1);
    EXPECT_TRUE(all.first().members.isEmpty());
    EXPECT_EQ(store.group("k")->members.size(), 0);
}

} // namespace
} // namespace zelvo
