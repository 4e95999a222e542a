#include "kit/base/child_environment.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

TEST(ChildEnvironmentTest, EachRoleKeepsOnlyItsVariables)
{
    QProcessEnvironment ours;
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

} // namespace
} // namespace zelvo
