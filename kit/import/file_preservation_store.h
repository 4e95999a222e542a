#pragma once

#include "kit/database/file_ref_record.h"
#include "kit/import/external_file_import_policy.h"

#include <QString>

#include <memory>
#include <vector>

namespace zelvo {

class Database;
class DatabaseQueue;

/// Finds the files that a space or the shelf uses from places other software cleans up (temporary folders and
/// caches, the old shelf folder in Downloads) and, one file at a time, saves an independent copy into the import folder
/// and points the file's reference at it, so every space and the shelf use the copy while the source stays as it was.
class FilePreservationStore
{
public:
    struct Candidate
    {
        FileRefRecord reference;
        /// In a temporary place under the policy, or in the old shelf folder.
        bool isRisk = false;
        /// A readable file exists at the reference's current path.
        bool isReadable = false;

        const QString &id() const { return reference.id; }
        friend bool operator==(const Candidate &, const Candidate &) = default;
    };

    explicit FilePreservationStore(std::shared_ptr<DatabaseQueue> db);

    /// "Zelvo Shelf" in the Downloads folder, links resolved: where earlier shelves kept imported files.
    static QString legacyShelfDirectory();

    /// Every reference, neither trashed nor excluded, that a card or a shelf item uses, by current path then id. One
    /// read; throws the database's errors.
    std::vector<Candidate> candidates(const ExternalFileImportPolicy &policy) const;

    /// Copies the file of `reference` (as the list showed it) into a new import folder below `destination` and points
    /// the reference at the copy; returns the copy's path. Refused with `ExternalImportFailure`: `ChangedSource` when
    /// the reference or its file changed since it was listed (also during the copy), `BusyReference` while a plan is
    /// being applied or the file has file operations that can still be undone, retried or rolled back. Copy failures
    /// as `ExternalFileImport::prepare`. After a failure the reference is unchanged and no import folder made for it
    /// remains. The source is never changed. Long: call off the GUI thread.
    QString preserve(const FileRefRecord &reference, const QString &destination,
                     const ExternalFileImportPolicy &policy) const;

private:
    static void validate(const FileRefRecord &reference, Database &db);

    std::shared_ptr<DatabaseQueue> m_db;
};

} // namespace zelvo
