// Waiting for the end of an apply runner's operation: the answer when the runner reports it, and when the runner is
// destroyed before it could.

#include "kit/apply/apply_engine.h"
#include "kit/apply/apply_runner.h"
#include "kit/coordinator/core/runner_end.h"
#include "kit/database/database_queue.h"
#include "kit/fileops/safe_file_operations.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <semaphore>

namespace zelvo::test {
namespace {

QCoro::Task<void> runnerEndKeepAnswer(QCoro::Task<bool> task, std::shared_ptr<std::optional<bool>> answer)
{
    const bool value = co_await std::move(task);
    *answer = value;
}

/// The task's answer once it ended, or nothing when it did not end within 30 s (a wait nobody will end).
std::optional<bool> runnerEndAwaitWithin(QCoro::Task<bool> task)
{
    auto answer = std::make_shared<std::optional<bool>>();
    QCoro::Task<void> kept = runnerEndKeepAnswer(std::move(task), answer);
    const QDeadlineTimer deadline(30000);
    while (!answer->has_value() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return *answer;
}

TEST(RunnerEndTest, AnswersWhetherTheRunnerReportedTheEndBeforeItWent)
{
    struct Case
    {
        const char *name;
        bool destroyFirst;
        bool expected;
    };
    const Case table[] = {
        {"the runner reports the end", false, true},
        {"the runner is destroyed while the operation runs", true, false},
    };
    for (const Case &row : table) {
        SCOPED_TRACE(row.name);
        auto engine = std::make_shared<ApplyEngine>(DatabaseQueue::openInMemory(),
                                                    std::make_shared<SafeFileOperations>());
        auto runner = std::make_unique<ApplyRunner>(engine);
        auto release = std::make_shared<std::binary_semaphore>(0);
        auto ended = std::make_shared<std::binary_semaphore>(0);
        ASSERT_TRUE(runner->start([release, ended](ApplyEngine &) {
            release->acquire();
            ended->release();
            return ApplyEngine::ExecutionReport{};
        }));
        QCoro::Task<bool> waiting = runnerFinished(*runner);
        if (row.destroyFirst)
            runner.reset();
        release->release();
        EXPECT_EQ(runnerEndAwaitWithin(std::move(waiting)), std::optional<bool>(row.expected));
        ended->acquire(); // the operation is over before the next row
        QCoreApplication::processEvents();
    }
}

} // namespace
} // namespace zelvo::test
