/*
 * Checks which environment variables a child process is given and how a URL is handed to the
 * desktop's opener. The tests of childProcessEnvironment() pass in an environment built in memory,
 * so their results do not depend on the machine. The opener tests change the real PATH instead:
 * either to a folder of small shell scripts named like the openers, whose environment, argument or
 * exit code is then observed, or to an empty folder where no opener can be found.
 */
#include "kit/base/child_environment.h"

#include "tests/support/process_environment.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

TEST(ChildEnvironmentTest, EachRoleKeepsOnlyItsVariables)
{
    QProcessEnvironment ours;
    // HOMEWORK and XDG are near misses of HOME and the XDG_ variables: matching by a loose prefix
    // would let them through. The display and session bus variables are what separates the two
    // roles, kept for the opener and dropped for the helper.
    const struct
    {
        const char *name;
        bool helperKeeps;
        bool openerKeeps;
    } cases[] = {
        {"HOME", true, true},
        {"PATH", true, true},
        {"USER", true, true},
        {"LANG", true, true},
        {"LC_ALL", true, true},
        {"LC_TIME", true, true},
        {"XDG_RUNTIME_DIR", true, true},
        {"XDG_CURRENT_DESKTOP", true, true},
        {"TMPDIR", true, true},
        {"DISPLAY", false, true},
        {"WAYLAND_DISPLAY", false, true},
        {"XAUTHORITY", false, true},
        {"DBUS_SESSION_BUS_ADDRESS", false, true},
        {"OPENAI_API_KEY", false, false},
        {"ANTHROPIC_API_KEY", false, false},
        {"ZELVO_RELAY_BASE_URL", false, false},
        {"ZELVO_METADATA_HELPER", false, false},
        {"LD_PRELOAD", false, false},
        {"HOMEWORK", false, false},
        {"XDG", false, false},
        {"GITHUB_TOKEN", false, false},
    };
    for (const auto &c : cases)
        ours.insert(QString::fromLatin1(c.name), QStringLiteral("value of %1").arg(QLatin1String(c.name)));

    const QProcessEnvironment helper = childProcessEnvironment(ChildProcessRole::Helper, ours);
    const QProcessEnvironment opener = childProcessEnvironment(ChildProcessRole::DesktopOpener, ours);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(helper.contains(name), c.helperKeeps);
        EXPECT_EQ(opener.contains(name), c.openerKeeps);
        if (c.helperKeeps)
            EXPECT_EQ(helper.value(name), ours.value(name));
    }
}

TEST(ChildEnvironmentTest, NothingKeptIsStillAnEnvironmentOfItsOwn)
{
    // An empty QProcessEnvironment would make a child inherit everything; an empty result must not.
    QProcessEnvironment ours;
    ours.insert(QStringLiteral("OPENAI_API_KEY"), QStringLiteral("sk-secret"));
    const QProcessEnvironment kept = childProcessEnvironment(ChildProcessRole::Helper, ours);
    EXPECT_TRUE(kept.isEmpty());
    EXPECT_FALSE(kept.inheritsFromParent());
}

TEST(ChildEnvironmentTest, TheDesktopOpenerGetsTheSessionButNoneOfOurVariables)
{
    // The scheme picks the program: a mailto link goes to xdg-email, a file or an https link to
    // xdg-open.
    const struct
    {
        const char *name;
        QUrl url;
        const char *program;
    } cases[] = {
        {"a file", QUrl::fromLocalFile(QStringLiteral("/tmp/some folder/报告.pdf")), "xdg-open"},
        {"a web link", QUrl(QStringLiteral("https://example.invalid/page?a=1")), "xdg-open"},
        {"a mail link", QUrl(QStringLiteral("mailto:someone@example.invalid")), "xdg-email"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir bin;
        // The two files form a handshake: the script creates the pid file once it runs, then stays
        // alive until the go file exists, which leaves time to look at its process.
        const QString pidFile = bin.filePath(QStringLiteral("pid"));
        const QString goFile = bin.filePath(QStringLiteral("go"));
        // Stand-ins for the desktop's openers: each names itself with its argument, then waits to be looked at (and
        // ends with its folder).
        for (const char *program : {"xdg-open", "xdg-email"}) {
            // The script writes to a .part file and renames it, so once the pid file exists its
            // content is complete. The first line is the shell's process id, the second the path
            // it was started by and its arguments.
            const QString path = bin.writeFile(
                QString::fromLatin1(program),
                "#!/bin/sh\nprintf '%s\\n%s\\n' \"$$\" \"$0 $*\" > '" + QFile::encodeName(pidFile) + ".part'\nmv '"
                    + QFile::encodeName(pidFile) + ".part' '" + QFile::encodeName(pidFile) + "'\nwhile [ -d '"
                    + QFile::encodeName(bin.path()) + "' ] && [ ! -e '" + QFile::encodeName(goFile)
                    + "' ]; do sleep 0.01; done\n");
            // Without the execute bit a search of PATH would not find a program it can run.
            QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
        }
        test::ScopedEnv env;
        // The folder comes first so that these scripts win over installed openers; the rest of
        // PATH stays because the scripts themselves call mv and sleep.
        env.set("PATH", QFile::encodeName(bin.path()) + ":" + qgetenv("PATH"));
        env.set("OPENAI_API_KEY", "sk-not-for-the-opener");
        env.set("ZELVO_RELAY_BASE_URL", "http://127.0.0.1:9");
        env.set("DISPLAY", ":77");
        env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/tmp/not-a-bus");

        // A true here speaks of the start alone, as the script cannot end before the go file is
        // made below.
        EXPECT_EQ(startDesktopOpener(c.url), std::optional<bool>(true));
        QFile named(pidFile);
        // Waits up to 12000 times 10 ms, two minutes, but stops as soon as the file appears.
        for (int tries = 0; tries < 12000 && !named.exists(); ++tries)
            QThread::msleep(10);
        ASSERT_TRUE(named.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = named.readAll().split('\n');
        ASSERT_GE(lines.size(), 2);
        // Has to be read before the go file is created: after that the process may end and its
        // environment with it.
        const std::optional<QMap<QByteArray, QByteArray>> seen = test::processEnvironment(pid_t(lines.at(0).toInt()));
        // Comes ahead of the checks, so a failing one does not keep the script waiting.
        QFile(goFile).open(QIODevice::WriteOnly);
        // Only the end of the line is compared, since the script's own path begins with the
        // temporary folder. The URL is expected in encoded form, with the space in the folder name
        // as %20.
        EXPECT_TRUE(lines.at(1).endsWith(QByteArray(c.program) + ' ' + c.url.toEncoded())) << lines.at(1).constData();
        ASSERT_TRUE(seen.has_value());
        EXPECT_FALSE(seen->contains("OPENAI_API_KEY"));
        EXPECT_FALSE(seen->contains("ZELVO_RELAY_BASE_URL"));
        EXPECT_EQ(seen->value("DISPLAY"), ":77");
        EXPECT_EQ(seen->value("DBUS_SESSION_BUS_ADDRESS"), "unix:path=/tmp/not-a-bus");
        EXPECT_EQ(seen->value("HOME"), qgetenv("HOME"));
    }
}

TEST(ChildEnvironmentTest, NoOpenerOnThePathLeavesTheChoiceToTheCaller)
{
    test::TempDir empty;
    test::ScopedEnv env;
    env.set("PATH", QFile::encodeName(empty.path()));
    // No value means that nothing was started, which a caller can tell apart from a bool answer
    // about a start.
    EXPECT_EQ(startDesktopOpener(QUrl::fromLocalFile(QStringLiteral("/tmp/a"))), std::nullopt);
}

// An opener that started is not yet a location shown: its end says whether an application took it (xdg-open ends
// with 3 or 4 when none did).
TEST(ChildEnvironmentTest, AnOpenerThatFoundNoApplicationSaysSoWhenItEnds)
{
    const struct
    {
        const char *name;
        int exitCode;
        bool opened;
    } cases[] = {
        {"shown", 0, true},
        {"no application for it", 3, false},
        {"the application refused", 4, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir bin;
        const QString path =
            bin.writeFile(QStringLiteral("xdg-open"), "#!/bin/sh\nexit " + QByteArray::number(c.exitCode) + "\n");
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
        test::ScopedEnv env;
        env.set("PATH", QFile::encodeName(bin.path()) + ":" + qgetenv("PATH"));

        // Stays without a value until the callback runs, so an opener that has not ended yet is
        // not mistaken for one that reported false.
        std::optional<bool> answer;
        ASSERT_TRUE(openWithDesktopOpener(QUrl::fromLocalFile(QStringLiteral("/tmp/a folder")),
                                          [&answer](bool opened) { answer = opened; }));
        // Keeps the event loop turning so that an answer delivered through it can arrive; 3000
        // rounds sleep for at least 15 seconds before giving up.
        for (int tries = 0; tries < 3000 && !answer; ++tries) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (!answer)
                QThread::msleep(5);
        }
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, c.opened);
        // processEvents() leaves deferred deletions queued, so objects given to deleteLater()
        // during this case are destroyed here and do not linger into the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Without an opener on the path the caller falls back, and nothing answers.
    test::TempDir empty;
    test::ScopedEnv env;
    env.set("PATH", QFile::encodeName(empty.path()));
    bool called = false;
    EXPECT_FALSE(openWithDesktopOpener(QUrl::fromLocalFile(QStringLiteral("/tmp/a")), [&](bool) { called = true; }));
    EXPECT_FALSE(called);
}

} // namespace
} // namespace zelvo
