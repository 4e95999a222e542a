// A `kitctl session play` run ends while its space's folder watcher is busy with files being written: the process
// must stop the watcher's threads before it goes, or they run on while its statics are destroyed (the sanitizers
// then report a use after free at exit).

#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "tests/support/space_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/kitctl/kitctl_path.h"

#include <QFile>
#include <QProcess>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zelvo {
namespace {

using nlohmann::json;

// Rounds of a run that exits while files arrive: a watcher left running showed the race in most sanitizer runs, so a
// few rounds catch it.
constexpr int kExitRounds = 8;
// Followed files, each refreshed by the watcher when it changes: enough that a batch keeps the watcher busy.
constexpr int kKnownFiles = 200;
// Writes a round's writer makes at most (it stops once the run has ended).
constexpr int kWritesPerRound = 200000;

// Scripts whose last step starts the watch again, so that the run ends with a watcher being started.
const std::vector<json> &exitScripts()
{
    static const std::vector<json> scripts = {
        json::array({{{"op", "watch"}}}),
        json::array({{{"op", "stopWatching"}}, {{"op", "watch"}}}),
    };
    return scripts;
}

class SessionPlayExit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dbPath = dir.filePath("db.sqlite");
        source = dir.makeDir("source");
        auto queue = DatabaseQueue::open(dbPath);
        DatabaseManager::migrator().migrate(*queue);
        queue->write([&](Database &db) {
            test::insertSpace(db, {.id = QStringLiteral("S"), .name = QStringLiteral("Watched"),
                                   .sourcePaths = {source}});
            for (int n = 0; n < kKnownFiles; ++n) {
                const QString ref = QStringLiteral("R%1").arg(n);
                const QString path = dir.writeFile(QStringLiteral("source/known-%1.txt").arg(n), "known");
                test::insertRef(db, {.id = ref, .space = QStringLiteral("S"), .path = path});
                test::insertCard(db, {.id = QStringLiteral("c%1").arg(n), .space = QStringLiteral("S"), .ref = ref});
            }
        });
    }

    test::TempDir dir;
    QString dbPath;
    QString source;
};

// New files and changes to followed files reach the watcher until the run has ended: each round's run returns from
// main with batches in flight, and must end cleanly.
TEST_F(SessionPlayExit, EndsCleanlyWhileItsWatcherHandlesChanges)
{
    for (int round = 0; round < kExitRounds; ++round) {
        SCOPED_TRACE(round);
        std::atomic<bool> ended{false};
        std::thread writer([&] {
            for (int n = 0; n < kWritesPerRound && !ended.load(); ++n) {
                if (n % 10 == 0) {
                    QFile fresh(dir.filePath(QStringLiteral("source/new-%1-%2.txt").arg(round).arg(n)));
                    if (fresh.open(QIODevice::WriteOnly))
                        fresh.write("new");
                }
                QFile known(dir.filePath(QStringLiteral("source/known-%1.txt").arg(n % kKnownFiles)));
                if (known.open(QIODevice::Append))
                    known.write("+");
            }
        });
        QProcess process;
        process.start(test::kitctlPath(), {"session", "play", "--db", dbPath, "--space", "S"});
        EXPECT_TRUE(process.waitForStarted());
        process.write(QByteArray::fromStdString(exitScripts()[round % exitScripts().size()].dump()));
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(120'000));
        ended = true;
        writer.join();
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        EXPECT_EQ(process.exitCode(), 0) << errors.toStdString();
        EXPECT_FALSE(errors.contains(QStringLiteral("Sanitizer"))) << errors.toStdString();
        EXPECT_FALSE(errors.contains(QStringLiteral("runtime error"))) << errors.toStdString();
    }
}

} // namespace
} // namespace zelvo
