/*
 * Recognises stored error texts and rebuilds them as messages for display, carrying over variable
 * details such as a file name. Two tables share one set of keys: one holds the stored wording used
 * for matching, the other the source text of the message. Matching peels notes off the end first
 * and recurses on what is left, then tries whole texts, then prefixes followed by a detail. The
 * message lookup comes in through the context, so the matching itself does not depend on the
 * interface language.
 */
#include "kit/plan/apply_error_presentation.h"

#include "kit/vocabulary/kit_localization.h"

#include <QCoreApplication>
#include <QTextBoundaryFinder>

#include <array>

namespace zelvo {

namespace {

using Key = ApplyErrorPresentation::Key;

// These strings are patterns for matching as well as texts to store: after a change here, text
// stored with the old wording is no longer recognised. A new key needs a case here and in
// messageUtf8, or both give an empty string.
const char *storedTextUtf8(Key key)
{
    switch (key) {
    case Key::RecoveredInTrash:
        return "崩溃恢复判定：文件已在废纸篓";
    case Key::SourceInTrash:
        return "source_in_trash";
    case Key::SourceMissing:
        return "源文件已不存在";
    case Key::TrashFailed:
        // The texts of the prefix keys end where the detail begins, here after the colon.
        return "无法移入废纸篓（该卷可能不支持废纸篓）：";
    case Key::RecoveredAtDestination:
        return "崩溃恢复判定：文件已在目标位";
    case Key::MissingTrashHandle:
        return "无还原句柄（文件仍在废纸篓，可手动还原）";
    case Key::TargetChanged:
        return "目标已变化（不再是普通文件），未覆盖";
    case Key::OverwriteTrashFailed:
        return "覆盖失败：目标无法移入废纸篓（";
    case Key::TargetOccupied:
        return "目标已被占用";
    case Key::RecoveredAtOriginal:
        return "崩溃恢复判定：文件已在原位";
    case Key::RevertMissingTrashHandle:
        return "revert 失败：无废纸篓句柄（数据仍在废纸篓，可手动还原）";
    case Key::RevertFailed:
        return "revert 失败：";
    case Key::PrecedingFailure:
        return "未执行（前项失败中止）";
    case Key::UnknownReason:
        return "未知原因";
    case Key::OverwrittenTargetRestored:
        // Both note texts open with a separator because they are appended to another error text.
        return "；原有目标文件已从废纸篓复位";
    case Key::OverwrittenTargetInTrash:
        return "；原有目标文件在废纸篓（";
    case Key::SourceChanged:
        return "源文件已变化（与计划记录不符），未移动";
    case Key::RevertTargetChanged:
        return "revert 失败：目标位置的文件已不是本计划移动的文件，未还原";
    }
    return "";
}

/// The Chinese source text of the message shown for a key; "%@" marks the detail. Each is a key of the core
/// library's catalogs.
const char *messageUtf8(Key key)
{
    switch (key) {
    case Key::RecoveredInTrash:
        // The macro only marks the literal for translation and yields it unchanged; the lookup
        // happens later, in Context::current's function.
        return QT_TRANSLATE_NOOP("Kit", "崩溃恢复判定：文件已在废纸篓");
    case Key::SourceInTrash:
        // One of the messages whose wording differs from the stored text, which is a plain code
        // here.
        return QT_TRANSLATE_NOOP("Kit", "文件已在废纸篓，请先在 Finder 中还原");
    case Key::SourceMissing:
        return QT_TRANSLATE_NOOP("Kit", "源文件已不存在");
    case Key::TrashFailed:
        return QT_TRANSLATE_NOOP("Kit", "无法移入废纸篓（该卷可能不支持废纸篓）：%@");
    case Key::RecoveredAtDestination:
        return QT_TRANSLATE_NOOP("Kit", "崩溃恢复判定：文件已在目标位");
    case Key::MissingTrashHandle:
        return QT_TRANSLATE_NOOP("Kit", "无还原句柄（文件仍在废纸篓，可手动还原）");
    case Key::TargetChanged:
        return QT_TRANSLATE_NOOP("Kit", "目标已变化（不再是普通文件），未覆盖");
    case Key::OverwriteTrashFailed:
        return QT_TRANSLATE_NOOP("Kit", "覆盖失败：目标无法移入废纸篓（%@）");
    case Key::TargetOccupied:
        return QT_TRANSLATE_NOOP("Kit", "目标已被占用");
    case Key::RecoveredAtOriginal:
        return QT_TRANSLATE_NOOP("Kit", "崩溃恢复判定：文件已在原位");
    case Key::RevertMissingTrashHandle:
        return QT_TRANSLATE_NOOP("Kit", "revert 失败：无废纸篓句柄（数据仍在废纸篓，可手动还原）");
    case Key::RevertFailed:
        return QT_TRANSLATE_NOOP("Kit", "revert 失败：%@");
    case Key::PrecedingFailure:
        return QT_TRANSLATE_NOOP("Kit", "未执行（前项失败中止）");
    case Key::UnknownReason:
        return QT_TRANSLATE_NOOP("Kit", "未知原因");
    case Key::OverwrittenTargetRestored:
        return QT_TRANSLATE_NOOP("Kit", "；原有目标文件已从废纸篓复位");
    case Key::OverwrittenTargetInTrash:
        return QT_TRANSLATE_NOOP("Kit", "；原有目标文件在废纸篓（%@）");
    case Key::SourceChanged:
        return QT_TRANSLATE_NOOP("Kit", "源文件已变化（与计划记录不符），未移动");
    case Key::RevertTargetChanged:
        return QT_TRANSLATE_NOOP("Kit", "revert 失败：目标位置的文件已不是本计划移动的文件，未还原");
    }
    return "";
}

/// Texts that are recognised only as a whole. `RevertTargetChanged` must be here: it also starts with the prefix of
/// a failed revert, and is not one with a detail.
constexpr std::array exactKeys{
    Key::RecoveredInTrash,
    Key::SourceInTrash,
    Key::SourceMissing,
    Key::RecoveredAtDestination,
    Key::MissingTrashHandle,
    Key::TargetChanged,
    Key::TargetOccupied,
    Key::RecoveredAtOriginal,
    Key::RevertMissingTrashHandle,
    Key::PrecedingFailure,
    Key::UnknownReason,
    Key::SourceChanged,
    Key::RevertTargetChanged,
};

// Closes the bracket that the stored texts of OverwriteTrashFailed and OverwrittenTargetInTrash
// leave open; the detail goes between the two.
const QString closingBracket = QStringLiteral("）");

/// Matches are made on whole characters: a match that ends inside a character (a base letter whose combining mark
/// follows) does not count.
bool isCharacterBoundary(const QString &text, qsizetype position)
{
    if (position <= 0 || position >= text.size())
        return true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    return finder.isAtBoundary();
}

bool hasPrefix(const QString &text, const QString &prefix)
{
    return text.startsWith(prefix) && isCharacterBoundary(text, prefix.size());
}

bool hasSuffix(const QString &text, const QString &suffix)
{
    return text.endsWith(suffix) && isCharacterBoundary(text, text.size() - suffix.size());
}

// Searches from the end and passes over hits that begin or end inside a character. Returns -1 when
// no hit qualifies.
qsizetype lastOccurrence(const QString &text, const QString &fragment)
{
    for (qsizetype from = text.lastIndexOf(fragment); from >= 0;) {
        if (isCharacterBoundary(text, from) && isCharacterBoundary(text, from + fragment.size()))
            return from;
        // At position 0 the search must stop by hand: lastIndexOf reads a start of -1 as the end
        // of the text and would begin again.
        from = from > 0 ? text.lastIndexOf(fragment, from - 1) : -1;
    }
    return -1;
}

/// Puts the detail in place of the message's one "%@". Substituted once, so a detail that itself holds "%@" stays
/// as it is.
QString format(const QString &message, const QLocale &locale, const QString &detail)
{
    Q_UNUSED(locale); // the detail is text; nothing in it depends on the locale
    // The detail is dropped when the message has no marker; otherwise the two characters of "%@"
    // are cut out around it.
    const qsizetype at = message.indexOf(QLatin1String("%@"));
    if (at < 0)
        return message;
    return message.left(at) + detail + message.mid(at + 2);
}

QString stored(Key key)
{
    return QString::fromUtf8(storedTextUtf8(key));
}

// Notes are removed before anything else, since with a note attached a whole text would not match
// and a prefix key would take the note into its detail. Each recursion works on a shorter text, so
// it ends.
QString translate(const QString &text, const ApplyErrorPresentation::Context &context)
{
    const QString restoredNote = stored(Key::OverwrittenTargetRestored);
    if (hasSuffix(text, restoredNote)) {
        return translate(text.left(text.size() - restoredNote.size()), context)
            + context.localized(Key::OverwrittenTargetRestored);
    }

    const QString inTrashOpening = stored(Key::OverwrittenTargetInTrash);
    if (hasSuffix(text, closingBracket)) {
        // Taking the last opening strips only the outermost note; an earlier one stays in the left
        // part for the recursive call.
        const qsizetype opening = lastOccurrence(text, inTrashOpening);
        if (opening >= 0 && opening + inTrashOpening.size() <= text.size() - closingBracket.size()) {
            const qsizetype nameStart = opening + inTrashOpening.size();
            // For "目标已被占用；原有目标文件在废纸篓（a.txt）", 24 units long, the note opens at 6 and is 12 long,
            // so the name starts at 18 and has 24 - 1 - 18 = 5 units: "a.txt".
            const QString fileName = text.mid(nameStart, text.size() - closingBracket.size() - nameStart);
            return translate(text.left(opening), context)
                + format(context.localized(Key::OverwrittenTargetInTrash), context.locale, fileName);
        }
    }

    // Whole texts must be tried before the prefixes: RevertMissingTrashHandle, too, begins with
    // the stored text of RevertFailed.
    for (const Key key : exactKeys) {
        if (text == stored(key))
            return context.localized(key);
    }

    const QString trashFailed = stored(Key::TrashFailed);
    // Whatever follows the prefix is the detail, even when it is empty.
    if (hasPrefix(text, trashFailed))
        return format(context.localized(Key::TrashFailed), context.locale, text.mid(trashFailed.size()));

    const QString overwriteTrashFailed = stored(Key::OverwriteTrashFailed);
    // The length test keeps prefix and bracket from overlapping, so the detail's length cannot be
    // negative.
    if (hasPrefix(text, overwriteTrashFailed) && hasSuffix(text, closingBracket)
        && text.size() >= overwriteTrashFailed.size() + closingBracket.size()) {
        const QString detail =
            text.mid(overwriteTrashFailed.size(), text.size() - overwriteTrashFailed.size() - closingBracket.size());
        return format(context.localized(Key::OverwriteTrashFailed), context.locale, detail);
    }

    const QString revertFailed = stored(Key::RevertFailed);
    if (hasPrefix(text, revertFailed))
        return format(context.localized(Key::RevertFailed), context.locale, text.mid(revertFailed.size()));

    return text;
}

} // namespace

ApplyErrorPresentation::Context ApplyErrorPresentation::Context::current()
{
    Context context;
    context.locale = QLocale(KitLocalization::currentLocalization());
    context.localized = [](Key key) { return KitLocalization::text(messageUtf8(key)); };
    return context;
}

QString ApplyErrorPresentation::storedText(Key key)
{
    return stored(key);
}

// Builds the forms that translate takes apart, so the place of the detail and the closing bracket
// must agree in both.
QString ApplyErrorPresentation::storedText(Key key, const QString &detail)
{
    switch (key) {
    case Key::TrashFailed:
    case Key::RevertFailed:
        return stored(key) + detail;
    case Key::OverwriteTrashFailed:
    case Key::OverwrittenTargetInTrash:
        return stored(key) + detail + closingBracket;
    default:
        return stored(key);
    }
}

QString ApplyErrorPresentation::localized(const QString &stored)
{
    return localized(stored, Context::current());
}

QString ApplyErrorPresentation::localized(const QString &stored, const Context &context)
{
    // Stored texts are compared in their composed form, so canonically equivalent spellings match. Unrecognised
    // text is shown exactly as it was stored.
    const QString composed = stored.normalized(QString::NormalizationForm_C);
    const QString translated = translate(composed, context);
    // Equality means that nothing was recognised or that the message reads the same as the stored
    // text; either way the caller gets the original spelling back, not the composed one.
    return translated == composed ? stored : translated;
}

} // namespace zelvo
