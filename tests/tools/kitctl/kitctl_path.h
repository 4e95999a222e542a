#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <vector>

namespace zelvo::test {

/// The kitctl executable built beside these tests.
QString kitctlPath();

/// What a kitctl run that reads a script printed: its exit code, each output line as JSON, and its error output.
struct PlayedScript
{
    int exitCode = -1;
    std::vector<nlohmann::json> lines;
    QString standardError;
};

/// Runs kitctl with `args`, writes `script` to its input and reads what it printed; with `home`, the run sees that
/// folder as the user's home (and its configuration folder inside it).
PlayedScript playScript(const QStringList &args, const nlohmann::json &script, const QString &home = {});

/// What a `kitctl skills …` (or another group's) run printed: its exit code and its output as JSON (discarded when it
/// is not JSON).
struct SkillsRun
{
    int status = -1;
    nlohmann::json out;
    /// The output as it came, for commands that print one JSON line per event.
    QByteArray standardOutput;
};

/// Runs `kitctl skills` with `args`, writing `input` to it, while this process's event loop keeps turning, so that a
/// fake server here can answer it. The run sees no relay and no session bus, and "sk-test" in `keyVariable`.
SkillsRun runSkills(const QStringList &args, const std::string &input, const QString &keyVariable);
/// The same for the group `kitctl <group>`.
SkillsRun runGroup(const QString &group, const QStringList &args, const std::string &input,
                   const QString &keyVariable);

} // namespace zelvo::test
