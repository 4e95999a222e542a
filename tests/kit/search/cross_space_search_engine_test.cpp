/*
 * Runs the search engine against a real database and checks when it loads its index again, what it
 * answers, and how cancelling and failures show. The fixture puts one file, alpha.txt, into space
 * A; searches are made from the space Open, whose own files stay out of the answers. Most checks
 * compare the answer's outline with two engine counters, index loads and query evaluations, so
 * that a needless reload shows up as well as a stale answer. Hooks let a test act in the middle of
 * a search.
 */
#include "tests/kit/search/cross_space_search_fixture.h"

#include "kit/database/database_error.h"
#include "kit/search/cross_space_search_engine.h"
#include "tests/support/temp_dir.h"

#include <QFuture>

#include <stdexcept>

namespace zelvo::test {
namespace {

class CrossSpaceSearchEngineTest : public CrossSpaceSearchFixture
{
protected:
    void SetUp() override
    {
        // The base call creates the tables, so it has to come before the first space is written.
        CrossSpaceSearchFixture::SetUp();
        a = space("A", 0, 0);
        open = space("Open", 0, 1);
        file("/d/alpha.txt", {a}, a);
    }

    static QStringList counters(const CrossSpaceSearchEngine &engine)
    {
        return {QString::number(engine.indexBuildCount()), QString::number(engine.evaluationCount())};
    }

    QString a;
    QString open;
};

TEST_F(CrossSpaceSearchEngineTest, LoadsOnceWhileNothingChangesAndAgainAfterAWrite)
{
    const auto engine = CrossSpaceSearchEngine::create(queue);
    EXPECT_TRUE(engine->databaseHasChangedNow()) << "before the first search";
    EXPECT_EQ(engine->searchNow(QStringLiteral("  "), open), CrossSpaceSearchResult::empty());
    EXPECT_EQ(counters(*engine), (QStringList{"0", "0"})) << "a query without words reads nothing";

    EXPECT_EQ(outline(engine->searchNow(QStringLiteral("alpha"), open)), QStringList{"A: alpha.txt"});
    EXPECT_EQ(outline(engine->searchNow(QStringLiteral("ALPHA"), open)), QStringList{"A: alpha.txt"});
    // The second query differs only in case, yet it is evaluated again on the index already
    // loaded: one load, two evaluations.
    EXPECT_EQ(counters(*engine), (QStringList{"1", "2"}));
    EXPECT_FALSE(engine->databaseHasChangedNow());

    // A card added through the same connection.
    file("/d/alpha two.txt", {a}, a);
    EXPECT_TRUE(engine->databaseHasChangedNow());
    // Both files match by name, so the name decides the order: a space sorts before a full stop,
    // which puts "alpha two.txt" first.
    EXPECT_EQ(outline(engine->searchNow(QStringLiteral("alpha"), open)), QStringList{"A: alpha two.txt, alpha.txt"});
    EXPECT_EQ(counters(*engine), (QStringList{"2", "3"}));
    EXPECT_FALSE(engine->databaseHasChangedNow());
}

TEST_F(CrossSpaceSearchEngineTest, TypingKeyByKeyAcrossAWriteGivesWhatEachQueryGivesAtOnce)
{
    // The engine narrows each search by the previous one: typed on, erased, and after a write that reloads the
    // index, every answer is that of the query asked of a fresh index.
    file("/d/alpha beta.txt", {a}, a);
    // Matches "alpha" too, but its card in Open must keep it out however the search was narrowed.
    file("/d/alphabet.txt", {a, open}, a);
    file("/d/Älpha gamma.txt", {a}, a);
    const auto engine = CrossSpaceSearchEngine::create(queue);
    // Loads an index of its own and passes no narrowing, so the answer cannot depend on earlier
    // queries and the engine's counters do not move.
    const auto fresh = [&](const QString &query) {
        return queue->read([](Database &db) { return CrossSpaceSearchIndex::load(db); }).search(query, open);
    };
    // "alpha b" rules out alpha.txt, and erasing the "b" must bring it back, so a shorter query
    // cannot reuse the longer one's hits.
    const QStringList typed = {"a", "al", "alp", "alpha", "alpha ", "alpha b", "alpha", "alp", "alpha g"};
    for (const QString &query : typed)
        EXPECT_EQ(engine->searchNow(query, open), fresh(query)) << query.toStdString();
    // Hits kept from the old index cannot include this file, so narrowing by them after the reload
    // would lose it.
    file("/d/alpha beta two.txt", {a}, a);
    for (const QString &query : {QStringLiteral("alpha g"), QStringLiteral("alpha b"), QStringLiteral("alpha be")})
        EXPECT_EQ(engine->searchNow(query, open), fresh(query)) << query.toStdString();
    EXPECT_EQ(outline(engine->searchNow(QStringLiteral("alpha be"), open)),
              QStringList{"A: alpha beta two.txt, alpha beta.txt"});
    // One load serves the nine typed queries, the second the four searches after the write.
    EXPECT_EQ(engine->indexBuildCount(), 2);
}

TEST_F(CrossSpaceSearchEngineTest, ACommitOfAnotherConnectionMakesTheNextSearchLoad)
{
    const TempDir dir;
    const QString path = dir.filePath(QStringLiteral("db.sqlite"));
    // A file on disk gives two connections one database to share. This replaces the in-memory
    // queue that the first SetUp filled.
    queue = DatabaseQueue::open(path);
    DatabaseManager::migrator().migrate(*queue);
    // Writes the spaces and alpha.txt again, since the new database is still empty; the ids come
    // from the names and stay the same.
    SetUp();
    const auto engine = CrossSpaceSearchEngine::create(queue);
    EXPECT_EQ(engine->searchNow(QStringLiteral("alpha"), open).count(), 1);
    EXPECT_FALSE(engine->databaseHasChangedNow());

    const std::shared_ptr<DatabaseQueue> second = DatabaseQueue::open(path);
    // The database holds a single file reference here, so the query needs no order.
    const QString ref = queue->read([](Database &db) { return db.fetchTexts("SELECT id FROM file_refs").front(); });
    second->write([&](Database &db) {
        insertCard(db, {.id = QStringLiteral("C2"), .space = open, .ref = ref});
    });
    EXPECT_TRUE(engine->databaseHasChangedNow());
    EXPECT_EQ(engine->searchNow(QStringLiteral("alpha"), open), CrossSpaceSearchResult::empty())
        << "the open space now holds the file";
    EXPECT_EQ(counters(*engine), (QStringList{"2", "2"}));
}

TEST_F(CrossSpaceSearchEngineTest, AWriteDuringALoadLeavesTheStampUnknown)
{
    // The hook runs after every load, but only the first may write; a second write would leave the
    // database changed at the last check.
    bool writeOnce = true;
    CrossSpaceSearchEngine::Hooks hooks;
    hooks.afterLoad = [&] {
        if (std::exchange(writeOnce, false))
            file("/d/alpha late.txt", {a}, a);
    };
    const auto engine = CrossSpaceSearchEngine::create(queue, hooks);
    EXPECT_EQ(outline(engine->searchNow(QStringLiteral("alpha"), open)), QStringList{"A: alpha.txt"});
    // The file was written after the index had been read, so the engine must not take that index
    // for current.
    EXPECT_TRUE(engine->databaseHasChangedNow());
    EXPECT_EQ(outline(engine->searchNow(QStringLiteral("alpha"), open)), QStringList{"A: alpha late.txt, alpha.txt"});
    EXPECT_EQ(counters(*engine), (QStringList{"2", "2"}));
    EXPECT_FALSE(engine->databaseHasChangedNow());
}

TEST_F(CrossSpaceSearchEngineTest, CancellationIsCheckedBeforeWorkAndBeforeEvaluation)
{
    bool cancel = false;
    CrossSpaceSearchEngine::Hooks hooks;
    // Every load ends with the flag set, so a search that starts uncancelled is cancelled between
    // loading and evaluation.
    hooks.afterLoad = [&] { cancel = true; };
    const auto engine = CrossSpaceSearchEngine::create(queue, hooks);
    const auto cancelled = [&] { return cancel; };

    cancel = true;
    EXPECT_THROW(engine->searchNow(QStringLiteral("alpha"), open, cancelled), CrossSpaceSearchCancelled);
    EXPECT_EQ(counters(*engine), (QStringList{"0", "0"}));

    cancel = false;
    EXPECT_THROW(engine->searchNow(QStringLiteral("alpha"), open, cancelled), CrossSpaceSearchCancelled)
        << "cancelled while loading";
    EXPECT_EQ(counters(*engine), (QStringList{"1", "0"}));
    // The hook left the flag set. A further load would set it again and make this search throw, so
    // its success also shows that none took place.
    cancel = false;
    EXPECT_EQ(engine->searchNow(QStringLiteral("alpha"), open, cancelled).count(), 1);
    EXPECT_EQ(counters(*engine), (QStringList{"1", "1"})) << "the index loaded then serves without loading again";
}

TEST_F(CrossSpaceSearchEngineTest, AFailedLoadIsThrownAndTheNextSearchTriesAgain)
{
    int loads = 0;
    CrossSpaceSearchEngine::Hooks hooks;
    hooks.load = [&](DatabaseQueue &db) {
        // Only the second load fails, so the first search succeeds and the third can recover.
        if (++loads == 2)
            throw std::runtime_error("disk gone");
        return db.read([](Database &database) { return CrossSpaceSearchIndex::load(database); });
    };
    const auto engine = CrossSpaceSearchEngine::create(queue, hooks);
    EXPECT_EQ(engine->searchNow(QStringLiteral("alpha"), open).count(), 1);
    file("/d/alpha two.txt", {a}, a);
    EXPECT_THROW(engine->searchNow(QStringLiteral("alpha"), open), std::runtime_error);
    // The failed search counts neither as a load nor as an evaluation.
    EXPECT_EQ(counters(*engine), (QStringList{"1", "1"}));
    EXPECT_TRUE(engine->databaseHasChangedNow());
    EXPECT_EQ(engine->searchNow(QStringLiteral("alpha"), open).count(), 2);
    EXPECT_EQ(counters(*engine), (QStringList{"2", "2"}));
}

TEST_F(CrossSpaceSearchEngineTest, TheAsynchronousOperationsAnswerThroughTheirFutures)
{
    const std::shared_ptr<CrossSpaceSearching> engine = CrossSpaceSearchEngine::create(queue);
    QFuture<bool> changed = engine->databaseHasChanged();
    changed.waitForFinished();
    EXPECT_TRUE(changed.result());
    QFuture<CrossSpaceSearchResult> found = engine->search(QStringLiteral("alpha"), open);
    found.waitForFinished();
    EXPECT_EQ(outline(found.result()), QStringList{"A: alpha.txt"});

    // A failure of the database reaches the caller through the future.
    queue->write([](Database &db) { db.execute("DROP TABLE understanding"); });
    // The search must load again after this write, and the load reads the dropped table.
    file("/d/alpha two.txt", {a}, a);
    QFuture<CrossSpaceSearchResult> failed = engine->search(QStringLiteral("alpha"), open);
    // Waiting rethrows the exception held by the future; the call to search itself has to return
    // normally.
    EXPECT_THROW(failed.waitForFinished(), DatabaseError);
}

} // namespace
} // namespace zelvo::test
