// Pictures of the session window after a card inside two collapsed groups was revealed: both groups open, the card
// selected and brought on screen, in light and dark. With ZELVO_SCREENSHOT_DIR set the pictures are kept there, else
// under the test's build folder.

#include "app/window/canvas_area.h"
#include "app/window/canvas_host_view.h"
#include "app/window/session_window.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/database/database.h"
#include "kit/store/session_store.h"
#include "tests/app/window/session_window_screenshot_fixture.h"

#include <QImage>

namespace zelvo::test {
namespace {

using SessionWindowRevealScreenshotTest = SessionWindowScreenshotFixture;

// Each pass closes both groups again, opens the space afresh, takes a picture, reveals the middle
// card and takes another. The checks then cover the stored rows, the selection, the card's place
// on screen and the difference between the two pictures.
TEST_F(SessionWindowRevealScreenshotTest, ACardInTwoCollapsedGroupsRevealedInLightAndDark)
{
    addCards(sessionId, 3);
    const QString outer = addGroup(sessionId, QStringLiteral("项目资料"), QRectF(2400, 1800, 760, 520));
    const QString inner = addGroup(sessionId, QStringLiteral("三月 · 会议"), QRectF(2440, 1860, 560, 360));
    // addGroup takes neither a parent nor a collapsed state, so both are written straight to the
    // rows, before open() loads the space.
    queue->write([&](Database &db) {
        db.execute("UPDATE groups SET parent_id = ? WHERE id = ?", {outer, inner});
        db.execute("UPDATE groups SET collapsed = 1 WHERE id IN (?, ?)", {outer, inner});
    });
    QString target;
    for (int i = 0; i < 3; ++i) {
        const QString card = addCard(sessionId, addRef(sessionId, QStringLiteral("/files/会议纪要_%1.md").arg(i + 1)),
                                     2460 + i * 180, 1900, inner);
        // The second card is the target: x = 2460 + 1 * 180 = 2640, the position worked out again
        // in the visibility check.
        if (i == 1)
            target = card;
    }

    ScreenshotWindowModel model;
    model.thumbnails = thumbnails;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const ScopedAppearance appearance(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // The reveal in the light pass leaves the groups open in the database, so the dark pass
        // has to collapse them again. This must come before open(), which starts from these rows.
        queue->write([&](Database &db) {
            db.execute("UPDATE groups SET collapsed = 1 WHERE id IN (?, ?)", {outer, inner});
            db.execute("UPDATE sessions SET canvas_viewport = NULL WHERE id = ?", {sessionId});
        });
        model.open = open(sessionId);
        SessionWindow window(model);
        window.resize(1280, 800);
        window.show();
        window.refresh();
        const QImage before = shoot(window, QStringLiteral("session_window_before_reveal_") + look);

        model.open->navigation().revealCardOnCanvas(target);
        const QImage after = shoot(window, QStringLiteral("session_window_card_revealed_") + look);

        // Reading through a new store shows that the opened groups reached the database, not just
        // the coordinator's snapshot.
        const SessionStore store(queue);
        for (const GroupRecord &group : store.groups(sessionId))
            EXPECT_FALSE(group.collapsed) << group.name.toStdString();
        EXPECT_EQ(model.open->selection().selectedCardIds(), QSet<QString>{target});
        ASSERT_NE(window.canvasArea(), nullptr);
        const CanvasView *view = window.canvasArea()->host()->canvasView();
        // The card's corner is inside the visible canvas.
        const QPointF shown = QPointF(2460 + 180, 1900) * view->viewportScale() + view->viewportState().translation();
        // Scaling and then translating turns a canvas point into view pixels: at scale 1 with a
        // translation of (-2000, -1500), (2640, 1900) lands on (640, 400).
        EXPECT_TRUE(QRectF(QPointF(0, 0), QSizeF(view->size())).contains(shown)) << shown.x() << "," << shown.y();
        EXPECT_NE(before, after) << "the reveal shows";
        model.open.reset();
        window.refresh();
    }
}

} // namespace
} // namespace zelvo::test
