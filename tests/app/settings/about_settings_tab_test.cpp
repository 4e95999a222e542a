/*
 * Tests the about page of the settings in two layers: the content computed from a bundle and a
 * language list, and the widget that shows it. The fixture stands in for the outside world with a
 * preferences file in a temporary directory, an update controller on a manual clock, and hooks
 * that record opened links and requests for the licence notices. Link tests click a row and
 * compare the recorded address, or make the hook refuse and look for the notice. The update test
 * serves its own local feed, so that a check can be held in progress while the button is examined.
 */
#include "app/settings/about_settings_tab.h"

#include "app/settings/open_source_licenses_window.h"
#include "app/settings/settings_info_row.h"
#include "app/window/handoff_notice.h"
#include "kit/base/clock.h"
#include "kit/base/preferences.h"
#include "kit/updates/app_update_controller.h"
#include "kit/vocabulary/settings_localization.h"
#include "tests/app/window/window_widget_support.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/temp_dir.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// An absent optional leaves the key out, which is a different case from a key with an empty
// string. Values are QVariants so that a test can also insert something that is not text, such as
// the number 7 for a name.
QVariantMap aboutBundle(std::optional<QVariant> name, std::optional<QVariant> shortVersion, std::optional<QVariant> build)
{
    QVariantMap bundle;
    if (name)
        bundle.insert(QString::fromLatin1(SettingsLocalization::nameKey), *name);
    if (shortVersion)
        bundle.insert(QString::fromLatin1(SettingsLocalization::shortVersionKey), *shortVersion);
    if (build)
        bundle.insert(QString::fromLatin1(SettingsLocalization::buildKey), *build);
    return bundle;
}

// Decodes the percent escapes fully, so the Chinese subject can be compared as plain text.
QString aboutMailSubject(const QUrl &mail)
{
    return QUrlQuery(mail).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded);
}

// Holds what the tab borrows: the context carries plain pointers to the preferences and the
// controller, and the hooks capture the fixture. Tabs are therefore made inside the test body and
// are gone before these members.
class AboutTabTest : public ::testing::Test
{
protected:
    // The members, the Chinese texts among them, are already set up when this body runs, so the
    // controller can take the preferences by name here.
    AboutTabTest()
    {
        AppUpdateBuildInfo build;
        build.applicationId = QStringLiteral("ai.zelvo.app");
        build.version = QStringLiteral("1.4");
        updates = std::make_unique<AppUpdateController>(preferences, build, std::make_shared<ManualClock>());
    }
    SettingsContext context(QVariantMap bundle = aboutBundle(QStringLiteral("Zelvo Rozidedor"), QStringLiteral("1.4"), QStringLiteral("318")))
    {
        SettingsContext context;
        context.preferences = &preferences;
        context.updates = updates.get();
        context.bundle = std::move(bundle);
        return context;
    }
    AboutSettingsTab::Hooks hooks()
    {
        // The link hook records the address and then reports whether something took it. It reads
        // `opens` at the time of the call, so a test can change the answer after the tab has been
        // built.
        return {[this](const QUrl &url) {
                    opened.append(url);
                    return opens;
                },
                [this] { ++noticesShown; }};
    }
    static QString labelText(QWidget &tab, const char *name)
    {
        auto *label = tab.findChild<QLabel *>(QString::fromLatin1(name));
        // A missing label gives "(none)", so a failed comparison tells a wrong object name from a
        // label that is merely empty.
        return label ? label->text() : QStringLiteral("(none)");
    }

    // The order of these members matters: the preferences file lies in `dir`, so the directory is
    // made first and removed last, and `updates` is declared after the preferences it was built on
    // so that it goes before them.
    test::TempDir dir;
    Preferences preferences{dir.filePath(QStringLiteral("prefs.conf"))};
    std::unique_ptr<AppUpdateController> updates;
    QList<QUrl> opened;
    /// Whether a browser or mail application takes the links.
    bool opens = true;
    int noticesShown = 0;
    test::ScopedKitTexts texts = test::ScopedKitTexts::chinese();
};

TEST_F(AboutTabTest, NameAndVersionFromTheBundle)
{
    // An empty build and a missing one both drop the parentheses. A name that is missing or not
    // text falls back to the full application name. Without a short version the text is the
    // development wording, even though a build "57" is present.
    const struct
    {
        const char *name;
        QVariantMap bundle;
        const char *appName;
        const char *versionText;
    } cases[] = {
        {"short version and build", aboutBundle(QStringLiteral("Zelvo"), QStringLiteral("2.0"), QStringLiteral("57")),
         "Zelvo", "2.0 (57)"},
        {"empty build", aboutBundle(QStringLiteral("Zelvo"), QStringLiteral("2.0"), QStringLiteral("")), "Zelvo", "2.0"},
        {"no build", aboutBundle(QStringLiteral("Zelvo"), QStringLiteral("2.0"), std::nullopt), "Zelvo", "2.0"},
        {"no name", aboutBundle(std::nullopt, QStringLiteral("2.0"), std::nullopt), "Zelvo Rozidedor", "2.0"},
        {"a name that is not text", aboutBundle(QVariant(7), QStringLiteral("2.0"), std::nullopt), "Zelvo Rozidedor",
         "2.0"},
        {"no short version", aboutBundle(QStringLiteral("Zelvo"), std::nullopt, QStringLiteral("57")), "Zelvo", "开发版"},
    };
    for (const auto &c : cases) {
        const AboutSettingsTab::Content content = AboutSettingsTab::content(c.bundle, {QStringLiteral("zh-Hans")});
        EXPECT_EQ(content.name, QString::fromUtf8(c.appName)) << c.name;
        EXPECT_EQ(content.versionText, QString::fromUtf8(c.versionText)) << c.name;
        // The line is the version text behind a fixed prefix. The mail subject checked next keeps
        // the full application name in all of these cases, also where the bundle says just
        // "Zelvo".
        EXPECT_EQ(content.versionLine, QStringLiteral("版本 ") + QString::fromUtf8(c.versionText)) << c.name;
        // The feedback mail carries the same version text.
        EXPECT_EQ(aboutMailSubject(content.feedbackURL),
                  QStringLiteral("Zelvo Rozidedor 反馈（v%1）").arg(QString::fromUtf8(c.versionText)))
            << c.name;
    }
}

TEST_F(AboutTabTest, PagesInTheLanguageOfTheInterface)
{
    const QVariantMap bundle = aboutBundle(std::nullopt, QStringLiteral("1.0"), std::nullopt);
    const AboutSettingsTab::Content chinese = AboutSettingsTab::content(bundle, {QStringLiteral("zh-Hans")});
    // An empty language list has to lead to the same page as Chinese, which makes Chinese the
    // fallback, while a regional form such as "en-GB" is matched to the English pages.
    const AboutSettingsTab::Content none = AboutSettingsTab::content(bundle, {});
    const AboutSettingsTab::Content english = AboutSettingsTab::content(bundle, {QStringLiteral("en-GB")});
    EXPECT_EQ(chinese.helpURL, none.helpURL);
    EXPECT_NE(chinese.helpURL, english.helpURL);
    EXPECT_TRUE(chinese.helpURL.path().contains(QStringLiteral("/zh/")));
    EXPECT_TRUE(english.privacyURL.path().contains(QStringLiteral("/en/")));
    EXPECT_EQ(chinese.helpURL.scheme(), QStringLiteral("https"));
    EXPECT_EQ(chinese.feedbackURL.scheme(), QStringLiteral("mailto"));
}

TEST_F(AboutTabTest, ShowsTheApplicationAndOpensItsEntries)
{
    AboutSettingsTab tab(context(), hooks());
    tab.resize(480, 560);
    tab.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
    EXPECT_EQ(labelText(tab, "settings.about.name"), QStringLiteral("Zelvo Rozidedor"));
    EXPECT_EQ(labelText(tab, "settings.about.version"), QStringLiteral("版本 1.4 (318)"));
    EXPECT_EQ(labelText(tab, "settings.about.tagline"), QStringLiteral("帮你整理文件的 AI 画布"));
    // Looked up by type without an object name, so this relies on the developer row being the
    // first info row found in the tab.
    auto *developer = tab.findChild<SettingsInfoRow *>();
    ASSERT_NE(developer, nullptr);
    EXPECT_EQ(developer->label(), QStringLiteral("开发者"));
    EXPECT_EQ(developer->value(), QStringLiteral("Brackenfold Limited"));

    // The expected addresses come from the same function the tab's content is tested with, so the
    // loop checks that each row is wired to its own link, not what the links are.
    const AboutSettingsTab::Content content = AboutSettingsTab::content(context().bundle, {QStringLiteral("zh-Hans")});
    const struct
    {
        const char *row;
        const char *title;
        QUrl url;
    } links[] = {{"settings.about.helpCenter", "帮助中心", content.helpURL},
                 {"settings.about.privacyPolicy", "隐私政策", content.privacyURL},
                 {"settings.about.sendFeedback", "发送反馈…", content.feedbackURL}};
    for (const auto &link : links) {
        auto *row = tab.findChild<QAbstractButton *>(QString::fromLatin1(link.row));
        ASSERT_NE(row, nullptr) << link.row;
        EXPECT_EQ(row->text(), QString::fromUtf8(link.title));
        // Cleared for each row, so the comparison with a one-element list also fails if a click
        // opens two links or none.
        opened.clear();
        // The empty middle of the row answers as the title does.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2 + 40, row->height() / 2));
        EXPECT_EQ(opened, QList<QUrl>{link.url}) << link.row;
    }
    auto *licenses = tab.findChild<QAbstractButton *>(QStringLiteral("settings.about.openSourceLicenses"));
    ASSERT_NE(licenses, nullptr);
    EXPECT_EQ(licenses->text(), QStringLiteral("开源许可"));
    QTest::mouseClick(licenses, Qt::LeftButton);
    EXPECT_EQ(noticesShown, 1);
}

TEST_F(AboutTabTest, AnEntryNoApplicationOpenedIsSaidWithItsAddress)
{
    AboutSettingsTab tab(context(), hooks());
    tab.resize(480, 560);
    tab.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
    const AboutSettingsTab::Content content = AboutSettingsTab::content(context().bundle, {QStringLiteral("zh-Hans")});
    // Settles after the click, so a notice shown through posted events is in place before the
    // caller looks for it.
    const auto click = [&tab](const char *row) {
        auto *button = tab.findChild<QAbstractButton *>(QString::fromLatin1(row));
        ASSERT_NE(button, nullptr) << row;
        QTest::mouseClick(button, Qt::LeftButton);
        test::settle();
    };
    click("settings.about.helpCenter");
    EXPECT_EQ(HandoffNotice::of(&tab), nullptr);

    // From here on the hook answers that no application took the link. The same row that showed no
    // notice a moment ago must now show one.
    opens = false;
    click("settings.about.helpCenter");
    const HandoffNotice *notice = HandoffNotice::of(&tab);
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->target(), content.helpURL.toDisplayString());
    // The feedback mail names its address, in the one notice of the window.
    click("settings.about.sendFeedback");
    // Asked for again and not reused from above, because the second failure may have replaced the
    // notice object.
    notice = HandoffNotice::of(&tab);
    ASSERT_NE(notice, nullptr);
    // The path of a mailto address is the recipient without the subject query, which is the part a
    // user can copy into a mail program.
    EXPECT_EQ(notice->target(), content.feedbackURL.path());
    EXPECT_TRUE(notice->target().contains(u'@'));
    EXPECT_EQ(tab.findChildren<HandoffNotice *>().size(), 1);
}

TEST_F(AboutTabTest, NoticesTwiceLeaveOneWindowInFront)
{
    test::TempDir notices;
    // The manifest names "a.txt", so that file is written next to it for the window to have a
    // complete set to load.
    notices.writeFile(QStringLiteral("OpenSourceLicenses/manifest.json"),
                      QByteArray(R"([{"id":"a","name":"A","version":"1","license":"MIT","file":"a.txt"}])"));
    notices.writeFile(QStringLiteral("OpenSourceLicenses/a.txt"), QByteArray("A notice"));
    OpenSourceLicensesWindowController controller(notices.path());
    // The link hook is left empty, since this test presses nothing but the licences row.
    AboutSettingsTab tab(context(), {{}, [&controller] { controller.showWindow(); }});
    auto *licenses = tab.findChild<QAbstractButton *>(QStringLiteral("settings.about.openSourceLicenses"));
    licenses->click();
    // Covers both ways to a second window: pressing again after the first was closed, and pressing
    // while it is already open.
    controller.window()->close();
    licenses->click();
    licenses->click();
    test::settle();
    EXPECT_TRUE(controller.window()->isVisible());
    // Counts the visible top-level windows of this type; a closed one that still exists is not
    // counted, so the result must be exactly one.
    int windows = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        windows += widget->isVisible() && qobject_cast<OpenSourceLicensesWindow *>(widget) ? 1 : 0;
    EXPECT_EQ(windows, 1);
}

TEST_F(AboutTabTest, TheUpdateButtonFollowsTheChecker)
{
    // A feed that takes the request and never answers until the test closes it: a check is running meanwhile.
    QTcpServer feed;
    // Port 0 lets the system choose a free port, which is read back for the feed's address below.
    ASSERT_TRUE(feed.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket *> requests;
    // Accepts the connection but sends nothing, which keeps the check running for as long as the
    // test needs.
    QObject::connect(&feed, &QTcpServer::newConnection, [&] { requests.append(feed.nextPendingConnection()); });
    AboutSettingsTab tab(context(), hooks());
    auto *button = tab.findChild<QPushButton *>(QStringLiteral("settings.about.checkForUpdates"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("检查更新"));
    EXPECT_TRUE(button->isEnabled());

#ifdef ZELVO_UPDATE_TEST_FEED
    // Redirecting the feed needs the build option tested above. Without it the test ends after the
    // button's text and its enabled state at rest.
    updates->setTestFeed(QUrl(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(feed.serverPort())));
    // The spy is attached before the click, so a check that ended quickly could not be missed.
    QSignalSpy finished(updates.get(), &AppUpdateController::checkFinished);
    button->click();
    // Running: the button turns off by itself, and pressing it does nothing.
    EXPECT_FALSE(button->isEnabled());
    ASSERT_TRUE(test::settleUntil([&requests] { return !requests.isEmpty(); }));
    // `click` on a disabled button does nothing, so the feed must still have seen just the one
    // request.
    button->click();
    EXPECT_EQ(requests.size(), 1);
    // Answers with an error on purpose: a check that fails has to finish too and give the button
    // back.
    requests.first()->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    requests.first()->flush();
    ASSERT_TRUE(finished.wait(5000));
    // Finished: on again without the tab being made anew.
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(finished.count(), 1);
#endif
}

TEST(AboutTabTexts, EveryTextHasAnEnglishForm)
{
    test::ScopedKitTexts english = test::ScopedKitTexts::english();
    // A text whose lookup returns it unchanged has no English form and fails here, named in the
    // message.
    for (const char *text : AboutSettingsTab::sourceTexts())
        EXPECT_NE(KitTextContext::current().text(text), QString::fromUtf8(text)) << text;
}

} // namespace
} // namespace zelvo
