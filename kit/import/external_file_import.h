#pragma once

#include "kit/apply/apply_engine.h"
#include "kit/apply/external_import_failure.h"
#include "kit/import/external_file_import_policy.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

namespace zelvo {

class DatabaseQueue;
class FileSystem;

/// Turns files from other applications into what a space or the shelf references: each file either stays where it
/// lies, or is copied, with proof that the copy is whole, into an import folder of its own (named by a new UUID)
/// inside the import root.
namespace ExternalFileImport {

using Failure = ExternalImportFailure;

struct Batch
{
    /// What to ingest: files that stay and copies, in input order (paths).
    QStringList urls;
    /// The import folders made for this batch, in the order they were made.
    QStringList directories;
    /// For each copy: its path → the path of the file it was copied from.
    QMap<QString, QString> origins;

    /// Appends another batch's files and folders; where both map the same copy the existing origin stays.
    void append(const Batch &other);

    /// Removes the batch's import folders that no file reference in `db` uses (all of them without a database). A
    /// folder whose use cannot be read is left alone. Only folders directly inside `root` are ever removed. Reads
    /// one indexed range of "file_refs" per folder; call off the GUI thread.
    void discard(const std::shared_ptr<DatabaseQueue> &db, const QString &root) const;

    friend bool operator==(const Batch &, const Batch &) = default;
};

/// Prepares a batch from `paths` (the same file given twice counts once). Files that `policy` lets stay are only
/// checked to exist; the others (every one with `forceCopy`) are copied below `destination`, which must not itself
/// be a temporary place. On any failure every import folder made in this call is removed before the error goes on:
/// `ExternalImportFailure`, `ExternalImportFileError` (a missing file, a full disk), `ExternalImportCancelled`.
/// Synchronous and possibly long: run it off the GUI thread.
Batch prepare(const QStringList &paths, const QString &destination, const ExternalFileImportPolicy &policy,
              bool forceCopy, const ApplyEngine::ImportCancellation &cancelled = {},
              const std::shared_ptr<FileSystem> &files = {});

} // namespace ExternalFileImport

} // namespace zelvo
