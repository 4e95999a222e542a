#include "tests/tools/kitctl/kitctl_path.h"

#include <QProcess>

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
        if (!line.isEmpty())
            played.lines.push_back(nlohmann::json::parse(line.toStdString()));
    }
    return played;
}

} // namespace zelvo::test
