#pragma once

#include "tests/support/temp_dir.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <string>

namespace zelvo::test {

/// Bounds on waiting for a child, so a broken build fails instead of hanging; no outcome depends on them.
inline constexpr int kKitctlChildMillis = 60000;

/// A kitctl child started with its data and Trash folders inside `home`, optionally stopping at a named phase
/// (ZELVO_KITCTL_HOLD_AT), so that a test acts, or ends the process, at a point the code names.
class KitctlChild
{
public:
    KitctlChild(const TempDir &home, const QStringList &args, const QString &holdAt = {});
    /// Ends a child still running.
    ~KitctlChild();

    KitctlChild(const KitctlChild &) = delete;
    KitctlChild &operator=(const KitctlChild &) = delete;

    /// Waits until the child says it holds at `phase`; false when it ended first.
    bool waitUntilHeld(const QString &phase);
    /// Lets a held child go on.
    void release() { m_process.write("\n"); }
    /// Ends the child at once, as a crash or `kill -9` would.
    void kill();

    /// Waits for the end; the exit code (-1 when it did not end by itself).
    int finish();
    /// Whether the child has printed its error report (it may still be ending), waiting for output at most `millis`.
    bool reportsErrorWithin(int millis);
    /// Whether the child has ended, waiting for it at most `millis`.
    bool endsWithin(int millis);

    /// The error report kitctl printed (its last line on stderr), or a discarded value.
    nlohmann::json errorReport() const;
    /// The error case of that report, or empty.
    std::string errorCase() const;
    /// What it printed on stdout, as JSON (discarded when it is not).
    nlohmann::json report() const { return nlohmann::json::parse(m_out.toStdString(), nullptr, false); }
    std::string transcript() const { return (m_out + m_err).toStdString(); }

private:
    QStringList m_args;
    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
};

} // namespace zelvo::test
