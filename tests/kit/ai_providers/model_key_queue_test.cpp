/*
 * Drives ModelKeyQueue against a store whose writes block on a semaphore, so the tests decide when
 * the queue's worker may go on. A test queues writes or reads on the main thread, releases the
 * gate, and then drains the queue: first the worker finishes, then the event loop delivers the
 * answers. The stored bytes and the recorded answers are checked only after that.
 */
#include "kit/ai_providers/client/model_key_queue.h"
#include "kit/ai_providers/client/model_settings.h"
#include "kit/ai_providers/client/secret_store.h"
#include "kit/base/preferences.h"

#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

/// A store whose writes wait until the test lets them go, to hold the worker busy.
class GatedSecretStore final : public SecretStore
{
public:
    ReadResult read(const QString &account) override { return inner.read(account); }
    Status write(const QString &account, const QByteArray &data) override
    {
        // The semaphore starts with no permits, so a write blocks here until the test releases
        // one. Each write uses up one permit, while reads and removals pass straight through.
        gate.acquire();
        return inner.write(account, data);
    }
    Status remove(const QString &account) override { return inner.remove(account); }

    InMemorySecretStore inner;
    QSemaphore gate;
};

class ModelKeyQueueTest : public ::testing::Test
{
protected:
    void drain(ModelKeyQueue &queue)
    {
        // The order matters: once the worker is idle its answers are waiting as events for this
        // thread, and processEvents then runs them. Turned round, an answer could still be missing
        // when the test looks.
        queue.waitForIdle();
        QCoreApplication::processEvents();
    }

    test::TempDir dir;
    Preferences preferences{dir.filePath(QStringLiteral("prefs.conf"))};
    std::shared_ptr<GatedSecretStore> secrets = std::make_shared<GatedSecretStore>();
    std::shared_ptr<ModelSettings> settings = std::make_shared<ModelSettings>(preferences, secrets);
};

TEST_F(ModelKeyQueueTest, NewestWriteWinsAndAnswersComeOnTheAskingThread)
{
    ModelKeyQueue queue(settings);
    std::vector<std::pair<QString, bool>> answers;
    const auto record = [&](const QString &name) {
        return [&answers, name](bool ok) {
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            answers.emplace_back(name, ok);
        };
    };
    queue.write(ModelSettings::kTextAccount, QStringLiteral("first"), record(QStringLiteral("first")));
    // The worker is now held in the first write; the next two wait, and the newer replaces the older.
    queue.write(ModelSettings::kTextAccount, QStringLiteral("second"), record(QStringLiteral("second")));
    queue.write(ModelSettings::kTextAccount, QStringLiteral("third"), record(QStringLiteral("third")));
    // One permit for each queued write, enough even if none were replaced. Only the last answer is
    // certain: "third" with true. "second" must not be answered at all.
    secrets->gate.release(3);
    drain(queue);
    EXPECT_EQ(secrets->inner.stored(ModelSettings::kTextAccount), QByteArray("third"));
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(answers.back(), std::make_pair(QStringLiteral("third"), true));
    for (const auto &[name, ok] : answers)
        EXPECT_NE(name, QStringLiteral("second"));

    bool read = false;
    queue.readKeys([&](std::optional<QString> text, std::optional<QString> vision) {
        read = true;
        EXPECT_EQ(text, QStringLiteral("third"));
        EXPECT_EQ(vision, std::nullopt);
    });
    drain(queue);
    EXPECT_TRUE(read);

    bool cleared = false;
    // An empty key means removal: the account ends with no entry, not with an empty one.
    queue.write(ModelSettings::kTextAccount, QString(), [&](bool ok) { cleared = ok; });
    drain(queue);
    EXPECT_TRUE(cleared);
    EXPECT_EQ(secrets->inner.stored(ModelSettings::kTextAccount), std::nullopt);
}

TEST_F(ModelKeyQueueTest, AFailedWriteIsReportedAndAnswersForAGoneQueueAreDropped)
{
    // The three flags make reads, writes and removals fail, in that order; here only writes do.
    secrets->inner.setFailing(false, true, false);
    // Ample permits let every write in this test reach the failing store instead of blocking on
    // the gate.
    secrets->gate.release(10);
    bool answered = false;
    bool result = true;
    {
        ModelKeyQueue queue(settings);
        queue.write(ModelSettings::kVisionAccount, QStringLiteral("k"), [&](bool ok) {
            answered = true;
            result = ok;
        });
        drain(queue);
    }
    EXPECT_TRUE(answered);
    EXPECT_FALSE(result);
    answered = false;
    {
        ModelKeyQueue queue(settings);
        // The queue is destroyed before events are processed, so the answer must not run later.
        queue.write(ModelSettings::kVisionAccount, QStringLiteral("k"), [&](bool) { answered = true; });
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}

} // namespace
} // namespace zelvo
