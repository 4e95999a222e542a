#include "watching_fixture.h"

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

} // namespace
} // namespace zelvo::test
