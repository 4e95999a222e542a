#pragma once

#include "app/details/delayed_draft_writes.h"
#include "kit/base/clock.h"
#include "kit/coordinator/file_notes/file_notes.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zelvo {

/// The drafts of the shown file's summary, note and tags, and the writes that store them: the summary and the note
/// after a pause in typing, the tags at once, and whatever is pending at once when the file changes or the view goes.
/// A write the store refuses or fails is logged and stays pending: the next pause, flush or file switch tries it
/// again, and a reload of that file shows the pending text, not the stored one. No widget header: the file detail
/// view binds its editors to it.
class DetailDrafts final : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Note, Summary, Tags };
    /// Stores one field of a file; the task answers whether the store took it.
    struct Writer
    {
        std::function<QCoro::Task<bool>(QString refId, std::optional<QString> text)> note;
        std::function<QCoro::Task<bool>(QString refId, std::optional<QString> text)> summary;
        std::function<QCoro::Task<bool>(QString refId, QStringList tags)> tags;
    };
    /// The pause in typing after which a summary or note edit is written.
    static constexpr Clock::Duration writeDelay{450};

    DetailDrafts(Writer writer, std::shared_ptr<Clock> clock, QObject *parent = nullptr);
    /// Writes what is still pending; those writes finish after the drafts are gone.
    ~DetailDrafts() override;

    /// Shows another file: pending writes go out at once (the previous file's texts to the previous file), and the
    /// drafts wait for the new file's load.
    void switchTo(const QString &refId);
    /// A load of the file's understanding arrived. `initial` loads replace the drafts; a later one (after an
    /// understanding run) refreshes only the summary, and only while no summary write is pending. A load for
    /// another file than the shown one is dropped.
    void applyLoad(const QString &refId, const std::optional<FileUnderstandingMetadata> &metadata, bool initial);

    void editNote(const QString &text);
    void editSummary(const QString &text);
    /// Adds the tags typed into the tag field (split and cleaned as the tag parser says) and writes them at once;
    /// false when nothing new was typed.
    bool addTags(const QString &input);
    /// Removes every copy of the tag and writes the rest at once.
    void removeTag(const QString &tag);
    /// Writes every pending summary and note at once, and tries failed writes of any file again.
    void flush();

    const QString &refId() const { return m_refId; }
    const QString &noteDraft() const { return m_note; }
    const QString &summaryDraft() const { return m_summary; }
    const QStringList &tags() const { return m_tags; }
    const std::optional<FileUnderstandingMetadata> &metadata() const { return m_metadata; }
    /// True from a file switch until its drafts load: edits seen then are not written.
    bool isLoading() const { return m_loading; }
    /// Whether a write of the field for the file waits, runs, or failed and waits for its retry.
    bool isPending(Kind kind, const QString &refId) const;
    bool hasFailed(Kind kind, const QString &refId) const;

Q_SIGNALS:
    /// The drafts were replaced from a load (or the loading state changed): editors show them anew.
    void draftsReplaced();
    void tagsChanged();
    /// A write was refused or failed; it stays pending.
    void writeFailed(zelvo::DetailDrafts::Kind kind, const QString &refId);

private:
    static DelayedDraftWrites::Key writeKey(Kind kind, const QString &refId) { return {int(kind), refId}; }
    /// Holds the edit as the field's pending write of the shown file: after the pause, or started now.
    void schedule(Kind kind, std::optional<QString> text, bool delayed);

    QString m_refId;
    QString m_note;
    QString m_summary;
    QStringList m_tags;
    std::optional<FileUnderstandingMetadata> m_metadata;
    bool m_loading = false;
    DelayedDraftWrites m_writes;
};

} // namespace zelvo
