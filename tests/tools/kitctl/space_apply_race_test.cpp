// Two kitctl processes applying plans on one space: one run at a time, the other refused as busy, every file moved
// once; and a run whose process was killed leaves the space free for the next one.

#include "tests/support/temp_dir.h"
#include "tests/tools/kitctl/kitctl_child.h"
#include "tests/tools/kitctl/kitctl_path.h"

#include "kit/database/database.h"
#include "kit/database/database_queue.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>

namespace zelvo {
namespace {

using nlohmann::json;

/// A space of a folder with a few files, in a database of its own.
class SpaceApplyRace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString folder = m_home.makeDir(QStringLiteral("photos"));
        for (const QString &name : m_names)
            m_home.writeFile(QStringLiteral("photos/") + name, name.toUtf8());
        test::KitctlChild made(m_home, {QStringLiteral("space"), QStringLiteral("from-folder"), QStringLiteral("--db"),
                                m_database, QStringLiteral("--cards"), folder});
        ASSERT_EQ(made.finish(), 0) << made.transcript();
        const json answer = made.report();
        m_spaceId = QString::fromStdString(answer["id"].get<std::string>());
        for (const json &card : answer["cards"])
            m_cards << QString::fromStdString(card["id"].get<std::string>());
        ASSERT_EQ(m_cards.size(), m_names.size());
        m_home.makeDir(QStringLiteral("share"));
    }

    /// The command line that moves every card of the space into `folder`.
    QStringList moveAll(const QString &folder) const
    {
        return QStringList{QStringLiteral("plan"), QStringLiteral("move"), m_spaceId, folder} + m_cards
            + QStringList{QStringLiteral("--db"), m_database};
    }

    /// Expects every file exactly once, in `folder`, and nowhere else below the home folder.
    void expectEveryFileOnceIn(const QString &folder) const
    {
        QHash<QString, int> found;
        QDirIterator it(m_home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.startsWith(m_home.filePath(QStringLiteral("share"))) || path.startsWith(m_database))
                continue;
            ++found[QFileInfo(path).fileName()];
            EXPECT_EQ(QFileInfo(path).absolutePath(), folder) << path.toStdString();
        }
        for (const QString &name : m_names)
            EXPECT_EQ(found.value(name), 1) << name.toStdString();
        EXPECT_EQ(found.size(), m_names.size());
    }

    QString sql(const QString &statement) const
    {
        const std::shared_ptr<DatabaseQueue> queue = DatabaseQueue::open(m_database);
        return queue->read([&](Database &db) {
            const std::optional<SqlValue> value = db.fetchScalar(statement, {m_spaceId});
            return value ? value->toText() : QString();
        });
    }

    QString status() const { return sql(QStringLiteral("SELECT status FROM sessions WHERE id = ?")); }
    int planCount() const { return sql(QStringLiteral("SELECT COUNT(*) FROM plans WHERE session_id = ?")).toInt(); }

    test::TempDir m_home;
    const QString m_database = m_home.filePath(QStringLiteral("db.sqlite"));
    const QStringList m_names{"a.txt", "b.txt", "c.txt", "d.txt"};
    QString m_spaceId;
    QStringList m_cards;
};

// Both processes have planned and are let go at once while the database is held, so both reach the space before
// either can finish: one runs, the other is refused as busy at once. The database is let go once the loser has
// ended; which process wins alternates between rounds by who is let go first.
TEST_F(SpaceApplyRace, OfTwoProcessesThatStartTogetherOneAppliesAndTheOtherIsRefusedAsBusy)
{
    constexpr int rounds = 6;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const QString destination = m_home.makeDir(QStringLiteral("round-%1").arg(round));
        const int plansBefore = planCount();
        test::KitctlChild first(m_home, moveAll(destination), QStringLiteral("plan"));
        test::KitctlChild second(m_home, moveAll(destination), QStringLiteral("plan"));
        ASSERT_TRUE(first.waitUntilHeld(QStringLiteral("plan"))) << first.transcript();
        ASSERT_TRUE(second.waitUntilHeld(QStringLiteral("plan"))) << second.transcript();

        test::KitctlChild *loser = nullptr;
        {
            const std::shared_ptr<DatabaseQueue> held = DatabaseQueue::open(m_database);
            held->write([&](Database &) {
                test::KitctlChild &early = round % 2 == 0 ? first : second;
                test::KitctlChild &late = round % 2 == 0 ? second : first;
                early.release();
                late.release();
                // Neither can mark the space while the database is held here; the one that is refused says so (the
                // other waits for the database no longer than the connection's busy time-out).
                for (int turn = 0; !loser && turn < 20000; ++turn) {
                    for (test::KitctlChild *child : {&first, &second}) {
                        if (!loser && (child->reportsErrorWithin(5) || child->endsWithin(0)))
                            loser = child;
                    }
                }
            });
        }
        ASSERT_TRUE(loser) << first.transcript() << second.transcript();
        test::KitctlChild &winner = loser == &first ? second : first;
        EXPECT_EQ(loser->finish(), 1) << loser->transcript();
        EXPECT_EQ(loser->errorCase(), "sessionApplying") << loser->transcript();
        ASSERT_EQ(winner.finish(), 0) << winner.transcript();
        EXPECT_EQ(winner.report()["report"]["done"], m_names.size()) << winner.transcript();
        EXPECT_EQ(winner.report()["report"]["status"], "applied") << winner.transcript();

        expectEveryFileOnceIn(destination);
        EXPECT_EQ(status(), QStringLiteral("active"));
        EXPECT_EQ(planCount(), plansBefore + 1) << "the refused process froze no plan";
    }
}

// While one run holds the space (stopped at a point the code names), another process is refused and leaves the
// run's mark alone; the run then ends as it would have.
TEST_F(SpaceApplyRace, AProcessStartingWhileAnotherRunsIsRefusedAndTheRunGoesOn)
{
    const char *const points[] = {"mark space", "freeze"};
    int round = 0;
    for (const char *point : points) {
        SCOPED_TRACE(point);
        const QString destination = m_home.makeDir(QStringLiteral("held-%1").arg(round++));
        test::KitctlChild holder(m_home, moveAll(destination), QString::fromLatin1(point));
        ASSERT_TRUE(holder.waitUntilHeld(QString::fromLatin1(point))) << holder.transcript();

        test::KitctlChild other(m_home, moveAll(m_home.makeDir(QStringLiteral("elsewhere"))));
        EXPECT_EQ(other.finish(), 1) << other.transcript();
        EXPECT_EQ(other.errorCase(), "sessionApplying") << other.transcript();
        EXPECT_EQ(status(), QStringLiteral("applying")) << "the refusal must not end the other run's mark";

        holder.release();
        ASSERT_EQ(holder.finish(), 0) << holder.transcript();
        EXPECT_EQ(holder.report()["report"]["done"], m_names.size()) << holder.transcript();
        expectEveryFileOnceIn(destination);
        EXPECT_EQ(status(), QStringLiteral("active"));
    }
}

// Recovery started in another process while a run holds the space (the application starting while kitctl applies)
// leaves that run's mark and plan alone; the run then ends as it would have.
TEST_F(SpaceApplyRace, RecoveryInAnotherProcessLeavesALiveRunAlone)
{
    const char *const points[] = {"mark space", "freeze"};
    int round = 0;
    for (const char *point : points) {
        SCOPED_TRACE(point);
        const QString destination = m_home.makeDir(QStringLiteral("live-%1").arg(round++));
        test::KitctlChild holder(m_home, moveAll(destination), QString::fromLatin1(point));
        ASSERT_TRUE(holder.waitUntilHeld(QString::fromLatin1(point))) << holder.transcript();

        test::KitctlChild recovery(m_home, {QStringLiteral("plan"), QStringLiteral("recover"), QStringLiteral("--db"),
                                    m_database});
        EXPECT_EQ(recovery.finish(), 0) << recovery.transcript();
        EXPECT_EQ(status(), QStringLiteral("applying")) << recovery.transcript();

        holder.release();
        ASSERT_EQ(holder.finish(), 0) << holder.transcript();
        EXPECT_EQ(holder.report()["report"]["done"], m_names.size()) << holder.transcript();
        EXPECT_EQ(holder.report()["report"]["status"], "applied") << holder.transcript();
        expectEveryFileOnceIn(destination);
        EXPECT_EQ(status(), QStringLiteral("active"));
    }
}

// A run killed after it marked the space (before and after its plan was frozen) does not keep the space: the next
// apply runs and moves every file once.
TEST_F(SpaceApplyRace, ARunWhoseProcessWasKilledLeavesTheSpaceFreeForTheNextApply)
{
    const char *const points[] = {"mark space", "freeze"};
    int round = 0;
    for (const char *point : points) {
        SCOPED_TRACE(point);
        test::KitctlChild killed(m_home, moveAll(m_home.makeDir(QStringLiteral("never-%1").arg(round))),
                         QString::fromLatin1(point));
        ASSERT_TRUE(killed.waitUntilHeld(QString::fromLatin1(point))) << killed.transcript();
        killed.kill();
        ASSERT_EQ(status(), QStringLiteral("applying")) << "the killed run left its mark";

        const QString destination = m_home.makeDir(QStringLiteral("next-%1").arg(round++));
        test::KitctlChild next(m_home, moveAll(destination));
        ASSERT_EQ(next.finish(), 0) << next.transcript();
        EXPECT_EQ(next.report()["report"]["done"], m_names.size()) << next.transcript();
        expectEveryFileOnceIn(destination);
        EXPECT_EQ(status(), QStringLiteral("active"));
    }
}

} // namespace
} // namespace zelvo
