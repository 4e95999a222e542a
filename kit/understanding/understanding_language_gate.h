#pragma once

#include <QString>

#include <memory>

namespace zelvo {

class Database;
class DatabaseQueue;

/// What the understanding pipeline asks of the AI content-language state: the stored generation, the queue of files
/// to re-analyse after a language change, and the per-file claims that keep two runs off the same queued file.
class UnderstandingLanguageGate final
{
public:
    UnderstandingLanguageGate() = delete;

    /// Inside an open access: the stored generation, "initial" when none is stored.
    static QString generation(Database &db);
    /// Inside an open access: queued, and its reference not trashed, excluded or missing.
    static bool isEligiblePending(Database &db, const QString &refId);
    /// One read access each; they throw the database's errors.
    static bool isPending(DatabaseQueue &db, const QString &refId);
    static bool isCurrent(DatabaseQueue &db, const QString &generation);
    /// Throws the error of a result computed under a generation that is no longer stored.
    [[noreturn]] static void throwStaleGeneration();

    /// The claim of a queued file for this run, held until the returned object goes; none when another run of this
    /// process holds it for the same database.
    static std::shared_ptr<void> claim(DatabaseQueue *db, const QString &refId);
};

} // namespace zelvo
