#pragma once

#include "kit/coordinator/core/action_availability.h"
#include "kit/database/file_ref_record.h"
#include "kit/fileref/native_metadata.h"
#include "kit/vocabulary/card_status_presentation.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

struct CardRecord;
struct FileUnderstandingMetadata;

/// The rows of a file's "文件信息" section, worked out from what the detail view holds. No widget header.
namespace DetailRows {

/// One labelled value.
struct ValueRow
{
    QString label;
    QString value;
    /// The value's colour: primary for values, secondary for lists, tertiary for states.
    enum class Tone { Primary, Secondary, Tertiary } tone = Tone::Primary;

    friend bool operator==(const ValueRow &, const ValueRow &) = default;
};

/// The rows native metadata gives: an image's size, capture time and camera; a video's duration and resolution; an
/// audio file's duration, title, artist and album. A value that is absent drops only its row.
QList<ValueRow> nativeMetaRows(const std::optional<NativeMeta> &meta);

/// The status badge of the file: missing or trashed files are missing; a present file is pending a move when one of
/// its cards is; an excluded file shows none.
std::optional<CardStatusPresentation> cardStatus(const FileRefRecord &ref, const QList<CardRecord> &cards,
                                                 const QSet<QString> &pendingCardIds);

enum class UnderstandingState { NotUnderstood, InProgress, Understood, Failed };
/// A run in progress wins; then a purpose (even an empty one); then an error that is not blank.
UnderstandingState understandingState(bool isActive, const std::optional<QString> &purpose,
                                      const std::optional<QString> &error);
/// The rows of what the AI understood: "AI 解读" with "尚未解读" or "解读中…", or the purpose, topic and entities.
/// A failed state has no row here: the error row carries it.
QList<ValueRow> understandingRows(UnderstandingState state, const std::optional<FileUnderstandingMetadata> &metadata);

/// What the details know when they offer to understand the shown file.
struct UnderstandingOffer
{
    FileRefRecord::Status status = FileRefRecord::Status::Ok;
    /// The space's edit gate.
    ActionAvailability gate = ActionAvailability::available();
    bool isArchived = false;
    /// A text model is configured and reports itself available.
    bool textAvailable = false;
};

/// The "开始解读" button under "尚未解读": shown only for a file on disk; enabled while the space takes edits and a
/// text model is there, and otherwise saying why not.
struct UnderstandingStart
{
    bool shown = false;
    bool enabled = false;
    /// What starting does, or why it cannot start now.
    QString tooltip;

    friend bool operator==(const UnderstandingStart &, const UnderstandingStart &) = default;
};
UnderstandingStart understandingStart(const UnderstandingOffer &offer);
/// Whether the error row offers "重试": while the space takes edits, a text model is there and the file is on disk.
bool showsUnderstandingRetry(const UnderstandingOffer &offer);
/// "原因：%@" with the reason.
QString reasonText(const QString &reason);

} // namespace DetailRows
} // namespace zelvo
