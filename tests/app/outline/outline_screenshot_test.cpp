// Pictures, in light and dark, of the outline with nested groups and status marks and of the details of a flow block
// and a calendar block, kept in ZELVO_SCREENSHOT_DIR for a person to look at (tools/outline_screenshot.sh); skipped
// without it.

#include "app/details/group_details_view.h"
#include "app/outline/outline_model.h"
#include "app/outline/outline_panel.h"
#include "kit/coordinator/selection/selection.h"
#include "tests/app/window/window_widget_support.h"
#include "tests/kit/coordinator/coordinator_fixture.h"

#include <QDir>
#include <QImage>
#include <QTreeView>

#include <nlohmann/json.hpp>

namespace zelvo::test {
namespace {

// Fills one space with nested groups, a flow block and a calendar block, then opens a coordinator
// on it and renders widgets to PNG files. Each of the two appearances gives one outline picture
// and three details pictures, eight in all. Widgets are built anew for each appearance and
// destroyed before it ends. Nothing is compared with a reference; the test fails only if a picture
// cannot be saved.
class OutlineScreenshotTest : public CoordinatorFixture
{
protected:
    // Also runs after a skip, when the coordinator is still null and the reset does nothing.
    void TearDown() override
    {
        coordinator.reset();
        processEvents();
        CoordinatorFixture::TearDown();
    }

    static void keep(QWidget &view, const QString &name)
    {
        // Several passes, so that layout and work queued by earlier events are done before the
        // picture is taken.
        for (int i = 0; i < 10; ++i)
            processEvents();
        view.repaint();
        const QString dir = QString::fromLocal8Bit(qgetenv("ZELVO_SCREENSHOT_DIR"));
        QDir().mkpath(dir);
        // The .png suffix selects the format. A failed save leaves only this helper, so the
        // remaining pictures are still attempted.
        ASSERT_TRUE(view.grab().toImage().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
    }

    std::shared_ptr<SessionCoordinator> coordinator;
};

TEST_F(OutlineScreenshotTest, OutlineAndGroupDetails)
{
    // An empty value counts as unset. The check comes before any row is written.
    if (qEnvironmentVariableIsEmpty("ZELVO_SCREENSHOT_DIR"))
        GTEST_SKIP() << "pictures are taken only for a person to look at";
    const QString projects = group("Projects 2024");
    const QString design = group("Design reviews", projects);
    const QString archive = group("Archive");
    // plan10 goes in before plan9, and plain text order would also put it first, so the picture
    // shows whether the outline sorts the numbers by value.
    addCard(addRef("/w/Projects/plan10.pdf"), projects);
    addCard(addRef("/w/Projects/plan9.pdf"), projects);
    const QString selected = addCard(addRef("/w/Design/mockup with a very long name for the outline row.png", "ok", "image"), design);
    addCard(addRef("/w/Design/gone.sketch", "missing"), design);
    addCard(addRef("/w/Archive/old.zip", "ok", "archive"), archive);
    addCard(addRef("/w/loose notes.txt"));
    addCard(addRef("/w/song.mp3", "ok", "audio"));

    // The third stage has no color and later gets no card, so the picture includes a bare, empty
    // stage.
    const nlohmann::json flowConfig = {
        {"stages",
         {{{"id", "s1"}, {"name", "待处理"}, {"color", "#E5736A"}},
          {{"id", "s2"}, {"name", "处理中"}, {"color", "#D9943B"}},
          {{"id", "s3"}, {"name", "已归档"}}}}};
    const QString flow = addGroup("flow", std::nullopt, QRectF(0, 600, 900, 400), QString::fromStdString(flowConfig.dump()));
    execute("UPDATE groups SET name = 'Review flow' WHERE id = ?", {flow});
    // This card keeps no slot, unlike the next two, which are put into s1 and s2.
    addCard(addRef("/w/Flow/a.txt"), flow);
    // The inner addCard() runs first and hands its new id to the update.
    execute("UPDATE cards SET slot = 's1' WHERE id = ?", {addCard(addRef("/w/Flow/brief.pdf"), flow)});
    execute("UPDATE cards SET slot = 's2' WHERE id = ?", {addCard(addRef("/w/Flow/photo.jpg", "ok", "image"), flow)});
    execute("UPDATE groups SET color = '#4FA3A0', summary = 'Plans and the reviews of their designs.', "
            "summary_source = 'ai', note = 'Keep the signed copies here.' WHERE id = ?",
            {projects});
    const nlohmann::json calendarConfig = {{"calendar", {{"mode", "week"}, {"weekStart", "2024-05-15"}}},
                                           {"stages", nlohmann::json::array()}};
    // The flow block spans y 600 to 1000, so starting at 1200 keeps the two blocks apart.
    const QString calendar =
        addGroup("calendar", std::nullopt, QRectF(0, 1200, 900, 500), QString::fromStdString(calendarConfig.dump()));
    execute("UPDATE groups SET name = 'Week plan' WHERE id = ?", {calendar});
    addCard(addRef("/w/Cal/b.txt"), calendar);
    coordinator = open();
    processEvents();

    for (const bool dark : {false, true}) {
        // Must be created before the widgets and outlive them, so that they are built and painted
        // in this appearance.
        const ScopedAppearance appearance(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        {
            OutlinePanel panel(coordinator);
            panel.setReduceMotion(true);
            panel.resize(OutlinePanel::panelWidth, 520);
            panel.show();
            processEvents();
            // Repeated in each pass because a new panel starts fully expanded.
            panel.tree()->collapse(panel.model()->groupIndex(archive));
            coordinator->selection().canvasViewDidChangeSelection({selected});
            keep(panel, QStringLiteral("outline-") + look);
        }
        // The second value goes into the file name: the flow block in the light pass is saved as
        // details-flow-light.png.
        for (const auto &[id, name] : {std::pair{flow, QStringLiteral("flow")}, std::pair{calendar, QStringLiteral("calendar")},
                                       std::pair{projects, QStringLiteral("group")}}) {
            GroupDetailsView view(coordinator);
            view.setGroupId(id);
            view.resize(300, 860);
            view.setAutoFillBackground(true);
            view.show();
            keep(view, QStringLiteral("details-") + name + QStringLiteral("-") + look);
        }
    }
}

} // namespace
} // namespace zelvo::test
