// The canvas area's preview island: made by the factory the shell hands in, shown for the one selected file while the
// person has opened it and the inspector is open, and gone (with its content) otherwise.

#include "app/window/canvas_area.h"
#include "app/window/preview_island_content.h"
#include "kit/coordinator/selection/selection.h"
#include "tests/app/window/session_window_fixture.h"
#include "tests/kit/coordinator/coordinator_field_access.h"

#include <QPointer>

namespace zelvo::test {
namespace {

/// Records the references it is shown.
class RecordingPreviewIsland final : public PreviewIslandContent
{
public:
    using PreviewIslandContent::PreviewIslandContent;
    void showRef(const FileRefRecord &ref) override { shown.append(ref); }
    QSize sizeHint() const override { return {480, 5000}; }
    QList<FileRefRecord> shown;
};

class PreviewIslandSlotTest : public SessionWindowFixture
{
protected:
    std::unique_ptr<CanvasArea> makeArea(const std::shared_ptr<SessionCoordinator> &coordinator)
    {
        CanvasAreaServices services;
        services.thumbnails = thumbnails;
        services.makePreviewIsland = [this](const std::shared_ptr<SessionCoordinator> &, QWidget *parent) {
            ++made;
            island = new RecordingPreviewIsland(parent);
            return island.data();
        };
        auto area = std::make_unique<CanvasArea>(coordinator, std::move(services));
        area->resize(1400, 800);
        area->show();
        settle();
        return area;
    }

    int made = 0;
    QPointer<RecordingPreviewIsland> island;
};

TEST_F(PreviewIslandSlotTest, ShowsTheOneSelectedFileWhileOpen)
{
    const QString refA = addRef(sessionId, QStringLiteral("/files/a.pdf"));
    const QString refB = addRef(sessionId, QStringLiteral("/files/b.md"));
    const QString cardA = addCard(sessionId, refA, 40, 40);
    const QString cardB = addCard(sessionId, refB, 400, 40);
    const auto coordinator = open(sessionId);
    auto area = makeArea(coordinator);
    QWidget *slot = area->island(CanvasArea::Island::Preview);

    // Selected but not opened: nothing.
    coordinator->selection().selectCardsOnCanvas({cardA});
    settle();
    EXPECT_TRUE(slot->isHidden());
    EXPECT_EQ(made, 0);

    ViewRequestsTesting::setPreviewIslandOpen(coordinator->viewRequests(), true);
    settle();
    ASSERT_FALSE(slot->isHidden());
    ASSERT_TRUE(island);
    EXPECT_EQ(island->shown.last().id, refA);
    EXPECT_EQ(slot->width(), int(CanvasArea::previewIslandWidth));
    EXPECT_EQ(slot->geometry().top(), int(CanvasArea::islandPadding));
    EXPECT_EQ(slot->geometry().bottom() + 1, area->height() - int(CanvasArea::islandPadding));

    // Another single file: the same island, shown the new file.
    coordinator->selection().selectCardsOnCanvas({cardB});
    settle();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(island->shown.last().id, refB);

    // Two files, then the inspector closed: the island goes, content and all.
    const struct
    {
        const char *name;
        std::function<void()> change;
    } hides[] = {
        {"two files", [&] { coordinator->selection().selectCardsOnCanvas({cardA, cardB}); }},
        {"inspector closed",
         [&] {
             coordinator->selection().selectCardsOnCanvas({cardA});
             DocksTesting::setInspectorOpen(coordinator->docks(), false);
         }},
        {"closed by the person",
         [&] {
             DocksTesting::setInspectorOpen(coordinator->docks(), true);
             coordinator->viewRequests().closePreviewIsland();
         }},
    };
    for (const auto &hide : hides) {
        ViewRequestsTesting::setPreviewIslandOpen(coordinator->viewRequests(), true);
        coordinator->selection().selectCardsOnCanvas({cardA});
        DocksTesting::setInspectorOpen(coordinator->docks(), true);
        settle();
        ASSERT_FALSE(slot->isHidden()) << hide.name;
        hide.change();
        settle();
        EXPECT_TRUE(slot->isHidden()) << hide.name;
        EXPECT_TRUE(island.isNull()) << hide.name;
    }
}

} // namespace
} // namespace zelvo::test
