#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

namespace zelvo {

/// Counts, per file reference id, the understanding batches currently running with that file. A batch raises the
/// count of each of its files once when it starts and lowers each exactly once (after the file, or with the rest
/// when it stops early), so a file two overlapping batches share stays active until both have ended it.
///
/// Lives on the GUI thread; every member is called there. Work on other threads reaches it through `beginQueued`
/// and `endQueued`. The application's views and the language-change guard read `shared()`; a pipeline may be given
/// a centre of its own, and tests make their own.
class UnderstandingActivityCenter final : public QObject
{
    Q_OBJECT

public:
    explicit UnderstandingActivityCenter(QObject *parent = nullptr);
    ~UnderstandingActivityCenter() override;

    /// The process-wide centre, made on first use and living on the application's (GUI) thread. Any thread may
    /// take the reference, to hand it to `beginQueued` and `endQueued`; its other members are the GUI thread's.
    static UnderstandingActivityCenter &shared();

    /// Adds one to the count of each id, in order; an id listed twice is counted twice.
    void begin(const QStringList &refIds);
    /// Lowers the count of each id by one, in order; an id without a count is left alone (and nobody is told).
    void end(const QStringList &refIds);

    /// `begin` and `end` from any thread: run on the centre's thread, in the order they were asked for (at once
    /// when called there). Nothing happens once the centre is gone.
    static void beginQueued(UnderstandingActivityCenter *center, const QStringList &refIds);
    static void endQueued(UnderstandingActivityCenter *center, const QStringList &refIds);

    bool isActive(const QString &refId) const;
    /// The ids whose count is at least 1.
    QSet<QString> activeRefIds() const;
    /// How many files are active.
    int activeFileCount() const;
    /// The count of one id (0 when absent).
    qint64 count(const QString &refId) const;

Q_SIGNALS:
    /// A file became active or inactive, or its count moved: once per id changed by `begin` or `end`.
    void activityChanged(const QString &refId);
    /// The number of active files may have changed; sent once after each `begin` or `end` that changed a count.
    void activeFileCountChanged(int count);

private:
    QHash<QString, qint64> m_refCounts;
};

} // namespace zelvo
