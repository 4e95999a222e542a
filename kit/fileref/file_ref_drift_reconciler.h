#pragma once

#include "kit/fileref/file_ref_store.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

namespace zelvo {

/// Brings a batch of file references back in step with the disk by refreshing each through the file reference
/// store, and collects what changed and which refreshes failed. The store writes; callers decide what the changes
/// mean.
namespace FileRefDriftReconciler {

struct Change
{
    QString refId;
    /// Never `unchanged`.
    FileRefStore::RefreshOutcome outcome;

    friend bool operator==(const Change &, const Change &) = default;
};

struct Failure
{
    QString refId;
    /// The description of the error the refresh threw.
    QString reason;

    friend bool operator==(const Failure &, const Failure &) = default;
};

struct Result
{
    QList<Change> changes;
    QList<Failure> failures;

    friend bool operator==(const Result &, const Result &) = default;
};

/// Refreshes one reference; may throw.
using Refresh = std::function<FileRefStore::RefreshOutcome(const FileRefRecord &)>;

/// Refreshes each reference once, in order (repeated ids are skipped), with `refresh`, or when it is empty with the
/// store of the reference's space over `db`. A reference found relocated is refreshed a second time, since it may
/// also have been edited. Blocks for all refreshes; holds no transaction between references. Never throws: a failed
/// refresh becomes a `Failure` and the batch goes on. Checks `stop` before each refresh and then returns what it has
/// gathered (a partial result that callers who cancel discard).
Result reconcile(const std::shared_ptr<DatabaseQueue> &db, const std::vector<FileRefRecord> &refs,
                 const Refresh &refresh = {}, std::stop_token stop = {});

} // namespace FileRefDriftReconciler

} // namespace zelvo
