/*
 * Checks how a file drag begun in another program is noticed and when the shelf's reveal starts
 * and ends. The monitor gets fakes for the pointer, button, selection counter, file count, mouse
 * events and clock, so a test moves it step by step. A left press records the counter as baseline,
 * a drag event polls at once and starts the clock, and a poll that finds a new count with files on
 * offer reveals. A release, a new press, a stop or the preference switch ends the reveal. The X11
 * helpers are tested on plain numbers: masks, buttons and atoms.
 */
#include "app/shelf/shelf_global_file_drag_monitor.h"
#include "app/shelf/x11_shelf_drag_sources.h"

#include "kit/base/preferences.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <xcb/xinput.h>

#include <vector>

namespace zelvo {
namespace {

using Effect = ShelfFileDragDetectionEffect;
using Type = ShelfMouseEventType;

// The stored callback doubles as the running flag, so a start while running is ignored and does
// not raise the count of starts. Tests deliver events by calling the callback directly.
class FakeShelfMouseEvents final : public ShelfMouseEventMonitoring
{
public:
    bool isMonitoring() const override { return static_cast<bool>(onEvent); }
    void start(std::function<void(ShelfMouseEventType)> callback) override
    {
        if (onEvent)
            return;
        ++starts;
        onEvent = std::move(callback);
    }
    void stop() override { onEvent = {}; }

    std::function<void(ShelfMouseEventType)> onEvent;
    int starts = 0;
};

// Time never passes by itself here: a poll happens when a test calls tick, and the interval is
// only kept for comparison.
class FakeShelfPollingClock final : public ShelfDragPollingClock
{
public:
    bool isRunning() const override { return static_cast<bool>(action); }
    void start(std::chrono::milliseconds every, std::function<void()> callback) override
    {
        if (action)
            return;
        ++starts;
        interval = every;
        action = std::move(callback);
    }
    void stop() override { action = {}; }
    void tick()
    {
        if (action) {
            // Runs a copy because the callback may stop the clock. That clears action, which would
            // destroy the function while it is still executing.
            const auto copy = action;
            copy();
        }
    }

    std::function<void()> action;
    std::chrono::milliseconds interval{0};
    int starts = 0;
};

class ShelfGlobalFileDragMonitorTest : public testing::Test
{
protected:
    ShelfGlobalFileDragMonitorTest()
    {
        auto events = std::make_unique<FakeShelfMouseEvents>();
        auto clock = std::make_unique<FakeShelfPollingClock>();
        // Raw pointers are kept because ownership moves into the monitor below; they stay usable
        // for as long as the monitor holds the fakes.
        mouse = events.get();
        polling = clock.get();
        ShelfGlobalFileDragMonitor::Sources sources;
        sources.pointerLocation = [this] { return pointer; };
        sources.leftMouseButtonIsPressed = [this] { return pressed; };
        sources.pasteboardChangeCount = [this] { return changeCount; };
        sources.readFileURLCount = [this] {
            // Counts the reads, so that tests can show the offered types are looked at once per
            // change and not on each poll.
            ++typeReads;
            return acceptable;
        };
        sources.eventMonitoring = std::move(events);
        sources.pollingClock = std::move(clock);
        monitor = std::make_unique<ShelfGlobalFileDragMonitor>(
            defaults, std::move(sources), [this](bool on) { enabledCalls.push_back(on); },
            [this](const Effect &effect) { effects.push_back(effect); });
    }

    void send(Type type)
    {
        // A failed ASSERT leaves only this helper, not the test, but it does keep an empty
        // callback from being called.
        ASSERT_TRUE(mouse->onEvent);
        mouse->onEvent(type);
    }
    /// Another program starts a drag: the button goes down, the pointer moves, the drag selection changes hands.
    void beginForeignDrag(int offersFiles)
    {
        pressed = true;
        send(Type::LeftMouseDown);
        acceptable = offersFiles;
        // The count has to rise after the press, which takes the current count as baseline. With
        // 10 at the press and 11 at the drag event, the poll made by that event sees a change and
        // can reveal without a tick.
        ++changeCount;
        send(Type::LeftMouseDragged);
    }
    void setAutoReveal(bool on)
    {
        defaults.setValue(QString::fromLatin1(ShelfGlobalFileDragMonitor::autoRevealKey), on);
        // Storing the value is not enough; the monitor takes it up in this call.
        monitor->preferencesChanged();
    }

    test::TempDir dir;
    Preferences defaults{dir.filePath(QStringLiteral("prefs.conf"))};
    FakeShelfMouseEvents *mouse = nullptr;
    FakeShelfPollingClock *polling = nullptr;
    QPointF pointer{300, 200};
    bool pressed = false;
    qint64 changeCount = 10;
    // What the next read of the file count returns; 0 stands for a drag that offers no files.
    int acceptable = 0;
    int typeReads = 0;
    std::vector<bool> enabledCalls;
    std::vector<Effect> effects;
    // Declared last and so destroyed first, while the members its callbacks write to still exist.
    std::unique_ptr<ShelfGlobalFileDragMonitor> monitor;
};

TEST_F(ShelfGlobalFileDragMonitorTest, FileDragRevealsOnceAndEndsWhenThePollSeesTheButtonReleased)
{
    monitor->start();
    EXPECT_EQ(enabledCalls, std::vector<bool>{true});
    beginForeignDrag(1);
    EXPECT_EQ(effects, std::vector<Effect>{Effect::reveal({300, 200})});
    EXPECT_TRUE(polling->isRunning());
    EXPECT_EQ(polling->interval, std::chrono::milliseconds(100));
    // Further changes while revealed emit nothing.
    ++changeCount;
    // If the new count led to a second reveal, it would show up as an extra effect at (10, 10).
    pointer = {10, 10};
    polling->tick();
    send(Type::LeftMouseDragged);
    EXPECT_EQ(effects.size(), 1u);
    EXPECT_EQ(polling->starts, 1); // a drag event while polling polls at once but starts no second timer
    // The drop happens in another program: no mouse-up reaches us, the poll sees the button up.
    pressed = false;
    polling->tick();
    EXPECT_EQ(effects, (std::vector<Effect>{Effect::reveal({300, 200}), Effect::endReveal()}));
    EXPECT_FALSE(polling->isRunning());
    EXPECT_FALSE(monitor->detection().revealActive);
}

TEST_F(ShelfGlobalFileDragMonitorTest, RevealPointIsTheOneOfTheFirstPollThatSeesTheChange)
{
    monitor->start();
    pressed = true;
    send(Type::LeftMouseDown);
    send(Type::LeftMouseDragged); // nothing changed yet
    // The drag event has polled, but the count is still 10, the same as at the press.
    EXPECT_TRUE(effects.empty());
    EXPECT_EQ(typeReads, 0); // types are read only after a change
    acceptable = 1;
    ++changeCount;
    // The pointer was at (300, 200) for the press and the drag event, so the expected point shows
    // that the position is read in the poll that sees the change.
    pointer = {640, 480};
    polling->tick();
    EXPECT_EQ(effects, std::vector<Effect>{Effect::reveal({640, 480})});
}

TEST_F(ShelfGlobalFileDragMonitorTest, TextDragIsExaminedOnceAndALaterFileDragStillReveals)
{
    monitor->start();
    beginForeignDrag(0);
    // The count stays at 11 during these ticks. The first poll has already dealt with that value,
    // so the types are not read again.
    polling->tick();
    polling->tick();
    EXPECT_TRUE(effects.empty());
    EXPECT_EQ(typeReads, 1);
    pressed = false;
    send(Type::LeftMouseUp);
    EXPECT_FALSE(polling->isRunning());

    // The new press takes 11 as its baseline and the count then rises to 12, so the earlier text
    // drag does not hide this one.
    beginForeignDrag(1);
    EXPECT_EQ(effects, std::vector<Effect>{Effect::reveal({300, 200})});
}

TEST_F(ShelfGlobalFileDragMonitorTest, AChangeBeforeTheDragEventIsNotADrag)
{
    monitor->start();
    pressed = true;
    ++changeCount; // a copy to the clipboard while the button is held, before any drag event
    // No clock is running, so the tick has no callback to call: a held button and a new count do
    // not start polling without a drag event.
    polling->tick();
    EXPECT_FALSE(polling->isRunning());
    send(Type::LeftMouseDown); // the baseline moves to the current count
    acceptable = 1;
    send(Type::LeftMouseDragged);
    // Baseline and count are both 11, so no change is found even though files would be on offer.
    EXPECT_TRUE(effects.empty());
}

TEST_F(ShelfGlobalFileDragMonitorTest, MouseDownWhileRevealedEndsTheRevealFirst)
{
    monitor->start();
    beginForeignDrag(1);
    // A second press means the first gesture is over, even though no release was delivered. The
    // same event closes the old reveal and takes the current count as the new baseline.
    send(Type::LeftMouseDown);
    EXPECT_EQ(effects, (std::vector<Effect>{Effect::reveal({300, 200}), Effect::endReveal()}));
    EXPECT_FALSE(monitor->detection().mouseDragObserved);
    EXPECT_EQ(monitor->detection().lastPasteboardChangeCount, changeCount);
}

TEST_F(ShelfGlobalFileDragMonitorTest, SwitchOffDuringARevealTellsThenEndsAndRemovesTheMonitors)
{
    monitor->start();
    beginForeignDrag(1);
    setAutoReveal(false);
    EXPECT_EQ(enabledCalls, (std::vector<bool>{true, false}));
    EXPECT_EQ(effects, (std::vector<Effect>{Effect::reveal({300, 200}), Effect::endReveal()}));
    EXPECT_FALSE(mouse->isMonitoring());
    EXPECT_FALSE(polling->isRunning());

    setAutoReveal(true);
    EXPECT_EQ(enabledCalls, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(mouse->isMonitoring());
    // Switching off cleared the fake's callback, so switching on again counts as a second start.
    EXPECT_EQ(mouse->starts, 2);
    EXPECT_EQ(effects.size(), 2u); // reinstalling emits nothing
}

TEST_F(ShelfGlobalFileDragMonitorTest, SwitchOffAtStartInstallsNothing)
{
    defaults.setValue(QString::fromLatin1(ShelfGlobalFileDragMonitor::autoRevealKey), false);
    monitor->start();
    // The state is reported even when it is off and no watching begins.
    EXPECT_EQ(enabledCalls, std::vector<bool>{false});
    EXPECT_FALSE(mouse->isMonitoring());
}

TEST_F(ShelfGlobalFileDragMonitorTest, OtherPreferenceChangesReportTheUnchangedValue)
{
    monitor->preferencesChanged(); // not started: nothing
    EXPECT_TRUE(enabledCalls.empty());
    monitor->start();
    monitor->start();
    EXPECT_EQ(mouse->starts, 1);
    defaults.setValue(QStringLiteral("general.shelfDragBehavior"), QStringLiteral("copy"));
    monitor->preferencesChanged();
    // One report from the first start and one from the preference change; the repeated start adds
    // neither a report nor a second mouse watch.
    EXPECT_EQ(enabledCalls, (std::vector<bool>{true, true}));
    EXPECT_EQ(mouse->starts, 1);
}

TEST_F(ShelfGlobalFileDragMonitorTest, StopEndsARevealAndLateDeliveriesAreDropped)
{
    monitor->stop(); // before start: nothing
    EXPECT_TRUE(effects.empty());
    monitor->start();
    beginForeignDrag(1);
    // Copies are needed because stop clears the originals. They play the part of deliveries
    // already on their way when the stop came.
    const auto staleEvent = mouse->onEvent;
    const auto staleTick = polling->action;
    monitor->stop();
    EXPECT_EQ(effects, (std::vector<Effect>{Effect::reveal({300, 200}), Effect::endReveal()}));
    EXPECT_FALSE(mouse->isMonitoring());
    EXPECT_FALSE(polling->isRunning());

    // Deliveries queued before the stop do nothing, also after a restart.
    ++changeCount;
    staleTick();
    staleEvent(Type::LeftMouseDragged);
    monitor->start();
    // The monitor is running again, so checking that it is started would let this through; the
    // callback has to be recognised as belonging to the earlier run.
    staleEvent(Type::LeftMouseDragged);
    staleTick();
    EXPECT_EQ(effects.size(), 2u);
    // A valid drag event starts the clock, so a clock at rest shows that the stale one was dropped
    // even where it would have caused no effect.
    EXPECT_FALSE(polling->isRunning());
}

TEST_F(ShelfGlobalFileDragMonitorTest, EndCurrentDragForgetsTheGesture)
{
    monitor->start();
    beginForeignDrag(1);
    // The button is still held here, so the reveal ends by request and not because of a release.
    monitor->endCurrentDrag();
    EXPECT_EQ(effects.back(), Effect::endReveal());
    EXPECT_FALSE(polling->isRunning());
    // The same gesture goes on: only a new change of the selection can reveal again.
    send(Type::LeftMouseDragged);
    // The count is still 11, which has already led to a reveal. The increase to 12 below is what
    // allows the next one.
    EXPECT_EQ(effects.size(), 2u);
    ++changeCount;
    polling->tick();
    EXPECT_EQ(effects.back(), Effect::reveal({300, 200}));
}

TEST(X11ShelfMouseEventMonitor, SelectsPointerButtonsOnlyAndMotionOnlyWhileHeld)
{
    // Both the ordinary and the raw key events are listed, so neither way of receiving keystrokes
    // may appear in the mask.
    const quint32 keys = XCB_INPUT_XI_EVENT_MASK_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_KEY_RELEASE
                         | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE;
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held);
        const quint32 mask = X11ShelfMouseEventMonitor::rootEventMask(held);
        EXPECT_EQ(mask & keys, 0u);
        EXPECT_TRUE(mask & XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS);
        EXPECT_TRUE(mask & XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE);
        EXPECT_EQ(bool(mask & XCB_INPUT_XI_EVENT_MASK_RAW_MOTION), held);
        // Removing the three permitted bits must leave nothing, which also catches event classes
        // that the key list above does not name.
        EXPECT_EQ(mask & ~(XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE
                           | XCB_INPUT_XI_EVENT_MASK_RAW_MOTION),
                  0u);
    }
}

TEST(X11ShelfMouseEventMonitor, ClassifiesRawEvents)
{
    struct Case
    {
        quint16 type;
        quint32 detail;
        bool held;
        Type expected;
    };
    // A motion event does not say which button is down, so the held flag decides: the same event
    // is a drag with it and Other without it. Button events are told apart by their number, and
    // only button 1 counts as left.
    const Case cases[] = {
        {XCB_INPUT_RAW_BUTTON_PRESS, 1, false, Type::LeftMouseDown},
        {XCB_INPUT_RAW_BUTTON_RELEASE, 1, true, Type::LeftMouseUp},
        {XCB_INPUT_RAW_BUTTON_PRESS, 3, false, Type::Other},
        {XCB_INPUT_RAW_BUTTON_PRESS, 4, true, Type::Other}, // a wheel step during a drag
        {XCB_INPUT_RAW_MOTION, 0, true, Type::LeftMouseDragged},
        {XCB_INPUT_RAW_MOTION, 0, false, Type::Other},
        {XCB_INPUT_RAW_KEY_PRESS, 38, true, Type::Other},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.detail << "/" << c.held);
        EXPECT_EQ(X11ShelfMouseEventMonitor::classify(c.type, c.detail, c.held), c.expected);
    }
}

TEST(X11ShelfMouseEventMonitor, RawButtonsGoThroughThePointersMapping)
{
    const QList<quint8> rightHanded = {1, 2, 3, 4, 5, 6, 7};
    // The entry at position n - 1 is the logical number of device button n. The third entry here
    // is 1, so device button 3 acts as the primary one, and device button 1 becomes 3.
    const QList<quint8> leftHanded = {3, 2, 1, 4, 5, 6, 7};
    const QList<quint8> firstDisabled = {0, 2, 3};
    struct Case
    {
        const char *name;
        QList<quint8> map;
        quint32 deviceButton;
        quint32 expected;
    };
    // A button without an entry keeps its number: 9 stays 9 with a map of seven, and 3 stays 3
    // with an empty map. An entry of 0 is a real answer and is passed on as 0.
    const Case cases[] = {
        {"right-handed left button", rightHanded, 1, 1},
        {"left-handed: the right-hand button is the primary one", leftHanded, 3, 1},
        {"left-handed: the left-hand button is the secondary one", leftHanded, 1, 3},
        {"wheel steps keep their numbers", leftHanded, 4, 4},
        {"a disabled button", firstDisabled, 1, 0},
        {"beyond the map", leftHanded, 9, 9},
        {"no map read (not X11)", {}, 3, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const quint32 button = X11ShelfMouseEventMonitor::logicalButton(c.map, c.deviceButton);
        EXPECT_EQ(button, c.expected);
        // Raw events carry device numbers, so the mapping has to come before classify. On the
        // left-handed map, device button 3 becomes 1 and then counts as a left press.
        EXPECT_EQ(X11ShelfMouseEventMonitor::classify(XCB_INPUT_RAW_BUTTON_PRESS, button, false),
                  c.expected == 1 ? Type::LeftMouseDown : Type::Other);
    }
}

TEST(X11ShelfDragSelection, AcceptableCount)
{
    // Only 9 is in both lists, hence 1.
    EXPECT_EQ(X11ShelfDragSelection::acceptableCount({5, 9, 11}, {9}), 1);
    EXPECT_EQ(X11ShelfDragSelection::acceptableCount({5, 11}, {9, 12}), 0);
    EXPECT_EQ(X11ShelfDragSelection::acceptableCount({}, {9}), 0);
    // The two zeros are equal, but 0 is X11's None and names no type, so it must not count as a
    // match.
    EXPECT_EQ(X11ShelfDragSelection::acceptableCount({0}, {0}), 0); // an atom that could not be interned
}

TEST(X11ShelfDragSelection, ASourceWithoutATypeListIsAskedForTargetsThenForEachAcceptedType)
{
    const quint32 targets = 40;
    const QList<quint32> accepted = {9, 12, 13};
    struct Case
    {
        const char *name;
        quint32 targets;
        quint32 previous;
        quint32 expected;
    };
    // The previous value is what was asked last, with 0 for nothing yet, and a result of 0 ends
    // the probing. The questions start with 40, then 9, then 12; after 13, the last accepted type,
    // nothing follows. The value 77 is not part of that sequence, so it ends the probing too.
    const Case cases[] = {
        {"first TARGETS", targets, 0, targets},
        {"TARGETS refused: the first accepted type", targets, targets, 9},
        {"then the next", targets, 9, 12},
        {"nothing left after the last", targets, 13, 0},
        {"an answer to something never asked", targets, 77, 0},
        {"no TARGETS atom: the accepted types alone", 0, 0, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(X11ShelfDragSelection::nextProbe(c.previous, c.targets, accepted), c.expected);
    }
    EXPECT_EQ(X11ShelfDragSelection::nextProbe(0, 0, {0}), 0u); // atoms that could not be interned
}

TEST(ShelfGlobalFileDragMonitorPlatform, OffscreenNeverWatches)
{
    test::TempDir dir;
    Preferences defaults(dir.filePath(QStringLiteral("prefs.conf")));
    std::vector<Effect> effects;
    const auto monitor = ShelfGlobalFileDragMonitor::forPlatform(defaults, [](bool) {},
                                                                 [&](const Effect &e) { effects.push_back(e); });
    // No drag takes place between the two calls, so neither of them may produce an effect by
    // itself.
    monitor->start();
    monitor->stop();
    EXPECT_TRUE(effects.empty());
}

} // namespace
} // namespace zelvo
