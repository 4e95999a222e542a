/*
 * Starts kitctl as a separate process and lets a test follow it through its output. The
 * constructor starts the child without waiting for it; waitUntilHeld and reportsErrorWithin
 * collect stderr in m_err, and finish adds what is left of both streams. The report readers look
 * only at those buffers, so stdout is empty to them until finish has run.
 */
#include "tests/tools/kitctl/kitctl_child.h"

#include "tests/tools/kitctl/kitctl_path.h"

#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace zelvo::test {

KitctlChild::KitctlChild(const TempDir &home, const QStringList &args, const QString &holdAt) : m_args(args)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("share")));
    // An inherited hold variable would stop a child that no test asked to hold, so it is dropped
    // first and set again only for a non-empty phase.
    environment.remove(QStringLiteral("ZELVO_KITCTL_HOLD_AT"));
    if (!holdAt.isEmpty())
        environment.insert(QStringLiteral("ZELVO_KITCTL_HOLD_AT"), holdAt);
    m_process.setProcessEnvironment(environment);
    m_process.start(kitctlPath(), args);
}

KitctlChild::~KitctlChild()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(kKitctlChildMillis);
    }
}

bool KitctlChild::waitUntilHeld(const QString &phase)
{
    const QByteArray line = "held " + phase.toUtf8() + '\n';
    m_process.setReadChannel(QProcess::StandardError);
    // The buffer is searched before waiting, since an earlier call may already have read the line.
    // The bound applies to each wait, not to the whole loop.
    while (!m_err.contains(line)) {
        if (!m_process.waitForReadyRead(kKitctlChildMillis))
            return false;
        m_err += m_process.readAllStandardError();
    }
    return true;
}

void KitctlChild::kill()
{
    m_process.kill();
    m_process.waitForFinished(kKitctlChildMillis);
}

int KitctlChild::finish()
{
    EXPECT_TRUE(m_process.state() == QProcess::NotRunning || m_process.waitForFinished(kKitctlChildMillis))
        << m_args.join(u' ').toStdString();
    m_out += m_process.readAllStandardOutput();
    m_err += m_process.readAllStandardError();
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

bool KitctlChild::reportsErrorWithin(int millis)
{
    m_process.setReadChannel(QProcess::StandardError);
    if (m_process.state() != QProcess::NotRunning)
        m_process.waitForReadyRead(millis);
    m_err += m_process.readAllStandardError();
    return m_err.contains("{\"error\"");
}

bool KitctlChild::endsWithin(int millis)
{
    // waitForFinished also returns false for a process that had already ended, so the state
    // decides then.
    return m_process.waitForFinished(millis) || m_process.state() == QProcess::NotRunning;
}

nlohmann::json KitctlChild::errorReport() const
{
    const QList<QByteArray> lines = m_err.trimmed().split('\n');
    return nlohmann::json::parse(lines.last().toStdString(), nullptr, false);
}

std::string KitctlChild::errorCase() const
{
    const nlohmann::json report = errorReport();
    return report.is_object() && report.contains("error") && report["error"].contains("case")
        ? report["error"]["case"].get<std::string>()
        : std::string();
}

} // namespace zelvo::test
