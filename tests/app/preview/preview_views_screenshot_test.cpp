// Pictures of the preview views for review, in the application's light or dark look: a PDF with its zoom toolbar,
// the unavailable notices, the preview island with a Markdown page and the quick preview panel. Run by
// tools/document_preview_screenshot.sh under xvfb, skipped otherwise.

#include "tests/app/preview/pdf_fixture.h"
#include "tests/kit/canvas_view/thumbnail_fake_generator.h"
#include "tests/support/temp_dir.h"

#include "app/preview/document_web_view.h"
#include "app/preview/file_preview_view.h"
#include "app/preview/pdf_preview_controls.h"
#include "app/preview/preview_island.h"
#include "app/preview/preview_unavailable_view.h"
#include "app/preview/quick_preview_panel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

class PreviewViewsScreenshot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_out = QString::fromLocal8Bit(qgetenv("ZELVO_SCREENSHOT_DIR"));
        if (m_out.isEmpty())
            GTEST_SKIP() << "pictures for review only: set ZELVO_SCREENSHOT_DIR";
        m_dark = qgetenv("ZELVO_SCREENSHOT_APPEARANCE") == "dark";
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QPalette palette = QApplication::style()->standardPalette();
        if (m_dark) {
            palette.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
            palette.setColor(QPalette::WindowText, Qt::white);
            palette.setColor(QPalette::Base, QColor(0x26, 0x26, 0x26));
            palette.setColor(QPalette::Text, Qt::white);
            palette.setColor(QPalette::Button, QColor(0x33, 0x33, 0x33));
            palette.setColor(QPalette::ButtonText, Qt::white);
        }
        QApplication::setPalette(palette);
        m_services.thumbnails = std::make_shared<test::FakeThumbnailGenerator>();
        m_services.arbiter = &m_arbiter;
    }

    void save(QWidget &widget, const QString &name)
    {
        QTest::qWait(300);
        const QImage shot = widget.grab().toImage();
        ASSERT_TRUE(shot.save(m_out + u'/' + name + (m_dark ? QStringLiteral("_dark.png") : QStringLiteral("_light.png"))));
    }

    QString m_out;
    bool m_dark = false;
    test::TempDir m_dir;
    MediaPlaybackArbiter m_arbiter;
    QuickLookEmbedView::Services m_services;
};

TEST_F(PreviewViewsScreenshot, PdfWithItsToolbar)
{
    const QString pdf = m_dir.writeFile(QStringLiteral("paper.pdf"),
                                        test::pdfFixtureBytes(test::pdfFixturePages(3, {612, 792, 0})));
    FilePreviewView view(QUrl::fromLocalFile(pdf), {}, m_services);
    view.resize(480, 640);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.toolbar()->isVisible(); }, 5000));
    save(view, QStringLiteral("preview_pdf"));
}

TEST_F(PreviewViewsScreenshot, UnavailableNotices)
{
    QWidget row;
    auto *layout = new QHBoxLayout(&row);
    layout->addWidget(new PreviewUnavailableView(FileRefRecord::Status::Missing, &row));
    layout->addWidget(new PreviewUnavailableView(FileRefRecord::Status::Trashed, &row));
    auto *failed = new QuickLookEmbedView(m_services, &row);
    layout->addWidget(failed);
    row.resize(900, 300);
    row.show();
    failed->display(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("gone.md"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return failed->documentFailure() != nullptr; }, 60000));
    save(row, QStringLiteral("preview_notices"));
}

TEST_F(PreviewViewsScreenshot, IslandWithAMarkdownPage)
{
    const QString file = m_dir.writeFile(
        QStringLiteral("plan.md"),
        "# Moving plan\n\n| Room | Boxes |\n|---|--:|\n| Kitchen | 12 |\n| Study | 7 |\n\n- [x] book the van\n- [ ] "
        "label boxes\n");
    QWidget canvas;
    canvas.resize(560, 620);
    PreviewIsland island({}, PreviewIsland::canvasWidth, false, m_services, &canvas);
    island.setGeometry(40, 20, int(PreviewIsland::canvasWidth), 580);
    FileRefRecord ref;
    ref.id = QStringLiteral("r");
    ref.currentPath = file;
    island.showRef(ref);
    canvas.show();
    QTest::qWait(3000);
    save(canvas, QStringLiteral("preview_island"));
}

TEST_F(PreviewViewsScreenshot, QuickPreviewPanel)
{
    QList<QUrl> items;
    items.append(QUrl::fromLocalFile(m_dir.writeFile(QStringLiteral("notes.txt"), "Line one\nLine two\n")));
    items.append(QUrl::fromLocalFile(
        m_dir.writeFile(QStringLiteral("paper.pdf"), test::pdfFixtureBytes(test::pdfFixturePages(2)))));
    QuickPreviewController controller(m_services);
    controller.update(items.at(0), items, nullptr);
    ASSERT_NE(controller.panel(), nullptr);
    save(*controller.panel(), QStringLiteral("preview_panel"));
}

} // namespace
} // namespace zelvo
