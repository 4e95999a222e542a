// The shelf's queue: enqueueing on top, one item per file, dense order, reordering, dequeueing and reading.

#include "tests/shelf/shelf_fixture.h"

#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/fileref/file_ref_store.h"
#include "tests/support/temp_dir.h"

#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

// Exercises `shelf` against a database: each test seeds rows with putOnShelf at sort orders of its
// own choosing, runs a store operation, and reads the result back through rows(), shelfRefs(),
// itemOf() or the store's own readers. File names serve only as labels; shelfRef turns them into
// the reference ids that the expected orders are made of. Where a call must be refused, rows() is
// saved beforehand and compared afterwards, so a half-done write would show.
class ShelfQueueTest : public ShelfFixture
{
};

TEST_F(ShelfQueueTest, EnqueueingPutsTheRequestOnTopAndKeepsOneItemPerFile)
{
    const QString source = createSpace(QStringLiteral("Source"));
    const QString other = createSpace(QStringLiteral("Other"));

    // Before every case the shelf holds a, b, c, d, e in this order; b and c form group "old", d came from `other`.
    struct Case
    {
        const char *name;
        QStringList request; // names of files
        std::optional<QString> source;
        std::optional<ShelfStore::GroupTag> tag;
        // expectedOrder is the whole shelf from the top, while expectedResult holds just the
        // requested files, without repeats and in request order: {"x", "y", "x"} answers {"x",
        // "y"}.
        QStringList expectedOrder;
        QStringList expectedResult;
    };
    const ShelfStore::GroupTag tag(QStringLiteral("T1"), QStringLiteral("Trip"));
    // The last case alone passes a source and a tag. It takes b out of group "old" into "T1" and
    // changes d's source from `other` to `source`.
    const std::vector<Case> cases = {
        {"a repeated new file is added once, on top", {"x", "y", "x"}, {}, {}, {"x", "y", "a", "b", "c", "d", "e"},
         {"x", "y"}},
        {"the fifth item moves to the top", {"e"}, {}, {}, {"e", "a", "b", "c", "d"}, {"e"}},
        {"a new file before a held one", {"x", "c"}, {}, {}, {"x", "c", "a", "b", "d", "e"}, {"x", "c"}},
        {"held files join the new group", {"b", "d"}, source, tag, {"b", "d", "a", "c", "e"}, {"b", "d"}},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only shelf_items is emptied, so the sort orders start at 0 again for each case while the
        // statement leaves the file references of earlier cases alone.
        queue->write([](Database &db) { db.execute("DELETE FROM shelf_items"); });
        QHash<QString, QString> refs;
        // The identifier added to each name keeps it distinct from the same label in earlier
        // cases.
        for (const char *name : {"a", "b", "c", "d", "e", "x", "y"})
            refs.insert(QString::fromLatin1(name), shelfRef(QString::fromLatin1(name) + newIdentifier()));
        const ShelfItemRecord a = putOnShelf(refs["a"], 0);
        putOnShelf(refs["b"], 1, {}, QStringLiteral("old"));
        putOnShelf(refs["c"], 2, {}, QStringLiteral("old"));
        const ShelfItemRecord d = putOnShelf(refs["d"], 3, other);
        // Item e carries a source and a group together, so the checks at the end can show that an
        // item nobody asked for keeps both.
        const ShelfItemRecord e = putOnShelf(refs["e"], 4, other, QStringLiteral("old"));
        const std::vector<ShelfItemRecord> before = rows();

        QStringList request;
        // Repeats are passed on as they are: "x", "y", "x" reaches the store with the same id
        // twice, and folding them is the store's work.
        for (const QString &name : c.request)
            request.append(refs[name]);
        const std::vector<ShelfItemRecord> result = shelf.enqueue(request, c.source, c.tag, at(9));

        QStringList expectedOrder;
        for (const QString &name : c.expectedOrder)
            expectedOrder.append(refs[name]);
        EXPECT_EQ(shelfRefs(), expectedOrder);
        EXPECT_TRUE(isDense());
        // This has to be an ASSERT: the loop below indexes expectedResult by the position in
        // `result`, and a longer answer would read past its end.
        ASSERT_EQ(result.size(), std::size_t(c.expectedResult.size()));
        for (std::size_t index = 0; index < result.size(); ++index) {
            const ShelfItemRecord &item = result[index];
            EXPECT_EQ(item.fileRefId, refs[c.expectedResult[qsizetype(index)]]);
            // Requested files fill the top of the shelf, so the position in the answer is also the
            // sort order. For {"x", "c"}, c is given 1 although it stood at 2 before.
            EXPECT_EQ(item.sortOrder, qint64(index));
            EXPECT_EQ(itemOf(item.fileRefId), item); // the answer is what was stored
            // Group fields follow the request: the tag's, or none.
            EXPECT_EQ(item.groupToken, c.tag ? std::optional(c.tag->token) : std::nullopt);
            EXPECT_EQ(item.groupName, c.tag ? std::optional(c.tag->name) : std::nullopt);
            // A held item keeps its id and date, and its source unless a new one is given.
            const auto held = std::find_if(before.begin(), before.end(),
                                           [&](const ShelfItemRecord &old) { return old.fileRefId == item.fileRefId; });
            // Separates moved items from new ones by the rows saved before the call. In {"x",
            // "c"}, x goes to the else branch and c through this one.
            if (held != before.end()) {
                EXPECT_EQ(item.id, held->id);
                EXPECT_EQ(item.addedAt, held->addedAt);
                EXPECT_EQ(item.sourceSessionId, c.source ? c.source : held->sourceSessionId);
            } else {
                EXPECT_EQ(item.addedAt, at(9));
                EXPECT_EQ(item.sourceSessionId, c.source);
                EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F-]{36}$")).match(item.id).hasMatch());
            }
        }
        // Items that were not asked for keep their fields.
        if (!c.request.contains(QStringLiteral("a")))
            EXPECT_EQ(itemOf(a.fileRefId)->groupToken, std::nullopt);
        if (!c.request.contains(QStringLiteral("d")))
            EXPECT_EQ(itemOf(d.fileRefId)->sourceSessionId, other);
        // Only the second case requests e. In the other three it is merely pushed along or keeps
        // its place, so its group and source must come through the rewriting of the sort orders.
        if (!c.request.contains(QStringLiteral("e"))) {
            EXPECT_EQ(itemOf(e.fileRefId)->groupToken, QStringLiteral("old"));
            EXPECT_EQ(itemOf(e.fileRefId)->sourceSessionId, other);
        }
    }
}

TEST_F(ShelfQueueTest, ASingleFileLeavesItsGroupAndKeepsItsSource)
{
    const QString source = createSpace(QStringLiteral("Source"));
    const QString ref = shelfRef(QStringLiteral("a"));
    putOnShelf(shelfRef(QStringLiteral("top")), 0);
    const ShelfItemRecord held = putOnShelf(ref, 1, source, QStringLiteral("g"));

    // This overload takes one reference and no tag, and answers with a single record. Having no
    // tag clears both group fields, whereas having no source leaves the stored source in place.
    const ShelfItemRecord again = shelf.enqueue(ref, std::nullopt, at(5));
    EXPECT_EQ(again.id, held.id);
    EXPECT_EQ(again.sortOrder, 0);
    EXPECT_EQ(again.sourceSessionId, source);
    EXPECT_EQ(again.groupToken, std::nullopt);
    EXPECT_EQ(again.groupName, std::nullopt);
    EXPECT_EQ(again.addedAt, held.addedAt);
}

TEST_F(ShelfQueueTest, ARefusedEnqueueWritesNothing)
{
    const QString a = shelfRef(QStringLiteral("a"));
    const QString b = shelfRef(QStringLiteral("b"));
    putOnShelf(a, 0);
    putOnShelf(b, 1);
    const std::vector<ShelfItemRecord> before = rows();
    // This file exists as a reference but is not on the shelf, so a request that was carried out
    // in part would leave an extra row.
    const QString fresh = shelfRef(QStringLiteral("fresh"));

    // The unknown id stands between a new file and a held one. Handling the list one by one would
    // already have added `fresh` before meeting it, so all ids must be checked before anything is
    // kept.
    expectShelfError([&] { shelf.enqueue({fresh, QStringLiteral("NO-SUCH-REF"), b}, std::nullopt, std::nullopt, at(2)); },
                     ShelfError::refNotFound(QStringLiteral("NO-SUCH-REF")));
    EXPECT_EQ(rows(), before);
    // The unknown source is named even when every file exists.
    expectShelfError([&] { shelf.enqueue({fresh, b}, QStringLiteral("NO-SUCH-SPACE"), std::nullopt, at(2)); },
                     ShelfError::sessionNotFound(QStringLiteral("NO-SUCH-SPACE")));
    EXPECT_EQ(rows(), before);

    // An empty request is answered before the source is looked at: the space that raised an error
    // above gives an empty result here.
    EXPECT_TRUE(shelf.enqueue(QStringList{}, QStringLiteral("NO-SUCH-SPACE"), std::nullopt, at(2)).empty());
    EXPECT_EQ(rows(), before);
}

TEST_F(ShelfQueueTest, GapsAndTiesWrittenElsewhereAreClosedByTheNextWrite)
{
    // Ties are read in id order.
    const QString a = shelfRef(QStringLiteral("a"));
    const QString b = shelfRef(QStringLiteral("b"));
    const QString c = shelfRef(QStringLiteral("c"));
    ShelfItemRecord first = putOnShelf(a, 5);
    ShelfItemRecord second = putOnShelf(b, 5);
    putOnShelf(c, 40);
    // The ids are generated, so which of the two ties comes first differs between runs and has to
    // be worked out from the ids themselves.
    const QStringList tieOrder = first.id < second.id ? QStringList{a, b} : QStringList{b, a};
    EXPECT_EQ(shelfRefs(), tieOrder + QStringList{c});

    const QString d = shelfRef(QStringLiteral("d"));
    // Adding one file renumbers the whole shelf, not just the new item: the old orders 5, 5 and 40
    // give way to a dense run below d, with the tie order kept.
    shelf.enqueue({d}, std::nullopt, std::nullopt, at(3));
    EXPECT_EQ(shelfRefs(), QStringList{d} + tieOrder + QStringList{c});
    EXPECT_TRUE(isDense());
}

TEST_F(ShelfQueueTest, ReorderTakesExactlyThePermutationOfTheShelf)
{
    EXPECT_NO_THROW(shelf.reorder({})); // an empty shelf takes an empty order

    const QString a = shelfRef(QStringLiteral("a"));
    const QString b = shelfRef(QStringLiteral("b"));
    const QString c = shelfRef(QStringLiteral("c"));
    // reorder takes item ids while shelfRefs lists reference ids, so the test keeps both for each
    // file.
    const QString ia = putOnShelf(a, 0).id;
    const QString ib = putOnShelf(b, 1).id;
    const QString ic = putOnShelf(c, 2).id;
    const std::vector<ShelfItemRecord> before = rows();

    // Comparing lengths would catch the first two cases and the empty one, but "an id repeated"
    // and "an unknown id in place of one" both have three entries like the shelf. They are refused
    // only if the ids themselves are compared.
    const std::vector<std::pair<const char *, QStringList>> refused = {
        {"an id missing", {ic, ia}},
        {"an id too many", {ic, ia, ib, QStringLiteral("EXTRA")}},
        {"an id repeated", {ic, ia, ia}},
        {"an unknown id in place of one", {ic, ia, QStringLiteral("EXTRA")}},
        {"empty", {}},
    };
    for (const auto &[nameBound, orderBound] : refused) {
        const auto &name = nameBound;
        // Before C++20 a lambda cannot capture a structured binding, so the lambda below uses this
        // plain reference.
        const auto &order = orderBound;
        SCOPED_TRACE(name);
        expectShelfError([&] { shelf.reorder(order); }, ShelfError::reorderSetMismatch());
        EXPECT_EQ(rows(), before);
    }

    shelf.reorder({ic, ia, ib});
    EXPECT_EQ(shelfRefs(), (QStringList{c, a, b}));
    EXPECT_TRUE(isDense());
}

TEST_F(ShelfQueueTest, DequeueAndClearRemoveOnlyShelfRows)
{
    const QString a = shelfRef(QStringLiteral("a"));
    const QString b = shelfRef(QStringLiteral("b"));
    const QString c = shelfRef(QStringLiteral("c"));
    putOnShelf(a, 0);
    const QString middle = putOnShelf(b, 1).id;
    putOnShelf(c, 2);

    // A repeated id and an id that is not on the shelf are both accepted without an error.
    // Removing the middle item leaves orders 0 and 2, which the same call closes up.
    shelf.dequeue(QStringList{middle, middle, QStringLiteral("NOT-ON-SHELF")});
    EXPECT_EQ(shelfRefs(), (QStringList{a, c}));
    EXPECT_TRUE(isDense());
    EXPECT_EQ(count("SELECT COUNT(*) FROM file_refs WHERE id = ?", {b}), 1);

    shelf.dequeue(QStringLiteral("NOT-ON-SHELF"));
    shelf.dequeue(QStringList{});
    EXPECT_EQ(shelfRefs(), (QStringList{a, c}));

    shelf.clear();
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM file_refs WHERE id IN (?, ?)", {a, c}), 2);
}

TEST_F(ShelfQueueTest, ReadingInShelfOrder)
{
    const QString source = createSpace(QStringLiteral("Source"));
    const QString a = shelfRef(QStringLiteral("a"));
    const QString b = shelfRef(QStringLiteral("b"));
    const QString gone = shelfRef(QStringLiteral("gone"));
    putOnShelf(b, 0, source);
    putOnShelf(gone, 1, source);
    putOnShelf(a, 2);
    // A reference row that vanished without its item (written with the foreign keys off).
    queue->inDatabase([&](Database &db) {
        db.execute("PRAGMA foreign_keys = OFF");
        db.execute("DELETE FROM file_refs WHERE id = ?", {gone});
        db.execute("PRAGMA foreign_keys = ON");
    });

    QStringList entryRefs;
    for (const ShelfStore::Entry &entry : shelf.entries()) {
        EXPECT_EQ(entry.item.fileRefId, entry.fileRef.id);
        entryRefs.append(entry.fileRef.id);
    }
    EXPECT_EQ(entryRefs, (QStringList{b, a}));
    // items() still returns the item whose reference is gone, so it gives three where entries()
    // gave two.
    EXPECT_EQ(shelf.items().size(), 3u);

    QStringList fromSource;
    for (const ShelfItemRecord &item : shelf.items(source))
        fromSource.append(item.fileRefId);
    EXPECT_EQ(fromSource, (QStringList{b, gone}));
    EXPECT_TRUE(shelf.items(createSpace(QStringLiteral("Empty"))).empty());

    // The lookup key is the file reference's id, not the item's own id.
    EXPECT_EQ(shelf.item(a)->sortOrder, 2);
    EXPECT_EQ(shelf.item(QStringLiteral("NO-SUCH-REF")), std::nullopt);
}

TEST_F(ShelfQueueTest, DroppedFilesBecomeShelfOnlyReferencesOnTop)
{
    TempDir dir;
    const QString a = dir.writeFile(QStringLiteral("a.txt"), "a");
    const QString folder = dir.makeDir(QStringLiteral("folder"));
    const QString held = shelfRef(QStringLiteral("held"));
    putOnShelf(held, 0);

    const FileRefStore refs(queue, std::nullopt);
    // Four URLs become two entries: the web address is passed over, the repeated file is folded
    // into its first mention, and the folder is accepted like a file.
    const QList<QUrl> urls = {QUrl::fromLocalFile(a), QUrl(QStringLiteral("https://example.invalid/b.txt")),
                              QUrl::fromLocalFile(folder), QUrl::fromLocalFile(a)};
    const std::vector<ShelfStore::Entry> entries = shelf.enqueueEntries(urls, refs, {}, at(4));

    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].fileRef.currentPath, a);
    EXPECT_EQ(entries[1].fileRef.currentPath, folder);
    EXPECT_EQ(entries[1].fileRef.resolvedItemKind(), FileRefRecord::ItemKind::Directory);
    for (const ShelfStore::Entry &entry : entries) {
        EXPECT_EQ(entry.fileRef.sessionId, std::nullopt);
        EXPECT_EQ(entry.item.sourceSessionId, std::nullopt);
    }
    EXPECT_EQ(shelfRefs(), (QStringList{entries[0].fileRef.id, entries[1].fileRef.id, held}));

    // The same file again reuses its reference and its item.
    const std::vector<ShelfItemRecord> again = shelf.enqueue(QList<QUrl>{QUrl::fromLocalFile(a)}, refs, {}, at(5));
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].id, entries[0].item.id);
    // Still three rows, for `held`, a.txt and the folder: the second drop moved an item and added
    // none.
    EXPECT_EQ(rows().size(), 3u);

    // A missing file fails in the reference store, before the shelf is touched.
    const std::vector<ShelfItemRecord> before = rows();
    EXPECT_ANY_THROW(shelf.enqueueEntries({QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing")))}, refs, {},
                                          at(6)));
    EXPECT_EQ(rows(), before);
}

TEST_F(ShelfQueueTest, ANamedTagStartsANewGroupEachTime)
{
    const ShelfStore::GroupTag first(QStringLiteral("Trip"));
    const ShelfStore::GroupTag second(QStringLiteral("Trip"));
    // Both tags have the same name, so the difference can come only from the token that this
    // constructor makes up. The constructor with two arguments, used in the first test, takes its
    // token from the caller.
    EXPECT_NE(first, second);
    EXPECT_EQ(first.name, QStringLiteral("Trip"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-([0-9A-F]{4}-){3}[0-9A-F]{12}$"))
                    .match(first.token)
                    .hasMatch());
}

} // namespace
} // namespace zelvo::test
