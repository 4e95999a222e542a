// The desktop keychain store against a fake Secret Service on a private session bus: one store per service for
// the process, its jobs on the application thread, answers cached, and every caller at once with the service
// present, slow and absent.

#include "kit/ai_providers/client/model_key_queue.h"
#include "kit/ai_providers/client/model_settings.h"
#include "kit/ai_providers/client/secret_store.h"
#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"
#include "tests/kit/keychain/fake_secret_service.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QLibrary>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zelvo {
namespace {

using test::FakeSecretService;
using test::PrivateSessionBus;
using Status = SecretStore::Status;

bool keychainTestLibsecretLoads()
{
    QLibrary library(QStringLiteral("secret-1"), 0);
    return library.load();
}

/// Turns the application thread's event loop until `done` holds; false after a minute (a hang, not a slow run).
bool keychainTestSpinUntil(const std::function<bool()> &done)
{
    // An event loop of its own rather than polling with sleeps: each keychain call takes several turns of it.
    const QDeadlineTimer deadline(60000);
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    check.start(2);
    if (!done())
        loop.exec();
    return done();
}

class KeychainStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (PrivateSessionBus::address().isEmpty())
            GTEST_SKIP() << "dbus-daemon could not start a private bus";
        if (!keychainTestLibsecretLoads())
            GTEST_SKIP() << "libsecret is not installed: the keychain has no Secret Service client";
        service = std::make_unique<FakeSecretService>(PrivateSessionBus::address());
        ASSERT_TRUE(service->setPresent(true));
    }

    /// A store of a service of its own, so that no other case's cache or items count.
    std::shared_ptr<KeychainSecretStore> freshStore()
    {
        static int made = 0;
        serviceName = byokKeychainServiceName(true) + QStringLiteral(".case%1").arg(++made);
        return KeychainSecretStore::forService(serviceName);
    }

    QString serviceName;

    std::unique_ptr<FakeSecretService> service;
};

TEST_F(KeychainStoreTest, OneStorePerServiceAndItsReadsAreCached)
{
    const std::shared_ptr<KeychainSecretStore> store = freshStore();
    EXPECT_EQ(store, KeychainSecretStore::forService(serviceName));

    ASSERT_EQ(store->write(QStringLiteral("text"), "sk-one"), Status::Success);
    EXPECT_EQ(service->secretForUser(QStringLiteral("text")), QByteArray("sk-one"));
    const int afterWrite = store->jobsStarted();
    const SecretStore::ReadResult cached = store->read(QStringLiteral("text"));
    EXPECT_EQ(cached.status, Status::Success);
    EXPECT_EQ(cached.data, QByteArray("sk-one"));
    EXPECT_EQ(store->jobsStarted(), afterWrite) << "a read after this process's write asks the keychain again";

    // What the keychain holds, asked afresh.
    store->forgetCached();
    EXPECT_EQ(store->read(QStringLiteral("text")).data, QByteArray("sk-one"));
    EXPECT_EQ(store->jobsStarted(), afterWrite + 1);

    EXPECT_EQ(store->remove(QStringLiteral("text")), Status::Success);
    EXPECT_EQ(store->read(QStringLiteral("text")).status, Status::NotFound);
    store->forgetCached();
    EXPECT_EQ(store->read(QStringLiteral("text")).status, Status::NotFound);
    EXPECT_FALSE(service->secretForUser(QStringLiteral("text")));
    // An absent item is remembered too.
    const int afterAbsent = store->jobsStarted();
    EXPECT_EQ(store->read(QStringLiteral("text")).status, Status::NotFound);
    EXPECT_EQ(store->jobsStarted(), afterAbsent);
}

TEST_F(KeychainStoreTest, AFailureIsNotRememberedOnceTheServiceAppears)
{
    const std::shared_ptr<KeychainSecretStore> store = freshStore();
    ASSERT_TRUE(service->setPresent(false));
    EXPECT_EQ(store->read(QStringLiteral("text")).status, Status::Failure);
    EXPECT_EQ(store->write(QStringLiteral("text"), "sk-lost"), Status::Failure);

    ASSERT_TRUE(service->setPresent(true));
    EXPECT_EQ(store->read(QStringLiteral("text")).status, Status::NotFound);
    ASSERT_EQ(store->write(QStringLiteral("text"), "sk-kept"), Status::Success);
    EXPECT_EQ(store->read(QStringLiteral("text")).data, QByteArray("sk-kept"));
}

/// Every kind of caller the application has, at once: workers reading and writing the store directly (the
/// availability probe, provider selection), the settings' key queue from the application thread, and the
/// application thread itself asking synchronously while the others' jobs are under way.
TEST_F(KeychainStoreTest, EveryCallerAtOnceWithTheServicePresentSlowAndAbsent)
{
    struct Case
    {
        const char *name;
        bool present;
        int delayMs;
        int operations; // per worker
    };
    const std::vector<Case> cases{{"present", true, 0, 300}, {"slow", true, 20, 10}, {"absent", false, 0, 300}};
    const QStringList accounts{ModelSettings::kTextAccount, ModelSettings::kVisionAccount,
                               ModelSettings::kBuiltinIdentityAccount};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(service->setPresent(c.present));
        service->setReplyDelay(c.delayMs);
        // Two services, as the application and a test keychain would: still one job queue, on one thread.
        const std::vector<std::shared_ptr<KeychainSecretStore>> stores{freshStore(), freshStore()};
        const std::shared_ptr<KeychainSecretStore> &store = stores.front();
        test::TempDir dir;
        Preferences preferences(dir.filePath(QStringLiteral("prefs.conf")));
        auto settings = std::make_shared<ModelSettings>(preferences, store);

        constexpr int kThreads = 6;
        const int operations = c.operations;
        std::atomic<int> finished{0};
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                KeychainSecretStore &mine = *stores.at(t % stores.size());
                for (int i = 0; i < operations; ++i) {
                    const QString account = accounts.at((t + i) % accounts.size());
                    Status status = Status::Success;
                    switch ((t * 7 + i) % 4) {
                    case 0:
                        status = mine.write(account, QStringLiteral("sk-%1-%2").arg(t).arg(i).toUtf8());
                        break;
                    case 1:
                        status = mine.remove(account);
                        break;
                    case 2:
                        // Through the settings, as provider selection reads it; absent and failed read alike there.
                        settings->visionAPIKey();
                        break;
                    default:
                        // Forgetting now and then sends reads to the keychain again.
                        if (i % 5 == 0)
                            mine.forgetCached();
                        status = mine.read(account).status;
                        break;
                    }
                    if (status == Status::Failure)
                        ++failures;
                }
                ++finished;
            });
        }
        // The settings tab's queue and the application thread's own calls, while the workers run.
        ModelKeyQueue queue(settings);
        int queueAnswers = 0;
        for (int i = 0; i < 8; ++i) {
            queue.write(ModelSettings::kTextAccount, QStringLiteral("sk-queue-%1").arg(i), [&](bool) { ++queueAnswers; });
            queue.readKeys([&](std::optional<QString>, std::optional<QString>) { ++queueAnswers; });
            store->read(ModelSettings::kVisionAccount);
        }
        const bool allDone = keychainTestSpinUntil([&] { return finished.load() == kThreads; });
        for (std::thread &thread : threads)
            thread.join();
        ASSERT_TRUE(allDone);
        queue.waitForIdle();
        ASSERT_TRUE(keychainTestSpinUntil([&] { return queueAnswers >= 9; })) << queueAnswers;

        if (!c.present) {
            int throughSettings = 0;
            for (int t = 0; t < kThreads; ++t) {
                for (int i = 0; i < operations; ++i)
                    throughSettings += (t * 7 + i) % 4 == 2 ? 1 : 0;
            }
            EXPECT_EQ(failures.load(), kThreads * operations - throughSettings)
                << "with no keychain every call but the ones through the settings fails";
            continue;
        }
        EXPECT_EQ(failures.load(), 0);
        // What this process remembers is what the keychain holds.
        for (const std::shared_ptr<KeychainSecretStore> &each : stores) {
            std::map<QString, SecretStore::ReadResult> remembered;
            for (const QString &account : accounts)
                remembered[account] = each->read(account);
            each->forgetCached();
            for (const QString &account : accounts) {
                SCOPED_TRACE(account.toStdString());
                const SecretStore::ReadResult fresh = each->read(account);
                EXPECT_EQ(fresh.status, remembered[account].status);
                EXPECT_EQ(fresh.data, remembered[account].data);
            }
        }
    }
    service->setReplyDelay(0);
}

TEST_F(KeychainStoreTest, ClosingAnswersWaitingWorkersAndLateRepliesChangeNothing)
{
    const std::shared_ptr<KeychainSecretStore> store = freshStore();
    ASSERT_EQ(store->write(QStringLiteral("text"), "sk-before"), Status::Success);
    store->forgetCached();
    service->setHoldingReplies(true);
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            if (store->read(QStringLiteral("text")).status == Status::Failure)
                ++failed;
        });
    }
    // The workers wait while their jobs wait for the keychain.
    ASSERT_TRUE(keychainTestSpinUntil([&] { return service->heldReplies() > 0; }));
    store->close(0);
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failed.load(), 3);
    EXPECT_EQ(store->read(QStringLiteral("text")).status, Status::Failure) << "a closed store answers nothing";

    service->setHoldingReplies(false);
    QTest::qWait(100);
    EXPECT_EQ(store->write(QStringLiteral("text"), "sk-after"), Status::Failure);
    EXPECT_EQ(service->secretForUser(QStringLiteral("text")), QByteArray("sk-before"));
}

TEST_F(KeychainStoreTest, AKeyQueueThatGoesDoesNotWaitForTheKeychain)
{
    const std::shared_ptr<KeychainSecretStore> store = freshStore();
    test::TempDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("prefs.conf")));
    auto settings = std::make_shared<ModelSettings>(preferences, store);
    service->setHoldingReplies(true);
    bool answered = false;
    {
        ModelKeyQueue queue(settings);
        queue.write(ModelSettings::kTextAccount, QStringLiteral("sk-late"), [&](bool) { answered = true; });
        ASSERT_TRUE(keychainTestSpinUntil([&] { return service->heldReplies() > 0; }));
        // Leaving the scope must not wait for the worker, which waits for this thread's event loop.
    }
    service->setHoldingReplies(false);
    ASSERT_TRUE(keychainTestSpinUntil([&] { return NamedPools::isIdle(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered) << "the answer of a queue that is gone is dropped";
    EXPECT_EQ(service->secretForUser(ModelSettings::kTextAccount), QByteArray("sk-late"));
}

TEST_F(KeychainStoreTest, AKeyCommittedOnTheWayOutReachesTheKeychainBeforeItCloses)
{
    const std::shared_ptr<KeychainSecretStore> store = freshStore();
    test::TempDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("prefs.conf")));
    auto settings = std::make_shared<ModelSettings>(preferences, store);
    service->setReplyDelay(30);
    bool stored = false;
    ModelKeyQueue queue(settings);
    queue.write(ModelSettings::kTextAccount, QStringLiteral("sk-last"), [&](bool tookEffect) { stored = tookEffect; });
    // The application's quit: the queues finish, then the keychain closes.
    ModelKeyQueue::finishAll();
    store->close(0);
    service->setReplyDelay(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(stored);
    EXPECT_EQ(service->secretForUser(ModelSettings::kTextAccount), QByteArray("sk-last"));
}

} // namespace
} // namespace zelvo
