/*
 * Drives the licence window through its controller, against notice files written to a temporary
 * resource folder. The fixture writes a manifest and its text files, a controller is built on that
 * folder, and the tests then select entries and read back what the window's labels, list and text
 * pane show. Short notices are expected at once, while long ones go through a pending state and
 * arrive later, so those tests wait before they compare. Expected strings are Chinese because the
 * fixture installs Chinese texts; the tests outside the fixture choose their own surroundings. The
 * last test saves pictures and is skipped without its output folder.
 */
#include "app/settings/open_source_licenses_window.h"

#include "tests/app/window/window_widget_support.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/temp_dir.h"

#include "kit/base/named_pools.h"
#include "kit/vocabulary/kit_text_context.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextOption>
#include <QTest>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

/// A resource folder with three notices: the second with a modified MIT licence and no version, the third without
/// its file.
class LicensesWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The manifest order is the list order the tests rely on: zeta at row 0, alpha at row 1,
        // gone at row 2. It is not alphabetical, so a window that sorted its entries would fail
        // the first test.
        dir.writeFile(QStringLiteral("OpenSourceLicenses/manifest.json"), QByteArray(R"json([
            {"id":"zeta","name":"Zeta","version":"2.1","license":"Zlib","file":"zeta.txt"},
            {"id":"alpha","name":"Alpha 库","version":"","license":"MIT (modified)","file":"alpha.txt"},
            {"id":"gone","name":"Gone","version":"0.9","license":"BSD-3-Clause","file":"gone.txt"}])json"));
        // gone.txt is left unwritten on purpose; the missing-notice test depends on its absence
        // and creates it halfway through.
        dir.writeFile(QStringLiteral("OpenSourceLicenses/zeta.txt"), QByteArray("Zeta notice\nline 2"));
        dir.writeFile(QStringLiteral("OpenSourceLicenses/alpha.txt"), QByteArray("Alpha notice © 2020"));
    }

    // Gives an empty string both for a label that does not exist and for one that is hidden, so
    // comparing with a non-empty text checks presence, visibility and wording together.
    // isVisibleTo() asks whether the label would show if the window did, which keeps the result
    // independent of whether the window itself is on screen.
    static QString labelText(QWidget &window, const char *name)
    {
        auto *label = window.findChild<QLabel *>(QString::fromLatin1(name));
        return label && label->isVisibleTo(&window) ? label->text() : QString();
    }

    test::TempDir dir;
    // As a member it is in place before the test body builds a controller and lasts until the
    // fixture is destroyed, so texts looked up at construction and later ones are both Chinese.
    test::ScopedKitTexts texts = test::ScopedKitTexts::chinese();
};

TEST_F(LicensesWindowTest, OpensOnTheFirstEntryAndTheArrowsMoveWithinTheList)
{
    OpenSourceLicensesWindowController controller(dir.path());
    controller.showWindow();
    OpenSourceLicensesWindow &window = *controller.window();
    // The focus check and the key presses below need a window that is really on screen, so the
    // test stops here if it never gets exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("开源许可"));
    EXPECT_EQ(window.selection(), QStringLiteral("zeta"));
    EXPECT_EQ(window.licenseText(), QStringLiteral("Zeta notice\nline 2"));
    EXPECT_EQ(labelText(window, "licenses.name"), QStringLiteral("Zeta"));
    EXPECT_EQ(window.findChild<QPlainTextEdit *>(QStringLiteral("licenses.originalText"))->toPlainText(),
              QStringLiteral("Zeta notice\nline 2"));
    auto *list = window.findChild<QListWidget *>(QStringLiteral("licenses.list"));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->hasFocus());

    const struct
    {
        Qt::Key key;
        // The rows depend on each other, as each key starts from the selection the previous one
        // left. Up on zeta stays at the top, Down goes to alpha, Left and Right change nothing,
        // Down reaches gone, a second Down stays at the end, and Up returns to alpha. Reordering
        // them changes the expected values, and the checks after the loop need alpha to be
        // selected.
        const char *selection;
    } moves[] = {{Qt::Key_Up, "zeta"},   {Qt::Key_Down, "alpha"}, {Qt::Key_Left, "alpha"}, {Qt::Key_Right, "alpha"},
                 {Qt::Key_Down, "gone"}, {Qt::Key_Down, "gone"},  {Qt::Key_Up, "alpha"}};
    for (const auto &move : moves) {
        QTest::keyClick(list, move.key);
        EXPECT_EQ(window.selection(), QString::fromLatin1(move.selection)) << move.key;
    }
    // The selection is "MIT (modified)" without a version: the line begins with the separator.
    EXPECT_EQ(labelText(window, "licenses.versionLine"), QStringLiteral(" · MIT（修改版）"));
    EXPECT_EQ(window.licenseText(), QStringLiteral("Alpha notice © 2020"));
}

TEST_F(LicensesWindowTest, AMissingNoticeShowsTheEntryWithTheFailureText)
{
    OpenSourceLicensesWindowController controller(dir.path());
    OpenSourceLicensesWindow &window = *controller.window();
    controller.showWindow();
    window.select(QStringLiteral("gone"));
    // Name, version and licence come from the manifest, so they are shown even though the notice
    // file cannot be read; the failure text replaces the notice alone.
    EXPECT_EQ(labelText(window, "licenses.name"), QStringLiteral("Gone"));
    EXPECT_EQ(labelText(window, "licenses.versionLine"), QStringLiteral("0.9 · BSD-3-Clause"));
    EXPECT_EQ(window.licenseText(), QStringLiteral("无法读取此许可文本。请重新安装 Zelvo Rozidedor。"));

    // Texts are read again on every change: a notice that appears meanwhile is shown next time.
    dir.writeFile(QStringLiteral("OpenSourceLicenses/gone.txt"), QByteArray("Back again"));
    // Going to another entry first makes the next selection of gone a real change, which is what
    // causes its file to be read again.
    window.select(QStringLiteral("zeta"));
    window.select(QStringLiteral("gone"));
    EXPECT_EQ(window.licenseText(), QStringLiteral("Back again"));
}

TEST_F(LicensesWindowTest, ALongNoticeIsPreparedOffTheGuiThreadAndOnlyTheNewestShows)
{
    // Long enough to be prepared on a worker; each line names its notice.
    const auto longNotice = [](const char *name) {
        // A first line far wider than the pane.
        QByteArray text = QByteArray("wide ").repeated(200) + "\n";
        // With the name "long" this gives 1,001 bytes for the wide first line and 86,890 for the
        // 4,000 numbered lines, 87,891 in all. A shorter text might be shown at once, and the
        // pending checks below would then fail.
        for (int line = 0; line < 4000; ++line)
            text += QByteArray(name) + " notice line " + QByteArray::number(line) + "\n";
        return text;
    };
    // Replaces the fixture's manifest before the controller exists, so the window is built from
    // these three entries, with the short one first.
    dir.writeFile(QStringLiteral("OpenSourceLicenses/manifest.json"), QByteArray(R"json([
        {"id":"short","name":"Short","version":"1","license":"MIT","file":"short.txt"},
        {"id":"long","name":"Long","version":"2","license":"MIT","file":"long.txt"},
        {"id":"longer","name":"Longer","version":"3","license":"MIT","file":"longer.txt"}])json"));
    dir.writeFile(QStringLiteral("OpenSourceLicenses/short.txt"), QByteArray("Short notice"));
    dir.writeFile(QStringLiteral("OpenSourceLicenses/long.txt"), longNotice("long"));
    dir.writeFile(QStringLiteral("OpenSourceLicenses/longer.txt"), longNotice("longer"));
    // Held by pointer so that the test can destroy the controller, and the window with it, while a
    // text is still being prepared.
    auto controller = std::make_unique<OpenSourceLicensesWindowController>(dir.path());
    OpenSourceLicensesWindow &window = *controller->window();
    controller->showWindow();
    auto *pane = window.findChild<QPlainTextEdit *>(QStringLiteral("licenses.originalText"));
    ASSERT_NE(pane, nullptr);

    window.select(QStringLiteral("long"));
    // The previous notice never shows under the new name.
    EXPECT_TRUE(window.isTextPending());
    // The name label already belongs to the new entry at this point while its text is still on the
    // way, so the pane has to be empty rather than keep "Short notice".
    EXPECT_EQ(window.shownText(), QString());
    EXPECT_EQ(labelText(window, "licenses.name"), QStringLiteral("Long"));
    // Chosen without waiting for "long", so two preparations can overlap and the result of the
    // older one has to be discarded.
    window.select(QStringLiteral("longer"));
    ASSERT_TRUE(QTest::qWaitFor([&window] { return !window.isTextPending(); }, 5000));
    // Gives a late result for "long" the chance to arrive; without this, a stale text that
    // overwrote the newer one could go unnoticed.
    test::settle();
    EXPECT_EQ(window.shownText(), QString::fromUtf8(longNotice("longer")));
    EXPECT_EQ(window.shownText(), window.licenseText());
    // The wide first line and the thousands after it make the pane scrollable, so a value of 0
    // shows that the notice opens at its beginning.
    EXPECT_EQ(pane->verticalScrollBar()->value(), 0);
    // A QTextDocument has a default font of its own. One prepared away from the pane has to be
    // given the pane's font, or long notices would look different from short ones.
    EXPECT_EQ(pane->font(), pane->document()->defaultFont());
    // Wrapped at the pane's width, as any notice is.
    EXPECT_EQ(pane->document()->defaultTextOption().wrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);

    // Back to a short notice: shown at once, in place of the long one.
    window.select(QStringLiteral("short"));
    EXPECT_FALSE(window.isTextPending());
    EXPECT_EQ(window.shownText(), QStringLiteral("Short notice"));
    // A long one again, and the window goes before its document is ready: the document is dropped.
    window.select(QStringLiteral("long"));
    // Destroys the window too, so the window reference and the pane pointer must not be used after
    // this line. No expectation follows: the test passes if the pending work can finish and its
    // result be delivered without touching the destroyed window.
    controller.reset();
    NamedPools::drain();
    test::settle();
}

TEST_F(LicensesWindowTest, ClickingARowSelectsItAndFocusesTheList)
{
    OpenSourceLicensesWindowController controller(dir.path());
    controller.showWindow();
    OpenSourceLicensesWindow &window = *controller.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto *list = window.findChild<QListWidget *>(QStringLiteral("licenses.list"));
    // Focus is moved away from the list first, so that the final check proves the click brought it
    // back.
    window.findChild<QPlainTextEdit *>(QStringLiteral("licenses.originalText"))->setFocus();
    // visualItemRect() answers in viewport coordinates, which is why the click is sent to the
    // viewport and not to the list. Row 2 is the "gone" entry.
    const QRect row = list->visualItemRect(list->item(2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(window.selection(), QStringLiteral("gone"));
    EXPECT_TRUE(list->hasFocus());
}

TEST_F(LicensesWindowTest, EscapeHidesTheWindowAndTheNextOpeningShowsItAsItWas)
{
    OpenSourceLicensesWindowController controller(dir.path());
    controller.showWindow();
    OpenSourceLicensesWindow *window = controller.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->select(QStringLiteral("alpha"));
    const QRect frame = window->geometry();
    // The key goes to the list, not to the window, so this also covers Escape pressed while a
    // child widget is the target.
    QTest::keyClick(window->findChild<QListWidget *>(QStringLiteral("licenses.list")), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    controller.showWindow();
    // The same pointer means the controller keeps its hidden window and shows it again instead of
    // building a new one; selection and geometry survive because of that.
    EXPECT_EQ(controller.window(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->selection(), QStringLiteral("alpha"));
    EXPECT_EQ(window->geometry(), frame);
}

TEST_F(LicensesWindowTest, KeepsItsListWidthAndMinimumSize)
{
    OpenSourceLicensesWindowController controller(dir.path());
    OpenSourceLicensesWindow &window = *controller.window();
    EXPECT_EQ(window.size(), QSize(720, 560));
    EXPECT_EQ(window.minimumSize(), QSize(600, 440));
    controller.showWindow();
    auto *list = window.findChild<QListWidget *>(QStringLiteral("licenses.list"));
    // The first size is exactly the minimum and the second is larger than the default, so the list
    // must keep its width both when space is tight and when there is plenty.
    for (const QSize size : {QSize(600, 440), QSize(1100, 700)}) {
        window.resize(size);
        test::settle();
        EXPECT_EQ(list->width(), OpenSourceLicensesWindow::listWidth);
        // The pane has to take the space the list leaves, with up to 60 for margins and gaps: more
        // than 350 at a width of 600, and more than 850 at 1100.
        EXPECT_GT(window.findChild<QPlainTextEdit *>(QStringLiteral("licenses.originalText"))->width(),
                  size.width() - 190 - 60);
    }
}

// No catalog, or one without entries: only the failure text above the footer.
TEST_F(LicensesWindowTest, WithoutNoticesShowsTheFailureTextAndTheFooter)
{
    test::TempDir empty;
    empty.writeFile(QStringLiteral("OpenSourceLicenses/manifest.json"), QByteArray("[]"));
    test::TempDir broken;
    // Valid JSON whose entry is unusable: the id is a number and the other fields are absent.
    broken.writeFile(QStringLiteral("OpenSourceLicenses/manifest.json"), QByteArray("[{\"id\":1}]"));
    // Three ways to end up without notices: an empty manifest, a malformed entry and a folder that
    // does not exist. Each must give the same window.
    for (const QString &folder : {empty.path(), broken.path(), dir.filePath(QStringLiteral("nowhere"))}) {
        OpenSourceLicensesWindowController controller(folder);
        OpenSourceLicensesWindow &window = *controller.window();
        controller.showWindow();
        // The list is not created at all in this state; an empty list widget would fail here.
        EXPECT_EQ(window.findChild<QListWidget *>(), nullptr);
        EXPECT_EQ(window.selection(), std::nullopt);
        EXPECT_EQ(labelText(window, "licenses.failure"),
                  QStringLiteral("无法读取此许可文本。请重新安装 Zelvo Rozidedor。"));
        EXPECT_EQ(labelText(window, "licenses.footer"), QStringLiteral("许可原文随应用附带，可离线查看。"));
    }
}

// Uses no fixture, because LicensesWindowTest would install the Chinese texts.
TEST(LicensesWindowTexts, EveryTextHasAnEnglishForm)
{
    auto english = test::ScopedKitTexts::english();
    EXPECT_EQ(OpenSourceLicensesWindow::title(), QStringLiteral("Open-Source Licenses"));
    EXPECT_EQ(OpenSourceLicensesWindow::thanksText(), QStringLiteral("Thanks to these open-source projects."));
    // The source texts are the Chinese ones, so a result equal to its source means that no English
    // form was found. This catches a text added without a translation, but does not check the
    // wording.
    for (const char *text : OpenSourceLicensesWindow::sourceTexts())
        EXPECT_NE(KitTextContext::current().text(text), QString::fromUtf8(text)) << text;
}

// Pictures for looking at, light and dark, with the embedded notices: kept only with ZELVO_SCREENSHOT_DIR set
// (tools/notices_screenshot.sh).
TEST(LicensesWindowScreenshot, LightAndDark)
{
    const QString out = QString::fromLocal8Bit(qgetenv("ZELVO_SCREENSHOT_DIR"));
    if (out.isEmpty())
        GTEST_SKIP() << "ZELVO_SCREENSHOT_DIR is not set";
    QDir().mkpath(out);
    for (const bool dark : {false, true}) {
        test::ScopedAppearance appearance(dark);
        OpenSourceLicensesWindowController controller(OpenSourceLicenseCatalog::applicationResourceFolder());
        controller.showWindow();
        // As it opens: on the application's own notice, whose long text is prepared off the GUI thread.
        OpenSourceLicensesWindow *window = controller.window();
        // Without this wait the picture could be taken while the pane is still empty.
        EXPECT_TRUE(test::settleUntil([window] { return !window->isTextPending(); }));
        window->grab().toImage().save(QDir(out).filePath(dark ? QStringLiteral("licenses-application-dark.png")
                                                               : QStringLiteral("licenses-application-light.png")));
        controller.window()->select(QStringLiteral("cmark-gfm"));
        for (int i = 0; i < 5; ++i)
            test::settle();
        controller.window()->grab().toImage().save(
            QDir(out).filePath(dark ? QStringLiteral("licenses-dark.png") : QStringLiteral("licenses-light.png")));
    }
}

} // namespace
} // namespace zelvo
