// The AI status: availability from the probe, the indicator's texts, and the warning window of reported failures on
// a manual clock.

#include "kit/ai_providers/client/ai_status_center.h"
#include "kit/base/named_pools.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/kit_text_bundle.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <condition_variable>

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using Indicator = AIStatusCenter::Indicator;

/// A context that looks texts up in the English catalog, whatever the process's languages.
AIStatusLocalization::Context englishContext()
{
    // The bundle is captured by value because the returned lambda outlives this function; a
    // reference to the local would dangle.
    const auto bundle = KitLocalization::bundle();
    return {QLocale(QLocale::English), [bundle](const char *source, std::optional<qint64> count) {
                return bundle->lookup(QStringLiteral("en"), source, count);
            }};
}

// Tests steer the centre through these members: the probe reads the flag at the moment it runs,
// and time moves only through the manual clock. The probe captures the fixture, so a centre must
// not outlive it.
class AIStatusCenterTest : public ::testing::Test
{
protected:
    std::unique_ptr<AIStatusCenter> makeCenter(AIStatusLocalization::Context context =
                                                   AIStatusLocalization::Context::canonicalZhHans())
    {
        // Changing the flag does nothing to an existing centre until something makes it probe
        // again, such as a refresh or a report.
        return std::make_unique<AIStatusCenter>([this] { ++probeCalls; return available; }, std::move(context),
                                                clock);
    }

    // Shared by the centres of one test, so pendingCount covers the timers of all of them.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    bool available = true;
    int probeCalls = 0;
};

TEST_F(AIStatusCenterTest, StartsFromTheProbeWithTheDefaultWindow)
{
    // Has to be set before the centre is built, because the constructor already probes.
    available = false;
    const auto center = makeCenter();
    EXPECT_EQ(probeCalls, 1);
    EXPECT_FALSE(center->textAvailable());
    // The window is in seconds, so the default is ten minutes.
    EXPECT_EQ(center->warningWindow(), 600.0);
    EXPECT_EQ(center->indicator(), Indicator::unavailable());
    available = true;
    EXPECT_EQ(makeCenter()->indicator(), Indicator::ready());
}

TEST_F(AIStatusCenterTest, IndicatorLinesInBothContexts)
{
    // An unset optional means that no failure is reported for that capability. The detail isn't
    // translated, which is why the English line can hold Chinese text after its label.
    struct Row
    {
        const char *name;
        std::optional<QString> text;
        std::optional<QString> vision;
        Indicator chinese;
        Indicator english;
    };
    const Row rows[] = {
        {"none", {}, {}, Indicator::ready(), Indicator::ready()},
        {"text", QStringLiteral("模型不可用"), {}, Indicator::recentFailure(QStringLiteral("文本模型：模型不可用")),
         Indicator::recentFailure(QStringLiteral("Text model: 模型不可用"))},
        // A vision failure alone is one line, without a separator.
        {"vision", {}, QStringLiteral("x"), Indicator::recentFailure(QStringLiteral("视觉模型：x")),
         Indicator::recentFailure(QStringLiteral("Vision model: x"))},
        {"both", QStringLiteral("a"), QStringLiteral("b"), Indicator::recentFailure(QStringLiteral("文本模型：a；视觉模型：b")),
         Indicator::recentFailure(QStringLiteral("Text model: a; Vision model: b"))},
        // A detail that looks like a placeholder is shown as it is.
        {"placeholder", QStringLiteral("%@ 100%"), {}, Indicator::recentFailure(QStringLiteral("文本模型：%@ 100%")),
         Indicator::recentFailure(QStringLiteral("Text model: %@ 100%"))},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // New centres for each row keep the failures of one row out of the next.
        const auto chinese = makeCenter();
        const auto english = makeCenter(englishContext());
        for (AIStatusCenter *center : {chinese.get(), english.get()}) {
            if (row.text)
                center->reportFailure(*row.text, AICapability::Text);
            if (row.vision)
                center->reportFailure(*row.vision, AICapability::Vision);
        }
        EXPECT_EQ(chinese->indicator(), row.chinese);
        EXPECT_EQ(english->indicator(), row.english);
    }
}

TEST_F(AIStatusCenterTest, UnavailableHidesFailuresUntilAProviderIsConfigured)
{
    available = false;
    const auto center = makeCenter();
    // The report probes too and still finds no provider. The failure is recorded all the same, but
    // the unavailable state takes precedence over it in the indicator.
    center->reportFailure(QStringLiteral("模型未配置"), AICapability::Text);
    EXPECT_EQ(center->indicator(), Indicator::unavailable());
    // Uses up half of the 600 s window while the failure is hidden; being hidden doesn't stop its
    // time.
    clock->advance(300s);
    available = true;
    center->refreshAvailability();
    EXPECT_EQ(center->indicator(), Indicator::recentFailure(QStringLiteral("文本模型：模型未配置")));
    // The failure expires with its window; availability stays as last probed.
    available = false;
    // 300 s + 300 s reach the end of the window. Expiry doesn't probe, so the flag cleared just
    // above goes unnoticed and the centre still counts as available.
    clock->advance(300s);
    EXPECT_TRUE(center->textAvailable());
    EXPECT_EQ(center->indicator(), Indicator::ready());
}

TEST_F(AIStatusCenterTest, FailuresExpireAfterTheirWindow)
{
    const auto center = makeCenter();
    center->reportFailure(QStringLiteral("a"), AICapability::Text);
    // One millisecond short of 600 s the failure still stands; it goes at exactly 600 s, so the
    // end of the window is not part of it.
    clock->advance(599'999ms);
    EXPECT_EQ(center->failureDetail(AICapability::Text), QStringLiteral("a"));
    clock->advance(1ms);
    EXPECT_EQ(center->failureDetail(AICapability::Text), std::nullopt);
    // The timer is spent after it fires and isn't set again.
    EXPECT_EQ(clock->pendingCount(), 0);
}

TEST_F(AIStatusCenterTest, ASecondFailureReplacesTheDetailAndRestartsTheWindow)
{
    const auto center = makeCenter();
    center->reportFailure(QStringLiteral("first"), AICapability::Text);
    clock->advance(500s);
    center->reportFailure(QStringLiteral("second"), AICapability::Text);
    // The first timer must be cancelled, not merely joined by a second one, or it would clear the
    // new detail at 600 s.
    EXPECT_EQ(clock->pendingCount(), 1);
    clock->advance(200s); // the first window would have ended here
    EXPECT_EQ(center->failureDetail(AICapability::Text), QStringLiteral("second"));
    // The second failure came at 500 s and so lasts until 1100 s: 500 + 200 + 400.
    clock->advance(400s);
    EXPECT_EQ(center->failureDetail(AICapability::Text), std::nullopt);
}

TEST_F(AIStatusCenterTest, ASuccessClearsOnlyItsOwnCapability)
{
    const auto center = makeCenter();
    center->reportFailure(QStringLiteral("t"), AICapability::Text);
    clock->advance(100s);
    center->reportFailure(QStringLiteral("v"), AICapability::Vision);
    // Drops the text failure together with its timer; the vision failure keeps its own, as the
    // single pending entry below shows.
    center->reportSuccess(AICapability::Text);
    EXPECT_EQ(center->failureDetail(AICapability::Text), std::nullopt);
    EXPECT_EQ(center->indicator(), Indicator::recentFailure(QStringLiteral("视觉模型：v")));
    EXPECT_EQ(clock->pendingCount(), 1);
    // The vision failure was reported at 100 s and ends at 700 s. This step reaches 699 s, the
    // next one 700 s.
    clock->advance(599s);
    EXPECT_EQ(center->failureDetail(AICapability::Vision), QStringLiteral("v"));
    clock->advance(1s);
    EXPECT_EQ(center->indicator(), Indicator::ready());
}

TEST_F(AIStatusCenterTest, AChangedWindowCountsForLaterFailuresOnly)
{
    const auto center = makeCenter();
    center->reportFailure(QStringLiteral("early"), AICapability::Text);
    // A new window doesn't touch timers already running: "early" still ends at 600 s, while "late"
    // ends at 10 s.
    center->setWarningWindow(10);
    center->reportFailure(QStringLiteral("late"), AICapability::Vision);
    clock->advance(10s);
    EXPECT_EQ(center->failureDetail(AICapability::Vision), std::nullopt);
    EXPECT_EQ(center->failureDetail(AICapability::Text), QStringLiteral("early"));
    clock->advance(590s);
    EXPECT_EQ(center->failureDetail(AICapability::Text), std::nullopt);
}

TEST_F(AIStatusCenterTest, NotifiesAvailabilityOnlyWhenTheAnswerChanges)
{
    const auto center = makeCenter();
    // The spies are attached after construction, so the first probe isn't counted.
    QSignalSpy changed(center.get(), &AIStatusCenter::changed);
    QSignalSpy availability(center.get(), &AIStatusCenter::textAvailableChanged);
    center->refreshAvailability();
    // Setting the window to the value it already has is no change and sends no signal.
    center->setWarningWindow(600);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(availability.count(), 0);
    available = false;
    center->refreshAvailability();
    // The second refresh gets the same answer as the first, so both counts stay at one.
    center->refreshAvailability();
    // ASSERT rather than EXPECT, since the next line reads the first recorded signal and needs one
    // to exist.
    ASSERT_EQ(availability.count(), 1);
    EXPECT_EQ(availability.first().first().toBool(), false);
    EXPECT_EQ(changed.count(), 1);
    center->setWarningWindow(30);
    EXPECT_EQ(changed.count(), 2);
    // Reports notify even when nothing was recorded before.
    center->reportSuccess(AICapability::Vision);
    // Just a lower bound: a report has to notify, but how many signals it sends is left open.
    EXPECT_GE(changed.count(), 3);
    EXPECT_EQ(availability.count(), 1);
}

TEST_F(AIStatusCenterTest, BothReportsProbeAgain)
{
    const auto center = makeCenter();
    EXPECT_EQ(probeCalls, 1);
    available = false;
    // The probe runs inside the report on this thread, so the new availability can be read as soon
    // as the call returns.
    center->reportFailure(QStringLiteral("x"), AICapability::Text);
    EXPECT_EQ(probeCalls, 2);
    EXPECT_FALSE(center->textAvailable());
    available = true;
    center->reportSuccess(AICapability::Text);
    EXPECT_EQ(probeCalls, 3);
    EXPECT_TRUE(center->textAvailable());
}

TEST_F(AIStatusCenterTest, APendingExpiryDoesNotOutliveItsCentre)
{
    auto center = makeCenter();
    center->reportFailure(QStringLiteral("x"), AICapability::Text);
    // Destroying the centre must cancel its timer: the fixture's clock lives on and would
    // otherwise call into a destroyed object.
    center.reset();
    EXPECT_EQ(clock->pendingCount(), 0);
    clock->advance(600s); // nothing to run, nothing touched
}

/// A probe on a worker: its answers arrive by queued calls, one run at a time, and a request while one runs asks
/// for exactly one more run.
TEST(AIStatusCenterWorkerProbe, AnswersArriveQueuedAndRunsCoalesce)
{
    // Holds the probe on the worker until the test opens it, so requests can be made while a run
    // is certain to be unfinished. The mutex guards the open flag; the atomics are used on both
    // threads without it.
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        std::atomic<int> runs{0};
        std::atomic<bool> answer{true};
    };
    // Shared with the probe's lambda, so a run on the worker keeps the gate alive.
    const auto gate = std::make_shared<Gate>();
    const auto probe = [gate] {
        // Counted before the wait, so this is the number of runs started, not finished.
        ++gate->runs;
        std::unique_lock lock(gate->mutex);
        // The predicate covers spurious wake-ups and lets a run that starts after the opening pass
        // straight through.
        gate->opened.wait(lock, [&] { return gate->open; });
        return gate->answer.load();
    };
    AIStatusCenter center(probe, AIStatusLocalization::Context::canonicalZhHans(), std::make_shared<ManualClock>(),
                          AIStatusCenter::ProbeThread::Worker);
    // The gate is still closed, so no answer can have arrived and the centre reports no text yet.
    EXPECT_FALSE(center.textAvailable());
    // Both requests fall while the constructor's run is unfinished, so they merge into one more
    // run: 1 + 1 = 2, not 3.
    center.refreshAvailability();
    center.refreshAvailability();
    {
        // Set under the mutex so that the change can't slip in between the worker's check and its
        // sleep, which would lose the wake-up.
        const std::lock_guard lock(gate->mutex);
        gate->open = true;
    }
    gate->opened.notify_all();
    // Attaching the spy after the opening misses nothing, because answers are queued to this
    // thread and no events have been processed yet.
    QSignalSpy availability(&center, &AIStatusCenter::textAvailableChanged);
    // Alternates between letting the worker finish and delivering its answers, as a finished run
    // may need its answer handled before the next can start. The turn limit makes a stuck probe
    // fail the test instead of hanging it.
    for (int turn = 0; turn < 200 && !(gate->runs == 2 && NamedPools::isIdle()); ++turn) {
        NamedPools::drain(50);
        QCoreApplication::processEvents();
    }
    NamedPools::drain();
    // The last answer may still be queued when the pools are idle; the second pass takes up
    // anything posted during the first.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(gate->runs.load(), 2);
    EXPECT_TRUE(center.textAvailable());
    // Two runs answer true, but availability goes from false to true just once.
    EXPECT_EQ(availability.count(), 1);
}

// Matching is case-sensitive and trims nothing, and an unknown text gives no value instead of
// falling back to some mode.
TEST(AIServiceModeText, ParsesExactRawValues)
{
    EXPECT_EQ(aiServiceModeFromRawValue(u"zelvo"), AIServiceMode::Zelvo);
    EXPECT_EQ(aiServiceModeFromRawValue(u"byok"), AIServiceMode::Byok);
    for (const char16_t *text : {u"", u"Zelvo", u"BYOK", u" byok", u"builtin"})
        EXPECT_EQ(aiServiceModeFromRawValue(QStringView(text)), std::nullopt);
}

} // namespace
} // namespace zelvo
