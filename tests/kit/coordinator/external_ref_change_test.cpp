// References changed elsewhere (the shelf put files back or moved them): the open space reads its canvas again on a
// worker and shows it with their thumbnails redrawn.

#include "attachment_fake_view.h"
#include "coordinator_fixture.h"
#include "tests/support/held_pool.h"
#include "tests/support/statements_by_thread.h"

namespace zelvo::test {
namespace {

class ExternalRefChangeTest : public CoordinatorFixture
{
protected:
    static QString shownPath(const SessionCoordinator &coordinator, const QString &refId)
    {
        return coordinator.publisher().snapshot().refsById.value(refId).currentPath;
    }

    void moveRef(const QString &refId, const QString &path)
    {
        execute("UPDATE file_refs SET current_path = ? WHERE id = ?", {path, refId});
    }

    /// Every reference invalidated by the snapshots the view was handed from `from` on.
    static QSet<QString> invalidatedSince(const FakeCanvasView &view, qsizetype from)
    {
        QSet<QString> ids;
        for (qsizetype i = from; i < view.applied.size(); ++i)
            ids.unite(view.applied[i].invalidatedRefIds);
        return ids;
    }
};

// No statement on the references or cards runs on the GUI thread; the change shows once the read is in, and a second
// change made while the first read is on its way shows as well (the reads run on the one reload worker, held here).
TEST_F(ExternalRefChangeTest, TheCanvasIsReadAgainOnAWorkerAndShowsEveryChange)
{
    const QString first = addRef("/x/a.txt");
    const QString second = addRef("/x/b.txt");
    addCard(first);
    addCard(second);
    const auto coordinator = open();
    FakeCanvasView view;
    coordinator->attach(&view);
    ASSERT_TRUE(waitForStoredViewport(*coordinator));
    const qsizetype applies = view.applied.size();
    const qint64 revision = coordinator->publisher().fileInfoRevision();

    StatementsByThread statements(queue, {QStringLiteral("file_refs"), QStringLiteral("cards")});
    {
        HeldPool held(snapshotReloadPool());
        moveRef(first, QStringLiteral("/y/a.txt"));
        coordinator->watching().externalFileReferencesDidChange({first});
        // The details of the files are read again at once; the canvas once its read is in.
        EXPECT_GT(coordinator->publisher().fileInfoRevision(), revision);
        EXPECT_EQ(shownPath(*coordinator, first), QStringLiteral("/x/a.txt"));
        moveRef(second, QStringLiteral("/y/b.txt"));
        coordinator->watching().externalFileReferencesDidChange({second});
    }
    ASSERT_TRUE(waitUntil([&] {
        return shownPath(*coordinator, first) == u"/y/a.txt" && shownPath(*coordinator, second) == u"/y/b.txt"
            && !coordinator->publisher().isReloadPending();
    }));
    statements.stop();

    EXPECT_EQ(view.applied.last().snapshot.refsById.value(second).currentPath, QStringLiteral("/y/b.txt"));
    EXPECT_EQ(invalidatedSince(view, applies), (QSet<QString>{first, second}));
    // The test's own writes stand for the shelf's; the reads are the space's.
    const QStringList readsOnGui = statements.onGuiThread().filter(QStringLiteral("SELECT"));
    EXPECT_TRUE(readsOnGui.isEmpty()) << readsOnGui.join(u'\n').toStdString();
    EXPECT_FALSE(statements.onWorkers().filter(QStringLiteral("SELECT")).isEmpty());
}

TEST_F(ExternalRefChangeTest, NoChangedReferenceReadsNothing)
{
    addCard(addRef("/x/a.txt"));
    const auto coordinator = open();
    const qint64 revision = coordinator->publisher().fileInfoRevision();
    coordinator->watching().externalFileReferencesDidChange({});
    EXPECT_FALSE(coordinator->publisher().isReloadPending());
    EXPECT_EQ(coordinator->publisher().fileInfoRevision(), revision);
}

// A space closed (or left: its coordinator is released) while the read is on its way: nothing reaches its view.
TEST_F(ExternalRefChangeTest, ASpaceReleasedWhileTheReadIsOnItsWayShowsNothingOfIt)
{
    const QString ref = addRef("/x/a.txt");
    addCard(ref);
    auto coordinator = open();
    FakeCanvasView view;
    coordinator->attach(&view);
    ASSERT_TRUE(waitForStoredViewport(*coordinator));
    const qsizetype applies = view.applied.size();
    {
        HeldPool held(snapshotReloadPool());
        moveRef(ref, QStringLiteral("/y/a.txt"));
        coordinator->watching().externalFileReferencesDidChange({ref});
        coordinator.reset();
        processEvents();
    }
    NamedPools::drain();
    processEvents();
    EXPECT_EQ(view.applied.size(), applies);
}

} // namespace
} // namespace zelvo::test
