#pragma once

#include "kit/database/source.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace zelvo {

class EditGate;
class SpaceContext;

/// What the inspector shows of a file's understanding: the analysis and what the user wrote.
struct FileUnderstandingMetadata
{
    std::optional<QString> summary;
    std::optional<Source> summarySource;
    std::optional<QString> purpose;
    std::optional<QString> topic;
    QStringList entities;
    std::optional<QString> note;
    QStringList tags;

    friend bool operator==(const FileUnderstandingMetadata &, const FileUnderstandingMetadata &) = default;
};

/// One read of a file's understanding record: its stored error and its metadata, both none without a record.
struct FileUnderstandingRead
{
    std::optional<QString> error;
    std::optional<FileUnderstandingMetadata> metadata;
};

/// The user's own fields of a file's understanding (note, tags, summary): reads and writes off the GUI thread.
/// Every write says whether it stored, so a caller can keep a refused or failed write pending. Entry points run on
/// the GUI thread; the work holds nothing of the caller.
class FileNotes final
{
public:
    FileNotes(const SpaceContext &space, const EditGate &gate);

    /// The file's understanding record, read in one transaction; a failed read counts as no record (logged).
    QCoro::Task<FileUnderstandingRead> read(QString refId) const;
    /// Stores the note (none clears it). False, with nothing written, while the gate refuses edits or when the
    /// write fails (logged).
    QCoro::Task<bool> setNote(QString refId, std::optional<QString> note) const;
    /// Stores the tags (an empty list as no value); same gate and failure rules as `setNote`.
    QCoro::Task<bool> setTags(QString refId, QStringList tags) const;
    /// Stores the summary (none clears it) as written by the user; same gate and failure rules as `setNote`.
    QCoro::Task<bool> setSummary(QString refId, std::optional<QString> summary) const;

    /// Decodes a stored JSON list of texts; empty when absent or malformed.
    static QStringList decodeList(const std::optional<QString> &json);

private:
    enum class Column { Note, Tags, Summary };
    QCoro::Task<bool> write(QString refId, Column column, std::optional<QString> value) const;

    const SpaceContext &m_space;
    const EditGate &m_gate;
};

} // namespace zelvo
