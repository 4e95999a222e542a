/*
 * Runs kitctl to its end and returns what it printed, in two ways. playScript blocks in QProcess's
 * own waits, while runGroup turns a local event loop until the child finishes or a minute passes;
 * runSkills is runGroup with the group fixed. Both write the whole input and then close the
 * channel, which gives the child its end of input.
 */
#include "tests/tools/kitctl/kitctl_path.h"

#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <gtest/gtest.h>

namespace zelvo::test {

QString kitctlPath()
{
    return QString::fromUtf8(ZELVO_KITCTL_PATH);
}

PlayedScript playScript(const QStringList &args, const nlohmann::json &script, const QString &home)
{
    QProcess process;
    if (!home.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        // An inherited XDG_CONFIG_HOME would take precedence over the configuration folder under
        // `home`.
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        process.setProcessEnvironment(environment);
    }
    process.start(kitctlPath(), args);
    EXPECT_TRUE(process.waitForStarted());
    process.write(QByteArray::fromStdString(script.dump()));
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(120'000));
    PlayedScript played;
    played.exitCode = process.exitCode();
    played.standardError = QString::fromUtf8(process.readAllStandardError());
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        // The newline that ends the output leaves an empty piece after the split. Any other line
        // that is not JSON throws here, unlike in runGroup.
        if (!line.isEmpty())
            played.lines.push_back(nlohmann::json::parse(line.toStdString()));
    }
    return played;
}

SkillsRun runSkills(const QStringList &args, const std::string &input, const QString &keyVariable)
{
    return runGroup(QStringLiteral("skills"), args, input, keyVariable);
}

SkillsRun runGroup(const QString &group, const QStringList &args, const std::string &input,
                   const QString &keyVariable)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("ZELVO_RELAY_BASE_URL"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    environment.insert(keyVariable, QStringLiteral("sk-test"));
    process.setProcessEnvironment(environment);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    process.start(kitctlPath(), QStringList{group} + args);
    process.write(QByteArray::fromStdString(input));
    process.closeWriteChannel();
    // A quit that comes before exec has no effect, so for a child that has already ended, or never
    // started, the loop would turn until the timer fires.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    EXPECT_EQ(process.state(), QProcess::NotRunning) << args.join(u' ').toStdString();
    const QByteArray output = process.readAllStandardOutput();
    return {process.exitCode(), nlohmann::json::parse(output.toStdString(), nullptr, false), output};
}

} // namespace zelvo::test
