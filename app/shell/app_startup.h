#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>

namespace zelvo {

class Clock;
class DatabaseQueue;

/// The text the start-up failure view shows for an error thrown while the database was opened or upgraded.
QString startupFailureText(const std::exception &error);
/// Whether changes can be saved in the database's folder: a file can be made there and the database file opened for
/// writing. Asks the file system itself (a read-only mount, permissions), so it answers what a write would meet.
bool dataFolderTakesWrites(const QString &databasePath);
/// A reason that the database library gives for a failed start (its Chinese source text, "%@" for each argument) in
/// the interface language; `AppStartup` installs it as the library's lookup.
QString startupReasonInInterfaceLanguage(const char *sourceText, const QStringList &arguments);
/// The template with each "%@" replaced, in order, by the next argument; arguments are inserted as they are.
QString fillPlaceholders(const QString &templateText, const QStringList &arguments);

/// Opens the database off the GUI thread and, on the same worker, returns plan runs that a previous process left
/// half done to a state the user can retry or roll back, so that no space opens before that recovery. Ends in
/// ready (the database is available) or failed (the failure text is available); `retry` tries again after a
/// failure, without limit.
class AppStartup final : public QObject
{
    Q_OBJECT
public:
    enum class State { Idle, Launching, Ready, Failed };
    /// What kind of failure an attempt ended in, for the failure view's title.
    enum class FailureKind {
        /// The database could not be opened or brought to the current schema safely.
        Upgrade,
        /// The file is damaged or no database at all; it was left untouched.
        Damaged,
        /// Another process holds the database.
        Locked,
    };
    using Opener = std::function<std::shared_ptr<DatabaseQueue>()>;

    /// `opener` opens and migrates the database (the default is the data folder's "db.sqlite"); it runs on a worker.
    explicit AppStartup(Opener opener = {}, std::shared_ptr<Clock> clock = {}, QObject *parent = nullptr);
    ~AppStartup() override;

    /// Starts the first attempt. Only while idle.
    void start();
    /// Starts another attempt after a failure. Only while failed.
    void retry();

    State state() const { return m_state; }
    /// The opened database; none unless ready.
    std::shared_ptr<DatabaseQueue> database() const { return m_database; }
    /// The failure text; empty unless failed.
    QString failureText() const { return m_failureText; }
    FailureKind failureKind() const { return m_failureKind; }
    /// The data folder where changes cannot be saved (a read-only folder or database file); empty when it takes
    /// them, or unless ready.
    QString readOnlyDataFolder() const { return m_readOnlyDataFolder; }
    /// Spaces that recovery made active again and plans it closed, at the last successful attempt.
    QStringList recoveredSessionIds() const { return m_recoveredSessionIds; }
    int recoveredPlanCount() const { return m_recoveredPlanCount; }

Q_SIGNALS:
    /// The database is open and recovered; emitted once.
    void ready();
    /// An attempt failed; the text is `failureText()`.
    void failed();
    void stateChanged();

private:
    struct Outcome;
    void attempt();
    void finish(const Outcome &outcome);

    Opener m_opener;
    std::shared_ptr<Clock> m_clock;
    State m_state = State::Idle;
    std::shared_ptr<DatabaseQueue> m_database;
    QString m_failureText;
    FailureKind m_failureKind = FailureKind::Upgrade;
    QString m_readOnlyDataFolder;
    QStringList m_recoveredSessionIds;
    int m_recoveredPlanCount = 0;
};

} // namespace zelvo
