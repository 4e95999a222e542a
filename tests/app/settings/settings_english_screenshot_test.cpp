// Pictures of every settings tab in English, light and dark, kept in "screenshots/" beside the test executable (or
// ZELVO_SCREENSHOT_DIR), and the check that no text a tab shows in English is left in Chinese.

#include "app/settings/settings_context.h"
#include "app/settings/settings_window.h"
#include "app/shell/app_model.h"
#include "kit/base/preferences.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/vocabulary/kit_localization.h"
#include "tests/app/window/visible_texts.h"
#include "tests/app/window/window_widget_support.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

TEST(SettingsEnglishScreenshots, EveryTabInLightAndDarkShowsNoChinese)
{
    // The interface languages are shared by the whole process, so the earlier setting is kept and
    // put back at the end for the tests that run afterwards.
    const std::optional<QStringList> previous =
        KitLocalization::replaceUiLanguagesForTesting(QStringList{QStringLiteral("en")});
    test::TempDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.conf")));
    // With a model present the tool dock tab exists too, so its texts are covered as well. The
    // context holds plain pointers, which is why the preferences and the model are declared before
    // the windows that use them.
    const std::shared_ptr<AppModel> model = AppModel::create(DatabaseManager::makeInMemoryQueue(), prefs);
    SettingsContext context;
    context.preferences = &prefs;
    context.model = model.get();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const test::ScopedAppearance appearance(dark);
        // A new window for each appearance, so nothing styled for the light pass carries over into
        // the dark one.
        SettingsWindow window(context);
        window.present();
        test::settle();
        const QStringList ids = window.tabIds();
        // Without tabs the loop below would check nothing and the test would pass.
        ASSERT_FALSE(ids.isEmpty());
        for (int i = 0; i < ids.size(); ++i) {
            SCOPED_TRACE(ids[i].toStdString());
            window.tabWidget()->setCurrentIndex(i);
            test::settle();
            // Comparing with an empty list, instead of testing for emptiness, makes a failure
            // print the texts left in Chinese.
            EXPECT_EQ(test::visibleHanTexts(&window), QStringList());
            const QString name = QStringLiteral("settings_en_%1_%2.png").arg(ids[i], dark ? QStringLiteral("dark") : QStringLiteral("light"));
            EXPECT_TRUE(window.grab().save(QDir(test::screenshotFolder()).filePath(name)));
        }
    }
    KitLocalization::replaceUiLanguagesForTesting(previous);
}

} // namespace
} // namespace zelvo
