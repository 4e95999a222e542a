// The preview island: its header, the unavailable notice for missing and trashed files, the identity that decides
// when the preview is rebuilt, and the back row of the calendar host.

#include "tests/app/preview/pdf_fixture.h"
#include "tests/kit/canvas_view/thumbnail_fake_generator.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"
#include "tests/support/temp_dir.h"

#include "app/preview/file_preview_view.h"
#include "app/preview/pdf_preview_controls.h"
#include "app/preview/preview_island.h"
#include "app/preview/preview_unavailable_view.h"
#include "app/window/island_close_button.h"
#include "app/window/island_header.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Shows a PreviewIsland with a fake thumbnail generator and counts what its two actions report, so
// that tests can hand it file records and see which preview, notice, header or spinner results.
// Member order matters: the island is destroyed before the arbiter and directory it was given to
// work with, and deferredDeletes comes first so that it goes last and clears what the island left
// for later deletion. The actions capture this, so the harness has to stay where it was built.
struct IslandHarness
{
    test::DeferredDeletes deferredDeletes;
    explicit IslandHarness(bool calendarBack = false)
    {
        PreviewIsland::Actions actions;
        actions.close = [this] { ++closes; };
        actions.showCalendarFiles = [this] { ++calendarFiles; };
        QuickLookEmbedView::Services services;
        services.thumbnails = std::make_shared<test::FakeThumbnailGenerator>();
        services.arbiter = &arbiter;
        island = std::make_unique<PreviewIsland>(actions, calendarBack ? PreviewIsland::calendarWidth
                                                                        : PreviewIsland::canvasWidth,
                                                 calendarBack, services);
        // Keeps the width the island took from its host's constant and sets only a height.
        island->resize(island->width(), 500);
        island->show();
    }

    // Builds a record without looking at the disk: the status is what the test says, even for a
    // path that does not exist. Records with the same id and the default time share one identity.
    FileRefRecord ref(const QString &id, const QString &path, std::optional<qint64> mtime = 1,
                      FileRefRecord::Status status = FileRefRecord::Status::Ok) const
    {
        FileRefRecord record;
        record.id = id;
        record.currentPath = path;
        record.mtime = mtime;
        record.status = status;
        return record;
    }

    static void settle()
    {
        // Repeated, so that events posted during one round are handled in the next.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    test::TempDir dir;
    MediaPlaybackArbiter arbiter;
    std::unique_ptr<PreviewIsland> island;
    int closes = 0;
    int calendarFiles = 0;
};

TEST(PreviewIsland, IdentifiesAPreviewByReferenceAndModificationTime)
{
    FileRefRecord ref;
    ref.id = QStringLiteral("r1");
    // Nineteen digits, more than a double can hold exactly, so a detour through floating point
    // would change the last ones.
    ref.mtime = 1700000000123456789;
    EXPECT_EQ(PreviewIsland::previewIdentity(ref), QStringLiteral("r1|1700000000123456789"));
    ref.mtime.reset();
    // A file without a known time gets -1 in its place, so the identity keeps its two parts.
    EXPECT_EQ(PreviewIsland::previewIdentity(ref), QStringLiteral("r1|-1"));
}

TEST(PreviewIsland, AMissingOrTrashedFileShowsTheNoticeUnderTheHeader)
{
    // Declared before the harness, so the island is built and destroyed while these texts are in
    // force and the tooltip can be compared literally.
    const test::ScopedKitTexts chinese = test::ScopedKitTexts::chinese();
    IslandHarness h;
    for (const auto status : {FileRefRecord::Status::Missing, FileRefRecord::Status::Trashed}) {
        // Both rounds use the same id and time, so the identity stays "r|1" and only the status
        // differs. The notice must follow the status even then.
        h.island->showRef(h.ref(QStringLiteral("r"), QStringLiteral("/gone/报告.pdf"), 1, status));
        ASSERT_NE(h.island->unavailable(), nullptr);
        EXPECT_EQ(h.island->unavailable()->status(), status);
        EXPECT_EQ(h.island->preview(), nullptr);
        ASSERT_NE(h.island->header(), nullptr);
        EXPECT_EQ(h.island->header()->title(), QStringLiteral("报告.pdf"));
        EXPECT_EQ(h.island->header()->closeButton()->toolTip(), QStringLiteral("收起预览（Esc）"));
    }
    h.island->header()->closeButton()->click();
    EXPECT_EQ(h.closes, 1);
    // The back row belongs to the calendar host; this harness was built for the canvas.
    EXPECT_EQ(h.island->backRow(), nullptr);
}

TEST(PreviewIsland, ANewFileOrModificationTimeRebuildsThePreviewAndAMoveKeepsIt)
{
    IslandHarness h;
    const QByteArray pdf = test::pdfFixtureBytes(test::pdfFixturePages(2));
    const QString first = h.dir.writeFile(QStringLiteral("a.pdf"), pdf);
    h.island->showRef(h.ref(QStringLiteral("r1"), first, 10));
    // A QPointer turns null when its object is deleted. That proves a rebuild more surely than
    // comparing addresses, since a new preview could be placed where the old one was.
    const QPointer<FilePreviewView> preview = h.island->preview();
    ASSERT_TRUE(preview);
    IslandHarness::settle();
    // Zooming ends the fit, which marks this preview: a rebuilt one would be back at fit width.
    preview->controls()->zoomIn();
    EXPECT_EQ(preview->controls()->fit(), std::nullopt);

    // Moved: the same preview, pointed at the new place, zoom kept.
    const QString moved = h.dir.filePath(QStringLiteral("moved.pdf"));
    ASSERT_TRUE(QFile::rename(first, moved));
    // The identity is still "r1|10", as the path is no part of it, so only the address and the
    // title change.
    h.island->showRef(h.ref(QStringLiteral("r1"), moved, 10));
    EXPECT_EQ(h.island->preview(), preview.data());
    EXPECT_EQ(preview->url(), QUrl::fromLocalFile(moved));
    EXPECT_EQ(h.island->header()->title(), QStringLiteral("moved.pdf"));

    // A new modification time: a fresh preview at fit width.
    h.island->showRef(h.ref(QStringLiteral("r1"), moved, 11));
    // No events are processed in between, so the old preview has to be gone by the time showRef
    // returns; one merely left for later deletion would still be seen here.
    EXPECT_TRUE(preview.isNull());
    ASSERT_NE(h.island->preview(), nullptr);
    EXPECT_EQ(h.island->preview()->controls()->fit(), PdfFit::Mode::Width);

    // Another file: fresh as well; Escape in a document reaches the close action through the preview.
    const QPointer<FilePreviewView> second = h.island->preview();
    // The time stays at 11, so the new id alone has to cause the rebuild.
    h.island->showRef(h.ref(QStringLiteral("r2"), h.dir.writeFile(QStringLiteral("b.txt"), "b"), 11));
    EXPECT_TRUE(second.isNull());
}

TEST(PreviewIsland, TheCalendarHostHasTheWayBackToItsFileList)
{
    const test::ScopedKitTexts chinese = test::ScopedKitTexts::chinese();
    IslandHarness h(true);
    ASSERT_NE(h.island->backRow(), nullptr);
    EXPECT_EQ(h.island->backRow()->text(), QStringLiteral("返回文件列表"));
    EXPECT_EQ(h.island->width(), int(PreviewIsland::calendarWidth));
    h.island->showRef(h.ref(QStringLiteral("r"), h.dir.writeFile(QStringLiteral("a.txt"), "a")));
    h.island->backRow()->click();
    EXPECT_EQ(h.calendarFiles, 1);
    // Going back to the list is an action of its own and must not close the island as well.
    EXPECT_EQ(h.closes, 0);
}

TEST(PreviewIsland, TheSpinnerTurnsUntilThePreviewHasDrawnItsFile)
{
    IslandHarness h;
    // Text is read off the GUI thread: the spinner turns until it shows.
    h.island->showRef(h.ref(QStringLiteral("t"), h.dir.writeFile(QStringLiteral("notes.txt"), "Line one\n")));
    // Read before the event loop runs again, so the text cannot have been shown yet.
    EXPECT_TRUE(h.island->showsSpinner());
    EXPECT_TRUE(h.island->rect().contains(h.island->spinnerRect()));
    // The spinner belongs to the content area and must not cover the title or the close button.
    EXPECT_GT(h.island->spinnerRect().top(), h.island->header()->geometry().bottom());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.island->showsSpinner(); }, 20000));

    // A PDF draws at once; so does the notice of a missing file.
    h.island->showRef(h.ref(QStringLiteral("p"), h.dir.writeFile(QStringLiteral("a.pdf"),
                                                                 test::pdfFixtureBytes(test::pdfFixturePages(1)))));
    // Checked without waiting: the spinner must already be off when showRef returns.
    EXPECT_FALSE(h.island->showsSpinner());
    h.island->showRef(h.ref(QStringLiteral("t2"), h.dir.writeFile(QStringLiteral("more.txt"), "x")));
    // An assertion, because the last check means something only if the spinner was turning when
    // the missing file replaced the text still being read.
    ASSERT_TRUE(h.island->showsSpinner());
    h.island->showRef(h.ref(QStringLiteral("m"), h.dir.filePath(QStringLiteral("gone.txt")), 1,
                            FileRefRecord::Status::Missing));
    EXPECT_FALSE(h.island->showsSpinner());
}

} // namespace
} // namespace zelvo
