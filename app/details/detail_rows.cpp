/*
 * Turns what is known about a file into plain values for its detail: labelled rows, a status
 * badge, an understanding state and the offers to start or retry. The functions hold no state and
 * touch no widget. understandingRows works on the state that understandingState picks, while
 * understandingStart and showsUnderstandingRetry both judge the same UnderstandingOffer. Labels
 * are marked with QT_TRANSLATE_NOOP where they are written and looked up at run time, so each call
 * gives the phrase current at that moment.
 */
#include "app/details/detail_rows.h"

#include "app/details/details_localization.h"
#include "kit/canvas_interaction/canvas_action_menu.h"
#include "kit/coordinator/file_notes/file_notes.h"
#include "kit/database/card_record.h"

namespace zelvo {

namespace {

QString rowPhrase(const char *source)
{
    return InspectorLocalization::phrase(source);
}

// Only an absent value drops the row. A present but empty string still gives a row with an empty
// value, unlike purpose and topic in understandingRows.
void appendRow(QList<DetailRows::ValueRow> &rows, const char *label, const std::optional<QString> &value)
{
    if (value)
        rows.append({rowPhrase(label), *value, DetailRows::ValueRow::Tone::Primary});
}

} // namespace

QList<DetailRows::ValueRow> DetailRows::nativeMetaRows(const std::optional<NativeMeta> &meta)
{
    QList<ValueRow> rows;
    if (!meta)
        return rows;
    // The first accessor that returns a pointer decides the rows. Metadata that is none of the
    // three kinds leaves the list empty, as absent metadata does.
    if (const ImageNativeMeta *image = meta->image()) {
        appendRow(rows, QT_TRANSLATE_NOOP("Kit", "尺寸"), NativeMetaFormat::dimensions(image->pixelWidth, image->pixelHeight));
        appendRow(rows, QT_TRANSLATE_NOOP("Kit", "拍摄"), NativeMetaFormat::captureDateDisplay(image->captureDate));
        appendRow(rows, QT_TRANSLATE_NOOP("Kit", "相机"), image->cameraModel);
    } else if (const VideoNativeMeta *video = meta->video()) {
        appendRow(rows, QT_TRANSLATE_NOOP("Kit", "时长"), NativeMetaFormat::duration(video->durationSeconds));
        appendRow(rows, QT_TRANSLATE_NOOP("Kit", "分辨率"),
                  NativeMetaFormat::dimensions(video->pixelWidth, video->pixelHeight));
    } else if (const AudioNativeMeta *audio = meta->audio()) {
        appendRow(rows, QT_TRANSLATE_NOOP("Kit", "时长"), NativeMetaFormat::duration(audio->durationSeconds));
        appendRow(rows, QT_TRANSLATE_NOOP("Kit", "标题"), audio->title);
        appendRow(rows, QT_TRANSLATE_NOOP("Kit", "艺人"), audio->artist);
        appendRow(rows, QT_TRANSLATE_NOOP("Kit", "专辑"), audio->album);
    }
    return rows;
}

std::optional<CardStatusPresentation> DetailRows::cardStatus(const FileRefRecord &ref, const QList<CardRecord> &cards,
                                                             const QSet<QString> &pendingCardIds)
{
    bool pending = false;
    // Without pending ids no card can match, so the scan is skipped.
    if (!pendingCardIds.isEmpty()) {
        for (const CardRecord &card : cards) {
            // Both tests are needed: the pending set can name cards of other files. With cards a
            // and b on this file, a set holding b gives true, and one holding only another file's
            // card gives false.
            if (card.fileRefId == ref.id && pendingCardIds.contains(card.id)) {
                pending = true;
                break;
            }
        }
    }
    return cardStatusPresentation(ref.status, pending);
}

// With isActive set, an earlier purpose still gives InProgress. A purpose together with an error
// gives Understood, and an error of only spaces trims to nothing and gives NotUnderstood.
DetailRows::UnderstandingState DetailRows::understandingState(bool isActive, const std::optional<QString> &purpose,
                                                              const std::optional<QString> &error)
{
    if (isActive)
        return UnderstandingState::InProgress;
    if (purpose)
        return UnderstandingState::Understood;
    if (error && !error->trimmed().isEmpty())
        return UnderstandingState::Failed;
    return UnderstandingState::NotUnderstood;
}

QList<DetailRows::ValueRow> DetailRows::understandingRows(UnderstandingState state,
                                                          const std::optional<FileUnderstandingMetadata> &metadata)
{
    const QString label = rowPhrase(QT_TRANSLATE_NOOP("Kit", "AI 解读"));
    switch (state) {
    case UnderstandingState::NotUnderstood:
        return {{label, rowPhrase(QT_TRANSLATE_NOOP("Kit", "尚未解读")), ValueRow::Tone::Tertiary}};
    case UnderstandingState::InProgress:
        return {{label, rowPhrase(QT_TRANSLATE_NOOP("Kit", "解读中…")), ValueRow::Tone::Tertiary}};
    case UnderstandingState::Failed:
        return {};
    case UnderstandingState::Understood:
        break;
    }
    QList<ValueRow> rows;
    // Understood can still end with no rows: here without metadata, or below when purpose, topic
    // and entities are all empty.
    if (!metadata)
        return rows;
    if (metadata->purpose && !metadata->purpose->isEmpty())
        rows.append({rowPhrase(QT_TRANSLATE_NOOP("Kit", "用途")), *metadata->purpose, ValueRow::Tone::Primary});
    if (metadata->topic && !metadata->topic->isEmpty())
        rows.append({rowPhrase(QT_TRANSLATE_NOOP("Kit", "主题")), *metadata->topic, ValueRow::Tone::Primary});
    if (!metadata->entities.isEmpty())
        rows.append({rowPhrase(QT_TRANSLATE_NOOP("Kit", "关键信息")), InspectorLocalization::list(metadata->entities),
                     ValueRow::Tone::Secondary});
    return rows;
}

DetailRows::UnderstandingStart DetailRows::understandingStart(const UnderstandingOffer &offer)
{
    UnderstandingStart start;
    start.shown = FileRefRecord::isOnDisk(offer.status);
    if (!start.shown)
        return start;
    // The first obstacle found supplies the tooltip, so an archived space is named before the gate
    // is asked. Only the last branch enables the button.
    if (offer.isArchived)
        start.tooltip = rowPhrase(QT_TRANSLATE_NOOP("Kit", "已归档空间是只读的，不能补解读"));
    else if (!offer.gate.isAvailable())
        start.tooltip = offer.gate.reason().value_or(QString());
    else if (!offer.textAvailable)
        start.tooltip = CanvasActionMenu::noTextModelReason();
    else
        start.enabled = true;
    if (start.enabled)
        start.tooltip = rowPhrase(QT_TRANSLATE_NOOP("Kit", "让 AI 读这个文件，写下摘要、用途和主题"));
    return start;
}

// Gives a bare yes or no; unlike understandingStart it carries no reason.
bool DetailRows::showsUnderstandingRetry(const UnderstandingOffer &offer)
{
    return offer.gate.isAvailable() && offer.textAvailable && FileRefRecord::isOnDisk(offer.status);
}

QString DetailRows::reasonText(const QString &reason)
{
    // The marker is replaced after the lookup, so a translation may place it anywhere but has to
    // keep it. A marker inside the reason itself is left alone.
    return InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "原因：%@")).replace(QStringLiteral("%@"), reason);
}

} // namespace zelvo
