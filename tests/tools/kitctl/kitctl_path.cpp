#include "tests/tools/kitctl/kitctl_path.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace zelvo::test {

QString kitctlPath()
{
    return QString::fromUtf8(ZELVO_KITCTL_PATH);
}

PlayedScript playScript(const QStringList &args, const nlohmann::json &script)
{
    QProcess process;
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
