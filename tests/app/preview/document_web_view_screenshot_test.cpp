// Pictures of a document page for review, in the application's light or dark look: run by
// tools/document_preview_screenshot.sh under xvfb, skipped otherwise.

#include "tests/support/temp_dir.h"

#include "app/preview/document_web_page.h"
#include "app/preview/document_web_view.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Renders a Markdown page that refers to a solid red picture beside it and saves a grab of the
// view once that red can be seen. Finding red in the grab stands for the page being painted, since
// the end of loading alone does not prove that. The environment chooses the output folder and the
// look.
bool showsRed(const QImage &picture)
{
    // Every second pixel in both directions is enough for a solid patch of 120 by 60 and reads a
    // quarter of the image. The colour must match exactly.
    for (int y = 0; y < picture.height(); y += 2) {
        for (int x = 0; x < picture.width(); x += 2) {
            if (picture.pixelColor(x, y) == QColor(Qt::red))
                return true;
        }
    }
    return false;
}

TEST(DocumentPageScreenshot, MarkdownInTheApplicationsLook)
{
    const QByteArray out = qgetenv("ZELVO_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "pictures for review only: set ZELVO_SCREENSHOT_DIR";
    // Only the exact value "dark" selects the dark look; unset or anything else gives the light
    // one.
    const bool dark = qgetenv("ZELVO_SCREENSHOT_APPEARANCE") == "dark";
    if (dark) {
        // The look of the application before its first document view, which starts the engine.
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
        palette.setColor(QPalette::WindowText, Qt::white);
        QApplication::setPalette(palette);
    }
    const test::TempDir dir;
    dir.makeDir(QStringLiteral("img"));
    QImage picture(120, 60, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("img/red.png")), "PNG"));
    const QString file = dir.writeFile(
        QStringLiteral("notes.md"),
        "---\ntitle: Quarterly notes\ntags: [finance, draft]\nsource: https://example.test/q3\nreviewer:\n---\n"
        "# Quarterly notes\n\nSome **strong** and ~~struck~~ words, a link to https://example.test and `code`.\n\n"
        "| Item | Amount |\n|---|--:|\n| Rent | 1200 |\n| Travel | 340 |\n\n- [x] collected receipts\n- [ ] filed\n\n"
        "> A quoted remark.\n\n```\nlet total = 1540\n```\n\n![red](img/red.png) ![remote](https://example.test/x.png)\n");
    DocumentWebView view(file);
    view.resize(720, 900);
    view.show();
    // Attached before the event loop runs again, so the signal cannot slip by before the wait.
    QSignalSpy finished(static_cast<QWebEnginePage *>(view.page()), &QWebEnginePage::loadFinished);
    ASSERT_TRUE(finished.wait(60000));
    // Painted once the picture shows.
    QImage shot;
    // The condition stores each grab in shot, so the picture saved below is the very one in which
    // red was found, not a later one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsRed(shot = view.grab().toImage()); }, 30000));
    shot.save(QString::fromLocal8Bit(out) + (dark ? QStringLiteral("/document_dark.png") : QStringLiteral("/document_light.png")));
}

} // namespace
} // namespace zelvo
