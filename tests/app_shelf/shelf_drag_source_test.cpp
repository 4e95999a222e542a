/*
 * Drives the shelf row's drag view with hand-made mouse events and checks what a press, a move and
 * a release lead to. The fixture wires the view to a fake selection model and to a recorder
 * standing in for the drag session, so a whole drag runs and ends while the move event is being
 * sent, with an outcome the test picks. The view's callbacks land as strings in one shared list,
 * which lets tests check their order as well as their content. The recorder reads the drag's data
 * during the run, because its registration as our own is gone once the drag ends.
 */
#include "app/shelf/shelf_drag_source.h"

#include "kit/canvas_interaction/canvas_drag_mime.h"
#include "tests/support/qstring_printer.h"

#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// The tests compare these URLs only; none of them creates a file at the path.
QUrl shelfDragFile(const QString &name)
{
    return QUrl::fromLocalFile("/tmp/shelf-drag/" + name);
}

/// Three items a, b, c in shelf order; the selection and what a drag carries as the panel model answers.
class FakeShelfSelection final : public ShelfDragSelectionModel
{
public:
    QStringList order{"a", "b", "c"};
    QSet<QString> selected;
    QStringList calls;

    // An unselected item replaces the selection, while a selected one leaves it alone, so a press
    // on b with a, b and c selected can still drag all three. The modifiers are recorded but do
    // not extend anything here.
    void select(const QString &itemID, Qt::KeyboardModifiers modifiers) override
    {
        calls.append(QStringLiteral("select %1 %2").arg(itemID).arg(int(modifiers)));
        if (!selected.contains(itemID))
            selected = {itemID};
    }
    // Narrows even when the item is already selected, which select does not do. That difference
    // lets the tests tell which of the two the view called.
    void selectOnly(const QString &itemID) override
    {
        calls.append("selectOnly " + itemID);
        selected = {itemID};
    }
    void selectAll() override { calls.append("selectAll"); }
    QList<ShelfDragPayload> dragPayloads(const QString &fromItemID) const override
    {
        QList<ShelfDragPayload> payloads;
        for (const QString &id : order) {
            // A selected origin carries the whole selection in the order of the list; an
            // unselected one carries just itself. With a and c selected, a drag from c gives a and
            // c, and a drag from b gives b alone.
            if (selected.contains(fromItemID) ? selected.contains(id) : id == fromItemID)
                payloads.append({id, shelfDragFile(id + ".txt")});
        }
        return payloads;
    }
    bool containsItem(const QString &itemID) const override { return order.contains(itemID); }
};

/// Keeps each drag instead of running it, with what was registered as ours while it ran.
class ShelfDragRecorder final : public ShelfDragSessionStarting
{
public:
    struct Run
    {
        QList<QUrl> urls;
        QStringList ids;
        bool groupFlag = false;
        Qt::DropActions supported;
        bool hasPicture = false;
        // A copy taken during the run; empty if the drag was not registered by then.
        std::optional<CanvasDragMime::ActiveDrag> registered;
        /// How a canvas of ours reads the drag's data from our own widget while it runs.
        CanvasDragMime::Drop readAsOurs;
    };
    QList<Run> runs;
    // By default the drag ends as a move inside this program, which the fixture logs as "inside".
    // With false as the second value the end callback receives file paths instead.
    Ended answer{Qt::MoveAction, true};
    // Lets a test change things in the middle of a drag, before the view learns how it ended.
    std::function<void()> whileRunning;

    Ended run(QWidget &, std::unique_ptr<QMimeData> data, const QPixmap &picture, QPoint,
              Qt::DropActions supported) override
    {
        Run run;
        run.urls = data->urls();
        run.ids = CanvasDragMime::shelfItemIds(*data);
        run.groupFlag = CanvasDragMime::isShelfGroupDrag(*data);
        run.supported = supported;
        run.hasPicture = !picture.isNull();
        // Nothing in the recorder registers the drag, so a value here shows that the caller did so
        // before it called run.
        run.registered = CanvasDragMime::activeDrag();
        run.readAsOurs = CanvasDragMime::read(*data, true, supported);
        runs.append(run);
        // Called after the recording is complete, since the hook may delete the view that started
        // this drag.
        if (whileRunning)
            whileRunning();
        return answer;
    }
};

class ShelfDragSourceTest : public ::testing::Test
{
public:
    ShelfDragSourceTest()
    {
        row.resize(300, 44);
        // The recorder must be in place before the first mouse event, otherwise a move could start
        // a real drag session and wait for a drop.
        view = new ShelfItemDragSourceView(&row);
        view->resize(300, 44);
        view->setDragSessionStarter(recorder);
        configure(QString("b"));
        row.show();
    }

    // Replaces everything the view was told before. A row passes its item id; a group header
    // passes no id, asGroup set and its members as payloads.
    void configure(std::optional<QString> itemID, bool asGroup = false, QList<ShelfDragPayload> payloads = {})
    {
        ShelfItemDragSurface surface;
        surface.itemID = std::move(itemID);
        surface.asGroup = asGroup;
        surface.payloads = std::move(payloads);
        surface.selectionModel = model;
        // Reads the fixture's mask when asked, so a test can change it between drags without
        // configuring again.
        surface.operationMask = [this] { return mask; };
        surface.toolTip = "tip";
        surface.onDraggingActiveChanged = [this](const QStringList &ids, bool active) {
            events.append(QStringLiteral("active %1 %2").arg(ids.join(','), active ? "on" : "off"));
        };
        surface.onDragEnded = [this](const QStringList &ids, Qt::DropAction action,
                                     const std::optional<QHash<QString, QString>> &external) {
            QStringList paths;
            // Paths are looked up in the order of ids because a QHash has no fixed order. An id
            // without an entry gives an empty path, which would show up in the logged string.
            if (external) {
                for (const QString &id : ids)
                    paths.append(external->value(id));
            }
            events.append(QStringLiteral("ended %1 %2 %3")
                              .arg(ids.join(','))
                              .arg(int(action))
                              .arg(external ? paths.join(',') : QStringLiteral("inside")));
        };
        surface.onDismissPreview = [this] { events.append("dismissPreview"); };
        surface.onPreviewHover = [this](QWidget &) { events.append("hover"); };
        view->configure(surface);
    }

    void send(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Qt's buttons() describes the state after the event: none on a release, still the held
        // one during a move. The move itself names no button as its cause, hence NoButton for it
        // below.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(at), QPointF(view->mapTo(view->window(), at)),
                          QPointF(view->mapToGlobal(at)), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                          modifiers);
        // Delivered synchronously, so a drag started by this event, with its callbacks, is over
        // when the call returns.
        QCoreApplication::sendEvent(view, &event);
    }

    QWidget row;
    // Owned by row as its child. A test may delete it early, since Qt then takes it off row's
    // child list, but it must also clear this pointer.
    ShelfItemDragSourceView *view = nullptr;
    std::shared_ptr<FakeShelfSelection> model = std::make_shared<FakeShelfSelection>();
    std::shared_ptr<ShelfDragRecorder> recorder = std::make_shared<ShelfDragRecorder>();
    Qt::DropActions mask = Qt::CopyAction | Qt::MoveAction;
    QStringList events;
};

TEST_F(ShelfDragSourceTest, ADragFromASelectedItemCarriesTheWholeSelectionAsOurs)
{
    // The view stands for b, so the press lands on an item that is already selected.
    model->selected = {"a", "b", "c"};
    send(QEvent::MouseButtonPress, QPoint(40, 20));
    send(QEvent::MouseMove, QPoint(44, 20));
    ASSERT_EQ(recorder->runs.size(), 1);
    const ShelfDragRecorder::Run &run = recorder->runs.first();
    // One item per file, in shelf order, each with its own id; only the first file's icon is drawn.
    EXPECT_EQ(run.urls, (QList<QUrl>{shelfDragFile("a.txt"), shelfDragFile("b.txt"), shelfDragFile("c.txt")}));
    EXPECT_EQ(run.ids, (QStringList{"a", "b", "c"}));
    EXPECT_FALSE(run.groupFlag);
    EXPECT_TRUE(run.hasPicture);
    // While it runs the drag is the process's drag under way, so a canvas of ours honours its ids.
    ASSERT_TRUE(run.registered.has_value());
    EXPECT_EQ(run.registered->shelfItemIds, (QSet<QString>{"a", "b", "c"}));
    EXPECT_TRUE(run.readAsOurs.ours);
    EXPECT_EQ(run.readAsOurs.shelfItemIds, (QStringList{"a", "b", "c"}));
    // Once it has ended nothing is ours any more, and the source keeps nothing of it.
    EXPECT_FALSE(CanvasDragMime::activeDrag().has_value());
    EXPECT_TRUE(view->sessionItemIDs().isEmpty());
    // The preview goes first, then the drag is announced as active, and the active state is taken
    // back before the end is reported.
    EXPECT_EQ(events, (QStringList{"dismissPreview", "active a,b,c on", "active a,b,c off",
                                   QStringLiteral("ended a,b,c %1 inside").arg(int(Qt::MoveAction))}));
    // The press kept the selection; the drag did not narrow it on release.
    send(QEvent::MouseButtonRelease, QPoint(44, 20));
    EXPECT_EQ(model->selected, (QSet<QString>{"a", "b", "c"}));
}

TEST_F(ShelfDragSourceTest, ADragStartsAtFourPoints)
{
    struct Case
    {
        QPoint by;
        bool starts;
    };
    // The lengths are about 3.6, 3, 4 and 4.2, so straight-line distance decides. (-3, -3) starts
    // although neither axis reaches 4, and (3, 2) does not although its two parts add up to 5.
    const Case cases[] = {{QPoint(3, 2), false}, {QPoint(0, 3), false}, {QPoint(0, 4), true}, {QPoint(-3, -3), true}};
    for (const Case &c : cases) {
        recorder->runs.clear();
        send(QEvent::MouseButtonPress, QPoint(40, 20));
        send(QEvent::MouseMove, QPoint(40, 20) + c.by);
        EXPECT_EQ(recorder->runs.size(), c.starts ? 1 : 0) << c.by.x() << "," << c.by.y();
        // Ends the gesture, so that the next case measures from its own press.
        send(QEvent::MouseButtonRelease, QPoint(40, 20) + c.by);
    }
}

// The fake's select leaves the selection alone when b is already in it, so narrowing to b has to
// come from selectOnly. It has to wait for the release, because narrowing on the press would
// reduce a drag of three items to one.
TEST_F(ShelfDragSourceTest, AClickWithoutDragNarrowsTheSelectionUnlessItExtendedIt)
{
    struct Case
    {
        Qt::KeyboardModifiers modifiers;
        QSet<QString> after;
    };
    const Case cases[] = {
        {Qt::NoModifier, {"b"}},
        {Qt::ShiftModifier, {"a", "b", "c"}},
        {Qt::ControlModifier, {"a", "b", "c"}},
    };
    for (const Case &c : cases) {
        model->selected = {"a", "b", "c"};
        send(QEvent::MouseButtonPress, QPoint(40, 20), Qt::LeftButton, c.modifiers);
        send(QEvent::MouseButtonRelease, QPoint(40, 20), Qt::LeftButton, c.modifiers);
        EXPECT_EQ(model->selected, c.after) << int(c.modifiers);
        EXPECT_TRUE(recorder->runs.isEmpty());
    }
}

TEST_F(ShelfDragSourceTest, AGroupHeaderDragsEveryMemberMarkedAsAGroup)
{
    // The fake model does not know m1 and m2, so their ids in the drag can only come from the
    // payloads.
    configure(std::nullopt, true, {{"m1", shelfDragFile("one.pdf")}, {"m2", shelfDragFile("two.pdf")}});
    send(QEvent::MouseButtonPress, QPoint(40, 20));
    send(QEvent::MouseMove, QPoint(60, 20));
    ASSERT_EQ(recorder->runs.size(), 1);
    const ShelfDragRecorder::Run &run = recorder->runs.first();
    EXPECT_EQ(run.ids, (QStringList{"m1", "m2"}));
    EXPECT_TRUE(run.groupFlag);
    ASSERT_TRUE(run.registered.has_value());
    EXPECT_TRUE(run.registered->shelfGroupDrag);
    EXPECT_TRUE(run.readAsOurs.shelfGroupDrag);
    // A header changes no selection.
    EXPECT_TRUE(model->calls.isEmpty());
}

TEST_F(ShelfDragSourceTest, TheDragOffersWhatTheShelfsBehaviourAllowsAndReportsWhereItWent)
{
    struct Case
    {
        Qt::DropActions mask;
        // The second value is false in each case: the drag did not end inside this program, so the
        // callback gets a path for each id, even after a cancel.
        ShelfDragSessionStarting::Ended ended;
        QString reported;
    };
    const Case cases[] = {
        // "copy": a file manager is offered copy only; the items stay, the paths let nothing be watched.
        {Qt::CopyAction, {Qt::CopyAction, false},
         QStringLiteral("ended b %1 /tmp/shelf-drag/b.txt").arg(int(Qt::CopyAction))},
        // "move": a file manager may move; the model watches the file it had when the drag began.
        {Qt::CopyAction | Qt::MoveAction, {Qt::MoveAction, false},
         QStringLiteral("ended b %1 /tmp/shelf-drag/b.txt").arg(int(Qt::MoveAction))},
        // Cancelled.
        {Qt::CopyAction | Qt::MoveAction, {Qt::IgnoreAction, false},
         QStringLiteral("ended b %1 /tmp/shelf-drag/b.txt").arg(int(Qt::IgnoreAction))},
    };
    for (const Case &c : cases) {
        mask = c.mask;
        recorder->runs.clear();
        recorder->answer = c.ended;
        events.clear();
        send(QEvent::MouseButtonPress, QPoint(40, 20));
        send(QEvent::MouseMove, QPoint(50, 20));
        ASSERT_EQ(recorder->runs.size(), 1);
        EXPECT_EQ(recorder->runs.first().supported, c.mask);
        ASSERT_FALSE(events.isEmpty());
        // Only the last event is compared, as the preview and active notices come before it.
        EXPECT_EQ(events.last(), c.reported);
        send(QEvent::MouseButtonRelease, QPoint(50, 20));
    }
}

TEST_F(ShelfDragSourceTest, ARowRebuiltWhileItsDragRunsStillReportsTheEnd)
{
    // A move onto a canvas reloads the shelf during the drag, and the rows are made anew.
    recorder->whileRunning = [this] {
        // The view dies while its own mouse handler is still on the stack. The calls after the run
        // therefore have to work from state that does not live in the view.
        delete view;
        view = nullptr;
    };
    send(QEvent::MouseButtonPress, QPoint(40, 20));
    send(QEvent::MouseMove, QPoint(50, 20));
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(events, (QStringList{"dismissPreview", "active b on", "active b off",
                                   QStringLiteral("ended b %1 inside").arg(int(Qt::MoveAction))}));
    EXPECT_FALSE(CanvasDragMime::activeDrag().has_value());
}

TEST_F(ShelfDragSourceTest, WithoutTheModelTheRowDragsItsOwnPayloadsAndSelectsNothing)
{
    // The file name tells the two sources apart: the fake model would offer b.txt, the row's own
    // payload is own.txt.
    configure(QString("b"), false, {{"b", shelfDragFile("own.txt")}});
    model.reset();
    send(QEvent::MouseButtonPress, QPoint(40, 20));
    send(QEvent::MouseMove, QPoint(50, 20));
    ASSERT_EQ(recorder->runs.size(), 1);
    EXPECT_EQ(recorder->runs.first().urls, QList<QUrl>{shelfDragFile("own.txt")});
}

TEST_F(ShelfDragSourceTest, TheRemoveButtonSquareReachesTheButtonAndASecondaryClickClosesThePreview)
{
    auto *button = new QPushButton(&row);
    const QRect square = view->removeButtonSquare();
    // The square sits 12 in from the top and right edges and is 20 wide, so in a row 300 wide it
    // starts at x 268.
    EXPECT_EQ(square, QRect(300 - 12 - 20, 12, 20, 20));
    button->setGeometry(square);
    button->show();
    // With the view on top, childAt finds the button only if the view leaves that square open. The
    // second lookup shows that the rest of the row still belongs to the view.
    view->raise();
    EXPECT_EQ(row.childAt(square.center()), button);
    EXPECT_EQ(row.childAt(QPoint(40, 20)), view);

    send(QEvent::MouseButtonPress, QPoint(40, 20), Qt::RightButton);
    EXPECT_EQ(events, QStringList{"dismissPreview"});
    EXPECT_TRUE(model->calls.isEmpty());
    // Without a remembered press point, a later move has nothing to measure a drag from.
    EXPECT_FALSE(view->mouseDownLocation().has_value());
}

} // namespace
} // namespace zelvo
