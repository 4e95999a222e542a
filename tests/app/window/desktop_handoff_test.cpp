// Links, mails and files that the desktop took none of: the notice in the window that asked, with the address or the
// path in full, selectable and copied by its button; one notice per window; reveals that the file manager and the
// folders refused; both looks.

#include "app/window/canvas_notice.h"
#include "app/window/desktop_handoff.h"
#include "app/window/handoff_notice.h"
#include "app/window/island_close_button.h"
#include "tests/app/window/window_widget_support.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

/// A file manager that refuses, and folders that do not open; the answer comes when the test says.
class RefusingDesktop final : public FileManagerReveal::Desktop
{
public:
    // Notes the request and holds its callback back, so a test can look at the time between asking
    // and the answer.
    void showItems(const QStringList &uris, std::function<void(bool)> done) override
    {
        shown.append(uris);
        pending = std::move(done);
    }
    // Refuses within the call itself, so trying the folders after the file manager's refusal needs
    // no second answer from the test.
    void openFolder(const QUrl &, std::function<void(bool)> done) override { done(false); }
    void answer()
    {
        // Empties the member before calling, so a second answer() does nothing and a request made
        // from inside the callback is not wiped afterwards.
        if (pending)
            std::exchange(pending, {})(false);
    }

    QStringList shown;
    std::function<void(bool)> pending;
};

// A window with a button that does the asking. The window is not shown here; each test that needs
// it on screen sizes and shows it itself.
class DesktopHandoffTest : public ::testing::Test
{
protected:
    DesktopHandoffTest()
    {
        window.resize(760, 420);
        // The window owns the button as its child, so the plain pointer is valid as long as the
        // window is.
        button = new QPushButton(QStringLiteral("帮助中心"), &window);
        button->move(20, 300);
    }

    // Looks the notice up anew each time; null means that the window has none, so a result kept
    // from earlier may be out of date.
    HandoffNotice *notice() const { return HandoffNotice::of(&window); }
    static QAbstractButton *copyButton(const HandoffNotice &shown)
    {
        return shown.findChild<QAbstractButton *>(QString::fromLatin1(HandoffNotice::copyIdentifier));
    }

    // The expected messages are Chinese, so these texts hold for the whole test; a test that wants
    // English puts a second scope over them.
    test::ScopedKitTexts chinese = test::ScopedKitTexts::chinese();
    QWidget window;
    QPushButton *button = nullptr;
};

TEST(DesktopHandoff, WhatFailedAndWhatToCopyFollowTheAddress)
{
    using Failure = DesktopHandoff::Failure;
    struct
    {
        const char *name;
        QUrl url;
        Failure failure;
        QString target;
    } const cases[] = {
        {"a web page", QUrl(QStringLiteral("https://example.invalid/zh/help?from=app")), Failure::Link,
         QStringLiteral("https://example.invalid/zh/help?from=app")},
        {"a mail with a subject: its address",
         QUrl(QStringLiteral("mailto:support@example.invalid?subject=Zelvo%20Rozidedor%20%E5%8F%8D%E9%A6%88")),
         Failure::Mail, QStringLiteral("support@example.invalid")},
        {"a folder with spaces and Chinese", QUrl::fromLocalFile(QStringLiteral("/home/u/文档/Zelvo Materials")),
         Failure::Open, QStringLiteral("/home/u/文档/Zelvo Materials")},
        {"a file whose name reads like a query", QUrl::fromLocalFile(QStringLiteral("/tmp/a b#1?.txt")), Failure::Open,
         QStringLiteral("/tmp/a b#1?.txt")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DesktopHandoff::failureOf(c.url), c.failure);
        // A mail gives only its address, without the scheme and the subject. A local file gives
        // its plain path with nothing percent-encoded, so "#1?" stays part of the file name
        // instead of being cut off as a fragment or query.
        EXPECT_EQ(DesktopHandoff::targetOf(c.url), c.target);
    }
}

TEST_F(DesktopHandoffTest, ALinkNothingOpenedIsSaidInTheAskingWindowWithTheAddressToCopy)
{
    window.show();
    test::settle();
    const QUrl help(QStringLiteral("https://example.invalid/zh/help"));
    QList<QUrl> handed;
    // The opener stands in for the desktop: it notes the address and its result says whether
    // anything took it. No browser is started.
    EXPECT_TRUE(DesktopHandoff::open(help, button, [&handed](const QUrl &url) {
        handed.append(url);
        return true;
    }));
    test::settle();
    EXPECT_EQ(notice(), nullptr) << "a link the browser took needs no notice";

    EXPECT_FALSE(DesktopHandoff::open(help, button, [&handed](const QUrl &url) {
        handed.append(url);
        return false;
    }));
    test::settle();
    // One entry for each attempt, both unchanged: a refused address is not handed over a second
    // time.
    EXPECT_EQ(handed, QList<QUrl>({help, help}));
    HandoffNotice *shown = notice();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->card()->messageLabel()->text(), QStringLiteral("无法打开这个链接，可以复制地址到浏览器中打开"));
    EXPECT_EQ(shown->card()->shownDetail(), help.toString());
    QTextEdit *detail = shown->card()->selectableDetailView();
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    EXPECT_TRUE(detail->isReadOnly());
    // In the window, at the top centre, above what it holds.
    EXPECT_TRUE(window.rect().contains(shown->geometry()));
    // Centres are whole pixels, so an odd and an even width can differ by one.
    EXPECT_NEAR(shown->geometry().center().x(), window.rect().center().x(), 1);
    // childAt() returns the deepest widget at the point, which may be a part of the notice, so a
    // descendant counts as well.
    QWidget *onTop = window.childAt(shown->geometry().center());
    EXPECT_TRUE(onTop == shown || shown->isAncestorOf(onTop));

    // Puts other text on the clipboard first, so the address found there later can only come from
    // the button.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    QAbstractButton *copy = copyButton(*shown);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->text(), QStringLiteral("复制"));
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), help.toString());

    QTest::mouseClick(shown->card()->closeButton(), Qt::LeftButton);
    test::settle();
    EXPECT_EQ(notice(), nullptr);
}

TEST_F(DesktopHandoffTest, ANewerFailureTakesThePlaceOfTheOlderOne)
{
    window.show();
    const auto refuse = [](const QUrl &) { return false; };
    // Both failures come without settling in between, and the count is taken afterwards: the
    // window must hold one notice, that of the mail.
    DesktopHandoff::open(QUrl(QStringLiteral("https://example.invalid/privacy")), button, refuse);
    DesktopHandoff::open(QUrl(QStringLiteral("mailto:support@example.invalid?subject=x")), button, refuse);
    test::settle();
    const QList<HandoffNotice *> notices = window.findChildren<HandoffNotice *>();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first(), notice());
    EXPECT_EQ(notices.first()->target(), QStringLiteral("support@example.invalid"));
    EXPECT_EQ(notices.first()->message(), QStringLiteral("无法打开邮件应用，可以复制地址自己发邮件"));
}

TEST_F(DesktopHandoffTest, ALongPathIsShownWholeWithinANarrowWindow)
{
    window.resize(420, 300);
    window.show();
    // The folder name of eight characters is repeated to 64 without a break, and the last part has
    // no space either, so the text cannot be wrapped at words alone.
    const QString path = QStringLiteral("/home/u/") + QStringLiteral("很长的文件夹名称").repeated(8)
                         + QStringLiteral("/Zelvo_Materials_without_any_space_in_it_at_all_0123456789");
    DesktopHandoff::open(QUrl::fromLocalFile(path), button, [](const QUrl &) { return false; });
    test::settle();
    HandoffNotice *shown = notice();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->card()->shownDetail(), path) << "never cut: it is there to be copied";
    // The notice keeps 20 pixels free on both sides, which leaves at most 380 of the 420.
    EXPECT_LE(shown->geometry().right(), window.width() - 20);
    EXPECT_GE(shown->geometry().left(), 20);
    QTextEdit *detail = shown->card()->selectableDetailView();
    ASSERT_NE(detail, nullptr);
    // Wrapped over several lines, all of them inside the card.
    EXPECT_GT(detail->height(), 2 * detail->fontMetrics().height());
    EXPECT_GE(detail->height(), detail->heightForWidth(detail->width()));
    EXPECT_TRUE(test::saveScreenshot(&window, QStringLiteral("handoff-notice-long-path")));
}

TEST_F(DesktopHandoffTest, InAWindowNarrowerThanItsMessageTheMessageWraps)
{
    const test::ScopedKitTexts english = test::ScopedKitTexts::english();
    window.resize(300, 400);
    window.show();
    // Goes straight to the notice with a given kind of failure and text, without trying to open or
    // reveal anything.
    HandoffNotice *shown =
        DesktopHandoff::showFailure(button, DesktopHandoff::Failure::Reveal, QStringLiteral("/home/u/a.txt"));
    test::settle();
    ASSERT_NE(shown, nullptr);
    EXPECT_GE(shown->geometry().left(), 20);
    EXPECT_LE(shown->geometry().right(), window.width() - 20);
    QLabel *message = shown->card()->messageLabel();
    EXPECT_EQ(message->text(), QStringLiteral("Couldn't show this in the file manager. Copy the path below."));
    // Taller than a single line of its font, which means the text went on to further lines.
    EXPECT_GT(message->height(), message->fontMetrics().height()) << "wrapped, never cut";
    // The label sits inside the card, so its rectangle is mapped to the notice before asking
    // whether it fits.
    EXPECT_TRUE(QRect(QPoint(0, 0), shown->size()).contains(QRect(message->mapTo(shown, QPoint(0, 0)), message->size())));
}

TEST_F(DesktopHandoffTest, TheNoticeStandsBelowAMainWindowsMenuBar)
{
    QMainWindow main;
    main.menuBar()->addMenu(QStringLiteral("帮助"));
    main.setCentralWidget(new QWidget);
    main.resize(900, 500);
    main.show();
    test::settle();
    // The central widget asks, yet the notice becomes a child of the main window around it. That
    // is why it has to keep clear of the menu bar itself.
    HandoffNotice *shown = DesktopHandoff::showFailure(main.centralWidget(), QUrl(QStringLiteral("https://example.invalid")));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->parentWidget(), &main);
    EXPECT_GT(shown->y(), main.menuBar()->geometry().bottom());
}

TEST_F(DesktopHandoffTest, FilesNoFileManagerShowedAreSaidWhileTheirWindowIsThere)
{
    window.show();
    // Shared, so the test keeps hold of the desktop and can answer after the reveal was handed its
    // own pointer.
    auto desktop = std::make_shared<RefusingDesktop>();
    DesktopHandoff::reveal({QStringLiteral("/home/u/a.txt"), QStringLiteral("/srv/清单.md")}, button,
                           FileManagerReveal(desktop));
    test::settle();
    EXPECT_EQ(notice(), nullptr) << "nothing is said before the file manager answers";
    // The file manager refuses, the folders refuse in the same go, and only then is the notice
    // due.
    desktop->answer();
    test::settle();
    HandoffNotice *shown = notice();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->message(), QStringLiteral("无法在文件管理器中显示，可以复制下面的路径"));
    // Several paths become one text to copy, one per line in the order they were given.
    EXPECT_EQ(shown->target(), QStringLiteral("/home/u/a.txt\n/srv/清单.md"));

    // The answer may come after the window is gone: then nothing is shown anywhere.
    auto late = std::make_shared<RefusingDesktop>();
    {
        QWidget gone;
        // A child of the window in this block, so asker and window are both destroyed while the
        // request is still waiting for its answer.
        auto *inside = new QWidget(&gone);
        gone.show();
        DesktopHandoff::reveal({QStringLiteral("/home/u/b.txt")}, inside, FileManagerReveal(late));
    }
    // The callback now runs without its asker and must not touch it.
    late->answer();
    test::settle();
    // The first notice is still in place: the late failure neither replaced it nor turned up in
    // this other window.
    EXPECT_EQ(notice()->target(), QStringLiteral("/home/u/a.txt\n/srv/清单.md"));
}

TEST_F(DesktopHandoffTest, TheNoticeInBothLooksAndInEnglish)
{
    window.show();
    const QUrl mail(QStringLiteral("mailto:support@example.invalid?subject=x"));
    for (const bool dark : {false, true}) {
        // Lasts for one pass of the loop, so each picture is taken in its own look; the second
        // pass replaces the notice of the first.
        test::ScopedAppearance appearance(dark);
        DesktopHandoff::showFailure(button, QUrl::fromLocalFile(QStringLiteral("/home/u/文档/Zelvo Materials")));
        test::settle();
        EXPECT_TRUE(test::saveScreenshot(&window, dark ? QStringLiteral("handoff-notice-dark")
                                                       : QStringLiteral("handoff-notice-light")));
    }
    // Declared after the loop, so the two pictures above keep the Chinese texts and only the
    // notice made next is in English.
    const test::ScopedKitTexts english = test::ScopedKitTexts::english();
    HandoffNotice *shown = DesktopHandoff::showFailure(button, mail);
    test::settle();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->message(), QStringLiteral("Couldn't open a mail app. Copy the address to send the mail yourself."));
    EXPECT_EQ(copyButton(*shown)->text(), QStringLiteral("Copy"));
    EXPECT_EQ(shown->card()->closeButton()->accessibleName(), QStringLiteral("Close"));
    EXPECT_TRUE(test::saveScreenshot(&window, QStringLiteral("handoff-notice-english")));
}

} // namespace
} // namespace zelvo
