#pragma once

// A temporary database with spaces made of plain rows, coordinators opened on it, and a shared thumbnail cache whose
// generator only records requests (no helper process).

#include "kit/base/clock.h"
#include "kit/base/ids.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "tests/kit/coordinator/coordinator_parts.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "kit/store/session_store.h"
#include "tests/app/window/window_widget_support.h"
#include "tests/kit/canvas_view/thumbnail_fake_generator.h"
#include "tests/support/opening_heal.h"
#include "tests/support/space_builder.h"

#include <QDateTime>
#include <QRectF>

#include <gtest/gtest.h>

#include <memory>

namespace zelvo::test {

class SessionWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DatabaseManager::migrator().migrate(*queue);
        sessionId = addSpace(QStringLiteral("Space"));
    }
    void TearDown() override { settle(); }

    static QDateTime at(int minute)
    {
        return QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC).addSecs(qint64(minute) * 60);
    }

    QString addSpace(const QString &name) { return spaces().createSpace(name, {}, at(0)); }

    QString addRef(const QString &space, const QString &path)
    {
        return spaces().ref({.space = space, .path = path, .aspectRatio = 1.0});
    }

    QString addCard(const QString &space, const QString &refId, double x, double y,
                    const std::optional<QString> &groupId = {})
    {
        return spaces().card({.space = space, .ref = refId, .group = groupId, .x = x, .y = y});
    }

    QString addGroup(const QString &space, const QString &name, QRectF frame)
    {
        return spaces().group({.space = space, .name = name, .frame = frame});
    }

    /// `count` cards of their own files in rows of four.
    QStringList addCards(const QString &space, int count)
    {
        QStringList ids;
        for (int i = 0; i < count; ++i)
            ids.append(addCard(space, addRef(space, QStringLiteral("/files/%1/f%2.txt").arg(space).arg(i)),
                               40 + (i % 4) * 180, 40 + (i / 4) * 160));
        return ids;
    }

    std::shared_ptr<SessionCoordinator> open(const QString &space)
    {
        SessionCoordinator::Services services;
        services.clock = clock;
        auto coordinator = SessionCoordinator::create(queue, space, at(0), services, std::nullopt);
        // The space heals its group frames on a worker as it opens: the tests start from the healed space.
        EXPECT_TRUE(waitForOpeningHeal(*coordinator));
        return coordinator;
    }

    /// The builder of rows over the test's database as it is now (a test may open another one in its set-up).
    SpaceBuilder spaces() const { return SpaceBuilder(queue); }

    std::shared_ptr<DatabaseQueue> queue = DatabaseQueue::openInMemory();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<FakeThumbnailGenerator> generator = std::make_shared<FakeThumbnailGenerator>();
    std::shared_ptr<ThumbnailCache> thumbnails =
        std::make_shared<ThumbnailCache>(ThumbnailCache::defaultBudgetBytes, generator);
    QString sessionId;
};

} // namespace zelvo::test
