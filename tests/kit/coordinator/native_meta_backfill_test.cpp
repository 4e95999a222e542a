#include "watching_fixture.h"

#include "tests/support/held_pool.h"
#include "tests/support/statements_by_thread.h"

#include <QImage>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

// The metadata back-fills are coroutines awaiting work on the utility pool; the sanitizer build checks that awaiting
// them frees nothing twice (a compiler fault with temporaries inside `co_await`).
class NativeMetaBackfillTest : public WatchingFixture
{
};

TEST_F(NativeMetaBackfillTest, BackfillsOnceAndReadsTheStoredMetadata)
{
    const QString path = QDir(source).filePath(QStringLiteral("photo.png"));
    QImage image(4, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path));
    const QString refId = addFileWithCard(path);
    auto coordinator = open();

    const int first = QCoro::waitFor(coordinator->watching().backfillNativeMeta({refId, refId}));
    EXPECT_GE(first, 0);
    EXPECT_LE(first, 1);
    EXPECT_EQ(QCoro::waitFor(coordinator->watching().backfillNativeMeta({refId})), 0)
        << "a filled reference is not read again";
    EXPECT_EQ(QCoro::waitFor(coordinator->watching().backfillNativeMeta({})), 0);

    (void)QCoro::waitFor(coordinator->watching().nativeMeta(refId));
    EXPECT_FALSE(QCoro::waitFor(coordinator->watching().nativeMeta(QStringLiteral("no-such-ref"))).has_value());
    EXPECT_GE(QCoro::waitFor(coordinator->watching().backfillImageAspects()), 0);
}

// The aspect ratio of an image filled in as the space opens reaches the canvas through a read on a worker: no
// statement on the references or cards runs on the GUI thread for it. The back-fill's pool is held until the
// recorder runs, so that the back-fill and what follows it are recorded.
TEST_F(NativeMetaBackfillTest, AFilledAspectRatioReachesTheCanvasThroughAReadOnAWorker)
{
    const QString path = QDir(source).filePath(QStringLiteral("wide.png"));
    QImage image(4, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(path));
    const QString refId = addFileWithCard(path);
    execute("UPDATE file_refs SET aspect_ratio = NULL WHERE id = ?", {refId});
    std::shared_ptr<SessionCoordinator> coordinator;
    std::optional<StatementsByThread> statements;
    {
        HeldPool held(NamedPools::utility());
        coordinator = openUnsettled();
        ASSERT_FALSE(coordinator->publisher().snapshot().refsById.value(refId).aspectRatio);
        statements.emplace(queue, QStringList{QStringLiteral("file_refs"), QStringLiteral("cards")});
    }
    EXPECT_TRUE(waitFor([&] {
        return coordinator->publisher().snapshot().refsById.value(refId).aspectRatio == std::optional<double>(2.0);
    }));
    statements->stop();
    const QStringList readsOnGui = statements->onGuiThread();
    EXPECT_TRUE(readsOnGui.isEmpty()) << readsOnGui.join(u'\n').toStdString();
    EXPECT_FALSE(statements->onWorkers().filter(QStringLiteral("UPDATE")).isEmpty());
}

} // namespace
} // namespace zelvo::test
