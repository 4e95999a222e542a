/*
 * Checks two rules about groups on the canvas: consuming stow anchors, and choosing which groups
 * are visible. An anchor sits on a root group, so naming a child must act on its root. Visibility
 * depends on the file status of the cards in a group and in its child groups. The fixture's
 * helpers build both kinds of rows.
 */
#include "rules_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zelvo::test {
namespace {

using StoreError = SessionStore::StoreError;
using Anchor = GroupRecord::StowAnchor;

class StowRulesTest : public RulesFixture
{
protected:
    // Only a group without a parent gets the anchor; a child has none of its own.
    void stowed(const QString &id, const std::optional<QString> &parent = {})
    {
        insertGroup(id, [&](GroupRecord &g) {
            g.parentId = parent;
            if (!parent)
                g.stowAnchor = Anchor{10, 20, true};
        });
    }
    void consume(const QSet<QString> &ids)
    {
        write([&](Database &db) { SessionStore::consumeStowAnchors(ids, space, db); });
    }
    QStringList visible()
    {
        const std::vector<GroupRecord> groups =
            queue->read([&](Database &db) { return SessionStore::visibleCanvasGroups(space, db); });
        QStringList ids;
        for (const GroupRecord &g : groups)
            ids.append(g.id);
        ids.sort();
        return ids;
    }
    // Inserts the card itself because it needs a file reference with a chosen status. The
    // reference is added before the write that stores the card.
    void cardIn(const QString &id, const QString &groupId, const QString &status)
    {
        CardRecord card;
        card.id = id;
        card.sessionId = space;
        card.groupId = groupId;
        card.fileRefId = addRef(space, QStringLiteral("/files/") + id, status);
        queue->write([&](Database &db) { card.insert(db); });
    }
};

TEST_F(StowRulesTest, NamingAChildConsumesItsRootsAnchorOnce)
{
    stowed("P");
    stowed("c1", "P");
    stowed("c2", "P");
    stowed("Q");
    stowed("bare");
    write([](Database &db) { db.execute("UPDATE groups SET stow_anchor = NULL WHERE id = 'bare'"); });
    recordWrites();

    consume({"c1", "c2", "bare"});
    EXPECT_EQ(group("P").stowAnchor, std::nullopt);
    EXPECT_EQ(group("Q").stowAnchor, (Anchor{10, 20, true}));
    EXPECT_EQ(group("bare").stowAnchor, std::nullopt);
    // P is written once although two of its children were named. bare is written as well, although
    // its anchor was already null.
    EXPECT_EQ(writtenIds(), (QStringList{"P", "bare"}));
}

TEST_F(StowRulesTest, ABadIdClearsNoAnchorAtAll)
{
    stowed("P");
    stowed("c1", "P");
    insertGroup("OG", [&](GroupRecord &g) { g.sessionId = otherSpace; g.stowAnchor = Anchor{1, 2, false}; });
    const QString before = contents();
    const struct
    {
        // Each set holds an id that would be valid alone and leads to P's anchor. Unchanged
        // contents therefore show that all ids are checked before any anchor is cleared.
        QSet<QString> ids;
        StoreError error;
    } cases[] = {
        {{"c1", "OG"}, StoreError::sessionMismatch("S1", "S2")},
        {{"P", "nope"}, StoreError::groupNotFound("nope")},
        // The first bad id in text order is the one reported.
        {{"P", "OG", "Anope"}, StoreError::groupNotFound("Anope")},
    };
    for (const auto &c : cases) {
        expectStoreError([&] { consume(c.ids); }, c.error);
        EXPECT_EQ(contents(), before);
    }
}

TEST_F(StowRulesTest, GroupsWithOnlyTrashedFilesAreHidden)
{
    insertGroup("trashedOnly");
    cardIn("t1", "trashedOnly", "trashed");
    cardIn("t2", "trashedOnly", "trashed");
    insertGroup("mixed");
    cardIn("m1", "mixed", "trashed");
    // A missing file is not a trashed one, so this card keeps its group visible.
    cardIn("m2", "mixed", "missing");
    insertGroup("empty");
    // A flow block stays visible even when its only card is trashed.
    insertGroup("block", [](GroupRecord &g) { g.kind = GroupRecord::Kind::Flow; });
    cardIn("b1", "block", "trashed");
    insertGroup("parent");
    cardIn("p1", "parent", "trashed");
    insertGroup("child", [](GroupRecord &g) { g.parentId = "parent"; });
    // This one good card keeps both child and parent visible, though the parent's own card is
    // trashed.
    cardIn("c1", "child", "ok");
    insertGroup("hiddenParent");
    insertGroup("hiddenChild", [](GroupRecord &g) { g.parentId = "hiddenParent"; });
    // hiddenParent has no card of its own, but it is not treated like the empty group: the only
    // card below it is trashed, so both levels are hidden.
    cardIn("h1", "hiddenChild", "trashed");
    insertGroup("OG", [&](GroupRecord &g) { g.sessionId = otherSpace; });

    QStringList expected{"block", "child", "empty", "mixed", "parent"};
    expected.sort();
    EXPECT_EQ(visible(), expected);
}

} // namespace
} // namespace zelvo::test
