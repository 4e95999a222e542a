// Cards are drawn where they are hit: the session window sits under a menu bar, as in the application, and every
// visible card is found in the window's picture exactly at its frame (at full and at half zoom, calendar chips
// included), and a click on its centre selects it.

#include "app/window/canvas_area.h"
#include "app/window/canvas_host_view.h"
#include "app/window/opening_preview.h"
#include "app/window/session_window.h"
#include "app/window/session_window_localization.h"
#include "kit/canvas_view/canvas_controller.h"
#include "kit/canvas_view/canvas_selection.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/group_layer.h"
#include "kit/canvas_view/layer_item.h"
#include "kit/database/block_config.h"
#include "kit/database/calendar_block_configuration.h"
#include "kit/database/database.h"
#include "kit/store/session_store.h"
#include "tests/app/window/session_window_screenshot_fixture.h"

#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <limits>

namespace zelvo::test {
namespace {

class SessionWindowCardPlacementTest : public SessionWindowScreenshotFixture
{
protected:
    /// A named group of four cards, three loose cards, a flow block of three cards right of them and a month
    /// calendar block whose Tuesday 3 March holds two chips (the next week's row right below it).
    QString placementSpace()
    {
        const QString trip = addGroup(sessionId, QStringLiteral("京都旅行 · 照片"), QRectF(40, 60, 560, 360));
        for (int i = 0; i < 4; ++i)
            addCard(sessionId, addRef(sessionId, QStringLiteral("/files/京都/清水寺_%1.jpg").arg(i)),
                    60 + (i % 3) * 180, 100 + (i / 3) * 200, trip);
        for (int i = 0; i < 3; ++i)
            addCard(sessionId, addRef(sessionId, QStringLiteral("/files/loose_%1.txt").arg(i)), 660 + i * 180, 100);
        const QString flow = addGroup(sessionId, QStringLiteral("审阅"), QRectF(1300, 60, 900, 500));
        SessionStore(queue).setGroupKind(flow, GroupRecord::Kind::Flow, BlockConfig::defaultFlow(), sessionId);
        for (int i = 0; i < 3; ++i)
            addCard(sessionId, addRef(sessionId, QStringLiteral("/files/合同_%1.pdf").arg(i)), 0, 0, flow);
        const QString block = addGroup(sessionId, QStringLiteral("三月"), QRectF(40, 620, 1176, 800));
        BlockConfig config;
        config.calendar = CalendarBlockConfiguration(CalendarBlockConfiguration::Mode::Month,
                                                     *CalendarDay::fromRawValue(u"2026-03-01"));
        SessionStore(queue).setGroupKind(block, GroupRecord::Kind::Calendar, config, sessionId);
        for (int i = 0; i < 2; ++i) {
            const QString card = addCard(
                sessionId, addRef(sessionId, QStringLiteral("/files/会议纪要_%1.md").arg(i)), 0, 0, block);
            queue->write([&](Database &db) {
                db.execute("UPDATE cards SET slot = '2026-03-03', slot_order = ? WHERE id = ?", {i, card});
            });
            chips.append(card);
        }
        return sessionId;
    }

    /// Runs the event loop until `done` holds (false after ten seconds).
    static bool spinUntil(const std::function<bool()> &done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > 10000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    QStringList chips;
};

/// The card's own painting, alone, at `scale`: what the window must show inside the card's frame.
QImage paintedAlone(CardLayer &layer, double scale)
{
    const QSizeF size = layer.boundsSize() * scale;
    QImage image(QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    layer.paint(painter);
    return image;
}

/// The mean colour difference between the card's own painting and the window's picture with the painting's top-left
/// at `at`, over the painting's opaque inside (a 3-pixel rim left out for edge smoothing).
double difference(const QImage &alone, const QImage &window, QPoint at)
{
    double sum = 0;
    int count = 0;
    for (int y = 3; y < alone.height() - 3; y += 2) {
        for (int x = 3; x < alone.width() - 3; x += 2) {
            const QRgb own = alone.pixel(x, y);
            const QPoint p = at + QPoint(x, y);
            if (qAlpha(own) < 255 || !window.rect().contains(p))
                continue;
            const QRgb shown = window.pixel(p);
            sum += std::abs(qRed(own) - qRed(shown)) + std::abs(qGreen(own) - qGreen(shown))
                + std::abs(qBlue(own) - qBlue(shown));
            ++count;
        }
    }
    return count == 0 ? std::numeric_limits<double>::infinity() : sum / count;
}

/// Checks that every card wholly inside the canvas's view is drawn in `picture` (of `window`) exactly at its frame;
/// answers the cards checked.
QStringList expectCardsAtTheirFrames(const QWidget &window, const CanvasView &view, const QImage &grabbed)
{
    const QImage picture = grabbed.convertToFormat(QImage::Format_ARGB32);
    const QWidget *viewport = view.viewport();
    const QRectF shown = QRectF(viewport->rect()).adjusted(4, 4, -4, -4);
    QStringList checked;
    for (const QString &id : view.attachedCardIds()) {
        CardLayer *layer = view.cardLayer(id);
        if (!layer || layer->isHidden())
            continue;
        const QRectF frame = layer->modelFrame();
        const QRectF inView(view.viewPoint(frame.topLeft()), view.viewPoint(frame.bottomRight()));
        if (!shown.contains(inView))
            continue;
        SCOPED_TRACE(id.toStdString());
        // Drawn at its frame: of the places around it, the card's own painting matches the frame's best.
        const QImage alone = paintedAlone(*layer, view.viewportScale());
        const QPoint at = viewport->mapTo(&window, inView.topLeft().toPoint());
        // A card at a half-pixel place may land a pixel either way.
        QPoint bestShift;
        double best = std::numeric_limits<double>::infinity();
        for (int dy = -32; dy <= 32; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const double d = difference(alone, picture, at + QPoint(dx, dy));
                if (d < best) {
                    best = d;
                    bestShift = QPoint(dx, dy);
                }
            }
        }
        EXPECT_LE(std::abs(bestShift.y()), 1) << "drawn " << bestShift.y() << " px below its frame";
        EXPECT_LT(best, 12) << "not found near its frame";
        checked.append(id);
    }
    return checked;
}

TEST_F(SessionWindowCardPlacementTest, CardsAreDrawnAndHitAtTheirFramesUnderAMenuBar)
{
    const QString space = placementSpace();
    ScreenshotWindowModel model;
    model.thumbnails = thumbnails;
    QMainWindow main;
    QMenu *file = main.menuBar()->addMenu(QStringLiteral("文件"));
    file->addAction(QStringLiteral("新建空间"));
    auto *session = new SessionWindow(model);
    main.setCentralWidget(session);
    main.resize(1280, 800);
    main.show();
    settle();
    model.open = open(space);
    session->refresh();
    ASSERT_TRUE(spinUntil([&] {
        const CanvasArea *area = session->canvasArea();
        return area && area->host() && area->host()->canvasView()
            && area->host()->canvasView()->attachedCardIds().size() >= 9;
    }));
    CanvasView *view = session->canvasArea()->host()->canvasView();
    QWidget *viewport = view->viewport();
    ASSERT_GT(viewport->mapTo(&main, QPoint()).y(), main.menuBar()->height() - 1);

    for (const double scale : {1.0, 0.5}) {
        SCOPED_TRACE(scale);
        view->setViewport(scale, QPointF(20, 10));
        settle();
        ASSERT_TRUE(spinUntil([&] { return view->isViewportSettled(); }));
        settle();
        const QStringList checked = expectCardsAtTheirFrames(main, *view, main.grab().toImage());
        // The group's cards, the loose ones and, zoomed out, the day's two calendar chips (which must stay in their
        // day, above the next week's row).
        EXPECT_GE(checked.size(), scale == 1.0 ? 7 : 9);
        if (scale < 1) {
            for (const QString &chip : std::as_const(chips))
                EXPECT_TRUE(checked.contains(chip)) << chip.toStdString();
        }

        // A click on each visible card's centre selects that card.
        for (const QString &id : view->attachedCardIds()) {
            const CardLayer *layer = view->cardLayer(id);
            const QRectF frame = layer->modelFrame();
            const QPointF centre = view->viewPoint(frame.center());
            if (layer->isHidden() || !QRectF(viewport->rect()).adjusted(4, 4, -4, -4).contains(centre))
                continue;
            QTest::mouseClick(viewport, Qt::LeftButton, {}, centre.toPoint());
            settle();
            ASSERT_NE(view->controller(), nullptr);
            EXPECT_EQ(view->controller()->selection().selection(), QSet<QString>{id}) << id.toStdString();
            QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(viewport->width() - 6, viewport->height() - 6));
            settle();
        }
    }
    model.open.reset();
    session->refresh();
}

// A loose card dragged onto a member of a group, as a user would: it is drawn over the cards it passes, lands in the
// group, and the group makes room for it, so that no two of its members overlap.
TEST_F(SessionWindowCardPlacementTest, ACardDraggedOntoAGroupMemberIsDrawnOnTopAndGetsRoomInTheGroup)
{
    const QString space = placementSpace();
    ScreenshotWindowModel model;
    model.thumbnails = thumbnails;
    QMainWindow main;
    auto *session = new SessionWindow(model);
    main.setCentralWidget(session);
    main.resize(1280, 800);
    main.show();
    settle();
    model.open = open(space);
    session->refresh();
    ASSERT_TRUE(spinUntil([&] {
        const CanvasArea *area = session->canvasArea();
        return area && area->host() && area->host()->canvasView()
            && area->host()->canvasView()->attachedCardIds().size() >= 9;
    }));
    CanvasView *view = session->canvasArea()->host()->canvasView();
    view->setViewport(1.0, QPointF(0, 0));
    ASSERT_TRUE(spinUntil([&] { return view->isViewportSettled(); }));
    settle();
    QWidget *viewport = view->viewport();

    QString trip;
    for (const GroupRecord &group : SessionStore(queue).groups(sessionId)) {
        if (group.name == QStringLiteral("京都旅行 · 照片"))
            trip = group.id;
    }
    QStringList members;
    QString loose;
    for (const CardRecord &card : SessionStore(queue).cards(sessionId)) {
        if (card.groupId == trip)
            members.append(card.id);
        else if (!card.groupId && loose.isEmpty())
            loose = card.id;
    }
    ASSERT_EQ(members.size(), 4);
    ASSERT_FALSE(loose.isEmpty());
    const auto viewCentre = [&](const QString &id) {
        return view->viewPoint(view->cardLayer(id)->modelFrame().center()).toPoint();
    };
    // The member in the middle of the group's first row: (240, 100).
    QString target;
    for (const QString &id : std::as_const(members)) {
        if (view->cardLayer(id)->modelFrame().topLeft() == QPointF(240, 100))
            target = id;
    }
    ASSERT_FALSE(target.isEmpty());

    const QPoint start = viewCentre(loose);
    const QPoint end = viewCentre(target);
    QTest::mousePress(viewport, Qt::LeftButton, {}, start);
    for (int step = 1; step <= 8; ++step) {
        const QPoint point = start + (end - start) * step / 8;
        QMouseEvent move(QEvent::MouseMove, point, viewport->mapToGlobal(point), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
    }
    EXPECT_GT(view->cardItem(loose)->zValue(), view->cardItem(target)->zValue()) << "drawn over the card below";
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, end);
    ASSERT_TRUE(spinUntil([&] {
        const auto cards = SessionStore(queue).cards(sessionId);
        return std::any_of(cards.begin(), cards.end(),
                           [&](const CardRecord &card) { return card.id == loose && card.groupId == trip; });
    }));
    settle();
    members.append(loose);
    ASSERT_TRUE(spinUntil([&] {
        return view->isViewportSettled() && !view->cardLayer(loose)->animationKeys().contains("position");
    }));
    for (qsizetype i = 0; i < members.size(); ++i) {
        for (qsizetype j = i + 1; j < members.size(); ++j) {
            const QRectF a = view->cardLayer(members[i])->modelFrame();
            const QRectF b = view->cardLayer(members[j])->modelFrame();
            EXPECT_FALSE(a.intersects(b)) << members[i].toStdString() << " and " << members[j].toStdString();
        }
    }
    const QRectF group = view->groupLayer(trip)->modelFrame();
    EXPECT_TRUE(group.contains(view->cardLayer(loose)->modelFrame())) << "the group grew around it";
    model.open.reset();
    session->refresh();
}

// The space of the screenshots (tools/session_window_screenshot.sh: groups, a flow block and a calendar block) in the
// application's arrangement, under a menu bar, light and dark; its cards are drawn inside their frames.
TEST_F(SessionWindowCardPlacementTest, ScreenshotsUnderAMenuBarInLightAndDark)
{
    const QString space =
        qEnvironmentVariableIsSet("ZELVO_SESSION_WINDOW_DB") ? screenshotSpace() : placementSpace();
    ScreenshotWindowModel model;
    model.thumbnails = thumbnails;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const ScopedAppearance appearance(dark);
        QMainWindow main;
        main.menuBar()->addMenu(QStringLiteral("文件"))->addAction(QStringLiteral("新建空间"));
        main.menuBar()->addMenu(QStringLiteral("编辑"))->addAction(QStringLiteral("撤销"));
        auto *session = new SessionWindow(model);
        main.setCentralWidget(session);
        main.resize(1280, 800);
        main.show();
        model.open = open(space);
        session->refresh();
        ASSERT_TRUE(spinUntil([&] {
            const CanvasArea *area = session->canvasArea();
            return area && area->host() && !area->host()->canvasView()->attachedCardIds().isEmpty();
        }));
        // Zoomed out so the whole space shows.
        session->canvasArea()->host()->canvasView()->setViewport(0.5, QPointF(20, 10));
        const QImage picture = shoot(main, QStringLiteral("session_window_menu_bar_") + (dark ? "dark" : "light"));
        EXPECT_FALSE(expectCardsAtTheirFrames(main, *session->canvasArea()->host()->canvasView(), picture).isEmpty());
        model.open.reset();
        session->refresh();
    }
}

class OpeningWindowModel final : public SessionWindowModel
{
public:
    std::shared_ptr<SessionCoordinator> coordinator() const override { return open; }
    std::optional<QString> editingWorkspaceID() const override { return {}; }
    void setEditingWorkspaceID(const std::optional<QString> &) override {}
    std::shared_ptr<ThumbnailCache> thumbnailCache() const override { return thumbnails; }
    void newWorkspace(const QString &) override {}
    std::optional<QString> openingWorkspaceID() const override { return opening; }
    std::shared_ptr<const OpeningPreview> openingPreview() const override { return preview; }

    std::shared_ptr<SessionCoordinator> open;
    std::shared_ptr<ThumbnailCache> thumbnails;
    std::optional<QString> opening;
    std::shared_ptr<const OpeningPreview> preview;
};

// While a large space is read the window says so, in place of the invitation to choose a folder; the space's
// canvas replaces the sign once it opens, and a reading that came to nothing leaves the invitation.
TEST_F(SessionWindowCardPlacementTest, SaysThatASpaceIsBeingOpenedWhileItIsRead)
{
    OpeningWindowModel model;
    model.thumbnails = thumbnails;
    model.opening = sessionId;
    SessionWindow window(model);
    window.resize(1000, 700);
    window.show();
    settle();
    ASSERT_NE(window.openingSign(), nullptr);
    EXPECT_EQ(window.openingSign()->text(),
              SessionWindowLocalization::text(SessionWindowLocalization::Key::OpeningSpace));
    EXPECT_FALSE(window.openingSign()->text().isEmpty());
    EXPECT_EQ(window.emptyState(), nullptr);
    EXPECT_EQ(window.canvasArea(), nullptr);

    model.opening.reset();
    model.open = open(sessionId);
    window.refresh();
    EXPECT_EQ(window.openingSign(), nullptr);
    EXPECT_NE(window.canvasArea(), nullptr);

    model.open.reset();
    model.opening = sessionId;
    window.refresh();
    EXPECT_NE(window.openingSign(), nullptr);
    model.opening.reset();
    window.refresh();
    EXPECT_EQ(window.openingSign(), nullptr);
    EXPECT_NE(window.emptyState(), nullptr);
}

// While a large space is read, the cards under its stored viewport are drawn from a small read of their own and
// their pictures asked for, long before the whole space is in; the drawing takes no input, so a drag there moves
// nothing, and the opened space's canvas replaces it. A preview of another space than the one opening is not drawn.
TEST_F(SessionWindowCardPlacementTest, DrawsTheCardsUnderTheStoredViewportReadOnlyWhileTheSpaceIsRead)
{
    const QStringList near = addCards(sessionId, 8);
    const QString far = addCard(sessionId, addRef(sessionId, QStringLiteral("/files/far.txt")), 9000, 9000);
    SessionStore(queue).setCanvasViewport(sessionId, CanvasViewport{-20, -20, 1}.toStoredJson());
    OpeningWindowModel model;
    model.thumbnails = thumbnails;
    model.opening = sessionId;
    SessionWindow window(model);
    window.resize(1000, 700);
    window.show();
    settle();
    ASSERT_NE(window.openingSign(), nullptr);
    EXPECT_EQ(window.openingPreviewView(), nullptr);

    model.preview = OpeningPreview::read(queue, addSpace(QStringLiteral("Other")), QSizeF(1000, 700));
    window.refresh();
    EXPECT_EQ(window.openingPreviewView(), nullptr);

    const size_t requestsBefore = generator->calls.size();
    model.preview = OpeningPreview::read(queue, sessionId, QSizeF(1000, 700));
    ASSERT_TRUE(model.preview);
    window.refresh();
    settle();
    OpeningPreviewView *preview = window.openingPreviewView();
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(window.openingSign(), nullptr);
    EXPECT_EQ(window.openingSign()->parentWidget(), preview);
    EXPECT_EQ(window.canvasArea(), nullptr);
    CanvasView *view = preview->canvas();
    EXPECT_EQ(view->viewportState().viewport(), (CanvasViewport{-20, -20, 1}));
    QStringList drawn = view->cardLayerIds();
    drawn.sort();
    QStringList expected = near;
    expected.sort();
    EXPECT_EQ(drawn, expected);
    EXPECT_FALSE(drawn.contains(far));
    // Their pictures are asked for with no coordinator open: the whole space's read has not come in.
    QStringList asked;
    for (size_t i = requestsBefore; i < generator->calls.size(); ++i)
        asked.append(generator->calls[i].request.path);
    const CanvasSnapshot &shown = preview->preview().snapshot;
    ASSERT_EQ(shown.cards.size(), near.size());
    for (const CardRecord &card : shown.cards) {
        const QString path = shown.refsById.value(card.fileRefId).currentPath;
        EXPECT_TRUE(asked.contains(path)) << qPrintable(path);
    }

    // As a user sees it: the cards where they lie, the sign above them.
    const QImage picture = shoot(window, QStringLiteral("session_window_opening_preview"));
    EXPECT_FALSE(picture.isNull());

    // A drag over the drawn cards reaches nothing: the card's row and its drawing stay where they were, and nothing
    // is selected.
    const CardRecord before = SessionStore(queue).cards(sessionId).front();
    ASSERT_NE(view->cardLayer(before.id), nullptr);
    const QRectF drawnBefore = view->cardLayer(before.id)->modelFrame();
    QWidget *viewport = view->viewport();
    const QPoint start = view->viewPoint(QPointF(before.x + 20, before.y + 20)).toPoint();
    QTest::mousePress(viewport, Qt::LeftButton, {}, start);
    QTest::mouseMove(viewport, start + QPoint(200, 150));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, start + QPoint(200, 150));
    settle();
    EXPECT_FALSE(view->isEnabled());
    EXPECT_EQ(SessionStore(queue).cards(sessionId).front(), before);
    ASSERT_NE(view->cardLayer(before.id), nullptr);
    EXPECT_EQ(view->cardLayer(before.id)->modelFrame(), drawnBefore);
    for (const QString &id : view->cardLayerIds())
        EXPECT_EQ(view->cardLayer(id)->currentInteraction(), CardLayer::InteractionState::Normal) << qPrintable(id);
    if (CanvasController *controller = view->controller()) {
        EXPECT_TRUE(controller->selection().selection().isEmpty());
        EXPECT_TRUE(controller->selection().selectedGroupIds().isEmpty());
    }

    // Another space starts opening before this one is in: its cards are not drawn for it.
    const QString next = addSpace(QStringLiteral("Next"));
    model.opening = next;
    window.refresh();
    EXPECT_EQ(window.openingPreviewView(), nullptr);
    EXPECT_NE(window.openingSign(), nullptr);
    model.opening = sessionId;
    window.refresh();
    ASSERT_NE(window.openingPreviewView(), nullptr);

    model.opening.reset();
    model.preview.reset();
    model.open = open(sessionId);
    window.refresh();
    EXPECT_EQ(window.openingPreviewView(), nullptr);
    EXPECT_EQ(window.openingSign(), nullptr);
    ASSERT_NE(window.canvasArea(), nullptr);
    model.open.reset();
    window.refresh();
}

// The preview draws the groups under the stored viewport as the opened space does: a collapsed group as its face
// over its hidden members, a calendar block with its chips; a block outside the window is not read.
TEST_F(SessionWindowCardPlacementTest, TheOpeningPreviewDrawsCollapsedGroupsAndBlocksInTheWindow)
{
    placementSpace();
    QString trip;
    for (const GroupRecord &group : SessionStore(queue).groups(sessionId)) {
        if (group.kind == GroupRecord::Kind::Plain)
            trip = group.id;
    }
    ASSERT_FALSE(trip.isEmpty());
    queue->write([&](Database &db) { db.execute("UPDATE groups SET collapsed = 1 WHERE id = ?", {trip}); });
    SessionStore(queue).setCanvasViewport(sessionId, CanvasViewport{0, 0, 0.8}.toStoredJson());
    OpeningWindowModel model;
    model.thumbnails = thumbnails;
    model.opening = sessionId;
    model.preview = OpeningPreview::read(queue, sessionId, QSizeF(1000, 700));
    ASSERT_TRUE(model.preview);
    SessionWindow window(model);
    window.resize(1000, 700);
    window.show();
    settle();
    OpeningPreviewView *preview = window.openingPreviewView();
    ASSERT_NE(preview, nullptr);
    CanvasView *view = preview->canvas();

    QStringList kinds;
    for (const GroupRecord &group : preview->preview().snapshot.groups)
        kinds.append(groupKindRawValue(group.kind) + (group.collapsed ? QStringLiteral(" collapsed") : QString()));
    kinds.sort();
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("calendar"), QStringLiteral("plain collapsed")}));
    QStringList layers = view->groupLayerIds();
    layers.sort();
    QStringList expected;
    for (const GroupRecord &group : preview->preview().snapshot.groups)
        expected.append(group.id);
    expected.sort();
    EXPECT_EQ(layers, expected);
    int hidden = 0;
    for (const CardRecord &card : preview->preview().snapshot.cards) {
        if (card.groupId == trip) {
            ++hidden;
            EXPECT_TRUE(view->collapsedHiddenCardIds().contains(card.id)) << qPrintable(card.id);
        }
    }
    EXPECT_EQ(hidden, 4);
    for (const QString &chip : chips)
        EXPECT_TRUE(std::any_of(preview->preview().snapshot.cards.cbegin(), preview->preview().snapshot.cards.cend(),
                                [&](const CardRecord &card) { return card.id == chip; }))
            << qPrintable(chip);

    // As a user sees it: the collapsed group's face and the calendar under the sign.
    EXPECT_FALSE(shoot(window, QStringLiteral("session_window_opening_preview_groups")).isNull());
}

} // namespace
} // namespace zelvo::test
