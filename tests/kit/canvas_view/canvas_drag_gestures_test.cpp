// Presses, drags and releases on a shown canvas, with real mouse events on the viewport: which gesture a press
// leaves, and exactly which report (or none) each release gives the delegate.

#include "canvas_drop_reading.h"
#include "canvas_view_fixtures.h"

#include "kit/canvas_interaction/canvas_drag_mime.h"
#include "kit/canvas_model/canvas_layout.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_view/calendar_day_drawer.h"
#include "kit/canvas_view/canvas_controller.h"
#include "kit/canvas_view/canvas_drag_session.h"
#include "kit/canvas_view/appearance_reentry.h"
#include "kit/canvas_view/canvas_keys.h"
#include "kit/canvas_view/drawn_frames.h"
#include "kit/canvas_view/canvas_selection.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/canvas_view_delegate.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/group_gravity_feedback.h"
#include "kit/canvas_view/group_layer.h"
#include "kit/canvas_view/hit_test.h"
#include "kit/canvas_view/thumbnail_cache.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTest>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Takes a copy and sorts it, because the ids often come from a QSet, whose iteration order can
// differ from run to run. Without the sort an expected line such as "cards:a,b" would match only
// by luck. An empty list gives an empty string.
QString gestureIds(const QStringList &ids)
{
    QStringList sorted = ids;
    sorted.sort();
    return sorted.join(',');
}

// Writes the rectangle as x,y,widthxheight, so a frame at 20,720 of 400 by 300 becomes
// "20,720,400x300". The numbers take the default format of arg, six significant digits, so whole
// values print without decimals and can be compared as text.
QString gestureRect(const QRectF &rect)
{
    return QStringLiteral("%1,%2,%3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

/// Writes down every report a gesture can give, one line each, the way it arrives.
class GestureRecorder final : public CanvasViewDelegate
{
public:
    // Lines stand in the order the reports arrived and pile up until a test clears them. Tests
    // compare the whole list, so an extra report fails them just as a missing one does.
    QStringList log;
    // Answers allowsOrderChanges. A test sets it to false to see a drag or an outside drop
    // refused.
    bool allowsEdits = true;
    // Answers canEditGroupLayout for whichever group is asked about. While it is false the resize
    // handles give way to an ordinary group press.
    bool allowsLayout = true;

    void didChangeSelection(CanvasView &, const QSet<QString> &cardIds) override
    {
        log.append("cards:" + gestureIds(QStringList(cardIds.cbegin(), cardIds.cend())));
    }
    // The line carries " groups:" even when no group is selected, so a report through this
    // overload can't pass for the one that names cards alone. The expected "cards:a" lines
    // therefore also pin which overload the canvas called.
    void didChangeSelection(CanvasView &, const QSet<QString> &cardIds, const QSet<QString> &groupIds) override
    {
        log.append("cards:" + gestureIds(QStringList(cardIds.cbegin(), cardIds.cend()))
                   + " groups:" + gestureIds(QStringList(groupIds.cbegin(), groupIds.cend())));
    }
    void didChangeViewport(CanvasView &, const CanvasViewport &) override {}
    bool canSetGroupDisplayStyle(CanvasView &, const QString &) override { return true; }
    bool canEditGroupLayout(CanvasView &, const QString &) override { return allowsLayout; }
    void didDropFiles(CanvasView &, const QList<QUrl> &, QPointF) override {}
    void didDoubleClickGroupTitle(CanvasView &, const QString &id) override { log.append("titleDoubleClick:" + id); }
    void didDoubleClickCard(CanvasView &, const QString &id) override { log.append("doubleClick:" + id); }
    void didSelectGroup(CanvasView &, const QString &id) override { log.append("group:" + id); }
    // The registered commands the gestures run, written as the requests they stand for.
    nlohmann::json runCommand(CanvasView &, const QString &id, const nlohmann::json &arguments) override
    {
        // Reads a string argument through the const index operator, so the key has to be present
        // in the command, and a value of another type throws. An argument that is renamed in the
        // canvas has to be renamed here too.
        const auto text = [&](const char *key) { return QString::fromStdString(arguments[key].get<std::string>()); };
        if (id == u"toggleGroupCollapsed")
            log.append("toggleCollapse:" + text("group"));
        else if (id == u"raiseGroupIsland")
            log.append("raise:" + text("group"));
        else if (id == u"navigateCalendar")
            log.append(QStringLiteral("calendar:%1 %2").arg(text("block")).arg(arguments["steps"].get<int>()));
        else if (id == u"transferShelfItemsToCanvas")
            return logShelfDrop(arguments);
        else
            logDrop(id, arguments);
        // These commands answer with a null JSON value. Only the shelf drop returns something the
        // canvas has to read.
        return nullptr;
    }
    /// The drops: cards and groups let go, resized, copied and put into other groups and blocks.
    void logDrop(const QString &id, const nlohmann::json &arguments)
    {
        using namespace testing_canvas_view;
        // The ids handled below form one else-if chain with no final branch, so a command that
        // isn't listed leaves no line in the log. A gesture that starts to run a new command needs
        // a branch here before a test can expect it.
        const auto text = [&](const char *key) { return dropText(arguments[key]); };
        // Read ahead of the id check because three of the branches use the moves: their places,
        // their groups, or just their number.
        const QList<CardMove> moves = dropMoves(arguments);
        if (id == u"applyCardMoves") {
            QStringList parts;
            for (const CardMove &move : moves)
                parts.append(QStringLiteral("%1@%2,%3").arg(move.cardId).arg(move.x).arg(move.y));
            // Group changes are a list of their own, apart from the places, since a card can move
            // without changing group. "a->h" means into h, and "d->none" means out to the open
            // canvas.
            QStringList changed;
            for (const CardGroupChange &change : dropGroupChanges(arguments))
                changed.append(change.cardId + "->" + change.targetGroupId.value_or("none"));
            const CanvasZIslandRaiseRequest raise = dropRaise(arguments);
            QStringList raised(raise.cardIds.cbegin(), raise.cardIds.cend());
            // With no group change the join is empty and leaves two spaces in a row, as in
            // "moveCards a@120,70 changes  raise a". The expected lines, and the test that parses
            // them again, rely on this exact spacing.
            log.append("moveCards " + parts.join(' ') + " changes " + changed.join(',') + " raise "
                       + gestureIds(raised));
        } else if (id == u"copyCardsToGroups") {
            // Maps a card id to the group its copy goes to. A card missing from the map is written
            // as "loose", which is how a copy onto open canvas shows.
            const QHash<QString, QString> groups = dropToGroups(arguments);
            QStringList parts;
            for (const CardMove &move : moves)
                parts.append(move.cardId + ":" + groups.value(move.cardId, "loose"));
            log.append("copyCards " + parts.join(','));
        } else if (id == u"applyGroupMoves") {
            // Groups are written with their full frames but the cards that travel with them just
            // as a count: moving g with its one card d gives "cards 1".
            QStringList parts;
            for (const GroupFrame &frame : dropGroupFrames(arguments))
                parts.append(frame.groupId + "@" + gestureRect(frame.frame));
            log.append(QStringLiteral("moveGroups %1 cards %2").arg(parts.join(' ')).arg(moves.size()));
        } else if (id == u"dropSelection") {
            // One drop can change both card groups and group parents. They share one list, with
            // "->" for a card that joins a group and "=>" for a group that gets a new parent.
            const CanvasSelectionDrop drop = dropSelection(arguments);
            QStringList changed;
            for (const auto &change : drop.cardGroupChanges)
                changed.append(change.cardId + "->" + change.targetGroupId.value_or("none"));
            for (const auto &change : drop.groupParentChanges)
                changed.append(change.groupId + "=>" + change.parentId.value_or("none"));
            log.append("dropSelection " + changed.join(','));
        } else if (id == u"resizeGroup") {
            log.append("resize:" + text("group") + "@" + gestureRect(dropFrame(arguments["frame"])));
        } else if (id == u"dropGroup") {
            log.append("intoBlock:" + text("group") + "->" + text("block"));
        } else if (id == u"reparentPlainGroup") {
            log.append("reparent:" + text("group") + "->" + text("into"));
        } else if (id == u"liftSubgroup") {
            log.append("lift:" + text("group"));
        } else if (id == u"moveSubgroup") {
            log.append("subgroup:" + text("group"));
        }
    }
    bool allowsOrderChanges(CanvasView &) override { return allowsEdits; }
    bool allowsAgentContextGroupDrop(CanvasView &) override { return agentGroupDrops; }
    double appDockDropZoneWidth(CanvasView &) override { return dockWidth; }
    // Off by default, so a test has to switch it on before a group can leave the canvas over the
    // dock zone.
    bool agentGroupDrops = false;
    // Zero unless a test sets it; the dock zone test gives it a width of its own.
    double dockWidth = 0;
    /// Shelf items let go on the canvas, answered as the space would.
    nlohmann::json logShelfDrop(const nlohmann::json &arguments)
    {
        using namespace testing_canvas_view;
        // The line keeps the order of the items and files as they were passed, unlike the
        // selection lines, and cuts each path down to its file name: "shelfDrop s1,s2 x.txt,y.txt
        // group move @100,120".
        QStringList ids;
        for (const nlohmann::json &id : arguments["items"])
            ids.append(dropText(id));
        QStringList files;
        for (const nlohmann::json &path : arguments["files"])
            files.append(QUrl::fromLocalFile(dropText(path)).fileName());
        const QPointF point = dropPoint(arguments["at"]);
        log.append(QStringLiteral("shelfDrop %1 %2 %3 %4 @%5,%6")
                       .arg(ids.join(','), files.join(','), arguments["asGroup"].get<bool>() ? "group" : "loose",
                            dropText(arguments["mode"]))
                       .arg(point.x())
                       .arg(point.y()));
        // The canvas takes this result as whether the drop was accepted: with shelfDropTaken
        // false, performDrop returns false although the line has been logged.
        return {{"result", shelfDropTaken}};
    }
    bool didDropExternalPasteboard(CanvasView &, const QMimeData &data, QPointF) override
    {
        // Logs just the number of URLs, enough to tell that data carrying our own formats was
        // handled as plain files.
        log.append(QStringLiteral("externalDrop %1").arg(data.urls().size()));
        return true;
    }
    bool shelfDropTaken = true;
};

/// Keeps the drags the canvas starts instead of running them.
class DragRecorder final : public CanvasDragSessionStarting
{
public:
    // Requests stay here after the drag has ended, so a test that starts several drags clears the
    // list between them. A reference to an element holds only until the list changes.
    QList<CanvasDragRequest> started;
    // The callback the canvas passed with the latest drag. The canvas treats the drag as under way
    // until a test calls it, which lets a test look at the state during the drag and after it.
    std::function<void()> ended;
    void start(CanvasView &, const CanvasDragRequest &request, std::function<void()> done) override
    {
        started.append(request);
        ended = std::move(done);
    }
};

/// Loose cards a and b; plain group g (with card d) and plain group h (with card e) side by side below them; a flow
/// block f on the right. The view is shown at scale 1 with the canvas origin at its top left.
class CanvasDragGesturesTest : public ::testing::Test
{
public:
    // The snapshot is filled and applied before the controller is built, so the controller starts
    // on a canvas that already has its layers. Cards are added in the order a, b, d, e and so
    // stack in that order, with e on top.
    CanvasDragGesturesTest()
    {
        view.resize(1600, 1100);
        view.delegate = recorder;
        addCard("a", 20, 20);
        addCard("b", 320, 20);
        addGroup("g", QRectF(20, 400, 400, 300));
        addGroup("h", QRectF(500, 400, 400, 300));
        addGroup("f", QRectF(1000, 400, 400, 300), GroupRecord::Kind::Flow);
        addCard("d", 60, 460, QString("g"));
        addCard("e", 540, 460, QString("h"));
        view.apply(snapshot, {}, {}, false);
        view.show();
        controller = std::make_unique<CanvasController>(view);
        controller->setDragSessionStarter(drags);
    }

    // Adds to the snapshot alone; the view shows the card after the next apply.
    void addCard(const QString &id, double x, double y, std::optional<QString> group = std::nullopt)
    {
        CardRecord card;
        card.id = id;
        card.x = x;
        card.y = y;
        card.groupId = group;
        // Counts the cards added before, so a later card lies above the earlier ones: a gets 0 and
        // b gets 1. A test that places a card over another relies on this to hit the newer one.
        card.zOrder = snapshot.cards.size();
        card.fileRefId = "r-" + id;
        snapshot.cards.append(card);
        // Gives the card a file at a path made from its id, /tmp/a.txt for a. The tests of drags
        // that leave the view compare these paths with the URLs they carry.
        snapshot.refsById.insert(card.fileRefId, testing_canvas_view::fileRef(card.fileRefId, "/tmp/" + id + ".txt"));
    }
    void addGroup(const QString &id, QRectF frame, GroupRecord::Kind kind = GroupRecord::Kind::Plain)
    {
        GroupRecord group;
        group.id = id;
        group.name = id;
        group.kind = kind;
        group.x = frame.x();
        group.y = frame.y();
        group.w = frame.width();
        group.h = frame.height();
        snapshot.groups.append(group);
    }

    // Uses the model frame, the place the card belongs, and not the place it may be drawn at
    // during an animation. The card has to be in the applied snapshot, as the layer is used
    // without a check.
    QPointF centre(const QString &card) const { return view.cardLayer(card)->modelFrame().center(); }
    /// A point of the group where a press hits the given area and no card.
    QPointF groupPoint(const QString &id, GroupHitArea area)
    {
        // Tries points two units apart, row by row from the top left, and takes the first that
        // fits. Asking the canvas's own hit test keeps the tests free of the pixel layout of
        // titles and disclosure buttons. The answer depends on the current state, so ask again
        // after the group has moved.
        const QRectF frame = view.groupLayer(id)->modelFrame();
        for (double y = frame.top() + 1; y < frame.bottom(); y += 2) {
            for (double x = frame.left() + 1; x < frame.right(); x += 2) {
                const std::optional<GroupHit> hit = CanvasHitTest::hitGroup(controller->hitState(), QPointF(x, y));
                if (hit && hit->layer->groupId() == id && hit->area == area
                    && !CanvasHitTest::hitCard(controller->hitState(), QPointF(x, y)))
                    return QPointF(x, y);
            }
        }
        // Records the failure without stopping, since a function that returns a value can't use a
        // fatal assertion. The centre is returned just so the test can run on.
        ADD_FAILURE() << "no such area on " << id.toStdString();
        return frame.center();
    }

    void send(QEvent::Type type, QPointF canvas, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = {})
    {
        // Tests speak in canvas points, and the view converts them at its current zoom and scroll.
        // Points outside the view work as well, because the event is sent straight to the
        // viewport.
        const QPointF at = view.viewPoint(canvas);
        // As in real Qt events, a move names no button of its own, while the buttons argument
        // holds the state after the event: left down for a press or a drag, none for a release or
        // a hover.
        QMouseEvent event(type, at, view.viewport()->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton
                                                                                                  : Qt::LeftButton,
                          buttons, modifiers);
        // The events carry the fixture's own clock, so whether two presses count as a double click
        // doesn't depend on how fast the test runs.
        event.setTimestamp(m_time);
        QCoreApplication::sendEvent(view.viewport(), &event);
    }
    void press(QPointF canvas, Qt::KeyboardModifiers modifiers = {}, int clicks = 1)
    {
        // Sends the earlier clicks complete and 10 ms apart, then leaves the last press down for
        // the caller to release. With clicks at 2 this gives press, release, press, as plain press
        // events and no MouseButtonDblClick.
        for (int i = 1; i < clicks; ++i) {
            send(QEvent::MouseButtonPress, canvas, Qt::LeftButton, modifiers);
            send(QEvent::MouseButtonRelease, canvas, Qt::NoButton, modifiers);
            m_time += 10;
        }
        send(QEvent::MouseButtonPress, canvas, Qt::LeftButton, modifiers);
    }
    void dragTo(QPointF canvas, Qt::KeyboardModifiers modifiers = {})
    {
        send(QEvent::MouseMove, canvas, Qt::LeftButton, modifiers);
    }
    void release(QPointF canvas, Qt::KeyboardModifiers modifiers = {})
    {
        send(QEvent::MouseButtonRelease, canvas, Qt::NoButton, modifiers);
        // Moves the clock on by a second, so the next press starts a new click and isn't taken for
        // the second half of a double click.
        m_time += 1000;
    }
    /// Press, two moves (the first past the threshold) and release; `held` is pressed once the drag runs.
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers held = {})
    {
        // The press carries no modifier on purpose: Ctrl or Shift held at the press would act on
        // the selection instead of starting a plain drag. The halfway move doesn't carry it
        // either; the last move and the release do.
        press(from);
        // Half the way has to be past the drag threshold by itself. The shortest drag here, from
        // 70,470 to 80,480, has its first move 5 points along each axis, about 7 in length, while
        // 3.9 still counts as a click.
        dragTo(from + (to - from) / 2);
        dragTo(to, held);
        release(to, held);
    }
    QString sessionCase() const
    {
        // The variant's index picks the name, so this list has to keep the order of the
        // alternatives in the mouse session. An alternative added or moved there without the same
        // change here gives wrong names or reads past the end.
        static const char *names[] = {"idle",       "pendingCards",      "draggingCards", "marquee",
                                      "pendingSelection", "draggingSelection", "panning",  "pendingGroup",
                                      "draggingGroup",    "resizingGroup",     "linkDragging"};
        return names[controller->pointerState().mouseSession.index()];
    }
    void selectGroup(const QString &id)
    {
        // Selects with a real click on the body and then drops the reports that click gave, so a
        // test begins with the group selected and an empty log.
        press(groupPoint(id, GroupHitArea::Body));
        release(groupPoint(id, GroupHitArea::Body));
        recorder->log.clear();
    }

    // The clock and driver the view animates on. Time passes when a test advances the clock, and a
    // frame is drawn on tick, so springs can be checked halfway. It is declared ahead of the view
    // because the view is built with its driver.
    testing_canvas_view::ManualDriver manual;
    CanvasView view{std::make_shared<ThumbnailCache>(), &manual.driver};
    std::shared_ptr<GestureRecorder> recorder = std::make_shared<GestureRecorder>();
    std::shared_ptr<DragRecorder> drags = std::make_shared<DragRecorder>();
    CanvasSnapshot snapshot;
    // Built last and declared after the view, so it is destroyed before the view it refers to.
    std::unique_ptr<CanvasController> controller;
    // The timestamp for mouse events, apart from the clock that drives the animations.
    quint64 m_time = 100000;
};

TEST_F(CanvasDragGesturesTest, EachPressLeavesItsGestureAndItsImmediateReports)
{
    struct Row
    {
        const char *name;
        std::function<QPointF(CanvasDragGesturesTest &)> where;
        Qt::KeyboardModifiers modifiers;
        int clicks;
        const char *session;
        QStringList log;
    };
    // A card is selected at the press, so its row already has a report. A group with no modifier
    // waits for the release, so its press logs nothing. The double clicks include what the first
    // full click reported: selecting and raising g comes before the title's own line.
    const QList<Row> rows = {
        {"card", [](auto &t) { return t.centre("a"); }, {}, 1, "pendingCards", {"cards:a"}},
        {"card double click", [](auto &t) { return t.centre("a"); }, {}, 2, "idle", {"cards:a", "doubleClick:a"}},
        {"card with Shift", [](auto &t) { return t.centre("a"); }, Qt::ShiftModifier, 1, "idle", {"cards:a"}},
        {"group body", [](auto &t) { return t.groupPoint("g", GroupHitArea::Body); }, {}, 1, "pendingGroup", {}},
        {"group title", [](auto &t) { return t.groupPoint("g", GroupHitArea::Title); }, {}, 1, "pendingGroup", {}},
        {"group title double click", [](auto &t) { return t.groupPoint("g", GroupHitArea::Title); }, {}, 2, "idle",
         {"group:g", "raise:g", "titleDoubleClick:g"}},
        {"group with Shift", [](auto &t) { return t.groupPoint("g", GroupHitArea::Body); }, Qt::ShiftModifier, 1,
         "idle", {"group:g"}},
        {"disclosure", [](auto &t) { return t.groupPoint("g", GroupHitArea::Disclosure); }, {}, 1, "idle",
         {"toggleCollapse:g"}},
        {"empty canvas", [](auto &) { return QPointF(1500, 100); }, {}, 1, "marquee", {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Found before the press, while nothing is selected, and used again for the release so
        // that press and release meet at the same point.
        const QPointF point = row.where(*this);
        recorder->log.clear();
        press(point, row.modifiers, row.clicks);
        EXPECT_EQ(sessionCase(), row.session);
        EXPECT_EQ(recorder->log, row.log);
        release(point, row.modifiers);
        // Empties both selections, because the expected reports assume that none exists. If a were
        // still selected, a later press on it would have no change to report. Whatever this itself
        // reports is cleared at the start of the next row.
        controller->selection().setSelection({}, false);
        controller->selection().setSelectedGroupIds({});
    }
}

TEST_F(CanvasDragGesturesTest, APressInsideASelectionWithAGroupDragsTheSelection)
{
    // The mixed selection is built with real clicks: g first, then a with Shift, which adds the
    // card and keeps the group.
    selectGroup("g");
    press(centre("a"), Qt::ShiftModifier);
    release(centre("a"), Qt::ShiftModifier);
    ASSERT_EQ(controller->selection().selectedGroupIds(), QSet<QString>({"g"}));
    ASSERT_EQ(controller->selection().selection(), QSet<QString>({"a"}));

    // A card of the selected group (not itself selected) anchors to its group.
    press(centre("d"));
    ASSERT_EQ(sessionCase(), "pendingSelection");
    // A reference into the controller's session, so it has to be read before the release below
    // replaces that session.
    const auto &pending = std::get<MouseSession::PendingSelection>(controller->pointerState().mouseSession);
    EXPECT_EQ(pending.baseline.anchor, SelectionDragBaseline::Anchor(SelectionDragBaseline::GroupAnchor{"g"}));
    // Two cards travel: a, which is selected itself, and d, which comes along as a member of the
    // selected g.
    EXPECT_EQ(pending.baseline.cards.keys().size(), 2);
    // Released where it was pressed: a click, which narrows the selection to the card.
    recorder->log.clear();
    release(centre("d"));
    EXPECT_EQ(recorder->log, QStringList({"cards:d"}));
}

TEST_F(CanvasDragGesturesTest, TheResizeHandleOfTheOnlySelectedGroup)
{
    selectGroup("g");
    const QRectF frame = view.groupLayer("g")->modelFrame();
    // The corner answers as a handle because g is the one selected group.
    press(frame.bottomRight());
    ASSERT_EQ(sessionCase(), "resizingGroup");
    // Pulled far inwards: never below the smallest group, nor through its card.
    dragTo(frame.topLeft() + QPointF(10, 10));
    release(frame.topLeft() + QPointF(10, 10));
    // The moves in between report nothing; the single line comes with the release.
    ASSERT_EQ(recorder->log.size(), 1);
    const QRectF card = view.cardLayer("d")->modelFrame();
    const QRectF reported = view.groupLayer("g")->modelFrame();
    // The pointer asks for a frame of about 10 by 10, far below these floors, so the frame shows
    // the limits and not the pointer. The right edge also has to stay 12 points clear of d.
    EXPECT_GE(reported.width(), 162);
    EXPECT_GE(reported.height(), 146);
    EXPECT_GE(reported.right(), card.right() + 12) << recorder->log.first().toStdString();
    // The reported frame has to be the drawn one. If the limits were applied to just one of them,
    // the group would jump once the report was stored.
    EXPECT_EQ(recorder->log.first(), "resize:g@" + gestureRect(reported));

    // A delegate refusing layout edits makes the handle an ordinary group press.
    recorder->allowsLayout = false;
    recorder->log.clear();
    // Two points inside the corner lies within the handle's reach and on the group as well, so
    // once the handle is refused there is still a group to press.
    press(view.groupLayer("g")->modelFrame().bottomRight() - QPointF(2, 2));
    EXPECT_EQ(sessionCase(), "pendingGroup");
    release(view.groupLayer("g")->modelFrame().bottomRight() - QPointF(2, 2));
}

TEST_F(CanvasDragGesturesTest, HandlesAnswerWithinEightScreenPointsAtAnyZoom)
{
    selectGroup("g");
    const QRectF frame = view.groupLayer("g")->modelFrame();
    struct Case
    {
        double scale;
        QPointF offset; // screen points from the handle
        QPointF handle;
        bool resizes;
    };
    const QPointF bottomRight = frame.bottomRight();
    const QPointF top(frame.center().x(), frame.top());
    const QPointF left(frame.left(), frame.center().y());
    // The reach is measured along each axis by itself: 8,8 still resizes although it is more than
    // 11 points from the corner, while 9,0 does not.
    const Case cases[] = {
        {1, {0, 0}, bottomRight, true},    {1, {8, 8}, bottomRight, true},    {1, {-8, 8}, bottomRight, true},
        {1, {9, 0}, bottomRight, false},   {1, {0, -9}, bottomRight, false},  {1, {0, 7}, top, true},
        {1, {0, 9}, top, false},           {1, {-8, 0}, left, true},          {2, {8, 8}, bottomRight, true},
        {2, {9, 0}, bottomRight, false},   {0.5, {8, -8}, bottomRight, true}, {0.5, {0, 9}, top, false},
    };
    for (const Case &c : cases) {
        view.setViewport(c.scale, QPointF());
        // Dividing by the scale turns screen points into canvas units: 8 screen points are 4 units
        // at scale 2 and 16 units at scale 0.5.
        press(c.handle + c.offset / c.scale);
        EXPECT_EQ(sessionCase() == "resizingGroup", c.resizes)
            << c.scale << " " << c.offset.x() << "," << c.offset.y() << " " << sessionCase().toStdString();
        release(c.handle + c.offset / c.scale);
        // Back to scale 1 before anything else is clicked, so that selecting the group again
        // happens under the same conditions for each case.
        view.setViewport(1, QPointF());
        // A press that missed the handle is an ordinary click, which may have changed the
        // selection. The handles belong to a lone selected group, so g has to be selected again
        // before the next case.
        if (!controller->selection().selection().isEmpty()
            || controller->selection().selectedGroupIds() != QSet<QString>{"g"})
            selectGroup("g");
        recorder->log.clear();
    }
}

TEST_F(CanvasDragGesturesTest, ThePressedHandleShowsOnHoverAndKeepsTheHeaderAboveTheMembers)
{
    selectGroup("g");
    const QRectF frame = view.groupLayer("g")->modelFrame();
    const QPointF top(frame.center().x(), frame.top());
    // A move with no button down is a hover: it changes the cursor and starts no session.
    send(QEvent::MouseMove, top, Qt::NoButton);
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::SizeVerCursor);
    send(QEvent::MouseMove, frame.center(), Qt::NoButton);
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::ArrowCursor);

    // The top edge dragged far down stops one header height above the card it holds.
    press(top);
    // The pointer goes to y 600, well below the top of d at 460, so the header's height above the
    // card is what stops the edge and not the pointer.
    dragTo(top + QPointF(0, 200));
    release(top + QPointF(0, 200));
    const QRectF card = view.cardLayer("d")->modelFrame();
    EXPECT_DOUBLE_EQ(view.groupLayer("g")->modelFrame().top(), card.top() - CanvasLayout::groupHeaderHeight);
    ASSERT_EQ(recorder->log.size(), 1);
}

TEST_F(CanvasDragGesturesTest, AnAutoArrangedGroupReflowsWhileResizedAndEscapePutsItBack)
{
    // Starts from an empty canvas, since the group here needs automatic arrangement and three
    // cards of its own.
    snapshot.groups.clear();
    snapshot.cards.clear();
    addGroup("g", QRectF(20, 400, 600, 250));
    snapshot.groups[0].autoArrange = true;
    // The cards start where the arrangement has them, 182 apart: x is 32, 214 and 396 in a single
    // row. The reflow below then comes from the resize alone.
    for (int i = 0; i < 3; ++i)
        addCard(QStringLiteral("c%1").arg(i), 32 + 182 * i, 443, QString("g"));
    view.apply(snapshot, {}, {}, false);
    selectGroup("g");
    const QRectF frame = view.groupLayer("g")->modelFrame();
    const QPointF right(frame.right(), frame.center().y());
    const QPointF c2 = view.cardLayer("c2")->position();

    // Two columns' width: the third card goes to a second row and the group grows to hold it.
    press(right);
    // With the frame 600 wide this moves the pointer left by 600 - 364 - 24 + 10 = 222, to 378
    // from the group's left edge. That is room for two columns but not for three.
    dragTo(right - QPointF(frame.width() - 2 * 182 - 24 + 10, 0));
    const QRectF narrowed = view.groupLayer("g")->modelFrame();
    EXPECT_EQ(view.cardLayer("c2")->position().x(), view.cardLayer("c0")->position().x());
    EXPECT_GT(view.cardLayer("c2")->position().y(), c2.y());
    EXPECT_GT(narrowed.height(), frame.height());
    EXPECT_LT(narrowed.width(), frame.width());
    // Pulling the right edge has to leave the top left corner in place even though the height
    // changes by itself.
    EXPECT_EQ(narrowed.topLeft(), frame.topLeft());

    // Cancelled (Escape): the cards and the frame go back and nothing is reported.
    EXPECT_TRUE(controller->cancelPointerSession());
    EXPECT_EQ(view.cardLayer("c2")->position(), c2);
    EXPECT_EQ(view.groupLayer("g")->modelFrame(), frame);
    // The button is still down after the cancel. Its release has to find no session left to
    // finish, so the log stays empty.
    release(right);
    EXPECT_TRUE(recorder->log.isEmpty()) << recorder->log.join('|').toStdString();
}

TEST_F(CanvasDragGesturesTest, EachReleaseGivesExactlyItsReport)
{
    struct Row
    {
        const char *name;
        std::function<void(CanvasDragGesturesTest &)> gesture;
        QStringList log;
    };
    // The places follow from the start plus the pointer's travel. Card a at 20,20 dragged from
    // 30,30 to 130,80 moves by 100,50 and is reported at 120,70. Card d at 60,460 moves by
    // 1100,-400 to 1160,60. Copies report no place, just the group each copy goes to.
    const QList<Row> rows = {
        {"a click on one card of a selection narrows it",
         [](auto &t) {
             // Builds the selection of a and b by clicks and clears their reports. The press on b
             // then changes nothing, as b is already selected; the narrowing comes with the
             // release.
             t.press(t.centre("a"));
             t.release(t.centre("a"));
             t.press(t.centre("b"), Qt::ControlModifier);
             t.release(t.centre("b"), Qt::ControlModifier);
             t.recorder->log.clear();
             t.press(t.centre("b"));
             t.release(t.centre("b"));
         },
         {"cards:b"}},
        {"3.9 points is still a click",
         [](auto &t) {
             t.press(t.centre("a"));
             // Just under the distance that starts a drag. The one report is the selection made by
             // the press, and the card isn't moved by the 3.9 points.
             t.dragTo(t.centre("a") + QPointF(3.9, 0));
             t.release(t.centre("a") + QPointF(3.9, 0));
         },
         {"cards:a"}},
        {"a loose card moved on the canvas", [](auto &t) { t.drag(QPointF(30, 30), QPointF(130, 80)); },
         {"cards:a", "moveCards a@120,70 changes  raise a"}},
        {"a loose card into a group", [](auto &t) { t.drag(t.centre("a"), t.centre("e") + QPointF(0, 40)); },
         {"cards:a", "moveCards a@540,500 changes a->h raise a"}},
        {"a card out of its group",
         [](auto &t) { t.drag(QPointF(70, 470), QPointF(70 + 1100, 470 - 400)); },
         {"cards:d", "moveCards d@1160,60 changes d->none raise d"}},
        {"Ctrl copies a card into another group",
         [](auto &t) { t.drag(QPointF(70, 470), QPointF(570, 480), Qt::ControlModifier); },
         {"cards:d", "copyCards d:h"}},
        {"Ctrl copies a card within its own group",
         [](auto &t) { t.drag(QPointF(70, 470), QPointF(80, 480), Qt::ControlModifier); },
         {"cards:d", "copyCards d:g"}},
        {"Ctrl copies a card onto empty canvas as a loose card",
         [](auto &t) { t.drag(QPointF(70, 470), QPointF(1470, 80), Qt::ControlModifier); },
         {"cards:d", "copyCards d:loose"}},
        {"a click on a group title selects and raises it",
         [](auto &t) {
             // Kept in a variable, because a search after the press could meet a group drawn in a
             // different state.
             const QPointF title = t.groupPoint("g", GroupHitArea::Title);
             t.press(title);
             t.release(title);
         },
         {"group:g", "raise:g"}},
        {"a group moved on the canvas",
         [](auto &t) {
             // 320 down puts g at y 720, below the other groups, which end at 700. So the drop
             // lands on open canvas and is a plain move, and d goes along as the one card.
             const QPointF body = t.groupPoint("g", GroupHitArea::Body);
             t.drag(body, body + QPointF(0, 320));
         },
         {"moveGroups g@20,720,400x300 cards 1"}},
        {"a group onto another plain group nests it",
         [](auto &t) {
             // 480 to the right takes g from x 20 to 500, exactly over h.
             const QPointF body = t.groupPoint("g", GroupHitArea::Body);
             t.drag(body, body + QPointF(480, 0));
         },
         {"reparent:g->h"}},
        {"a group onto a flow block goes into the block",
         [](auto &t) {
             // 980 to the right takes g from x 20 to 1000, exactly over f. Being a flow block, f
             // takes the group in as a block does, where h became its parent.
             const QPointF body = t.groupPoint("g", GroupHitArea::Body);
             t.drag(body, body + QPointF(980, 0));
         },
         {"intoBlock:g->f"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The recorder stores nothing, so the snapshot still has the starting places. Applying it
        // again undoes what the last row moved on screen, and the controller is then brought in
        // line with the view.
        view.apply(snapshot, {}, {}, false);
        controller->syncWithView();
        controller->selection().setSelection({}, false);
        controller->selection().setSelectedGroupIds({});
        recorder->log.clear();
        row.gesture(*this);
        EXPECT_EQ(recorder->log, row.log);
        // Whatever the gesture was, the release has to leave no session open and no group lit.
        EXPECT_EQ(sessionCase(), "idle");
        EXPECT_FALSE(controller->highlightedGroupId());
    }
}

TEST_F(CanvasDragGesturesTest, ASelectionDragMovesGroupsOrDropsTheSelection)
{
    // Both parts below need the same start, with group g and card a selected, so the canvas is put
    // back and the selection is clicked together again.
    const auto selectGAndA = [this] {
        view.apply(snapshot, {}, {}, false);
        controller->syncWithView();
        selectGroup("g");
        press(centre("a"), Qt::ShiftModifier);
        release(centre("a"), Qt::ShiftModifier);
        recorder->log.clear();
    };
    selectGAndA();
    drag(centre("a"), centre("a") + QPointF(0, 40));
    // Two cards: a from the selection and d as a member of g. On open canvas no group or parent
    // changes, so this is reported as a group move.
    EXPECT_EQ(recorder->log, QStringList({"moveGroups g@20,440,400x300 cards 2"}));
    EXPECT_FALSE(view.groupLayer("g")->dragging());

    // The anchor card dropped into h takes the selection's card into h: one drop of the whole selection.
    selectGAndA();
    drag(centre("a"), centre("e"));
    ASSERT_EQ(recorder->log.size(), 1);
    // Just the start of the line is checked: the pressed card a has to go into h. What the same
    // drop says about g is left open.
    EXPECT_TRUE(recorder->log.first().startsWith("dropSelection a->h")) << recorder->log.first().toStdString();
}

TEST_F(CanvasDragGesturesTest, ARefusedOrderChangeKeepsThePressAClick)
{
    recorder->allowsEdits = false;
    const QPointF from = centre("a");
    // The press still selects and reports a. The refusal stops the move, so the card stays at
    // 20,20 and the release counts as a click.
    drag(from, from + QPointF(200, 0));
    EXPECT_EQ(recorder->log, QStringList({"cards:a"}));
    EXPECT_EQ(view.cardLayer("a")->position(), QPointF(20, 20));
}

TEST_F(CanvasDragGesturesTest, DraggingHighlightsTheTargetAndEndsClean)
{
    press(centre("a"));
    // The first step passes the threshold and starts the drag; the next one brings the card over
    // h, which then lights up.
    dragTo(centre("a") + QPointF(10, 0));
    dragTo(centre("e"));
    EXPECT_EQ(sessionCase(), "draggingCards");
    EXPECT_EQ(controller->highlightedGroupId(), QString("h"));
    EXPECT_TRUE(view.groupLayer("h")->highlighted());
    EXPECT_EQ(view.cardLayer("a")->currentInteraction(), CardLayer::InteractionState::Dragging);
    // Cancelling has to undo everything the drag showed: the session, the light on h and the place
    // of the card.
    controller->cancelPointerSession();
    EXPECT_EQ(sessionCase(), "idle");
    EXPECT_FALSE(view.groupLayer("h")->highlighted());
    EXPECT_EQ(view.cardLayer("a")->position(), QPointF(20, 20));
}

TEST_F(CanvasDragGesturesTest, CardsLeavingTheViewGoOutAsFilesAndSettleWhenTheDragEnds)
{
    press(centre("a"));
    press(centre("b"), Qt::ControlModifier);
    release(centre("b"), Qt::ControlModifier);
    recorder->log.clear();
    // Pressing a card that is already selected keeps the whole selection, so both a and b go out
    // with the drag.
    press(centre("a"));
    dragTo(centre("a") + QPointF(100, 0));
    // An x of -200 is left of the view, and leaving the view is what turns the canvas drag into a
    // drag of files.
    dragTo(QPointF(-200, 40));
    ASSERT_EQ(drags->started.size(), 1);
    const CanvasDragRequest &request = drags->started.first();
    ASSERT_EQ(request.items.size(), 2);
    EXPECT_EQ(request.items[0].cardId, "a");
    EXPECT_EQ(request.items[0].url, QUrl::fromLocalFile("/tmp/a.txt"));
    EXPECT_FALSE(request.items[0].image.isNull());
    EXPECT_EQ(request.data->urls().size(), 2);
    EXPECT_EQ(sessionCase(), "idle");
    // The cards wait at home while the drag runs, and nothing is reported as a move.
    EXPECT_EQ(view.cardLayer("a")->position(), QPointF(20, 20));
    // The ids stay marked for as long as the drag runs, although the mouse session is already
    // idle. This is how a drop that comes back can be known as ours.
    EXPECT_EQ(controller->pointerState().activeInternalDragCardIDs, QSet<QString>({"a", "b"}));
    release(QPointF(-200, 40));
    EXPECT_TRUE(recorder->log.isEmpty()) << recorder->log.join('|').toStdString();
    // Stands for the end of the drag. Until it is called the cards keep their dragged state;
    // afterwards they settle as selected.
    drags->ended();
    EXPECT_TRUE(controller->pointerState().activeInternalDragCardIDs.isEmpty());
    EXPECT_EQ(view.cardLayer("a")->currentInteraction(), CardLayer::InteractionState::Selected);
}

TEST_F(CanvasDragGesturesTest, AGroupLeavingTheViewGoesOutAsOnePicture)
{
    const QPointF body = groupPoint("g", GroupHitArea::Body);
    press(body);
    dragTo(body + QPointF(20, 0));
    // Straight up and out of the view, over the top edge.
    dragTo(QPointF(body.x(), -300));
    ASSERT_EQ(drags->started.size(), 1);
    const CanvasDragRequest &request = drags->started.first();
    EXPECT_EQ(request.groupId, QString("g"));
    // The group goes out as the files of its cards, so d is the one item, along with a single
    // picture for the whole group.
    ASSERT_EQ(request.items.size(), 1);
    EXPECT_EQ(request.items[0].cardId, "d");
    EXPECT_FALSE(request.picture.isNull());
    // The group is back where it was.
    EXPECT_EQ(view.groupLayer("g")->modelFrame().topLeft(), QPointF(20, 400));
    // A drop surface of ours (the shelf panel) learns from the drag under way that its cards came as group g.
    const CanvasDragMime::Drop onPanel = CanvasDragMime::read(*request.data, true, Qt::CopyAction);
    // The second argument says whether the drag comes from our own application. With true the drag
    // under way supplies the group; with false the same data must not reveal it.
    EXPECT_TRUE(onPanel.ours);
    EXPECT_EQ(onPanel.canvasCardIds, QStringList{"d"});
    EXPECT_EQ(onPanel.canvasGroupId, std::optional<QString>("g"));
    EXPECT_FALSE(CanvasDragMime::read(*request.data, false, Qt::CopyAction).canvasGroupId.has_value());
    drags->ended();
    EXPECT_FALSE(controller->pointerState().activeInternalDragGroupID);
    // The record of the drag under way is shared beyond this canvas, so ending the drag has to
    // clear it or later drops would still be taken as ours.
    EXPECT_FALSE(CanvasDragMime::activeDrag().has_value());
}

// Over the application dock's zone a group leaves the canvas only while the space takes groups there.
TEST_F(CanvasDragGesturesTest, AGroupOverTheDockZoneLeavesOnlyWhileAgentDropsAreAllowed)
{
    recorder->dockWidth = 400;
    // The dock's place at the bottom middle: 800 is half of the 1600 wide view and 200 half of the
    // dock's 400, so it runs from x 600 to 1000 along the lowest 96 points.
    const QRectF zone(800 - 200, view.viewport()->height() - 96, 400, 96);
    const QPointF overDock = view.canvasPoint(zone.center());
    // The refused case runs first, with the same path of the pointer, so the permission is the one
    // thing that differs.
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "allowed" : "refused");
        recorder->agentGroupDrops = allowed;
        drags->started.clear();
        const QPointF body = groupPoint("g", GroupHitArea::Body);
        press(body);
        dragTo(body + QPointF(20, 0));
        dragTo(overDock);
        EXPECT_EQ(drags->started.size(), allowed ? 1 : 0);
        EXPECT_EQ(sessionCase(), allowed ? "idle" : "draggingGroup");
        if (allowed) {
            EXPECT_EQ(drags->started.first().groupId, QString("g"));
            drags->ended();
        } else {
            // In the refused case the drag is still open and needs its release. In the allowed
            // case the session closed when the group left.
            release(overDock);
            // The group stayed on the canvas and is put where it was let go.
            EXPECT_NE(view.groupLayer("g")->modelFrame().topLeft(), QPointF(20, 400));
            // The group was really moved on screen, so it has to go home before the allowed case
            // searches for a point on it.
            view.apply(snapshot, {}, {}, false);
            controller->syncWithView();
        }
    }
}

TEST_F(CanvasDragGesturesTest, ACardSnapsToTheEdgeOfAnotherAndShiftSuspendsIt)
{
    // a's left edge lands 5 points short of b's.
    const QPointF from = centre("a");
    // Card a starts at x 20, so 295 to the right puts its left edge at 315, with b's at 320. The
    // 100 down keeps it clear of b itself.
    const QPointF to = from + QPointF(295, 100);
    press(from);
    dragTo(from + QPointF(100, 50));
    dragTo(to);
    EXPECT_EQ(view.cardLayer("a")->position().x(), 320);
    ASSERT_FALSE(controller->smartGuides().isEmpty());
    // A vertical guide has the same x at both ends, here the edge of b that caught the card.
    EXPECT_EQ(controller->smartGuides().first().x1(), 320);
    EXPECT_EQ(controller->smartGuides().first().x2(), 320);
    // Shift pressed without moving: the guide goes and the card stands where the pointer put it. (A key event of a
    // modifier carries the state before it, as the platform sends it.)
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &shift);
    EXPECT_TRUE(controller->smartGuides().isEmpty());
    EXPECT_EQ(view.cardLayer("a")->position().x(), 315);
    // Shift stays down for the release, so the card is reported at 315, where it was shown, and
    // doesn't snap again at the last moment.
    release(to, Qt::ShiftModifier);
    ASSERT_EQ(recorder->log.size(), 2);
    EXPECT_TRUE(recorder->log[1].startsWith("moveCards a@315,")) << recorder->log[1].toStdString();

    view.apply(snapshot, {}, {}, false);
    controller->syncWithView();
    recorder->log.clear();
    drag(from, to);
    // One line and not two: a is still selected from the first drag, so the press has no selection
    // change to report.
    ASSERT_EQ(recorder->log.size(), 1);
    EXPECT_TRUE(recorder->log[0].startsWith("moveCards a@320,")) << recorder->log[0].toStdString();
    EXPECT_TRUE(controller->smartGuides().isEmpty());
}

TEST_F(CanvasDragGesturesTest, ACardDroppedNearAGroupIsPulledInAndDocksClearOfItsMembers)
{
    // a's centre ends 20 points left of h, level with e: h captures it.
    const QRectF a = view.cardLayer("a")->modelFrame();
    const QRectF e = view.cardLayer("e")->modelFrame();
    // The pointer took the card by its centre, so the card's centre follows it to x 480, which is
    // 20 short of h's left edge at 500.
    const QPointF to(500 - 20, e.center().y());
    press(a.center());
    dragTo(a.center() + QPointF(50, 50));
    dragTo(to);
    EXPECT_EQ(controller->highlightedGroupId(), QString("h"));
    release(to);
    ASSERT_EQ(recorder->log.size(), 2);
    const QString report = recorder->log[1];
    ASSERT_TRUE(report.endsWith("changes a->h raise a")) << report.toStdString();
    // Cuts the place out of the line: what follows "@" up to the next space is "x,y", which splits
    // at the comma into the two coordinates.
    const QStringList at = report.section('@', 1).section(' ', 0, 0).split(',');
    const QRectF landed(at[0].toDouble(), at[1].toDouble(), a.width(), a.height());
    // Inside h's reach, and 20 points clear of e on the side it came from.
    EXPECT_TRUE(landed.intersects(view.groupLayer("h")->modelFrame()));
    // Card e starts at x 540, so the right edge may reach 520 at most, and h starts at 500, so the
    // card still overlaps it. The tiny allowance is for rounding.
    EXPECT_LE(landed.right(), e.left() - 20 + 1e-9) << report.toStdString();
    // The correction may push the card left by less than 60 points from where it was let go, so it
    // docks near the drop and isn't sent elsewhere.
    EXPECT_GT(landed.left(), to.x() - a.width() / 2 - 60);
    // The card takes its corrected place at once and springs there from where it was drawn, on the view's clock.
    const CardLayer *layer = view.cardLayer("a");
    EXPECT_EQ(layer->position(), landed.topLeft());
    // The model place and the drawn place part here: one is already final while the other still
    // has a way to go.
    EXPECT_GT(QLineF(layer->presentationPosition(), landed.topLeft()).length(), 1);
    EXPECT_TRUE(view.animatingCardIds().contains("a"));
    // Once 0.7 seconds have passed on the hand-driven clock, one tick has to draw the card exactly
    // at its final place.
    manual.clock->advance(0.7);
    manual.driver.tick();
    EXPECT_EQ(layer->presentationPosition(), landed.topLeft());

    // Dropped well away from every group, a loose card stays loose.
    view.apply(snapshot, {}, {}, false);
    controller->syncWithView();
    recorder->log.clear();
    // The point lies right of the flow block, which ends at 1400, and 200 above its top, so no
    // group is near enough to take the card.
    drag(centre("b"), QPointF(1500, 200));
    ASSERT_EQ(recorder->log.size(), 2);
    EXPECT_TRUE(recorder->log[1].contains("changes  raise b")) << recorder->log[1].toStdString();
}

TEST_F(CanvasDragGesturesTest, UnderReducedMotionADroppedCardLandsWithoutASpring)
{
    // Set before the drag, so the landing is decided under it. The same drop as with the spring
    // still gives its report, but the drawn place has to equal the model place with no tick at
    // all.
    view.reduceMotionOverride = true;
    const QRectF a = view.cardLayer("a")->modelFrame();
    const QRectF e = view.cardLayer("e")->modelFrame();
    const QPointF to(500 - 20, e.center().y());
    press(a.center());
    dragTo(a.center() + QPointF(50, 50));
    dragTo(to);
    release(to);
    ASSERT_EQ(recorder->log.size(), 2);
    const QStringList at = recorder->log[1].section('@', 1).section(' ', 0, 0).split(',');
    const CardLayer *layer = view.cardLayer("a");
    EXPECT_EQ(layer->position(), QPointF(at[0].toDouble(), at[1].toDouble()));
    EXPECT_EQ(layer->presentationPosition(), layer->position());
}

TEST_F(CanvasDragGesturesTest, GravityPullsTheDraggedCardAndBulgesTheGroupItComesFrom)
{
    const QRectF a = view.cardLayer("a")->modelFrame();
    const QRectF e = view.cardLayer("e")->modelFrame();
    // a's centre 20 points left of h: captured, pulled right, and h bulges on its left edge.
    press(a.center());
    dragTo(a.center() + QPointF(50, 50));
    dragTo(QPointF(500 - 20, e.center().y()));
    // The controller's note of the bulging group and the bulge on its layer are checked
    // separately, as both have to be set and cleared together.
    EXPECT_EQ(controller->pointerState().gravityBumpGroupId, QString("h"));
    ASSERT_TRUE(view.groupLayer("h")->gravityBump());
    EXPECT_EQ(view.groupLayer("h")->gravityBump()->side, GroupGravity::Side::MinX);
    EXPECT_EQ(controller->gravityFeedback().layers(), QStringList({"c:a"}));
    // A positive x is a pull to the right, towards h. The animation on the card is what shows it,
    // while the card's own place still follows the pointer.
    EXPECT_GT(controller->gravityFeedback().offset().x(), 0);
    EXPECT_TRUE(view.cardLayer("a")->hasAnimation(GroupGravityFeedback::animationKey));

    // Over the flow block gravity is off: no pull, no bump.
    dragTo(QPointF(1200, 600));
    EXPECT_FALSE(controller->pointerState().gravityBumpGroupId);
    EXPECT_TRUE(controller->gravityFeedback().layers().isEmpty());
    EXPECT_FALSE(view.cardLayer("a")->hasAnimation(GroupGravityFeedback::animationKey));

    // Back near h, then released: the feedback lets go.
    dragTo(QPointF(500 - 20, e.center().y()));
    EXPECT_EQ(controller->pointerState().gravityBumpGroupId, QString("h"));
    // Released while h still pulls, so it is the release that has to let go of the feedback and
    // not a move away.
    release(QPointF(500 - 20, e.center().y()));
    EXPECT_FALSE(controller->pointerState().gravityBumpGroupId);
    EXPECT_TRUE(controller->gravityFeedback().layers().isEmpty());
}

// Two cards of g dragged together below it: each escapes on its own distance, so once both were pulled clearly out,
// bringing them back to 50 screen points below g keeps both out, not only the pressed one.
TEST_F(CanvasDragGesturesTest, EveryCardOfADragEscapesItsHomeNotOnlyThePressedOne)
{
    addCard("d2", 240, 460, QString("g"));
    view.apply(snapshot, {}, {}, false);
    controller->syncWithView();
    // Both cards are selected before the press, so pressing d drags the two of them.
    controller->selection().setSelection({"d", "d2"}, false);
    const QRectF g = view.groupLayer("g")->modelFrame();
    const QPointF d = centre("d");
    const QPointF below(d.x(), g.bottom());
    press(d);
    dragTo(d + QPointF(0, 10));
    // The first step has a target to tell from the next: the home.
    ASSERT_TRUE(controller->pointerState().gravityLastTarget);
    // The last target is an optional inside an optional. The outer one says whether a step has
    // been taken yet, the inner one whether that step had a group: g here, and further down a step
    // with no group.
    EXPECT_EQ(*controller->pointerState().gravityLastTarget, QString("g"));
    // Group g ends at y 700, so the pointer is at 800, and at 750 after the next move. At scale 1
    // these are screen distances too.
    dragTo(below + QPointF(0, 100));
    EXPECT_EQ(controller->pointerState().gravityEscaped, QSet<QString>({"d", "d2"}));
    // Escaped over open canvas: the target is none, and that is told apart from no step at all.
    ASSERT_TRUE(controller->pointerState().gravityLastTarget);
    EXPECT_FALSE(controller->pointerState().gravityLastTarget->has_value());
    dragTo(below + QPointF(0, 50));
    EXPECT_EQ(controller->pointerState().gravityEscaped, QSet<QString>({"d", "d2"}));
    recorder->log.clear();
    release(below + QPointF(0, 50));
    ASSERT_EQ(recorder->log.size(), 1);
    // Both cards have to leave g in the one report. The text is matched with its spaces, so no
    // further change could hide in it.
    EXPECT_TRUE(recorder->log[0].contains(" changes d->none,d2->none ")) << recorder->log[0].toStdString();
    // The escape and the last target belong to one drag. Left over, they would let the next drag
    // start as if its cards were already out.
    EXPECT_FALSE(controller->pointerState().gravityLastTarget);
    EXPECT_TRUE(controller->pointerState().gravityEscaped.isEmpty());
}

// A card dragged with Ctrl to the edge of a group, level with one of its cards: the guide, the bump, the highlight
// and the ghost left at home, light and dark. With ZELVO_SCREENSHOT_DIR set the pictures are kept there.
TEST_F(CanvasDragGesturesTest, PicturesOfGuidesBumpAndGhostsLightAndDark)
{
    for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        SCOPED_TRACE(appearance == Appearance::Light ? "light" : "dark");
        view.appearanceOverride = appearance;
        view.refreshAppearance();
        view.apply(snapshot, {}, {}, false);
        controller->syncWithView();
        controller->selection().setSelection({}, false);
        const QRectF home = view.cardLayer("a")->modelFrame();
        const QRectF e = view.cardLayer("e")->modelFrame();
        // Near enough to h to be pulled, and 3 points off the middle of e, so the card has to snap
        // to be level with it. That snap gives the guide the picture needs.
        const QPointF to(500 - 24, e.center().y() + 3);
        press(home.center());
        dragTo(home.center() + QPointF(40, 40));
        dragTo(to);
        // Ctrl arrives after the last move, through a key event, and leaves the ghost at the
        // card's home.
        QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &ctrl);
        // Twenty steps of 0.05 seconds make one second, so the animations have run on before the
        // picture is taken.
        for (int i = 0; i < 20; ++i) {
            manual.clock->advance(0.05);
            manual.driver.tick();
        }
        ASSERT_FALSE(controller->smartGuides().isEmpty());
        ASSERT_EQ(controller->referenceGhostCount(), 1);
        ASSERT_TRUE(view.groupLayer("h")->gravityOutline());
        // The picture is taken with the drag still open, since the release takes guide, outline
        // and ghost away.
        const QImage picture = view.grab().toImage();
        if (const QByteArray dir = qgetenv("ZELVO_SCREENSHOT_DIR"); !dir.isEmpty())
            picture.save(QString::fromLocal8Bit(dir) + QStringLiteral("/canvas_drag_%1.png")
                                                           .arg(appearance == Appearance::Light ? "light" : "dark"));
        // The ghost stands where the card rests; the canvas beside it is bare.
        const QColor bare = picture.pixelColor(view.viewPoint(QPointF(1500, 60)).toPoint());
        EXPECT_NE(picture.pixelColor(view.viewPoint(home.center()).toPoint()), bare);
        // Ctrl goes up before the release, so the round ends as a move and not a copy. The next
        // round applies the snapshot again and so puts the card back.
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
        QCoreApplication::sendEvent(&view, &up);
        release(to);
    }
}

// A group caught while its handle is pulled, and a card caught halfway along the spring that lands it in a group,
// light and dark (kept in ZELVO_SCREENSHOT_DIR when it is set).
TEST_F(CanvasDragGesturesTest, PicturesOfAResizeAndALandingSpringLightAndDark)
{
    // Writes a file only when the variable is set; an ordinary run checks the same things and
    // leaves nothing behind.
    const auto keep = [](const QImage &picture, const char *what, Appearance appearance) {
        if (const QByteArray dir = qgetenv("ZELVO_SCREENSHOT_DIR"); !dir.isEmpty())
            picture.save(QString::fromLocal8Bit(dir) + QStringLiteral("/canvas_%1_%2.png")
                                                           .arg(QString::fromLatin1(what),
                                                                appearance == Appearance::Light ? "light" : "dark"));
    };
    for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        SCOPED_TRACE(appearance == Appearance::Light ? "light" : "dark");
        view.appearanceOverride = appearance;
        view.refreshAppearance();
        view.apply(snapshot, {}, {}, false);
        controller->syncWithView();
        controller->selection().setSelection({}, false);

        // The group follows its handle while the pointer is down: the drawn frame grows before anything is stored.
        selectGroup("g");
        const QRectF before = view.groupLayer("g")->modelFrame();
        press(before.bottomRight());
        ASSERT_EQ(sessionCase(), "resizingGroup");
        dragTo(before.bottomRight() + QPointF(30, 30));
        dragTo(before.bottomRight() + QPointF(60, 40));
        // Read while the button is down. The frame has grown but the log is still empty, so the
        // resize shows itself on the canvas before it is reported.
        const QRectF during = view.groupLayer("g")->modelFrame();
        EXPECT_GT(during.width(), before.width());
        EXPECT_GT(during.height(), before.height());
        EXPECT_TRUE(recorder->log.isEmpty());
        keep(view.grab().toImage(), "resize", appearance);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &escape);
        release(before.bottomRight() + QPointF(60, 40));
        // The second picture is about the landing card, so the selection of g and its marks are
        // taken away first.
        controller->selection().setSelectedGroupIds({});
        controller->selection().refreshGroupSelectionVisual();

        // A card dropped beside h is pulled in; a few frames later it is on its way, not yet there.
        view.apply(snapshot, {}, {}, false);
        controller->syncWithView();
        recorder->log.clear();
        const QRectF a = view.cardLayer("a")->modelFrame();
        const QPointF to(500 - 20, view.cardLayer("e")->modelFrame().center().y());
        press(a.center());
        dragTo(a.center() + QPointF(50, 50));
        dragTo(to);
        release(to);
        const CardLayer *layer = view.cardLayer("a");
        // The drawn place right after the drop, kept to measure how far the spring has come.
        const QPointF start = layer->presentationPosition();
        // Four frames of a sixtieth, about 0.07 seconds: long enough to have moved, too short to
        // have arrived. The two checks that follow hold the card between these limits.
        for (int i = 0; i < 4; ++i) {
            manual.clock->advance(1.0 / 60);
            manual.driver.tick();
        }
        const QPointF mid = layer->presentationPosition();
        EXPECT_GT(QLineF(mid, layer->position()).length(), 0.5);
        EXPECT_LT(QLineF(mid, layer->position()).length(), QLineF(start, layer->position()).length());
        keep(view.grab().toImage(), "landing", appearance);
        manual.clock->advance(1);
        manual.driver.tick();
        EXPECT_EQ(layer->presentationPosition(), layer->position());
        recorder->log.clear();
    }
}

TEST_F(CanvasDragGesturesTest, ACalendarBlockShowsTheDayLaneUnderTheCardAndTakesReferencesOnlyOnDays)
{
    // Tall enough for the block's lanes below the other groups.
    view.resize(1600, 1400);
    GroupRecord calendar;
    calendar.id = "k";
    calendar.name = "k";
    calendar.kind = GroupRecord::Kind::Calendar;
    calendar.x = 20;
    calendar.y = 740;
    BlockConfig config;
    config.calendar = CalendarBlockConfiguration(CalendarBlockConfiguration::Mode::Week,
                                                 *CalendarDay::fromRawValue(u"2026-12-14"));
    calendar.blockConfig = config;
    snapshot.groups.append(calendar);
    // The first layout is asked just for the block's size, which depends on its lanes. The size is
    // stored in the snapshot, and the lanes are read again from the finished record so they match
    // what the view draws.
    const QRectF blockFrame = DrawnFrames::flowLayoutResult(calendar, snapshot)->frame;
    snapshot.groups.last().w = blockFrame.width();
    snapshot.groups.last().h = blockFrame.height();
    view.apply(snapshot, {}, {}, false);
    controller->syncWithView();
    const QList<QRectF> lanes = DrawnFrames::flowLayoutResult(snapshot.groups.last(), snapshot)->laneFrames;
    // Lane 2 is read below, so there have to be at least three.
    ASSERT_GE(lanes.size(), 3);
    // Guards the rest of the test: a lane outside the drawn block would make the moves miss it and
    // fail for an unclear reason.
    ASSERT_TRUE(view.groupLayer("k")->modelFrame().contains(lanes[2].center()))
        << gestureRect(view.groupLayer("k")->modelFrame()).toStdString() << " " << gestureRect(lanes[2]).toStdString();

    press(centre("a"));
    dragTo(centre("a") + QPointF(30, 30));
    // Over the first day: its lane lights up, the block as a whole does not.
    dragTo(lanes[2].center());
    EXPECT_EQ(controller->highlightedGroupId(), QString("k"));
    EXPECT_EQ(controller->highlightedLane(), 2);
    EXPECT_FALSE(view.groupLayer("k")->highlighted());
    QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &ctrl);
    // Ctrl turns the drag into a copy by reference. A day accepts that, which the copy cursor
    // shows.
    EXPECT_TRUE(controller->pointerState().referenceDropAllowed);
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::DragCopyCursor);
    // "Earlier" is no day: a reference may not go there.
    dragTo(lanes[1].center(), Qt::ControlModifier);
    EXPECT_EQ(controller->highlightedLane(), 1);
    EXPECT_FALSE(controller->pointerState().referenceDropAllowed);
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::ForbiddenCursor);
    // Cancelled and then released, so the button is up again before the drops below begin.
    controller->cancelPointerSession();
    EXPECT_FALSE(controller->highlightedGroupId());
    EXPECT_FALSE(controller->highlightedLane());
    release(lanes[1].center());

    // Let go on a day, the card joins the block there; with Ctrl a reference of it does.
    for (const bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "copy" : "move");
        view.apply(snapshot, {}, {}, false);
        controller->syncWithView();
        recorder->log.clear();
        drag(centre("a"), lanes[2].center(), copy ? Qt::ControlModifier : Qt::NoModifier);
        EXPECT_EQ(sessionCase(), "idle");
        EXPECT_FALSE(controller->highlightedGroupId());
        ASSERT_FALSE(recorder->log.isEmpty());
        // The last line is taken because a press that changes the selection puts a "cards:a" line
        // ahead of the drop's report.
        EXPECT_TRUE(recorder->log.last().contains(copy ? "copyCards a:k" : "changes a->k")) << recorder->log.join('|').toStdString();
    }
}

TEST_F(CanvasDragGesturesTest, CardsReleasedOverTheDayDrawerGoBackAndNothingIsReported)
{
    // The day list floats over the canvas; what is let go over it does not land on the canvas behind it.
    CalendarDayDrawer *drawer = view.calendarDrawer();
    ASSERT_TRUE(drawer);
    const QPointF over = centre("b") + QPointF(0, 200);
    // The drawer is placed in the coordinates of the view, while viewPoint gives those of the
    // viewport, so the point is mapped from one to the other.
    const QPoint at = view.viewport()->mapTo(&view, view.viewPoint(over).toPoint());
    press(centre("a"));
    dragTo(centre("a") + QPointF(10, 10));
    // Opened once the drag is running, 200 by 200 and centred on the point of the drop, so the
    // release is sure to be over it.
    drawer->setGeometry(at.x() - 100, at.y() - 100, 200, 200);
    drawer->show();
    drawer->raise();
    dragTo(over);
    // The drag itself must not have closed the drawer, or the release would test an ordinary drop.
    ASSERT_FALSE(drawer->isHidden());
    release(over);
    EXPECT_EQ(sessionCase(), "idle");
    // Only the press's selection is heard; no move.
    EXPECT_EQ(recorder->log, QStringList({"cards:a"}));
    EXPECT_EQ(view.cardLayer("a")->position(), QPointF(20, 20));
    EXPECT_EQ(view.cardLayer("a")->currentInteraction(), CardLayer::InteractionState::Selected);

    // Beside the drawer the same drop lands.
    drawer->hide();
    recorder->log.clear();
    drag(centre("a"), over);
    // The card moves by the distance from a to b plus 200 down, from 20,20 to 320,220. It is still
    // selected, so the press adds no line.
    EXPECT_EQ(recorder->log, QStringList({"moveCards a@320,220 changes  raise a"}));
}

TEST_F(CanvasDragGesturesTest, EscapeCancelsADragOrAResizeAndNothingIsWritten)
{
    CanvasKeys keys(view, *controller);
    const auto escape = [this] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &key);
    };
    press(centre("a"));
    dragTo(centre("a") + QPointF(10, 0));
    dragTo(centre("e"));
    ASSERT_EQ(controller->highlightedGroupId(), QString("h"));
    escape();
    EXPECT_EQ(sessionCase(), "idle");
    EXPECT_FALSE(view.groupLayer("h")->highlighted());
    EXPECT_EQ(view.cardLayer("a")->position(), QPointF(20, 20));
    // The card stays selected: Escape went to the drag, not to the selection.
    EXPECT_EQ(controller->selection().selection(), QSet<QString>({"a"}));
    // It no longer looks lifted, and it is drawn at its own depth again.
    EXPECT_EQ(view.cardLayer("a")->currentInteraction(), CardLayer::InteractionState::Selected);
    EXPECT_EQ(view.cardLayer("a")->drawingZLift(), 0);
    // The button is still down in the real sequence of events, so moves keep coming after Escape.
    // They must not pick the card up again, and the release must not drop it.
    dragTo(centre("e") + QPointF(30, 0));
    release(centre("e") + QPointF(30, 0));
    EXPECT_EQ(recorder->log, QStringList({"cards:a"}));
    EXPECT_EQ(view.cardLayer("a")->position(), QPointF(20, 20));

    selectGroup("g");
    const QRectF frame = view.groupLayer("g")->modelFrame();
    press(frame.bottomRight());
    dragTo(frame.bottomRight() + QPointF(120, 80));
    // Makes sure the resize had really changed the frame, or the check that it goes back would
    // prove nothing.
    ASSERT_NE(view.groupLayer("g")->modelFrame(), frame);
    escape();
    EXPECT_EQ(view.groupLayer("g")->modelFrame(), frame);
    release(frame.bottomRight() + QPointF(120, 80));
    EXPECT_TRUE(recorder->log.isEmpty()) << recorder->log.join('|').toStdString();
}

TEST_F(CanvasDragGesturesTest, CtrlDuringACardDragLeavesGhostsAtOnceAndTheirReleaseTakesThemAway)
{
    press(centre("d"));
    dragTo(centre("d") + QPointF(20, 0));
    // Two moves so that the drag is running before Ctrl comes into play; without Ctrl there is no
    // ghost.
    dragTo(centre("d") + QPointF(300, 0));
    EXPECT_EQ(controller->referenceGhostCount(), 0);
    // Ctrl alone, without a pointer move: the copy shows at once.
    QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &ctrl);
    EXPECT_TRUE(controller->pointerState().copyingReferences);
    EXPECT_EQ(controller->referenceGhostCount(), 1);
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::DragCopyCursor);
    // The release of Ctrl still names Ctrl as held, because the event carries the state before it.
    // The canvas has to go by the key, not by the modifiers alone.
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
    QCoreApplication::sendEvent(&view, &up);
    EXPECT_FALSE(controller->pointerState().copyingReferences);
    EXPECT_EQ(controller->referenceGhostCount(), 0);
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::ArrowCursor);
    // Held again to the release: a copy, and the ghosts go with the drag.
    QCoreApplication::sendEvent(&view, &ctrl);
    EXPECT_EQ(controller->referenceGhostCount(), 1);
    release(centre("d") + QPointF(300, 0), Qt::ControlModifier);
    // The copy is reported for g, the card's own group, and there is no place in the line because
    // the original doesn't move.
    EXPECT_EQ(recorder->log.last(), "copyCards d:g");
    EXPECT_EQ(controller->referenceGhostCount(), 0);
}

TEST_F(CanvasDragGesturesTest, OurFormatsCountOnlyForTheDragUnderWay)
{
    press(centre("a"));
    dragTo(centre("a") + QPointF(100, 0));
    dragTo(QPointF(-200, 40));
    ASSERT_EQ(drags->started.size(), 1);
    // The drag isn't ended until later, so while the rows run the canvas still has a drag under
    // way whose one card is a.
    const QMimeData &ours = *drags->started.first().data;
    EXPECT_EQ(CanvasDragMime::canvasCardIds(ours), QStringList({"a"}));
    EXPECT_EQ(ours.urls(), QList<QUrl>({QUrl::fromLocalFile("/tmp/a.txt")}));

    // Stands for a widget of our own as the source. Qt gives no source for a drag from another
    // application, which is the null in the second row.
    QObject self;
    struct Row
    {
        const char *name;
        QObject *source;
        QStringList ids;
        bool ours;
    };
    // A drop is ours when two things hold: it has a source in our application, and the cards it
    // names are in the drag under way. Each of the last two rows breaks one of them.
    const QList<Row> rows = {
        {"our drag back over the canvas", &self, {"a"}, true},
        {"another application naming the same card", nullptr, {"a"}, false},
        {"our widget naming a card not in the drag", &self, {"b"}, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QMimeData data;
        QList<CanvasDragMime::Item> items;
        for (const QString &id : row.ids)
            items.append({QUrl::fromLocalFile("/tmp/" + id + ".txt"), id, std::nullopt});
        CanvasDragMime::write(data, items);
        const CanvasDragMime::Drop drop = controller->readDrop(data, row.source, Qt::CopyAction);
        EXPECT_EQ(drop.ours, row.ours);
        EXPECT_EQ(drop.canvasCardIds, row.ours ? row.ids : QStringList());
        // The files survive whoever the drop comes from, so a drop that isn't ours can still be
        // taken as files.
        EXPECT_EQ(drop.fileUrls.size(), row.ids.size());
    }
    // No shelf drag is ever under way here: shelf items named by any drag are taken as their files only.
    QMimeData shelf;
    CanvasDragMime::write(shelf, {{QUrl::fromLocalFile("/tmp/s.txt"), std::nullopt, QString("s1")}}, true);
    const CanvasDragMime::Drop shelfDrop = controller->readDrop(shelf, &self, Qt::CopyAction | Qt::MoveAction);
    EXPECT_FALSE(shelfDrop.ours);
    EXPECT_TRUE(shelfDrop.shelfItemIds.isEmpty());
    EXPECT_FALSE(shelfDrop.shelfGroupDrag);
    EXPECT_EQ(shelfDrop.fileUrls.size(), 1);
    drags->ended();
    // Once the drag is over nothing is ours any more.
    QMimeData late;
    CanvasDragMime::write(late, {{QUrl::fromLocalFile("/tmp/a.txt"), QString("a"), std::nullopt}});
    EXPECT_FALSE(controller->readDrop(late, &self, Qt::CopyAction).ours);
}

TEST_F(CanvasDragGesturesTest, ShelfItemsOfTheShelfDragUnderWayGoToTheSpaceOthersAreFiles)
{
    // What the shelf panel puts on a drag of a whole shelf group, and registers while the drag runs.
    QMimeData data;
    CanvasDragMime::write(data, {{QUrl::fromLocalFile("/tmp/x.txt"), std::nullopt, QString("s1")},
                                 {QUrl::fromLocalFile("/tmp/y.txt"), std::nullopt, QString("s2")}},
                          true);
    // Registers the shelf's drag for the whole process, which is why it has to be ended with its
    // token further down. The checks in between don't stop the test, so a failure can't leave it
    // registered.
    const quint64 token = CanvasDragMime::beginActiveDrag({{}, {"s1", "s2"}, false, true});
    QObject panel;
    struct Row
    {
        const char *name;
        QObject *source;
        Qt::KeyboardModifiers modifiers;
        Qt::DropAction action;
        QString logged;
    };
    const QList<Row> rows = {
        {"a plain drop moves the items", &panel, Qt::NoModifier, Qt::MoveAction,
         "shelfDrop s1,s2 x.txt,y.txt group move @100,120"},
        {"Ctrl copies them", &panel, Qt::ControlModifier, Qt::CopyAction,
         "shelfDrop s1,s2 x.txt,y.txt group copy @100,120"},
        // Another program carrying our formats cannot move our items: its drop is its files.
        {"a foreign drag with our formats", nullptr, Qt::NoModifier, Qt::CopyAction, "externalDrop 2"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        recorder->log.clear();
        // What is promised while hovering and what is performed on the drop have to be the same
        // action, so the row's one value is checked against both.
        EXPECT_EQ(controller->evaluateDrop(data, row.source, Qt::CopyAction | Qt::MoveAction, row.modifiers), row.action);
        // Starts as ignore, so the check that follows can only pass if performDrop writes the
        // action it took.
        Qt::DropAction performed = Qt::IgnoreAction;
        EXPECT_TRUE(controller->performDrop(data, row.source, QPointF(100, 120), row.modifiers, &performed));
        EXPECT_EQ(performed, row.action);
        EXPECT_EQ(recorder->log, QStringList{row.logged});
    }
    // A drop the space refuses reports no action.
    recorder->log.clear();
    recorder->shelfDropTaken = false;
    EXPECT_FALSE(controller->performDrop(data, &panel, QPointF(100, 120)));
    // Once the shelf's drag has ended, the same data from our own widget is only files.
    CanvasDragMime::endActiveDrag(token);
    recorder->log.clear();
    EXPECT_TRUE(controller->performDrop(data, &panel, QPointF(100, 120)));
    EXPECT_EQ(recorder->log, QStringList{"externalDrop 2"});
}

TEST_F(CanvasDragGesturesTest, DropsFromElsewhereAreTakenAsFilesOnlyWhileEditsAreAllowed)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/new.txt")});
    // Another client's drag naming one of our cards is still only its files.
    data.setData(CanvasDragMime::canvasCardIdFormat().toUtf8(), "[\"a\"]");
    // The source offers both, and the canvas chooses to copy: files from elsewhere are not moved.
    EXPECT_EQ(controller->evaluateDrop(data, nullptr, Qt::CopyAction | Qt::MoveAction, {}), Qt::CopyAction);
    recorder->allowsEdits = false;
    EXPECT_EQ(controller->evaluateDrop(data, nullptr, Qt::CopyAction | Qt::MoveAction, {}), Qt::IgnoreAction);
    EXPECT_FALSE(controller->performDrop(data, nullptr, QPointF(100, 100)));
    // Text without a URL has nothing to take as a file, so it is refused even though edits are
    // allowed again.
    QMimeData text;
    text.setText("words");
    recorder->allowsEdits = true;
    EXPECT_EQ(controller->evaluateDrop(text, nullptr, Qt::CopyAction, {}), Qt::IgnoreAction);
}


// Several selected cards let go together end where the same cards let go one at a time end: the same places and
// groups reported, the same places and stacking shown once the store's answer has landed and settled, nothing left
// lifted, and the selection as it was. Shift holds snapping off, which moves a selection by its pressed card alone.
// Each case is a fresh canvas; the cards go one at a time from the bottom of the stack up.
TEST(CanvasDragManyCardsTest, ADropOfManyCardsEndsAsTheSameDropsCardByCard)
{
    struct Case
    {
        const char *name;
        QStringList cards;
        QList<QPointF> places;
        std::optional<QString> group; // where the cards start
        QPointF offset;
    };
    // The offsets lead clear of the cards' start: m1 goes from 20,200 to 27,760, below the groups
    // that end at 700; from 60,460 to 540,520 inside h; and from 60,460 to 1160,60, above the flow
    // block.
    const Case cases[] = {
        {"loose cards onto open canvas",
         {"m1", "m2", "m3", "m4"},
         {QPointF(20, 200), QPointF(280, 200), QPointF(540, 200), QPointF(760, 230)},
         std::nullopt,
         QPointF(7, 560)},
        {"cards of one group into the next",
         {"m1", "m2"},
         {QPointF(60, 460), QPointF(240, 470)},
         QString("g"),
         QPointF(480, 60)},
        {"cards of a group, one over another, out onto open canvas",
         {"m1", "m2", "m3"},
         {QPointF(60, 460), QPointF(240, 470), QPointF(100, 540)},
         QString("g"),
         QPointF(1100, -400)},
    };
    struct End
    {
        // One line per card, in stacking order from the lowest up, so the position in the list is
        // itself part of what is compared.
        QStringList cards;  // each card's place, group, stacking rank, interaction and turn
        QStringList moves;  // every drop's report
        QSet<QString> selection;
    };
    const auto run = [](const Case &c, bool together) {
        // The fixture is built by hand, as one test needs several fresh canvases. It can't be made
        // directly because gtest leaves TestBody pure virtual, hence the empty one.
        struct Canvas : CanvasDragGesturesTest
        {
            void TestBody() override {}
        } t;
        // Added after a, b, d and e, so these cards lie above them. In g the card m1 starts at the
        // same place as d, and the press reaches m1 because it is on top.
        for (int i = 0; i < c.cards.size(); ++i)
            t.addCard(c.cards[i], c.places[i].x(), c.places[i].y(), c.group);
        t.view.apply(t.snapshot, {}, {}, false);
        t.controller->syncWithView();
        const QSet<QString> all(c.cards.cbegin(), c.cards.cend());
        End end;
        // The store's answer to a move: the places and groups reported, the raised cards above all the others in
        // the order they had; the view then lands on it and settles.
        const auto answer = [&] {
            for (const QString &line : std::as_const(t.recorder->log)) {
                if (!line.startsWith("moveCards "))
                    continue;
                end.moves.append(line);
                // Takes the recorder's line apart again. "moveCards d@1160,60 changes d->none
                // raise d" gives the place "d@1160,60", the change "d->none" and the raised card
                // d, so the format written by the recorder and this parsing have to change
                // together.
                const QString places = line.section("moveCards ", 1).section(" changes ", 0, 0);
                const QString changes = line.section(" changes ", 1).section(" raise ", 0, 0);
                const QStringList raised = line.section(" raise ", 1).split(',', Qt::SkipEmptyParts);
                // Holds pointers into the snapshot's cards, so no card may be added or removed
                // until the depths below are written.
                QList<CardRecord *> lifted;
                qint64 top = 0;
                for (CardRecord &card : t.snapshot.cards) {
                    // Ends up one above the highest card. With four cards at 4 to 7 over the
                    // fixture's 0 to 3 it is 8, so a joint drop gives them 8 to 11, the same as
                    // four single drops from the bottom up.
                    top = std::max<qint64>(top, card.zOrder + 1);
                    for (const QString &place : places.split(' ', Qt::SkipEmptyParts)) {
                        if (place.section('@', 0, 0) == card.id) {
                            card.x = place.section('@', 1).section(',', 0, 0).toDouble();
                            card.y = place.section('@', 1).section(',', 1, 1).toDouble();
                        }
                    }
                    for (const QString &change : changes.split(',', Qt::SkipEmptyParts)) {
                        if (change.section("->", 0, 0) == card.id) {
                            const QString group = change.section("->", 1);
                            card.groupId = group == u"none" ? std::nullopt : std::optional<QString>(group);
                        }
                    }
                    if (raised.contains(card.id))
                        lifted.append(&card);
                }
                // Sorted by the old depth, so raised cards keep their order among themselves
                // whatever order the report names them in.
                std::stable_sort(lifted.begin(), lifted.end(),
                                 [](const CardRecord *a, const CardRecord *b) { return a->zOrder < b->zOrder; });
                for (CardRecord *card : lifted)
                    card->zOrder = top++;
            }
            // Without this the answer to the next single drop would read the earlier moves again
            // and count them twice.
            t.recorder->log.clear();
            t.view.apply(t.snapshot, {}, {}, true);
            // Two seconds and one tick let the landing finish, so the comparison sees cards at
            // rest.
            t.manual.clock->advance(2);
            t.manual.driver.tick();
        };
        if (together) {
            t.controller->selection().setSelection(all, false);
            const QPointF from = t.centre(c.cards.first());
            // Pressing the first card moves the whole selection. Shift comes with the last move
            // and the release, after the press, so it holds snapping off without changing what is
            // selected.
            t.drag(from, from + c.offset, Qt::ShiftModifier);
            answer();
        } else {
            for (const QString &card : c.cards) {
                t.controller->selection().setSelection({card}, false);
                const QPointF from = t.centre(card);
                t.drag(from, from + c.offset, Qt::ShiftModifier);
                answer();
                EXPECT_EQ(t.controller->selection().selection(), QSet<QString>({card}));
            }
            // Selects the same cards as the joint run. The interaction state is part of each
            // card's line, so without this the two ends would differ for a reason that has nothing
            // to do with the drops.
            t.controller->selection().setSelection(all, false);
        }
        end.selection = t.controller->selection().selection();
        EXPECT_EQ(t.sessionCase(), "idle");
        // Stacking as ranks among every card of the canvas, drawn as the view draws them.
        QStringList byDepth;
        for (const CardRecord &card : std::as_const(t.snapshot.cards))
            byDepth.append(card.id);
        // Sorts by the depth the view draws at and keeps just the order, since the depth numbers
        // themselves don't have to agree between the two runs.
        std::stable_sort(byDepth.begin(), byDepth.end(), [&t](const QString &a, const QString &b) {
            return t.view.cardLayer(a)->drawingZPosition() < t.view.cardLayer(b)->drawingZPosition();
        });
        for (const QString &id : std::as_const(byDepth)) {
            const CardLayer &layer = *t.view.cardLayer(id);
            const QPointF at = layer.position();
            const auto record = std::find_if(t.snapshot.cards.cbegin(), t.snapshot.cards.cend(),
                                             [&id](const CardRecord &card) { return card.id == id; });
            // The last two values show leftovers of a drag: "turned 1" for a card still tilted or
            // otherwise transformed, and a lift other than 0 for one still drawn above its own
            // depth.
            end.cards.append(QStringLiteral("%1@%2,%3 in %4 state %5 turned %6 lift %7")
                                 .arg(id)
                                 .arg(at.x())
                                 .arg(at.y())
                                 .arg(record->groupId.value_or("none"))
                                 .arg(int(layer.currentInteraction()))
                                 .arg(!layer.presentationTransform().isIdentity())
                                 .arg(layer.drawingZPosition() - layer.zPosition()));
        }
        return end;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const End together = run(c, true);
        const End oneByOne = run(c, false);
        EXPECT_EQ(together.cards, oneByOne.cards) << together.cards.join(" | ").toStdString() << "\n"
                                                  << oneByOne.cards.join(" | ").toStdString();
        EXPECT_EQ(together.selection, oneByOne.selection);
        // One report for the drop of them all, which says of each card what its own drop said.
        ASSERT_EQ(together.moves.size(), 1) << together.moves.join(" | ").toStdString();
        // Checked before the loop reads the single reports by index, one for each card in the
        // order they were dropped.
        ASSERT_EQ(oneByOne.moves.size(), c.cards.size()) << oneByOne.moves.join(" | ").toStdString();
        // Splitting at spaces gives whole places such as "m1@27,760", so the search below matches
        // a complete entry and not the beginning of a longer number.
        const QStringList all = together.moves.first().section(" changes ", 0, 0).split(' ');
        for (int i = 0; i < c.cards.size(); ++i) {
            const QString &alone = oneByOne.moves[i];
            const QString place = alone.section(' ', 1, 1);
            EXPECT_TRUE(place.startsWith(c.cards[i] + "@")) << alone.toStdString();
            EXPECT_TRUE(all.contains(place)) << place.toStdString() << " in " << together.moves.first().toStdString();
            // Between " changes " and " raise" stands this card's own change, or nothing for a
            // loose card that stays loose.
            const QString change = alone.section(" changes ", 1).section(" raise", 0, 0);
            EXPECT_TRUE(together.moves.first().contains(change)) << change.toStdString();
        }
    }
}

} // namespace
} // namespace zelvo
