// An understanding batch on its way out: when the application quits, the GUI thread waits for the pools instead of
// running queued calls, so a batch that waits for it, or for a recognition helper, must end by itself.

#include "kit/ai_providers/client/main_thread_hop.h"
#include "kit/base/named_pools.h"
#include "kit/understanding/understanding_batch_callbacks.h"
#include "tests/kit/understanding/understanding_fixture.h"

#include <QDeadlineTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/types.h>

namespace zelvo::test {
namespace {

enum class QuitHelper { Missing, ExitsAtOnce, Hangs };

struct QuitCase
{
    const char *name;
    QuitHelper helper;
};

class UnderstandingQuit : public UnderstandingFixture, public ::testing::WithParamInterface<QuitCase>
{
protected:
    /// The recognition helper of the case; a hanging one writes its process id to `pidFile` first.
    QString helperPath() const
    {
        switch (GetParam().helper) {
        case QuitHelper::Missing:
            return dir.filePath(QStringLiteral("no-such-helper"));
        case QuitHelper::ExitsAtOnce:
            return script(QStringLiteral("exits.sh"), "exit 3");
        case QuitHelper::Hangs:
            return script(QStringLiteral("hangs.sh"), "echo $$ > '" + pidFile().toUtf8() + "'\nexec sleep 600");
        }
        return {};
    }

    QString pidFile() const { return dir.filePath(QStringLiteral("helper.pid")); }

    QString script(const QString &name, const QByteArray &body) const
    {
        const QString path = dir.writeFile(name, "#!/bin/sh\n" + body + "\n");
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
        return path;
    }

    /// The id of the hanging helper once it runs, the GUI thread turning meanwhile; 0 when it never started.
    qint64 waitForHelperPid() const
    {
        const QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            QFile file(pidFile());
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray text = file.readAll().trimmed();
                if (!text.isEmpty())
                    return text.toLongLong();
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return 0;
    }
};

// The batch asks its owner between files on the GUI thread, as the application's batches do; the GUI thread is
// busy draining the pools, as it is in the application object's end. The drain must end well before its bound.
TEST_P(UnderstandingQuit, ABatchEndsWhenTheApplicationQuits)
{
    QList<FileUnderstandingInput> inputs;
    for (int i = 0; i < 3; ++i)
        inputs.append(input(addRef(QStringLiteral("scan-%1.png").arg(i), FileType::Image, 1000, "picture")));
    UnderstandingService::Configuration setup = configuration(std::make_shared<ScriptedProvider>());
    setup.extractor = std::make_shared<FileContentExtractor>(FileContentExtractor::Options{.helperPath = helperPath()});
    setup.shouldContinue = []() -> QCoro::Task<bool> {
        QCoro::Task<bool> asking = MainThreadHop::get<bool>([] { return true; });
        co_return co_await asking;
    };
    const UnderstandingService batchService = service(setup);
    QCoro::Task<QList<UnderstandingResult>> running = batchService.run(inputs, true, {});

    qint64 helperPid = 0;
    if (GetParam().helper == QuitHelper::Hangs) {
        helperPid = waitForHelperPid();
        ASSERT_GT(helperPid, 0) << "the helper never started";
    }

    EXPECT_TRUE(NamedPools::drainForQuit(30000)) << "the batch still ran when the application quit";
    const QList<UnderstandingResult> results = waitForTask(std::move(running));
    EXPECT_LT(results.size(), inputs.size()) << "the quit stops the batch before its end";
    if (helperPid > 0) {
        errno = 0;
        EXPECT_EQ(::kill(pid_t(helperPid), 0), -1) << "the helper outlived the quit";
        EXPECT_EQ(errno, ESRCH);
    }
    EXPECT_FALSE(NamedPools::quitToken().stop_requested());
    settle();
    EXPECT_TRUE(center.activeRefIds().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Helpers, UnderstandingQuit,
                         ::testing::Values(QuitCase{"Missing", QuitHelper::Missing},
                                           QuitCase{"ExitsAtOnce", QuitHelper::ExitsAtOnce},
                                           QuitCase{"Hangs", QuitHelper::Hangs}),
                         [](const ::testing::TestParamInfo<QuitCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace zelvo::test
