// Pictures of the space settings panel and the space list rows in light and dark, for looking at: the panel with
// two folders and an open file-type picker, the failure banner, the ignored section; rows open, hovered, archived
// and dragged. Kept only with ZELVO_SCREENSHOT_DIR set (tools/workspace_views_screenshot.sh); the folder paths
// differ between runs, so there are no reviewed images to compare with.

#include "app/window/space_editor_draft.h"
#include "app/workspace/workspace_edit_panel.h"
#include "app/workspace/workspace_item_view.h"
#include "tests/app/window/window_widget_support.h"

#include <QDir>
#include <QMimeData>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Renders real widgets with made-up inputs and saves them as PNG files for a person to look at. No
// picture is compared with anything, so a run fails only if building or drawing the widgets
// breaks.
class WorkspaceViewsScreenshotTest : public ::testing::Test
{
protected:
    // The skip returns from here, so the test body does not run and no folder is created. An unset
    // variable and an empty one are treated alike.
    void SetUp() override
    {
        m_dir = QString::fromLocal8Bit(qgetenv("ZELVO_SCREENSHOT_DIR"));
        if (m_dir.isEmpty())
            GTEST_SKIP() << "ZELVO_SCREENSHOT_DIR is not set";
        QDir().mkpath(m_dir);
    }
    // Settles several times because one round of events can queue further layout or update work,
    // and the picture should show the final state. The name becomes the file name, so an existing
    // picture with the same name is overwritten.
    void keep(QWidget &view, const QString &name)
    {
        for (int i = 0; i < 5; ++i)
            test::settle();
        view.repaint();
        view.grab().toImage().save(QDir(m_dir).filePath(name + QStringLiteral(".png")));
    }
    // Name and description come from the draft, and the rest is fixed sample data. Only the second
    // folder gets an entry for file types, so one picture shows a folder with a type choice next
    // to one without.
    static WorkspaceEditPanelInputs panelInputs(const std::shared_ptr<WorkspaceEditorDraft> &draft)
    {
        // Accepts any arguments, which lets one lambda serve callbacks with different signatures.
        // It reports success at once, so no callback needs a model or a worker.
        const auto stored = [](auto &&...) { return answeredAtOnce(true); };
        WorkspaceEditPanelInputs inputs;
        inputs.draft = draft;
        inputs.onClose = [] {};
        inputs.initialName = draft->baseName();
        inputs.initialDescription = draft->baseDescription();
        inputs.initialColor = QStringLiteral("#4FA3A0");
        inputs.initialDefaultBaseDir = QDir::homePath() + QStringLiteral("/Pictures/Trips");
        inputs.initialSourcePaths = {QDir::homePath() + QStringLiteral("/Pictures/Trips"),
                                     QStringLiteral("/srv/shared/Scans 2024")};
        inputs.initialSourceFileTypes.insert(QStringLiteral("/srv/shared/Scans 2024"),
                                             {FileType::Doc, FileType::Image});
        inputs.onCommitName = stored;
        inputs.onCommitDescription = stored;
        inputs.onPickColor = stored;
        inputs.onSetBaseDir = stored;
        inputs.onAddSourcePath = stored;
        inputs.onRemoveSourcePath = stored;
        inputs.onSetSourceFileTypes = stored;
        inputs.onRemoveIgnoredDirectory = stored;
        inputs.onRemoveIgnoredFile = stored;
        return inputs;
    }

    QString m_dir;
};

// Each pass writes five pictures, three of the panel and two of the rows, and the suffix keeps the
// light and dark sets apart, so a full run leaves ten files.
TEST_F(WorkspaceViewsScreenshotTest, SettingsPanelAndRows)
{
    for (const bool dark : {false, true}) {
        // Set before any widget of the pass is built and, being declared first, undone after they
        // are all destroyed.
        test::ScopedAppearance appearance(dark);
        const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        auto draft = std::make_shared<WorkspaceEditorDraft>(QStringLiteral("旅行照片"), QStringLiteral("2024 夏天"));
        {
            WorkspaceEditPanel panel(panelInputs(draft), {});
            panel.resize(292, 780);
            panel.show();
            keep(panel, QStringLiteral("panel-folders") + suffix);
            // The panel is already on screen and is not touched. The empty name and the failed
            // save reach it through the draft they share.
            draft->setName(QString());
            draft->setSaveFailed(true);
            keep(panel, QStringLiteral("panel-banner") + suffix);
            // Put back because the same draft is handed to the second panel, which should appear
            // without the banner.
            draft->setName(QStringLiteral("旅行照片"));
            draft->setSaveFailed(false);
        }
        {
            WorkspaceEditPanelInputs inputs = panelInputs(draft);
            inputs.initialIgnoredDirectories = {QDir::homePath() + QStringLiteral("/Pictures/Trips/raw")};
            // Nine entries, scan-0 to scan-8, to show the ignored section with a longer list.
            for (int i = 0; i < 9; ++i)
                inputs.initialIgnoredFiles.append(QStringLiteral("/srv/shared/Scans 2024/scan-%1.pdf").arg(i));
            WorkspaceEditPanel panel(inputs, {});
            // Folding the monitored folders leaves the fixed height of 780 to the base folder and
            // ignored sections. The sections are then refreshed directly, before the panel is
            // first shown.
            panel.setMonitoredExpanded(false);
            panel.setBaseExpanded(true);
            panel.setIgnoredExpanded(true);
            panel.refreshSectionsNow();
            panel.resize(292, 780);
            panel.show();
            keep(panel, QStringLiteral("panel-ignored") + suffix);
        }

        QWidget list;
        list.resize(280, 300);
        auto *column = new QVBoxLayout(&list);
        WorkspaceListDragState drag;
        // Builds a row that differs from the others only in id, name, status, open state and
        // pending count. The list widget is its parent and deletes it, and every row points to the
        // same drag state.
        const auto makeRow = [&](const QString &id, const QString &name, SessionRecord::Status status, bool open,
                                 qint64 pending) {
            WorkspaceItemInputs inputs;
            inputs.summary.id = id;
            inputs.summary.name = name;
            inputs.summary.source = QStringLiteral("~/Pictures/Trips");
            inputs.summary.count = 128;
            inputs.summary.status = status;
            inputs.summary.pendingCount = pending;
            inputs.summary.color = QStringLiteral("#E5736A");
            inputs.summary.spaceDescription = QStringLiteral("2024 夏天");
            inputs.summary.baseDir = QDir::homePath() + QStringLiteral("/Sorted");
            inputs.isOpen = open;
            inputs.listDrag = &drag;
            // Nothing is dropped in this test, so the callback just has to be present and its
            // answer is not used.
            inputs.onReorder = [](const QString &, const QString &, WorkspaceListPlacement) {
                return answeredAtOnce(true);
            };
            auto *row = new WorkspaceItemView(inputs, &list);
            column->addWidget(row);
            return row;
        };
        makeRow(QStringLiteral("a"), QStringLiteral("旅行照片"), SessionRecord::Status::Active, true, 3);
        WorkspaceItemView *hovered = makeRow(QStringLiteral("b"), QStringLiteral("工作文档"),
                                             SessionRecord::Status::Active, false, 0);
        makeRow(QStringLiteral("c"), QStringLiteral("旧项目"), SessionRecord::Status::Archived, false, 2);
        list.show();
        // No real pointer is moved over the row, so the enter event is sent by hand. The same
        // point stands in for the local, window and global positions.
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QCoreApplication::sendEvent(hovered, &enter);
        keep(list, QStringLiteral("rows") + suffix);
        // The id is enough to mark row b as the source; the other fields keep their defaults.
        WorkspaceSummary dragged;
        dragged.id = QStringLiteral("b");
        drag.begin(dragged);
        // Target and placement are set directly, without drag events, which gives a picture of b
        // being dragged to just after a.
        drag.setTargetID(QStringLiteral("a"));
        drag.setPlacement(WorkspaceListPlacement::after);
        keep(list, QStringLiteral("rows-dragged") + suffix);
        // Clears source and target before the rows and the state go away at the end of the pass.
        drag.end(QPoint(-1000, -1000));
    }
}

} // namespace
} // namespace zelvo
