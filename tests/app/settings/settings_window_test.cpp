/*
 * Checks the tabs of the settings window and how the chosen one is kept in the preferences. The
 * stored tab key is the link between the parts: choosing a tab writes it, and a write from
 * elsewhere, be it another thread or the model's request to open settings, switches the open
 * window. Which tabs exist depends on the context, as the tool dock needs a model. A stored tab
 * that cannot be shown falls back to the general one without being overwritten. Other tests cover
 * language changes and the signals sent on showing and hiding.
 */
#include "app/settings/settings_window.h"

#include "app/settings/settings_context.h"
#include "app/shell/app_model.h"
#include "app/shell/settings_tab.h"
#include "kit/base/preferences.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/vocabulary/kit_localization.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

const QString kTabKey = QString::fromLatin1(SettingsTab::storageKey);

class SettingsWindowTest : public ::testing::Test
{
protected:
    std::unique_ptr<Preferences> makePrefs()
    {
        // Every call uses a new file, prefs-1.conf, then prefs-2.conf and so on, so the
        // preferences start empty and share nothing with earlier ones.
        return std::make_unique<Preferences>(m_dir.filePath(QStringLiteral("prefs-%1.conf").arg(++m_files)));
    }
    SettingsContext context(Preferences &prefs, AppModel *model = nullptr)
    {
        SettingsContext context;
        context.preferences = &prefs;
        context.model = model;
        return context;
    }
    std::shared_ptr<AppModel> makeModel(Preferences &prefs)
    {
        return AppModel::create(DatabaseManager::makeInMemoryQueue(), prefs);
    }

    test::TempDir m_dir;
    int m_files = 0;
};

TEST_F(SettingsWindowTest, TabsInOrderWithAndWithoutModel)
{
    auto prefs = makePrefs();
    {
        SettingsWindow window(context(*prefs));
        // Without a model the tool dock is left out entirely, which shifts the later tabs: "about"
        // is at index 2 here and at index 3 with a model.
        EXPECT_EQ(window.tabIds(), QStringList({"general", "models", "about"}));
        QStringList labels;
        for (int i = 0; i < window.tabWidget()->count(); ++i)
            labels.append(window.tabWidget()->tabText(i));
        EXPECT_EQ(labels, QStringList({"通用", "AI", "关于"}));
        EXPECT_EQ(window.tabContent(QStringLiteral("toolDock")), nullptr);
    }
    const std::shared_ptr<AppModel> model = makeModel(*prefs);
    SettingsWindow window(context(*prefs, model.get()));
    EXPECT_EQ(window.tabIds(), QStringList({"general", "toolDock", "models", "about"}));
    EXPECT_EQ(window.tabWidget()->tabText(1), QStringLiteral("工具坞"));
    EXPECT_EQ(window.tabWidget()->size(), QSize(480, 560));
    for (const QString &id : window.tabIds())
        EXPECT_NE(window.tabContent(id), nullptr) << id.toStdString();
}

TEST_F(SettingsWindowTest, TheTabLabelsFollowAChangeOfTheInterfaceLanguage)
{
    auto prefs = makePrefs();
    const std::shared_ptr<AppModel> model = makeModel(*prefs);
    prefs->setValue(kTabKey, QStringLiteral("about"));
    const std::optional<QStringList> previous =
        KitLocalization::replaceUiLanguagesForTesting(QStringList{QStringLiteral("zh-Hans-CN")});
    SettingsWindow window(context(*prefs, model.get()));
    window.present();
    // Reads the tab widget afresh on every call, so it can be compared before and after each
    // language change.
    const auto labels = [&] {
        QStringList result;
        for (int i = 0; i < window.tabWidget()->count(); ++i)
            result.append(window.tabWidget()->tabText(i));
        return result;
    };
    struct Case
    {
        const char *language;
        QStringList labels;
    };
    // The window starts in Chinese, so English comes first and both steps are real changes. The
    // second entry also serves as the expected starting state.
    const Case cases[] = {
        {"en", {"General", "Tool Dock", "AI", "About"}},
        {"zh-Hans-CN", {"通用", "工具坞", "AI", "关于"}},
    };
    EXPECT_EQ(labels(), cases[1].labels);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        KitLocalization::replaceUiLanguagesForTesting(QStringList{QString::fromLatin1(c.language)});
        // What the application sends every window when the language changes.
        QEvent change(QEvent::LanguageChange);
        // sendEvent() delivers directly and returns after the window has handled it, so the labels
        // can be checked without running the event loop.
        QCoreApplication::sendEvent(&window, &change);
        EXPECT_EQ(labels(), c.labels);
        // The title follows the current tab, "about", whose label is the last of the four.
        EXPECT_EQ(window.windowTitle(), c.labels.at(3));
        EXPECT_EQ(window.currentTabId(), QStringLiteral("about"));
    }
    KitLocalization::replaceUiLanguagesForTesting(previous);
    window.close();
}

TEST_F(SettingsWindowTest, FirstUseOpensGeneralAndWritesNothing)
{
    auto prefs = makePrefs();
    SettingsWindow window(context(*prefs));
    window.present();
    EXPECT_EQ(window.currentTabId(), QStringLiteral("general"));
    // The general tab is a fallback for a missing value; storing it would make a first use look
    // like a choice by the user.
    EXPECT_FALSE(prefs->contains(kTabKey));
    window.close();
}

TEST_F(SettingsWindowTest, ChoosingATabStoresItAndANewWindowReopensOnIt)
{
    const QString file = m_dir.filePath(QStringLiteral("kept.conf"));
    {
        Preferences prefs(file);
        SettingsWindow window(context(prefs));
        window.present();
        window.tabWidget()->setCurrentIndex(2); // "关于", as a click on its tab does
        EXPECT_EQ(prefs.stringValue(kTabKey), QStringLiteral("about"));
        EXPECT_TRUE(window.close());
        // Closing hides the window and does not destroy it, so this stack object can still be
        // examined.
        EXPECT_TRUE(window.isHidden());
        // Writes the values to the file before the second Preferences object reads it.
        prefs.sync();
    }
    // The next run of the application.
    Preferences prefs(file);
    SettingsWindow window(context(prefs));
    window.present();
    EXPECT_EQ(window.currentTabId(), QStringLiteral("about"));
    EXPECT_EQ(window.tabWidget()->currentIndex(), 2);
}

TEST_F(SettingsWindowTest, AWriteElsewhereSwitchesTheOpenWindow)
{
    auto prefs = makePrefs();
    const std::shared_ptr<AppModel> model = makeModel(*prefs);
    SettingsWindow window(context(*prefs, model.get()));
    window.present();
    prefs->setValue(kTabKey, QStringLiteral("models"));
    // A write on the GUI thread takes effect at once; no events are processed in between.
    EXPECT_EQ(window.currentTabId(), QStringLiteral("models"));
    // From a worker: the switch arrives on the GUI thread.
    QThread *worker = QThread::create([&] { prefs->setValue(kTabKey, QStringLiteral("toolDock")); });
    worker->start();
    // The GUI thread is blocked while it waits, so the switch cannot happen before processEvents()
    // runs below.
    ASSERT_TRUE(worker->wait(5000));
    // QThread::create() leaves ownership with the caller, and a thread may be deleted once it has
    // finished.
    delete worker;
    QCoreApplication::processEvents();
    EXPECT_EQ(window.currentTabId(), QStringLiteral("toolDock"));
    // The model asks for the window on a tab: stored first, then the request.
    QSignalSpy requested(model.get(), &AppModel::settingsRequested);
    model->openSettings(QStringLiteral("about"));
    EXPECT_EQ(requested.size(), 1);
    EXPECT_EQ(window.currentTabId(), QStringLiteral("about"));
    // Without a tab the request is still sent, but the stored choice stays at "about".
    model->openSettings();
    EXPECT_EQ(requested.size(), 2);
    EXPECT_EQ(prefs->stringValue(kTabKey), QStringLiteral("about"));
}

TEST_F(SettingsWindowTest, AStoredTabThatIsNotPresentShowsGeneralAndStaysStored)
{
    // The first is a real tab that is absent without a model, the second a name that no tab has.
    for (const char *stored : {"toolDock", "nonsense", ""}) {
        auto prefs = makePrefs();
        prefs->setValue(kTabKey, QString::fromLatin1(stored));
        SettingsWindow window(context(*prefs)); // no model: no tool dock tab
        window.present();
        EXPECT_EQ(window.currentTabId(), QStringLiteral("general")) << stored;
        // Keeping the stored value is what allows the tab to be restored if it becomes available
        // later.
        EXPECT_EQ(prefs->stringValue(kTabKey), QString::fromLatin1(stored)) << stored;
        window.close();
    }
}

TEST_F(SettingsWindowTest, TheModelArrivingLaterAddsTheToolDockAndKeepsTheStoredTab)
{
    auto prefs = makePrefs();
    prefs->setValue(kTabKey, QStringLiteral("toolDock"));
    SettingsWindow window(context(*prefs));
    window.present();
    EXPECT_EQ(window.currentTabId(), QStringLiteral("general"));
    const std::shared_ptr<AppModel> model = makeModel(*prefs);
    window.setContext(context(*prefs, model.get()));
    // Setting the new context looks at the stored key again, so the window leaves its general
    // fallback without anyone choosing a tab.
    EXPECT_EQ(window.currentTabId(), QStringLiteral("toolDock"));
    EXPECT_EQ(prefs->stringValue(kTabKey), QStringLiteral("toolDock"));
}

TEST_F(SettingsWindowTest, ShowingAndHidingAnnounceThePresentationHost)
{
    auto prefs = makePrefs();
    SettingsWindow window(context(*prefs));
    QSignalSpy shown(&window, &SettingsWindow::presentationHostShown);
    QSignalSpy hidden(&window, &SettingsWindow::presentationHostHidden);
    const QUuid host = window.hostId();
    window.present();
    window.close();
    window.present();
    // Show, close, show gives two announcements of one kind and one of the other. The second
    // showing carries the same id as before, so a host keeps its identity across hiding.
    ASSERT_EQ(shown.size(), 2);
    ASSERT_EQ(hidden.size(), 1);
    EXPECT_EQ(shown.at(1).at(0).value<QUuid>(), host);
    EXPECT_EQ(hidden.at(0).at(0).value<QUuid>(), host);
    EXPECT_FALSE(host.isNull());
}

} // namespace
} // namespace zelvo
