#pragma once

#include "kit/base/canonical_language.h"
#include "kit/base/error.h"
#include "kit/database/file_ref_record.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zelvo {

class Database;
class DatabaseQueue;

/// The database side of the AI content language: the language anchor of the database, the generation that names
/// the last change, and the queue of files whose AI content waits to be written again in the new language.
///
/// Every operation is one read access or one write transaction on the database queue (a change is a write followed
/// by a read), so it blocks: callers on the GUI thread run it on a worker pool. Database errors reach the caller
/// unchanged.
class AIContentLanguageStore final
{
public:
    struct Status
    {
        /// None while no language has ever been fixed for the database.
        std::optional<CanonicalLanguage> language;
        /// Names the last change; "initial" before the first one.
        QString generation;
        /// Files queued by the last change, lowered when queued files are pruned.
        qint64 total = 0;
        /// Every queue row, failed ones included.
        qint64 remaining = 0;

        /// `total` − `remaining`, never below 0.
        qint64 completed() const { return std::max<qint64>(0, total - remaining); }

        friend bool operator==(const Status &, const Status &) = default;
    };

    /// A queued file whose last re-analysis failed.
    struct PendingFailure
    {
        QString id;
        QString path;
        /// "analysis" or "unavailable" as stored.
        QString reason;

        /// The last component of `path`.
        QString name() const;

        friend bool operator==(const PendingFailure &, const PendingFailure &) = default;
    };

    class ChangeError final : public Error
    {
    public:
        enum class Case { StalePreview };
        static ChangeError stalePreview() { return ChangeError(Case::StalePreview); }
        Case errorCase() const { return m_case; }
        friend bool operator==(const ChangeError &a, const ChangeError &b) { return a.m_case == b.m_case; }

    private:
        explicit ChangeError(Case errorCase);
        Case m_case;
    };

    static inline const QString initialGeneration = QStringLiteral("initial");
    static inline const QString unavailableReason = QStringLiteral("unavailable");
    static inline const QString analysisReason = QStringLiteral("analysis");

    explicit AIContentLanguageStore(std::shared_ptr<DatabaseQueue> db);

    const std::shared_ptr<DatabaseQueue> &db() const { return m_db; }

    /// Throws `SessionStore::StoreError` (unknown language anchor) for a stored anchor that is neither "zh-Hans"
    /// nor "en".
    Status status() const;
    /// The number of files a change would reset and queue.
    qint64 affectedFileCount() const;
    /// Resets the AI content of every eligible file and queues them, in one write transaction, against the status
    /// and count the preview showed; throws `ChangeError::stalePreview` (nothing written) when the anchor, the
    /// generation or the number of eligible files moved since. A change to the stored language writes nothing.
    /// Returns the status afterwards.
    Status change(CanonicalLanguage language, const Status &expected, qint64 expectedCount) const;
    /// Whether the file has a queue row, whatever its reason.
    bool isPending(const QString &refId) const;
    bool isCurrent(const QString &generation) const;
    /// Marks a queued file as not readable for re-analysis; a file that is not queued is left alone.
    void recordUnavailable(const QString &refId) const;
    /// Drops the queue rows of trashed, excluded and missing files and lowers the total by their number.
    void pruneExcludedFiles() const;
    /// Queue rows with a reason, by current path.
    std::vector<PendingFailure> failures() const;
    /// The file references of every queued file (failed ones included), by id.
    std::vector<FileRefRecord> pendingFiles() const;

    /// The stored generation, inside an open access.
    static QString generation(Database &db);
    /// Whether the file is queued and its reference not trashed, excluded or missing, inside an open access.
    static bool isEligiblePending(const QString &refId, Database &db);

    /// The query of the files a change resets and queues (their ids).
    static QString eligibleCandidatesQuery();

private:
    static std::optional<QString> storedAnchor(Database &db);
    static Status readStatus(Database &db);

    std::shared_ptr<DatabaseQueue> m_db;
};

} // namespace zelvo
