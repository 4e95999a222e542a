/*
 * Crashes a child process on purpose, then checks the record it leaves and the report made from
 * it. The child test installs the handlers in a folder named by an environment variable; once the
 * child has ended, the parent reads the record in that folder's spool, passes the spool to a
 * report channel and examines the JSON a fake server receives. The folder is all the two processes
 * share after the start. The remaining tests give handwritten spool files to the same delivery
 * step and check the reading of build ids and the naming of signals.
 */
#include "kit/crash_reports/crash_capture.h"

#include "kit/crash_reports/crash_report_channel.h"
#include "kit/crash_reports/crash_spool.h"
#include "tests/support/child_test_process.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <sys/mman.h>
#include <unistd.h>

namespace zelvo {
namespace {

using test::FakeChatServer;

// Run only as a child: installs the handlers in the folder it is given, then crashes the way it is told.
TEST(CrashCaptureChild, DISABLED_InstallsThenCrashes)
{
    const QString dir = qEnvironmentVariable("ZELVO_CRASH_CHILD_DIR");
    const QString kind = qEnvironmentVariable("ZELVO_CRASH_CHILD_KIND");
    // Without the parent's variables the test stops here, before it installs handlers or crashes.
    ASSERT_FALSE(dir.isEmpty());
    ASSERT_TRUE(CrashCapture::install(dir));
    if (kind == QLatin1String("segv")) {
        // A page that may not be touched: a real fault, not one the sanitizers stop first.
        void *page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // mmap reports failure as MAP_FAILED, not as null. The write below goes through a volatile
        // pointer so that the compiler cannot drop it.
        ASSERT_NE(page, MAP_FAILED);
        *static_cast<volatile int *>(page) = 1;
    } else if (kind == QLatin1String("abort")) {
        std::abort();
    } else if (kind == QLatin1String("terminate")) {
        // The default terminate handler ends in abort, so this case shares SIGABRT with the one
        // above and only the recorded reason tells them apart.
        std::terminate();
    }
    // Reached for an unknown kind or when the crash did not end the process; the parent then sees
    // a normal exit and fails too.
    FAIL() << "did not crash";
}

/// Hands the spool of `dir` to a channel that sends to `server`, and waits until it is done.
int crashCaptureDeliver(const QString &dir, FakeChatServer &server)
{
    CrashReportChannel::Options options;
    options.directory = dir;
    options.isSharingEnabled = [] { return true; };
    options.identity = AppIdentity{"ai.zelvo.app", "1.0.0", "7"};
    options.endpoint = QUrl(server.url(QStringLiteral("/api/crash-reports")));
    CrashReportChannel channel(std::move(options));
    // Zero is a valid count, so -1 stands for a callback that has not run. After a timeout it is
    // also what the function returns, which fails the callers' comparison.
    std::atomic<int> delivered = -1;
    CrashSpool::deliverPending(dir, channel, [&delivered](int count) { delivered = count; });
    // EXPECT is needed because the ASSERT macros return without a value, which a function
    // returning int does not allow.
    EXPECT_TRUE(QTest::qWaitFor([&] { return delivered.load() >= 0; }, 10000));
    // The uploads are answered after the records were handed over.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QDir(channel.pendingDirectory()).entryList(QDir::Files).isEmpty(); }, 10000));
    return delivered;
}

TEST(CrashCapture, ACrashedChildIsReportedOnceAtTheNextStart)
{
    struct Case
    {
        const char *kind;
        int signal;
        const char *reason;
    };
    const Case cases[] = {
        {"segv", SIGSEGV, "signal"},
        {"abort", SIGABRT, "signal"},
        {"terminate", SIGABRT, "terminate"},
    };
    const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        // A new folder for each case, so the single record expected below can only come from this
        // child.
        test::TempDir dir;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZELVO_CRASH_CHILD_DIR"), dir.path());
        env.insert(QStringLiteral("ZELVO_CRASH_CHILD_KIND"), QString::fromLatin1(c.kind));
        // The sanitizers' own reports would only slow the child down; its handlers are replaced anyway.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("handle_abort=0:detect_leaks=0"));
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        test::startTestInChild(child, QStringLiteral("CrashCaptureChild.DISABLED_InstallsThenCrashes"), env);
        ASSERT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        // For a process killed by a signal, QProcess on Unix gives the signal number as the exit
        // code, for example 11 for SIGSEGV on Linux. The handlers must therefore still let the
        // signal end the process.
        EXPECT_EQ(child.exitCode(), c.signal);

        const QFileInfoList records = QDir(CrashCapture::spoolDirectory(dir.path())).entryInfoList(QDir::Files);
        ASSERT_EQ(records.size(), 1);
        const std::optional<CrashSpool::Crash> crash = CrashSpool::readRecord(records.front().absoluteFilePath());
        ASSERT_TRUE(crash);
        EXPECT_EQ(crash->signal, c.signal);
        EXPECT_EQ(crash->terminate, QLatin1String(c.reason) == QLatin1String("terminate"));
        ASSERT_FALSE(crash->frames.isEmpty());
        const auto own = std::find_if(crash->frames.begin(), crash->frames.end(),
                                      [&](const CrashSpool::Frame &frame) { return frame.module == executable; });
        // The search goes by bare file name, since the record names modules without a folder. It
        // must succeed before own is dereferenced.
        ASSERT_NE(own, crash->frames.end());
        EXPECT_GT(own->offset, 0u);
        EXPECT_EQ(own->buildId, CrashSpool::buildIdOf(QCoreApplication::applicationFilePath()));
        // Two empty ids would also have compared equal above.
        EXPECT_FALSE(own->buildId.isEmpty());

        FakeChatServer server;
        ASSERT_TRUE(server.start());
        server.setHandler([](const FakeChatServer::Request &) { return FakeChatServer::Reply::withStatus(201); });
        EXPECT_EQ(crashCaptureDeliver(dir.path(), server), 1);
        ASSERT_EQ(server.requests().size(), 1);
        const QByteArray body = server.requests().front().body;
        const nlohmann::json envelope = nlohmann::json::parse(body.toStdString());
        EXPECT_EQ(envelope["schema"], "zelvo.crash-report/1");
        const nlohmann::json &meta = envelope["payload"]["crashDiagnostics"][0]["diagnosticMetaData"];
        EXPECT_EQ(meta["signal"], c.signal);
        EXPECT_EQ(meta["terminationReason"], c.reason);
        // Binary names must hold no slash, so a full path cannot slip into a frame.
        for (const nlohmann::json &frame :
             envelope["payload"]["crashDiagnostics"][0]["callStackTree"]["callStacks"][0]["callStackRootFrames"])
            EXPECT_EQ(frame["binaryName"].get<std::string>().find('/'), std::string::npos);
        // No folder of this machine, nor who uses it.
        EXPECT_FALSE(body.contains(dir.path().toUtf8()));
        EXPECT_FALSE(body.contains(QFileInfo(QCoreApplication::applicationFilePath()).absolutePath().toUtf8()));
        // HOME must be set: with an empty value this would search for a lone slash, which the
        // schema name already contains.
        EXPECT_FALSE(body.contains(qgetenv("HOME") + '/'));
        EXPECT_TRUE(QDir(CrashCapture::spoolDirectory(dir.path())).entryList(QDir::Files).isEmpty());

        // Sent once: the next start has nothing left.
        EXPECT_EQ(crashCaptureDeliver(dir.path(), server), 0);
        // The second delivery uses a new channel on the same folder, so this also shows that the
        // first left no upload waiting there.
        EXPECT_EQ(server.requests().size(), 1);
    }
}

// Whether a file stays depends on the process number that starts its name. This process and its
// parent are running, so their files stay even though they are empty; the rest go, whatever they
// contain.
TEST(CrashCapture, SpoolFilesWithoutACrashAreDroppedUnsentButARunningOnesFileStays)
{
    test::TempDir dir;
    const QString spool = CrashCapture::spoolDirectory(dir.path());
    struct Case
    {
        QString name;
        QByteArray contents;
        bool kept;
    };
    const Case cases[] = {
        {QStringLiteral("%1-1.record").arg(::getpid()), {}, true},
        {QStringLiteral("%1-2.record").arg(::getppid()), {}, true},
        {QStringLiteral("999999999-3.record"), {}, false},
        {QStringLiteral("999999998-4.record"), QByteArray(64, 'x'), false},
        {QStringLiteral("garbage.record"), QByteArrayLiteral("ZLVCRSH1"), false},
    };
    // This relative path must be the folder spoolDirectory returns, or delivery would not see the
    // files.
    for (const Case &c : cases)
        dir.writeFile(QStringLiteral("CrashReports/spool/") + c.name, c.contents);
    FakeChatServer server;
    ASSERT_TRUE(server.start());
    EXPECT_EQ(crashCaptureDeliver(dir.path(), server), 0);
    // Counts connections rather than requests, so even an attempt to reach the server would show.
    EXPECT_EQ(server.connectionCount(), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(QFile::exists(QDir(spool).filePath(c.name)), c.kept);
    }
}

TEST(CrashCapture, ReadsBuildIdsAndNamesSignals)
{
    // The executable itself names a build id the reader finds; a file that is not ELF names none.
    EXPECT_FALSE(CrashSpool::buildIdOf(QCoreApplication::applicationFilePath()).isEmpty());
    test::TempDir dir;
    EXPECT_TRUE(CrashSpool::buildIdOf(dir.writeFile(QStringLiteral("plain.txt"), "hello")).isEmpty());
    // A path that does not exist gives an empty id, just like a file without one.
    EXPECT_TRUE(CrashSpool::buildIdOf(dir.filePath(QStringLiteral("missing"))).isEmpty());
    EXPECT_EQ(CrashSpool::signalName(SIGSEGV), QStringLiteral("SIGSEGV"));
    // A number without a name of its own becomes SIG followed by the number.
    EXPECT_EQ(CrashSpool::signalName(64), QStringLiteral("SIG64"));
}

} // namespace
} // namespace zelvo
