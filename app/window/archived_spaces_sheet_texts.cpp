/*
 * Supplies the words of the archived-spaces sheet and builds the message that asks before a space
 * is removed. A fixed label goes from its key through sourceText() to a source text, which the
 * given context turns into the text to show. archivedAt() first formats a moment with ICU and then
 * puts it into its template. The removal message is put together line by line from the facts the
 * caller hands in. Nothing here keeps state between calls.
 */
#include "app/window/archived_spaces_sheet_texts.h"

#include "app/window/dialog_localization.h"

#include <QTimeZone>
#include <QtGlobal>

#include <unicode/udat.h>
#include <unicode/udatpg.h>
#include <unicode/ustring.h>

#include <array>

namespace zelvo {
namespace {

// The source texts are the lookup keys; lupdate collects them from here.
constexpr const char *titleText = QT_TRANSLATE_NOOP("Kit", "已归档空间");
constexpr const char *closeText = QT_TRANSLATE_NOOP("Kit", "关闭");
constexpr const char *archivedAtText = QT_TRANSLATE_NOOP("Kit", "归档于 %@");
constexpr const char *undoFailedText = QT_TRANSLATE_NOOP("Kit", "撤销未完成——空间保持封存");
constexpr const char *reactivateFailedText = QT_TRANSLATE_NOOP("Kit", "解封未完成——空间保持封存");
constexpr const char *noArchivedText = QT_TRANSLATE_NOOP("Kit", "还没有归档的空间");
constexpr const char *noArchivedDetailText = QT_TRANSLATE_NOOP("Kit", "空间封存后会出现在这里，可随时解封找回");
constexpr const char *undoApplyText = QT_TRANSLATE_NOOP("Kit", "撤销移动");
constexpr const char *undoApplyHelpText = QT_TRANSLATE_NOOP("Kit", "把上次移动的文件搬回原处并取消归档");
constexpr const char *reactivateText = QT_TRANSLATE_NOOP("Kit", "取消归档");
constexpr const char *reactivateHelpText = QT_TRANSLATE_NOOP("Kit", "恢复编辑，文件不动");
constexpr const char *removeText = QT_TRANSLATE_NOOP("Kit", "移除…");
constexpr const char *removeHelpText = QT_TRANSLATE_NOOP("Kit", "删除这个空间的画布与记录（不动文件），需确认");
constexpr const char *removeConfirmText = QT_TRANSLATE_NOOP("Kit", "移除空间");
constexpr const char *cancelText = QT_TRANSLATE_NOOP("Kit", "取消");
constexpr const char *removalRecordsOnly = QT_TRANSLATE_NOOP("Kit", "这个空间的画布记录将被删除；文件本身不会被移动或删除。");
constexpr const char *removalLosesUndo =
    QT_TRANSLATE_NOOP("Kit", "该空间还有已落盘的整理记录：移除后这些文件改动将无法再撤销。");
constexpr const char *removalFinal = QT_TRANSLATE_NOOP("Kit", "此操作无法恢复。");

using SheetKey = ArchivedSpacesSheetTexts::Key;

// There is no default label, so a compiler that checks enum switches can point out a new key
// without a case. The result is a string literal that lives as long as the program, so callers may
// keep the pointer.
const char *sourceText(SheetKey key)
{
    switch (key) {
    case SheetKey::Title: return titleText;
    case SheetKey::Close: return closeText;
    case SheetKey::UndoFailed: return undoFailedText;
    case SheetKey::ReactivateFailed: return reactivateFailedText;
    case SheetKey::NoArchivedSpaces: return noArchivedText;
    case SheetKey::NoArchivedSpacesDetail: return noArchivedDetailText;
    case SheetKey::UndoApply: return undoApplyText;
    case SheetKey::UndoApplyHelp: return undoApplyHelpText;
    case SheetKey::Reactivate: return reactivateText;
    case SheetKey::ReactivateHelp: return reactivateHelpText;
    case SheetKey::Remove: return removeText;
    case SheetKey::RemoveHelp: return removeHelpText;
    case SheetKey::RemoveConfirm: return removeConfirmText;
    case SheetKey::Cancel: return cancelText;
    }
    // Reaching this is undefined behaviour, so integers cast to a key, as in sourceTexts(), must
    // stay within the enum.
    Q_UNREACHABLE();
}

/// The date in the locale's own order for the skeleton "MMMdjm"; ISO text when ICU cannot format it.
QString formatSkeleton(const QDateTime &at, const QLocale &locale)
{
    const QByteArray localeName = locale.bcp47Name().toUtf8();
    // ICU calls do nothing once the status holds a failure, so one variable carries the first
    // error through each stage.
    UErrorCode status = U_ZERO_ERROR;
    UDateTimePatternGenerator *generator = udatpg_open(localeName.constData(), &status);
    std::array<UChar, 128> pattern{};
    // The "j" asks for the hour in the locale's preferred cycle, so the same skeleton gives
    // 12-hour or 24-hour time.
    const QString skeleton = QStringLiteral("MMMdjm");
    int32_t patternLength = 0;
    if (U_SUCCESS(status)) {
        // A pattern longer than 128 units sets an overflow error, which ends in the ISO text
        // below.
        patternLength = udatpg_getBestPattern(generator, reinterpret_cast<const UChar *>(skeleton.utf16()),
                                              int32_t(skeleton.size()), pattern.data(), int32_t(pattern.size()),
                                              &status);
    }
    // Closed before the status is checked, so the early return does not leak the generator.
    if (generator)
        udatpg_close(generator);
    if (U_FAILURE(status))
        return at.toLocalTime().toString(Qt::ISODate);

    // The system's current zone, not the one stored in the argument. With an empty id ICU gets
    // null and uses its own default zone.
    const QByteArray zone = QDateTime::currentDateTime().timeZone().id();
    const QString zoneName = QString::fromUtf8(zone);
    // UDAT_PATTERN in both style places makes ICU use the pattern found above instead of a
    // built-in style.
    UDateFormat *format = udat_open(UDAT_PATTERN, UDAT_PATTERN, localeName.constData(),
                                    zone.isEmpty() ? nullptr : reinterpret_cast<const UChar *>(zoneName.utf16()),
                                    zone.isEmpty() ? 0 : int32_t(zoneName.size()), pattern.data(), patternLength,
                                    &status);
    std::array<UChar, 128> text{};
    int32_t length = 0;
    if (U_SUCCESS(status))
        length = udat_format(format, UDate(at.toMSecsSinceEpoch()), text.data(), int32_t(text.size()), nullptr,
                             &status);
    if (format)
        udat_close(format);
    if (U_FAILURE(status))
        return at.toLocalTime().toString(Qt::ISODate);
    // The explicit length matters: a text that fills all 128 units has no terminator.
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text.data()), length);
}

} // namespace

QString ArchivedSpacesSheetTexts::text(Key key, const Context &context)
{
    return context.text(sourceText(key));
}

QString ArchivedSpacesSheetTexts::archivedAt(const QDateTime &at, const Context &context)
{
    return context.format(archivedAtText, {formatSkeleton(at, context.locale)});
}

QList<const char *> ArchivedSpacesSheetTexts::sourceTexts()
{
    QList<const char *> texts;
    // Relies on Title being first, Cancel last and the values having no gaps; a key declared after
    // Cancel would be left out.
    for (int key = int(SheetKey::Title); key <= int(SheetKey::Cancel); ++key)
        texts.append(sourceText(SheetKey(key)));
    // These four have no key and are added by hand, which makes 14 + 4 = 18 texts.
    texts << archivedAtText << removalRecordsOnly << removalLosesUndo << removalFinal;
    return texts;
}

// With 3 cards, 2 shared references and canUndo set, the message has four lines; with no impact
// and canUndo false it has two, the general records line and the final one.
QString WorkspaceRemovalPrompt::message(const std::optional<SessionStore::DeletionImpact> &impact, bool canUndo,
                                        const KitTextContext &context)
{
    QStringList lines;
    if (!impact || impact->cardCount < 1)
        lines.append(context.text(removalRecordsOnly));
    else
        lines.append(DialogLocalization::WorkspaceRemoval::cardsMessage(impact->cardCount, context));
    // Independent of the card count, so an impact with no cards can still report shared files.
    if (impact && impact->sharedRefCount > 0)
        lines.append(DialogLocalization::WorkspaceRemoval::sharedFilesMessage(impact->sharedRefCount, context));
    if (canUndo)
        lines.append(context.text(removalLosesUndo));
    lines.append(context.text(removalFinal));
    return lines.join(u'\n');
}

} // namespace zelvo
