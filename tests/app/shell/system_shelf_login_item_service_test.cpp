/*
 * Checks that the shelf's login item is kept as an autostart desktop entry: its status is read
 * from the entry's text, registering writes the entry and removing deletes it. The fixture
 * replaces the home and config folders and puts a small executable there to register, so the real
 * user's autostart folder stays out of it. The service is asked directly for the system's status,
 * and through ShelfLoginItemController for the presented one, which can differ. The last test
 * covers the quoting that lets a program path survive the Exec= line.
 */
#include "app/shell/system_shelf_login_item_service.h"

#include "app/shelf/shelf_login_item_controller.h"
#include "app/shell/login_item.h"
#include "tests/support/expect_error.h"
#include "tests/support/scoped_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace zelvo {
namespace {

using Status = ShelfLoginItemStatus;
using Service = ShelfLoginItemServicing;

/// Writes an executable script at `path` (folders made).
QString writeProgram(const QString &path)
{
    // Opening a file for writing does not create missing folders, so they are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nexit 0\n");
    file.close();
    // A newly written file has no execute bit, and a program to be registered should be one that
    // can be run.
    EXPECT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    return path;
}

// Returns nothing because ASSERT_TRUE leaves the function with a plain return; writeProgram has a
// result and uses EXPECT_TRUE instead. The file is closed, and so flushed, when it goes out of
// scope.
void writeEntry(const QString &entryPath, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(entryPath).absolutePath());
    QFile file(entryPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

class SystemShelfLoginItemServiceTest : public ::testing::Test
{
protected:
    test::TemporaryHome home;
    // Declared after home, whose path it needs. The folder name contains a space, so the ordinary
    // cases already depend on correct quoting.
    QString program = writeProgram(home.home() + QStringLiteral("/Apps/Zelvo Rozidedor/bin/zelvo"));
};

TEST_F(SystemShelfLoginItemServiceTest, TheStatusComesFromTheAutostartEntryOfTheTemporaryConfig)
{
    SystemShelfLoginItemService service(program);
    // No folder given: the user's XDG config, which the temporary home replaces.
    const QString entry = service.loginItem().entryPath();
    ASSERT_TRUE(entry.startsWith(home.configHome() + QStringLiteral("/autostart/"))) << entry.toStdString();

    const QString gone = home.home() + QStringLiteral("/Old Place/zelvo");
    // No program is ever written at this path, so the entry is well formed but leads nowhere. The
    // path has a space and goes through the same quoting as a real entry.
    const QByteArray goneExec = "Exec=" + LoginItem::quotedExecArgument(gone).toUtf8() + " --login-launch\n";
    struct Case
    {
        const char *name;
        // No value means that no entry file exists at all, which is not the same as an empty one.
        std::optional<QByteArray> text;
        int system;
        Status presented;
    };
    const Case cases[] = {
        {"absent", {}, Service::statusNotRegistered, Status::NotRegistered},
        {"present", LoginItem::desktopEntry(program).toUtf8(), Service::statusEnabled, Status::Enabled},
        // Not found is news only while the login item is wanted (see the registration tests).
        {"program missing", "[Desktop Entry]\nType=Application\n" + goneExec, Service::statusNotFound,
         Status::NotRegistered},
        {"switched off by the desktop", LoginItem::desktopEntry(program).toUtf8() + "Hidden=true\n",
         Service::statusNotRegistered, Status::NotRegistered},
        {"Exec= of another group only", "[Desktop Action x]\nExec=/bin/sh\n[Desktop Entry]\nType=Application\n",
         Service::statusNotRegistered, Status::NotRegistered},
    };
    for (const Case &c : cases) {
        // Each case starts without an entry, so nothing is left over from the one before, and the
        // absent case needs no further step.
        QFile::remove(entry);
        if (c.text)
            writeEntry(entry, *c.text);
        EXPECT_EQ(service.status(), c.system) << c.name;
        // A new controller for each case, which only refreshes and is never told that the login
        // item is wanted. This is why a missing program is presented here as not registered.
        ShelfLoginItemController controller(std::make_shared<SystemShelfLoginItemService>(program));
        controller.refreshPresentedStatus();
        EXPECT_EQ(controller.status(), c.presented) << c.name;
    }
}

TEST_F(SystemShelfLoginItemServiceTest, RegisteringReplacesAnEntryWhoseProgramIsGoneAndRemovingDeletesIt)
{
    auto service = std::make_shared<SystemShelfLoginItemService>(program);
    const QString entry = service->loginItem().entryPath();
    // The entry is valid but names a program that does not exist, as if left by an installation
    // since removed.
    writeEntry(entry, "[Desktop Entry]\nType=Application\nExec=/nowhere/zelvo --login-launch\n");
    ShelfLoginItemController controller(service);

    controller.reconcile(true);
    EXPECT_EQ(controller.status(), Status::Enabled);
    // Read back from the entry on disk, so this shows that the old Exec= line was replaced and not
    // merely that the status changed.
    EXPECT_EQ(service->loginItem().registeredProgram(), program);

    controller.reconcile(false);
    EXPECT_EQ(controller.status(), Status::NotRegistered);
    EXPECT_FALSE(QFile::exists(entry));
}

TEST_F(SystemShelfLoginItemServiceTest, AProgramThatIsNotThereOrCannotBeOneArgumentIsNotRegistered)
{
    struct Case
    {
        const char *name;
        QString executable;
    };
    // The first two name no program at a full path. The third file does exist and is executable,
    // but a line break would split the Exec= line, so it has to be refused for its name alone.
    const Case cases[] = {
        {"missing", home.home() + QStringLiteral("/nowhere/zelvo")},
        {"a bare name, looked up in the search path", QStringLiteral("zelvo")},
        {"a line break in the path", writeProgram(home.home() + QStringLiteral("/a\nb/zelvo"))},
    };
    for (const Case &c : cases) {
        auto service = std::make_shared<SystemShelfLoginItemService>(c.executable);
        ShelfLoginItemController controller(service);
        controller.reconcile(true);
        // A refused registration has to leave an error to show, keep the status at not registered
        // and write no entry, not even a partial one.
        EXPECT_TRUE(controller.lastErrorDescription()) << c.name;
        EXPECT_EQ(controller.status(), Status::NotRegistered) << c.name;
        EXPECT_FALSE(QFile::exists(service->loginItem().entryPath())) << c.name;
    }

    // An entry left by an installation that is gone, while this one cannot be registered either: not found.
    auto service = std::make_shared<SystemShelfLoginItemService>(home.home() + QStringLiteral("/nowhere/zelvo"));
    writeEntry(service->loginItem().entryPath(), "[Desktop Entry]\nExec=/gone/zelvo --login-launch\n");
    ShelfLoginItemController controller(service);
    controller.reconcile(true);
    // The system status is the same as in the "program missing" case above, but reconcile(true)
    // has made the item wanted, so the missing program is now presented.
    EXPECT_EQ(controller.status(), Status::NotFound);
    EXPECT_TRUE(controller.lastErrorDescription());
}

TEST(LoginItemExec, TheProgramPathReadsBackAsOneArgumentWhateverItHolds)
{
    // Each path holds something that an Exec= line treats specially: spaces, quotes, a dollar
    // sign, a backslash, backticks, or a percent sign, where %f is a field code. In the second, "
    // --help" is part of the file name and must not become an argument.
    const QString paths[] = {
        QStringLiteral("/opt/Zelvo Rozidedor/bin/zelvo"),
        QStringLiteral("/opt/a  b/zelvo --help"),
        QStringLiteral("/opt/My \"Apps\"/zelvo$1"),
        QStringLiteral("/opt/back\\slash/`tick`/zelvo"),
        QStringLiteral("/opt/100%/%f/zelvo"),
        QStringLiteral("/opt/暂存架/zelvo"),
    };
    for (const QString &path : paths) {
        const QString entry = LoginItem::desktopEntry(path);
        // The search includes the line break, so it matches only at the start of a line. The 6
        // skips that break and the five characters of "Exec=", and the value then runs to the next
        // line break.
        const qsizetype start = entry.indexOf(QStringLiteral("\nExec=")) + 6;
        const QString exec = entry.mid(start, entry.indexOf(u'\n', start) - start);
        EXPECT_TRUE(exec.startsWith(u'"')) << exec.toStdString();
        EXPECT_EQ(LoginItem::execProgram(exec), path) << exec.toStdString();
        // The switch stands after the closing quote, so it is an argument of its own and not part
        // of the path.
        EXPECT_TRUE(exec.endsWith(QStringLiteral("\" --login-launch"))) << exec.toStdString();
    }
    // An unquoted path ends at its first space: "/opt/Zelvo" would be run with "Rozidedor/zelvo" as argument.
    EXPECT_EQ(LoginItem::execProgram(QStringLiteral("/opt/Zelvo Rozidedor/zelvo")), QStringLiteral("/opt/Zelvo"));
    // A quote that is never closed yields no program at all, not the part read so far.
    EXPECT_EQ(LoginItem::execProgram(QStringLiteral("\"/opt/unclosed")), std::nullopt);
}

} // namespace
} // namespace zelvo
