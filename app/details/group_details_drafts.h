#pragma once

#include "app/details/delayed_draft_writes.h"
#include "kit/base/clock.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace zelvo {

/// The drafts of the inspected group's note and summary, and the delayed writes that store them: a write goes out
/// after a pause in typing (the group's id taken when it was scheduled), at once for every pending draft when another
/// group is inspected or the view goes, and not at all for a draft equal to what the group stores. A write that the
/// space refuses or fails is logged and stays pending: the next pause, flush or group switch tries it again, and
/// the group's drafts show its text rather than the stored one while it waits. No widget header: the group details
/// bind their editors to it.
class GroupDetailsDrafts final : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Note, Summary };
    /// Stores one field of a group (none clears it); the task answers whether the space took it.
    using Write = std::function<QCoro::Task<bool>(Kind kind, QString groupId, std::optional<QString> value)>;
    /// The pause in typing after which an edit is written.
    static constexpr Clock::Duration writeDelay{450};

    GroupDetailsDrafts(Write write, std::shared_ptr<Clock> clock, QObject *parent = nullptr);
    /// Writes what is still pending; those writes finish after the drafts are gone.
    ~GroupDetailsDrafts() override;

    /// What the group stores; none for a group that is not (or no longer) in the space.
    struct Stored
    {
        std::optional<QString> note;
        std::optional<QString> summary;
    };

    /// Inspects another group: pending writes go out at once (to the groups they were typed for), then the drafts
    /// load from `stored`.
    void switchTo(const QString &groupId, const std::optional<Stored> &stored);
    /// A keystroke in an editor: the draft takes the text, and a write is scheduled unless the text is what the
    /// group stores. Ignored while the drafts load.
    void editNote(const QString &text, const std::optional<Stored> &stored);
    void editSummary(const QString &text, const std::optional<Stored> &stored);
    /// The stored summary changed, or the summary editor lost focus: the draft takes the stored summary unless a
    /// summary write of the group waits or (`editorFocused`) the user is in the editor.
    void followStoredSummary(const std::optional<QString> &summary, bool editorFocused);
    /// Writes every pending draft at once, and tries failed writes of any group again.
    void flushAll();

    const QString &groupId() const { return m_groupId; }
    const QString &noteDraft() const { return m_note; }
    const QString &summaryDraft() const { return m_summary; }
    /// True while the drafts are being replaced from stored data: edits seen then are not written.
    bool isLoading() const { return m_loading; }
    /// Whether a write of the field for the group waits, runs, or failed and waits for its retry.
    bool isPending(Kind kind, const QString &groupId) const;
    bool hasFailed(Kind kind, const QString &groupId) const;

Q_SIGNALS:
    /// The drafts were replaced from stored data: editors show them anew.
    void draftsReplaced();
    /// A write was refused or failed; it stays pending.
    void writeFailed(zelvo::GroupDetailsDrafts::Kind kind, const QString &groupId);

private:
    static DelayedDraftWrites::Key writeKey(Kind kind, const QString &groupId) { return {int(kind), groupId}; }
    void edit(Kind kind, const QString &text, const std::optional<QString> &storedValue, bool groupExists);
    void replaceSummary(const QString &text);

    QString m_groupId;
    QString m_note;
    QString m_summary;
    bool m_loading = false;
    DelayedDraftWrites m_writes;
};

} // namespace zelvo
