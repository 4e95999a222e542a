// When the web engine of document previews would refuse to start (as root, with its sandbox on) and end the program.

#include "app/preview/web_engine_sandbox.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Feeds a table of made-up process facts to refusesToStart, so the rule is checked without being
// root or starting an engine. Root is let through by any one of three things: the variable, the
// flag among the Chromium flags, or the flag after the engine's marker in the arguments.
TEST(WebEngineSandbox, RefusesOnlyAsRootWithTheSandboxLeftOn)
{
    const QStringList plain{QStringLiteral("zelvo")};
    const QStringList engineArgument{QStringLiteral("zelvo"), QStringLiteral("--webEngineArgs"),
                                     QStringLiteral("--no-sandbox")};
    // Before the marker the engine does not read it.
    const QStringList programArgument{QStringLiteral("zelvo"), QStringLiteral("--no-sandbox")};
    struct Case
    {
        const char *name;
        bool root;
        bool variable;
        QByteArray flags;
        QStringList arguments;
        bool refuses;
    };
    // The flag counts only as a whole word: "--no-sandboxing" still refuses, while doubled or
    // outer spaces around "--no-sandbox" do no harm. An empty argument list is valid input too.
    const Case cases[] = {
        {"user", false, false, {}, plain, false},
        {"user, variable", false, true, {}, plain, false},
        {"user, flag", false, false, "--no-sandbox", plain, false},
        {"root", true, false, {}, plain, true},
        {"root, variable", true, true, {}, plain, false},
        {"root, flag among others", true, false, " --force-dark-mode  --no-sandbox ", plain, false},
        {"root, other flags only", true, false, "--force-dark-mode --no-sandboxing", plain, true},
        {"root, engine argument", true, false, {}, engineArgument, false},
        {"root, program argument", true, false, {}, programArgument, true},
        {"root, no arguments", true, false, {}, {}, true},
    };
    for (const Case &c : cases) {
        // Built anew for each row, so no fact carries over from the one before.
        WebEngineSandbox::Facts facts;
        facts.runningAsRoot = c.root;
        facts.disableSandboxVariableSet = c.variable;
        facts.chromiumFlags = c.flags;
        facts.arguments = c.arguments;
        // A failed row prints its name and the remaining rows still run.
        EXPECT_EQ(WebEngineSandbox::refusesToStart(facts), c.refuses) << c.name;
    }
}

} // namespace
} // namespace zelvo
