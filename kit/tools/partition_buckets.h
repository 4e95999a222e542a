#pragma once

// The buckets of a rule partition: files sorted by type, extension or month of modification, without a model.
// Pure; runs on any thread.

#include "kit/agent/file_facts.h"
#include "kit/base/canonical_language.h"
#include "kit/vocabulary/partition_dimension.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

/// What a partition reads of one file.
struct PartitionFact
{
    QString id;
    /// The file name (last path component).
    QString name;
    /// Nanoseconds since 1970 UTC; none when unknown.
    std::optional<qint64> mtime;

    /// The name and time of a file's facts.
    static PartitionFact of(const FileFacts &facts);
};

/// One group a partition asks for: its name and its files, in the order of the facts.
struct PartitionBucket
{
    QString name;
    QStringList fileRefIds;
    friend bool operator==(const PartitionBucket &, const PartitionBucket &) = default;
};

struct PartitionBuckets
{
    QList<PartitionBucket> buckets;
    /// Files that go into no bucket (no extension, by extension).
    QStringList unsorted;
    friend bool operator==(const PartitionBuckets &, const PartitionBuckets &) = default;

    /// Every file lands in exactly one bucket or in `unsorted`; buckets exist only for keys that occur.
    /// Type: by the type the name's extension gives, buckets in the order of the type's stored text. Extension:
    /// lower-cased, bucket named upper-cased, in key order; no extension is unsorted. Month: the UTC year and month,
    /// newest first, unknown times last.
    static PartitionBuckets of(const QList<PartitionFact> &facts, PartitionDimension dimension,
                               CanonicalLanguage anchor);
    /// The same for the files a write tool sees: only their ids, names and times are read.
    static PartitionBuckets of(const QList<FileFacts> &facts, PartitionDimension dimension, CanonicalLanguage anchor);
};

} // namespace zelvo
