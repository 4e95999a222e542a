// The general settings tab offscreen over a scratch preferences file: what it shows with nothing stored, writing
// through on each change, changes made elsewhere shown at once, the dimming of controls that depend on a switch,
// the login item's status and failure lines, the autostart entry under a temporary XDG config folder as the shelf is
// switched, the update switches and the privacy link; with and without an application model.

#include "app/settings/general_settings_tab.h"

#include "app/settings/settings_info_row.h"
#include "app/settings/settings_style.h"
#include "app/settings/settings_toggle.h"
#include "app/shelf/shelf_feature_runtime.h"
#include "app/shelf/shelf_login_item_controller.h"
#include "app/shelf/shelf_login_item_servicing.h"
#include "app/shell/app_external_links.h"
#include "app/shell/app_model.h"
#include "app/shell/system_shelf_login_item_service.h"
#include "kit/base/clock.h"
#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/updates/app_update_controller.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/symbol_icons.h"
#include "tests/app/window/window_widget_support.h"
#include "tests/support/pool_drain.h"
#include "tests/app_shelf/fake_shelf_login_item_service.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace zelvo {
namespace {

class GeneralSettingsTabTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        service = std::make_shared<test::FakeShelfLoginItemService>();
        makeRuntime(service);
        makeUpdates(QStringLiteral("https://updates.example.com/feed.json"));
    }

    /// The updater of a build with this feed address (empty: a build without an update source). It never starts, so
    /// nothing is fetched.
    void makeUpdates(const QString &feedUrl)
    {
        tab.reset();
        AppUpdateBuildInfo info;
        info.applicationId = QStringLiteral("ai.zelvo.test");
        info.version = QStringLiteral("1.0");
        info.feedUrl = feedUrl;
        updates = std::make_unique<AppUpdateController>(prefs, info, std::make_shared<ManualClock>());
    }

    void TearDown() override
    {
        tab.reset();
        model.reset();
        test::settle();
        test::drainPoolsServingEvents();
        test::settle();
    }

    void makeRuntime(std::shared_ptr<ShelfLoginItemServicing> loginService)
    {
        tab.reset();
        runtime.reset();
        loginItems = std::make_unique<ShelfLoginItemController>(std::move(loginService));
        runtime = std::make_unique<ShelfFeatureRuntime>(prefs, *loginItems);
    }

    GeneralSettingsTab &makeTab(AppModel *appModel = nullptr)
    {
        SettingsContext context;
        context.model = appModel;
        context.shelfRuntime = runtime.get();
        context.updates = updates.get();
        context.preferences = &prefs;
        tab = std::make_unique<GeneralSettingsTab>(context);
        tab->setUrlOpener([this](const QUrl &url) {
            opened.append(url);
            return true;
        });
        tab->resize(480, 900);
        tab->show();
        test::settle();
        return *tab;
    }

    template<typename T = QWidget>
    T *control(const char *name) const
    {
        T *found = tab->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QAbstractButton *toggle(const char *name) const { return control<QAbstractButton>(name); }

    /// The opacity a control is drawn at: its own dimming and that of the column it sits in.
    double drawnOpacity(const char *name) const
    {
        double opacity = 1;
        for (const QWidget *widget = control(name); widget && widget != tab.get(); widget = widget->parentWidget())
            opacity *= SettingsStyle::opacity(widget);
        return opacity;
    }

    /// The lightness of the darkest pixel of a row's label as the tab draws it: the ink of its text.
    double labelInk(const char *rowName) const
    {
        QWidget *row = control(rowName);
        QRect area;
        if (auto *toggleRow = qobject_cast<SettingsToggle *>(row))
            area = QRect(0, 0, toggleRow->width() - SettingsToggle::trackWidth - 12, toggleRow->height());
        else if (const auto *label = row->findChild<QLabel *>())
            area = label->geometry();
        area.translate(row->mapTo(tab.get(), QPoint(0, 0)));
        const QImage image = tab->grab(area).toImage();
        double darkest = 1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                darkest = std::min(darkest, double(QColor(image.pixel(x, y)).lightnessF()));
        }
        return darkest;
    }

    QString loginStatusText() const
    {
        return control<SettingsInfoRow>(GeneralSettingsTab::shelfLoginStatusName)->value();
    }

    void click(const char *name) { QTest::mouseClick(toggle(name), Qt::LeftButton); }

    test::TempDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.conf"))};
    std::shared_ptr<test::FakeShelfLoginItemService> service;
    std::unique_ptr<ShelfLoginItemController> loginItems;
    std::unique_ptr<ShelfFeatureRuntime> runtime;
    std::unique_ptr<AppUpdateController> updates;
    std::shared_ptr<AppModel> model;
    std::unique_ptr<GeneralSettingsTab> tab;
    QList<QUrl> opened;
};

using Tab = GeneralSettingsTab;

TEST_F(GeneralSettingsTabTest, WithNothingStoredShowsTheDefaultsAndWritesNothing)
{
    makeTab();
    struct Case
    {
        const char *name;
        bool checked;
        bool enabled;
    };
    const Case switches[] = {
        {Tab::restoreLastWorkspaceName, true, true},
        {Tab::shelfEnabledName, false, true},
        {Tab::shelfLaunchAtLoginName, true, false},
        {Tab::shelfAutoRevealName, true, false},
        {Tab::updatesAutomaticName, true, true},
        {Tab::privacyCrashName, false, true},
        {Tab::privacyUsageName, false, true},
    };
    for (const Case &c : switches) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toggle(c.name)->isChecked(), c.checked);
        EXPECT_EQ(toggle(c.name)->isEnabled(), c.enabled);
        EXPECT_EQ(drawnOpacity(c.name), 1.0);
    }
    const struct
    {
        const char *name;
        double opacity;
    } dimming[] = {
        {Tab::shelfEnabledHintName, 1.0},
        {Tab::shelfLaunchAtLoginHintName, SettingsStyle::dimmedOpacity},
        {Tab::shelfAutoRevealHintName, SettingsStyle::dimmedOpacity},
        // The drag row is disabled, not dimmed.
        {Tab::shelfDragRowName, 1.0},
    };
    for (const auto &c : dimming) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(drawnOpacity(c.name), c.opacity);
    }
    EXPECT_DOUBLE_EQ(SettingsStyle::dimmedOpacity, 0.55);
    EXPECT_EQ(control<QComboBox>(Tab::shelfDragBehaviorName)->currentText(), u"移动"_qs);
    EXPECT_FALSE(control(Tab::shelfDragRowName)->isEnabled());
    EXPECT_EQ(loginStatusText(), u"未开启"_qs);
    EXPECT_TRUE(control(Tab::shelfLoginErrorName)->isHidden());
    // The download switch is kept but not shown: this build never downloads.
    EXPECT_TRUE(control(Tab::updatesInstallColumnName)->isHidden());

    prefs.sync();
    EXPECT_TRUE(prefs.keys().isEmpty()) << prefs.keys().join(u',').toStdString();
    EXPECT_TRUE(service->calls.isEmpty());
}

TEST_F(GeneralSettingsTabTest, EachChangeIsWrittenThroughAtOnce)
{
    makeTab();
    struct Case
    {
        const char *name;
        const char *key;
        bool written;
    };
    // Flipping a switch writes its key at once, the opposite of what it showed.
    const Case cases[] = {
        {Tab::restoreLastWorkspaceName, "general.restoreLastWorkspace", false},
        {Tab::shelfEnabledName, "general.shelfEnabled", true},
        {Tab::shelfLaunchAtLoginName, "general.shelfLaunchAtLogin", false},
        {Tab::shelfAutoRevealName, "general.shelfAutoReveal", false},
        {Tab::privacyCrashName, "telemetry.shareCrashDiagnostics", true},
        {Tab::privacyUsageName, "telemetry.shareUsageStatistics", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        click(c.name);
        EXPECT_TRUE(prefs.contains(QString::fromLatin1(c.key)));
        EXPECT_EQ(prefs.boolValue(QString::fromLatin1(c.key), !c.written), c.written);
    }
    // The consent switches leave the first-run prompt's flag alone.
    EXPECT_FALSE(prefs.contains(u"telemetry.consentPromptSeen"_qs));

    auto *picker = control<QComboBox>(Tab::shelfDragBehaviorName);
    picker->setCurrentIndex(1);
    Q_EMIT picker->activated(1);
    EXPECT_EQ(prefs.stringValue(u"general.shelfDragBehavior"_qs), u"copy"_qs);
    picker->setCurrentIndex(0);
    Q_EMIT picker->activated(0);
    EXPECT_EQ(prefs.stringValue(u"general.shelfDragBehavior"_qs), u"move"_qs);

    // The update switch goes to the updater's own setting.
    click(Tab::updatesAutomaticName);
    EXPECT_FALSE(updates->automaticChecksEnabled());
    EXPECT_FALSE(prefs.contains(u"updates.automaticCheckEnabled"_qs));
}

TEST_F(GeneralSettingsTabTest, ChangesMadeElsewhereShowAtOnce)
{
    makeTab();
    prefs.setValue(u"general.shelfEnabled"_qs, true);
    EXPECT_TRUE(toggle(Tab::shelfEnabledName)->isChecked());
    EXPECT_TRUE(toggle(Tab::shelfLaunchAtLoginName)->isEnabled());
    EXPECT_TRUE(control(Tab::shelfDragRowName)->isEnabled());
    EXPECT_DOUBLE_EQ(drawnOpacity(Tab::shelfLaunchAtLoginHintName), 1.0);
    EXPECT_DOUBLE_EQ(drawnOpacity(Tab::shelfAutoRevealHintName), 1.0);

    prefs.setValue(u"general.restoreLastWorkspace"_qs, false);
    EXPECT_FALSE(toggle(Tab::restoreLastWorkspaceName)->isChecked());
    prefs.setValue(u"general.shelfDragBehavior"_qs, u"copy"_qs);
    EXPECT_EQ(control<QComboBox>(Tab::shelfDragBehaviorName)->currentText(), u"复制"_qs);
    // Any other value is a move, as the shelf reads it.
    prefs.setValue(u"general.shelfDragBehavior"_qs, u"teleport"_qs);
    EXPECT_EQ(control<QComboBox>(Tab::shelfDragBehaviorName)->currentText(), u"移动"_qs);
    EXPECT_EQ(prefs.stringValue(u"general.shelfDragBehavior"_qs), u"teleport"_qs);
    prefs.setValue(u"telemetry.shareUsageStatistics"_qs, true);
    EXPECT_TRUE(toggle(Tab::privacyUsageName)->isChecked());

    // A removed key shows its default again, without writing it back.
    prefs.remove(u"general.shelfEnabled"_qs);
    EXPECT_FALSE(toggle(Tab::shelfEnabledName)->isChecked());
    EXPECT_FALSE(toggle(Tab::shelfAutoRevealName)->isEnabled());
    EXPECT_DOUBLE_EQ(drawnOpacity(Tab::shelfAutoRevealHintName), SettingsStyle::dimmedOpacity);
    EXPECT_FALSE(prefs.contains(u"general.shelfEnabled"_qs));

    // A write from another thread shows once it has reached the GUI thread.
    std::thread([this] { prefs.setValue(u"telemetry.shareCrashDiagnostics"_qs, true); }).join();
    test::settle();
    EXPECT_TRUE(toggle(Tab::privacyCrashName)->isChecked());
}

TEST_F(GeneralSettingsTabTest, TheDownloadColumnFollowsAutomaticChecks)
{
    updates->setAutomaticDownloadsEnabled(true);
    makeTab();
    control(Tab::updatesInstallColumnName)->setVisible(true);
    EXPECT_TRUE(toggle(Tab::updatesInstallName)->isChecked());
    EXPECT_TRUE(control(Tab::updatesInstallColumnName)->isEnabled());
    EXPECT_DOUBLE_EQ(drawnOpacity(Tab::updatesInstallName), 1.0);

    updates->setAutomaticChecksEnabled(false);
    EXPECT_FALSE(toggle(Tab::updatesAutomaticName)->isChecked());
    EXPECT_FALSE(control(Tab::updatesInstallColumnName)->isEnabled());
    EXPECT_DOUBLE_EQ(drawnOpacity(Tab::updatesInstallName), SettingsStyle::dimmedOpacity);
    // The updater keeps the download setting, and the switch shows it again once checks are back on.
    EXPECT_TRUE(toggle(Tab::updatesInstallName)->isChecked());
    click(Tab::updatesAutomaticName);
    EXPECT_TRUE(updates->automaticChecksEnabled());
    EXPECT_TRUE(updates->automaticDownloadsEnabled());
    EXPECT_TRUE(control(Tab::updatesInstallColumnName)->isEnabled());
    EXPECT_DOUBLE_EQ(drawnOpacity(Tab::updatesInstallName), 1.0);
}

TEST_F(GeneralSettingsTabTest, TheLoginItemFollowsTheShelfAndShowsItsStatus)
{
    makeTab();
    click(Tab::shelfEnabledName);
    EXPECT_EQ(service->calls, QStringList{u"register"_qs});
    EXPECT_EQ(loginStatusText(), u"已开启"_qs);
    EXPECT_TRUE(runtime->isEnabled());

    // Launch at login off while the shelf is on removes the item.
    click(Tab::shelfLaunchAtLoginName);
    EXPECT_EQ(service->calls, (QStringList{u"register"_qs, u"unregister"_qs}));
    EXPECT_EQ(loginStatusText(), u"未开启"_qs);

    // A refusal keeps the wish, shows the system's words, selectable, and clears at the next try.
    service->registerFailure = u"Permission denied"_qs;
    click(Tab::shelfLaunchAtLoginName);
    EXPECT_TRUE(prefs.boolValue(u"general.shelfLaunchAtLogin"_qs, false));
    auto *error = control<QLabel>(Tab::shelfLoginErrorName);
    EXPECT_FALSE(error->isHidden());
    EXPECT_EQ(error->text(), u"未能更新系统登录项：Permission denied"_qs);
    EXPECT_EQ(error->textFormat(), Qt::PlainText);
    EXPECT_TRUE(error->textInteractionFlags() & Qt::TextSelectableByMouse);
    service->registerFailure.reset();
    click(Tab::shelfLaunchAtLoginName);
    click(Tab::shelfLaunchAtLoginName);
    EXPECT_TRUE(error->isHidden());
    EXPECT_EQ(loginStatusText(), u"已开启"_qs);

    // The system's approval state is shown as it is, but the autostart entry has no settings page to open.
    service->systemStatus = ShelfLoginItemServicing::statusRequiresApproval;
    loginItems->refreshPresentedStatus();
    EXPECT_EQ(loginStatusText(), u"需要在系统设置里允许"_qs);
    for (const QPushButton *button : tab->findChildren<QPushButton *>())
        EXPECT_NE(button->text(), u"打开系统设置"_qs);
}

TEST_F(GeneralSettingsTabTest, ShowingTheTabReadsTheLoginItemAgain)
{
    prefs.setValue(u"general.shelfEnabled"_qs, true);
    runtime->applyPreferences();
    makeTab();
    EXPECT_EQ(loginStatusText(), u"已开启"_qs);
    tab->hide();
    // The entry was removed outside the application meanwhile.
    service->systemStatus = ShelfLoginItemServicing::statusNotRegistered;
    tab->show();
    EXPECT_EQ(loginStatusText(), u"未开启"_qs);
    EXPECT_EQ(service->calls, QStringList{u"register"_qs});
}

TEST_F(GeneralSettingsTabTest, TheShelfSwitchWritesTheAutostartEntry)
{
    const QString config = dir.makeDir(QStringLiteral("config"));
    test::ScopedEnv environment;
    environment.set("XDG_CONFIG_HOME", config.toLocal8Bit());
    const QString program = dir.writeFile(QStringLiteral("bin/zelvo app"), "#!/bin/sh\n");
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    makeRuntime(std::make_shared<SystemShelfLoginItemService>(program));
    makeTab();
    const QDir autostart(QDir(config).filePath(QStringLiteral("autostart")));
    const auto entries = [&] { return autostart.entryList({QStringLiteral("*.desktop")}, QDir::Files); };
    ASSERT_TRUE(entries().isEmpty());

    click(Tab::shelfEnabledName);
    ASSERT_EQ(entries().size(), 1);
    EXPECT_EQ(loginStatusText(), u"已开启"_qs);
    QFile entry(autostart.filePath(entries().constFirst()));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(entry.readAll()).contains(QLatin1Char('"') + program + QLatin1Char('"')));
    entry.close();

    // The shelf off removes the entry; launch at login stays wished for.
    click(Tab::shelfEnabledName);
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(loginStatusText(), u"未开启"_qs);
    EXPECT_FALSE(prefs.contains(u"general.shelfLaunchAtLogin"_qs));
    EXPECT_TRUE(toggle(Tab::shelfLaunchAtLoginName)->isChecked());
}

TEST_F(GeneralSettingsTabTest, ThePrivacyLinkOpensThePrivacyPage)
{
    makeTab();
    QTest::mouseClick(control<QAbstractButton>(Tab::privacyPolicyName), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.constFirst(), AppExternalLinks::privacyURL(KitLocalization::preferredLocalizations()));
    EXPECT_TRUE(opened.constFirst().toString().endsWith(u"/privacy"_qs));
    // The link's arrow is drawn from the symbol set.
    EXPECT_TRUE(SymbolIcons::contains(QStringLiteral("arrow.up.right")));
}

TEST_F(GeneralSettingsTabTest, WorksWithAnApplicationModel)
{
    auto db = DatabaseQueue::open(dir.filePath(QStringLiteral("db.sqlite")));
    DatabaseManager::migrator().migrate(*db);
    model = AppModel::create(db, prefs);
    makeTab(model.get());
    EXPECT_NE(control(Tab::externalImportName), nullptr);
    click(Tab::restoreLastWorkspaceName);
    EXPECT_FALSE(prefs.boolValue(u"general.restoreLastWorkspace"_qs, true));
    click(Tab::shelfEnabledName);
    EXPECT_TRUE(runtime->isEnabled());
}

TEST_F(GeneralSettingsTabTest, TheUpdateAndPrivacyTextsComeFromTheCatalogs)
{
    {
        test::ScopedKitTexts english = test::ScopedKitTexts::english();
        makeTab();
        EXPECT_EQ(toggle(Tab::updatesAutomaticName)->text(), u"Check for updates automatically"_qs);
        EXPECT_EQ(toggle(Tab::privacyUsageName)->text(), u"Send anonymous usage data"_qs);
        EXPECT_EQ(control<QLabel>(Tab::updatesAutomaticHintName)->text(),
                  u"Asks zelvo.ai for version information at most once a day and sends no identifying data."_qs);
        EXPECT_EQ(control<QAbstractButton>(Tab::privacyPolicyName)->text(), u"Privacy Policy"_qs);
    }
    test::ScopedKitTexts chinese = test::ScopedKitTexts::chinese();
    makeTab();
    EXPECT_EQ(toggle(Tab::updatesAutomaticName)->text(), u"自动检查更新"_qs);
    EXPECT_EQ(control<QLabel>(Tab::updatesAutomaticHintName)->text(),
              u"每天最多向 zelvo.ai 查询一次版本信息，不发送任何标识。"_qs);
}

// A row that cannot be changed reads as such: the label of every row that the shelf switch disables is drawn in
// the secondary colour, the same as a switch draws its own label, and in the primary colour again once the shelf is
// on.
TEST_F(GeneralSettingsTabTest, TheLabelsOfDisabledRowsAreGreyed)
{
    test::ScopedAppearance light(false);
    const double primary = DesignTokens::Colors::textPrimary().resolve(Appearance::Light).lightnessF();
    const double secondary = DesignTokens::Colors::textSecondary().resolve(Appearance::Light).lightnessF();
    const double between = (primary + secondary) / 2;
    const char *rows[] = {Tab::shelfLaunchAtLoginName, Tab::shelfDragRowName, Tab::shelfAutoRevealName};
    makeTab();
    for (const char *row : rows) {
        SCOPED_TRACE(row);
        EXPECT_FALSE(control(row)->isEnabled());
        EXPECT_GT(labelInk(row), between);
    }
    click(Tab::shelfEnabledName);
    test::settle();
    for (const char *row : rows) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(control(row)->isEnabled());
        EXPECT_LT(labelInk(row), between);
    }
}

// A build without an update feed checks nothing: its footnote says so instead of naming the domain it would ask,
// and the switch cannot be turned on or off; the updater's setting stays as it was.
TEST_F(GeneralSettingsTabTest, WithoutAnUpdateSourceTheFootnoteSaysSoAndTheSwitchIsDisabled)
{
    const struct
    {
        const char *feed;
        bool enabled;
        const char *chinese;
        const char *english;
    } cases[] = {
        {"", false, "此版本没有配置更新来源，不会检查更新。",
         "This build has no update source, so it never checks for updates."},
        {"https://updates.example.com/feed.json", true, "每天最多向 zelvo.ai 查询一次版本信息，不发送任何标识。",
         "Asks zelvo.ai for version information at most once a day and sends no identifying data."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.feed);
        makeUpdates(QString::fromLatin1(c.feed));
        for (const bool chinese : {true, false}) {
            test::ScopedKitTexts texts = chinese ? test::ScopedKitTexts::chinese() : test::ScopedKitTexts::english();
            makeTab();
            EXPECT_EQ(control<QLabel>(Tab::updatesAutomaticHintName)->text(),
                      QString::fromUtf8(chinese ? c.chinese : c.english));
            EXPECT_EQ(toggle(Tab::updatesAutomaticName)->isEnabled(), c.enabled);
            // The footnote is read in full, never dimmed.
            EXPECT_DOUBLE_EQ(drawnOpacity(Tab::updatesAutomaticHintName), 1.0);
        }
        click(Tab::updatesAutomaticName);
        EXPECT_EQ(updates->automaticChecksEnabled(), !c.enabled);
        EXPECT_EQ(prefs.contains(QString::fromLatin1(AppUpdateController::automaticChecksKey)), c.enabled);
    }
}

// Pictures for looking at, light and dark: kept only with ZELVO_SCREENSHOT_DIR set.
TEST_F(GeneralSettingsTabTest, ScreenshotLightAndDark)
{
    const QString out = QString::fromLocal8Bit(qgetenv("ZELVO_SCREENSHOT_DIR"));
    if (out.isEmpty())
        GTEST_SKIP() << "ZELVO_SCREENSHOT_DIR is not set";
    QDir().mkpath(out);
    // Nothing stored in a build without an update source: the shelf off, its dependent rows disabled and their
    // hints dimmed, the update switch disabled.
    makeUpdates(QString());
    for (const bool dark : {false, true}) {
        test::ScopedAppearance appearance(dark);
        makeTab();
        tab->resize(480, 1000);
        test::settle();
        tab->grab().toImage().save(QDir(out).filePath(dark ? QStringLiteral("general-tab-defaults-dark.png")
                                                            : QStringLiteral("general-tab-defaults-light.png")));
    }
    // The shelf on, and the login item refused, in a build with an update source.
    makeUpdates(QStringLiteral("https://updates.example.com/feed.json"));
    prefs.setValue(u"general.shelfEnabled"_qs, true);
    runtime->applyPreferences();
    service->registerFailure = u"Read-only file system"_qs;
    for (const bool dark : {false, true}) {
        test::ScopedAppearance appearance(dark);
        makeTab();
        click(Tab::shelfLaunchAtLoginName);
        click(Tab::shelfLaunchAtLoginName);
        tab->resize(480, 1000);
        test::settle();
        tab->grab().toImage().save(QDir(out).filePath(dark ? QStringLiteral("general-tab-dark.png")
                                                            : QStringLiteral("general-tab-light.png")));
    }
}

} // namespace
} // namespace zelvo
