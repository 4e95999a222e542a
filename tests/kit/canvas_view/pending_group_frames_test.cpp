#include "kit/canvas_view/pending_group_frames.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <limits>

namespace zelvo {
namespace {

/// What a look at every noted frame finds.
QStringList meetingByScan(const QHash<QString, QRectF> &frames, const QRectF &area)
{
    QStringList ids;
    for (auto it = frames.cbegin(); it != frames.cend(); ++it) {
        if (it->intersects(area))
            ids.append(it.key());
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

QStringList sorted(QStringList ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Frames on a grid, some on cell edges, one spanning many cells, one flipped, one empty and one not finite, noted,
// replaced and taken out again: every area finds what a look at every frame finds.
TEST(PendingGroupFramesTest, FindsWhatAScanOfEveryFrameFinds)
{
    PendingGroupFrames index;
    QHash<QString, QRectF> frames;
    const auto note = [&](const QString &id, const QRectF &frame) {
        index.insert(id, frame);
        frames.insert(id, frame);
    };
    for (int i = 0; i < 60; ++i)
        note(QStringLiteral("g%1").arg(i), QRectF((i % 10) * 1200.0 - 3000, (i / 10) * 1400.0 - 2000, 1100, 1300));
    note("edge", QRectF(512, 512, 512, 512));
    note("wide", QRectF(-50'000, -10, 100'000, 20));
    note("flipped", QRectF(900, 900, -300, -200));
    note("empty", QRectF(2000, 2000, 0, 40));
    note("endless", QRectF(0, 0, std::numeric_limits<double>::infinity(), 10));
    const double inf = std::numeric_limits<double>::infinity();
    const QList<QRectF> areas = {
        QRectF(0, 0, 1440, 900),       QRectF(511.5, 511.5, 1, 1),   QRectF(1024, 1024, 10, 10),
        QRectF(-100'000, -100'000, 200'000, 200'000), QRectF(600, 600, 100, 100), QRectF(2000, 2000, 10, 10),
        QRectF(-inf, -inf, inf, inf),  QRectF(5, 5, 0, 0),           QRectF(-3000, -2000, 12'000, 8'400),
    };
    QRandomGenerator random(7);
    const auto expectAsScan = [&](const char *step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(index.size(), frames.size());
        // Compared edge by edge: QRectF's own comparison is fuzzy and never equal for an infinite edge.
        for (auto it = frames.cbegin(); it != frames.cend(); ++it) {
            const QRectF held = index.frame(it.key());
            EXPECT_TRUE(held.x() == it->x() && held.y() == it->y() && held.width() == it->width()
                        && held.height() == it->height())
                << it.key().toStdString();
        }
        for (const QRectF &area : areas)
            EXPECT_EQ(sorted(index.idsMeeting(area)), meetingByScan(frames, area));
        for (int i = 0; i < 200; ++i) {
            const QRectF area(random.bounded(-20'000, 20'000), random.bounded(-20'000, 20'000),
                              random.bounded(1, 5'000), random.bounded(1, 5'000));
            EXPECT_EQ(sorted(index.idsMeeting(area)), meetingByScan(frames, area));
        }
    };
    expectAsScan("noted");
    note("g3", QRectF(9000, 9000, 1100, 1300));
    note("wide", QRectF(0, 0, 100, 100));
    expectAsScan("two replaced, one now small enough to be indexed");
    for (const QString id : {"g0", "g17", "edge", "endless", "flipped", "missing"}) {
        index.erase(id);
        frames.remove(id);
    }
    expectAsScan("some taken out");
    EXPECT_TRUE(index.frame("g0").isNull());
    EXPECT_TRUE(index.frame("missing").isNull());
    index.clear();
    frames.clear();
    EXPECT_TRUE(index.isEmpty());
    expectAsScan("cleared");
}

} // namespace
} // namespace zelvo
