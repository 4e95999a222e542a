// Pictures of the start-up failure view for each kind of failure, in light and dark. With ZELVO_SCREENSHOT_DIR set
// the pictures are kept there, else in "screenshots/" beside the test executable.

#include "app/shell/database_startup_failure_view.h"
#include "kit/database/startup_error.h"
#include "tests/app/shell/fake_command_host.h"
#include "tests/app/window/window_widget_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Nothing is compared with a stored picture: the test fails only when a view cannot be grabbed or
// its picture cannot be saved. How the pictures look is for a person to judge.
TEST(StartupFailureScreenshotTest, EachKindInLightAndDark)
{
    test::ScopedChineseTexts chinese;
    // Built by the real formatter from two long backup paths and a long reason, so the damaged
    // view is drawn with a detail text of several lines. The other two cases have one short line
    // each.
    const QString damaged = startupFailureText(DatabaseManager::StartupError::damagedDatabase(
        QStringLiteral("/home/me/.local/share/ai.zelvo.app/db.sqlite"),
        {QStringLiteral("/home/me/.local/share/ai.zelvo.app/db.pre-orphan-repair-qxt492-1800000000000-89abcdef.sqlite"),
         QStringLiteral("/home/me/.local/share/ai.zelvo.app/db.pre-v15-qxt135-1700000000000-0123abcd.sqlite")},
        QStringLiteral("database disk image is malformed (PRAGMA quick_check: Tree 4 page 4 cell 0: invalid page "
                       "number 2779096485)")));
    const std::tuple<AppStartup::FailureKind, QString, const char *> cases[] = {
        {AppStartup::FailureKind::Damaged, damaged, "damaged"},
        {AppStartup::FailureKind::Locked, QStringLiteral("database is locked"), "locked"},
        {AppStartup::FailureKind::Upgrade, QStringLiteral("disk I/O error"), "upgrade"},
    };
    const QString dir = test::screenshotFolder();
    for (const bool dark : {false, true}) {
        // Set before the view is made and held for the whole round, so all three kinds are built
        // and drawn in the same appearance.
        const test::ScopedAppearance appearance(dark);
        for (const auto &[kind, detail, name] : cases) {
            SCOPED_TRACE(name);
            DatabaseStartupFailureView view(detail, {}, {});
            view.setFailureKind(kind);
            view.resize(720, 520);
            view.show();
            // Lets the shown view finish its pending layout and painting before it is grabbed.
            test::settle();
            const QImage image = view.grab().toImage();
            ASSERT_FALSE(image.isNull());
            // Two appearances and three kinds give six files; the damaged view in the dark is
            // saved as startup_failure_damaged_dark.png.
            EXPECT_TRUE(image.save(dir + QStringLiteral("/startup_failure_") + QLatin1String(name)
                                   + (dark ? QStringLiteral("_dark.png") : QStringLiteral("_light.png"))));
        }
    }
}

} // namespace
} // namespace zelvo
