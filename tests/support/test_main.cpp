// The main of every test executable: SQLite set up as the application sets it up, an application object on the
// offscreen platform, then GoogleTest.

#include "kit/base/leak_check_at_exit.h"
#include "kit/database/database_opening.h"
#include "tests/support/off_gui_thread.h"

#include <QApplication>
#include <QByteArray>
#include <QThread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

/// Where a case must have its process to itself (ZELVO_TEST_ONE_CASE is set: it forks a child that runs this
/// program's code), stops a run that selected more than one case, before any runs: the count of processes given to
/// such cases is too small.
class OneCaseOnly : public ::testing::EmptyTestEventListener
{
    void OnTestIterationStart(const ::testing::UnitTest &unitTest, int) override
    {
        if (unitTest.test_to_run_count() <= 1)
            return;
        std::fprintf(stderr, "%d cases that fork share one process: give them as many processes as there are cases\n",
                     unitTest.test_to_run_count());
        std::exit(1);
    }
};

/// Qt's threads are detached, and QThread::wait returns before the thread has run the destructors of its
/// thread-local data (GoogleTest keeps its per-thread traces there). A process exiting in between frees
/// GoogleTest's keys first, so those destructors never run and the leak check reports what they would have freed:
/// wait until the kernel has let the thread go.
void waitUntilThreadHasEnded(pid_t threadId)
{
    if (threadId == 0)
        return;
    const std::string task = "/proc/self/task/" + std::to_string(threadId);
    while (::access(task.c_str(), F_OK) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

int main(int argc, char **argv)
{
    zelvo::checkLeaksBeforeLibraryExitHandlers();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Chromium refuses to start as root with its sandbox on; only tests and CI run that way.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    // SQLite as the application and kitctl set it up, so that every test's databases behave as theirs.
    zelvo::DatabaseManager::configureSqliteForProcess();
    ::testing::InitGoogleMock(&argc, argv);
    if (!qEnvironmentVariableIsEmpty("ZELVO_TEST_ONE_CASE"))
        ::testing::UnitTest::GetInstance()->listeners().Append(new OneCaseOnly);
    QApplication app(argc, argv);
    if (!zelvo::test::testsRunOffGuiThread())
        return RUN_ALL_TESTS();
    // The tests run on a thread of their own; the GUI thread serves what they queue to it until they are done.
    int result = 1;
    std::atomic<pid_t> testThreadId = 0;
    std::unique_ptr<QThread> tests(QThread::create([&result, &testThreadId] {
        testThreadId = ::gettid();
        result = RUN_ALL_TESTS();
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }));
    tests->start();
    app.exec();
    tests->wait();
    waitUntilThreadHasEnded(testThreadId);
    return result;
}
