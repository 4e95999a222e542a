/*
 * Supplies the workspace texts shown to the user, from plain labels to counts, dates, paths and
 * the removal prompt. Enum values index constant tables of source texts, and the text context
 * carried in Context translates or formats the text found there. Context also carries the time
 * zone and hour cycle, which matter only to the archive date; that date is written by ICU, with
 * ISO text as the fallback. The removal prompt is put together line by line from the deletion
 * impact and the undo state. Nothing is cached, so each call reflects the context it is given.
 */
#include "app/window/workspace_presentation_localization.h"

#include "app/window/dialog_localization.h"

#include <QDir>
#include <QLocale>
#include <QtGlobal>

#include <unicode/udat.h>
#include <unicode/udatpg.h>
#include <unicode/ustring.h>

#include <array>

namespace zelvo {
namespace {

using PresentationKey = WorkspacePresentationLocalization::Key;
using PresentationPhrase = WorkspacePresentationLocalization::Phrase;

// The key is stored beside its text, although the position alone finds the row, so that sourceText
// can assert that the table order matches the enum.
struct PresentationEntry
{
    PresentationKey key;
    const char *source;
};

// The source texts are the lookup keys; lupdate collects them from here. Declaration order of the keys.
constexpr PresentationEntry presentationEntries[] = {
    {PresentationKey::archivedSpacesTitle, QT_TRANSLATE_NOOP("Kit", "已归档空间")},
    {PresentationKey::close, QT_TRANSLATE_NOOP("Kit", "关闭")},
    {PresentationKey::archivedAt, QT_TRANSLATE_NOOP("Kit", "归档于 %@")},
    {PresentationKey::undoFailed, QT_TRANSLATE_NOOP("Kit", "撤销未完成——空间保持封存")},
    {PresentationKey::reactivateFailed, QT_TRANSLATE_NOOP("Kit", "解封未完成——空间保持封存")},
    {PresentationKey::noArchivedSpaces, QT_TRANSLATE_NOOP("Kit", "还没有归档的空间")},
    {PresentationKey::noArchivedSpacesDetail, QT_TRANSLATE_NOOP("Kit", "空间封存后会出现在这里，可随时解封找回")},
    {PresentationKey::undoApply, QT_TRANSLATE_NOOP("Kit", "撤销移动")},
    {PresentationKey::undoApplyHelp, QT_TRANSLATE_NOOP("Kit", "把上次移动的文件搬回原处并取消归档")},
    {PresentationKey::reactivate, QT_TRANSLATE_NOOP("Kit", "取消归档")},
    {PresentationKey::reactivateHelp, QT_TRANSLATE_NOOP("Kit", "恢复编辑，文件不动")},
    {PresentationKey::editSpace, QT_TRANSLATE_NOOP("Kit", "空间设置")},
    {PresentationKey::name, QT_TRANSLATE_NOOP("Kit", "名称")},
    {PresentationKey::spaceName, QT_TRANSLATE_NOOP("Kit", "空间名称")},
    {PresentationKey::description, QT_TRANSLATE_NOOP("Kit", "描述")},
    {PresentationKey::optionalDescription, QT_TRANSLATE_NOOP("Kit", "可以不填")},
    {PresentationKey::color, QT_TRANSLATE_NOOP("Kit", "颜色")},
    {PresentationKey::baseDirectory, QT_TRANSLATE_NOOP("Kit", "默认文件夹")},
    {PresentationKey::monitoredDirectories, QT_TRANSLATE_NOOP("Kit", "监控的文件夹")},
    {PresentationKey::monitoredDirectoriesCaption, QT_TRANSLATE_NOOP("Kit", "监控的文件夹里有新文件时，会提示是否加入")},
    {PresentationKey::sourceFileTypes, QT_TRANSLATE_NOOP("Kit", "文件类型")},
    {PresentationKey::specificFileTypes, QT_TRANSLATE_NOOP("Kit", "只要这些")},
    {PresentationKey::settingsSaveFailed, QT_TRANSLATE_NOOP("Kit", "设置未保存。请检查名称并重试。")},
    {PresentationKey::discardUnsavedChanges, QT_TRANSLATE_NOOP("Kit", "放弃没保存的文字")},
    {PresentationKey::changesApplyImmediately, QT_TRANSLATE_NOOP("Kit", "改了马上生效")},
    {PresentationKey::baseDirectoryCaption, QT_TRANSLATE_NOOP("Kit", "整理后文件默认放这里")},
    {PresentationKey::done, QT_TRANSLATE_NOOP("Kit", "完成")},
    {PresentationKey::removeMonitoring, QT_TRANSLATE_NOOP("Kit", "停止监控")},
    {PresentationKey::allFileTypes, QT_TRANSLATE_NOOP("Kit", "全部")},
    {PresentationKey::sourceFileTypesHelp, QT_TRANSLATE_NOOP("Kit", "选择要发现的文件类型，可多选。已有文件不受影响。")},
    {PresentationKey::sourceFileTypesSaveFailed, QT_TRANSLATE_NOOP("Kit", "文件类型未保存，请重试。")},
    {PresentationKey::addDirectory, QT_TRANSLATE_NOOP("Kit", "添加文件夹…")},
    {PresentationKey::removeMonitoredDirectoryHelp, QT_TRANSLATE_NOOP("Kit", "停止监控（已加入的文件不受影响）")},
    {PresentationKey::noMonitoredDirectories, QT_TRANSLATE_NOOP("Kit", "还没有监控的文件夹")},
    {PresentationKey::ignoredDirectories, QT_TRANSLATE_NOOP("Kit", "已忽略的文件夹")},
    {PresentationKey::removeIgnoredDirectoryHelp, QT_TRANSLATE_NOOP("Kit", "重新提示这个文件夹的新文件")},
    {PresentationKey::removeIgnoredDirectoryFailed, QT_TRANSLATE_NOOP("Kit", "解除未完成——该目录仍处于忽略状态")},
    {PresentationKey::ignoredDirectoriesLoadFailed,
     QT_TRANSLATE_NOOP("Kit", "无法读取已忽略目录——已有规则可能仍在生效，重新打开可重试")},
    {PresentationKey::basicsSection, QT_TRANSLATE_NOOP("Kit", "基本信息")},
    {PresentationKey::ignored, QT_TRANSLATE_NOOP("Kit", "已忽略")},
    {PresentationKey::ignoredFiles, QT_TRANSLATE_NOOP("Kit", "已忽略的文件")},
    {PresentationKey::removeIgnoredFileHelp, QT_TRANSLATE_NOOP("Kit", "重新提示这个文件")},
    {PresentationKey::removeIgnoredFileFailed, QT_TRANSLATE_NOOP("Kit", "解除未完成——该文件仍处于忽略状态")},
    {PresentationKey::ignoredFilesLoadFailed,
     QT_TRANSLATE_NOOP("Kit", "无法读取已忽略文件——已有规则可能仍在生效，重新打开可重试")},
    {PresentationKey::dirsCountFragment, QT_TRANSLATE_NOOP("Kit", "%lld 个文件夹")},
    {PresentationKey::filesCountFragment, QT_TRANSLATE_NOOP("Kit", "%lld 个文件")},
    {PresentationKey::countJoiner, QT_TRANSLATE_NOOP("Kit", "%1$@ · %2$@")},
    {PresentationKey::cardBaseDirectory, QT_TRANSLATE_NOOP("Kit", "默认文件夹 %@")},
    {PresentationKey::baseDirectoryHelp, QT_TRANSLATE_NOOP("Kit", "整理时，组默认移到「默认文件夹/组名」：%@")},
    {PresentationKey::noSourceDirectory, QT_TRANSLATE_NOOP("Kit", "还没有文件夹")},
    {PresentationKey::change, QT_TRANSLATE_NOOP("Kit", "更改…")},
    {PresentationKey::restoreDefault, QT_TRANSLATE_NOOP("Kit", "恢复默认")},
    {PresentationKey::restoreDefaultHelp, QT_TRANSLATE_NOOP("Kit", "用建空间时的文件夹")},
    {PresentationKey::restoreDefaultHelpWithPath, QT_TRANSLATE_NOOP("Kit", "回到建空间时的目录：%@")},
    {PresentationKey::railPendingHelp, QT_TRANSLATE_NOOP("Kit", "%1$@ · %2$lld 个文件待移动")},
    {PresentationKey::newSpaceHelp, QT_TRANSLATE_NOOP("Kit", "新建空间")},
    {PresentationKey::openSpaces, QT_TRANSLATE_NOOP("Kit", "使用中")},
    {PresentationKey::archived, QT_TRANSLATE_NOOP("Kit", "已归档")},
    {PresentationKey::reviewPending, QT_TRANSLATE_NOOP("Kit", "检查 %lld 个待移动文件")},
    {PresentationKey::reviewPendingArchived, QT_TRANSLATE_NOOP("Kit", "解封后可检查 %lld 个待移动文件")},
    {PresentationKey::reviewPendingBusy, QT_TRANSLATE_NOOP("Kit", "完成当前操作后再检查 %lld 个待移动文件")},
    {PresentationKey::workspaceItemSummary, QT_TRANSLATE_NOOP("Kit", "%1$@ · %2$lld 项")},
    {PresentationKey::pendingChip, QT_TRANSLATE_NOOP("Kit", "%lld 待移动")},
    {PresentationKey::identityItemCount, QT_TRANSLATE_NOOP("Kit", "%lld 项")},
    {PresentationKey::settings, QT_TRANSLATE_NOOP("Kit", "设置…")},
    {PresentationKey::outlineTitle, QT_TRANSLATE_NOOP("Kit", "大纲")},
    {PresentationKey::collapseOutline, QT_TRANSLATE_NOOP("Kit", "收起大纲")},
    {PresentationKey::outlineEmpty, QT_TRANSLATE_NOOP("Kit", "空间里还没有卡片")},
};
// Catches a missing or extra row, provided outlineEmpty stays the last key; a key added after it
// must take its place here. Two swapped rows keep the count and pass, and are left to the
// assertion in sourceText.
static_assert(std::size(presentationEntries) == std::size_t(PresentationKey::outlineEmpty) + 1);

// Same scheme as PresentationEntry, for the separate Phrase enum.
struct PresentationPhraseEntry
{
    PresentationPhrase phrase;
    const char *source;
};

constexpr PresentationPhraseEntry presentationPhrases[] = {
    {PresentationPhrase::spaceSettingsEntry, QT_TRANSLATE_NOOP("Kit", "空间设置…")},
    {PresentationPhrase::archive, QT_TRANSLATE_NOOP("Kit", "归档")},
    {PresentationPhrase::removeSpaceEntry, QT_TRANSLATE_NOOP("Kit", "移除空间…")},
    {PresentationPhrase::removeSpace, QT_TRANSLATE_NOOP("Kit", "移除空间")},
    {PresentationPhrase::cancel, QT_TRANSLATE_NOOP("Kit", "取消")},
    {PresentationPhrase::removalFailedTitle, QT_TRANSLATE_NOOP("Kit", "移除未完成")},
    {PresentationPhrase::nothingChanged, QT_TRANSLATE_NOOP("Kit", "本次操作未作任何更改。")},
    {PresentationPhrase::ok, QT_TRANSLATE_NOOP("Kit", "好")},
    {PresentationPhrase::addToMonitoring, QT_TRANSLATE_NOOP("Kit", "加入监控")},
    {PresentationPhrase::setAsDefaultFolder, QT_TRANSLATE_NOOP("Kit", "设为默认文件夹")},
    {PresentationPhrase::archivedRemove, QT_TRANSLATE_NOOP("Kit", "移除…")},
    {PresentationPhrase::archivedRemoveHelp, QT_TRANSLATE_NOOP("Kit", "删除这个空间的画布与记录（不动文件），需确认")},
};
// As above, archivedRemoveHelp has to remain the last phrase for this count to mean anything.
static_assert(std::size(presentationPhrases) == std::size_t(PresentationPhrase::archivedRemoveHelp) + 1);

// These three sentences have no key or phrase; WorkspaceRemovalPrompt::message picks them
// directly, and sourceTexts has to list them by name.
constexpr const char *presentationRecordsOnly =
    QT_TRANSLATE_NOOP("Kit", "这个空间的画布记录将被删除；文件本身不会被移动或删除。");
constexpr const char *presentationLosesUndo =
    QT_TRANSLATE_NOOP("Kit", "该空间还有已落盘的整理记录：移除后这些文件改动将无法再撤销。");
constexpr const char *presentationFinal = QT_TRANSLATE_NOOP("Kit", "此操作无法恢复。");

// The inspector's file-type names, in declaration order of the types.
constexpr const char *presentationTypeNames[] = {
    QT_TRANSLATE_NOOP("Kit", "图片"), QT_TRANSLATE_NOOP("Kit", "文档"),   QT_TRANSLATE_NOOP("Kit", "视频"),
    QT_TRANSLATE_NOOP("Kit", "音频"), QT_TRANSLATE_NOOP("Kit", "安装包"), QT_TRANSLATE_NOOP("Kit", "压缩包"),
    QT_TRANSLATE_NOOP("Kit", "其他"),
};

/// "h12" or "h23" as the system locale writes its short time; none when it cannot tell.
std::optional<QString> systemHourCycle()
{
    // In Qt's format strings a capital H is the 24-hour form. "h:mm AP" gives h12 and "HH:mm"
    // gives h23. A format with a literal h, such as "HH 'h' mm", contains both letters, so the
    // first test rejects it and the second gives h23.
    const QString format = QLocale::system().timeFormat(QLocale::ShortFormat);
    if (format.contains(u'h') && !format.contains(u'H'))
        return QStringLiteral("h12");
    if (format.contains(u'H'))
        return QStringLiteral("h23");
    return std::nullopt;
}

/// The date in the locale's own order for the skeleton "MMMdjm"; ISO text when ICU cannot format it.
QString formatArchiveSkeleton(const QDateTime &at, const WorkspacePresentationLocalization::Context &context)
{
    // The hour cycle travels as a Unicode extension of the language tag: "en" with h23 becomes
    // "en-u-hc-h23". Without a cycle, the locale's own habit decides.
    QByteArray localeName = context.text.locale.bcp47Name().toUtf8();
    if (context.hourCycle)
        localeName += "-u-hc-" + context.hourCycle->toLatin1();
    // One status runs through all the ICU calls below. It has to start as U_ZERO_ERROR, because
    // ICU functions return at once when handed a status that already failed.
    UErrorCode status = U_ZERO_ERROR;
    std::array<char, 157> icuLocale{};
    // Converts the language tag to ICU's own locale name. The buffer starts zeroed and ICU is told
    // it is one byte shorter, so the last byte stays a terminator even when the name fills the
    // rest.
    uloc_forLanguageTag(localeName.constData(), icuLocale.data(), int32_t(icuLocale.size() - 1), nullptr, &status);
    // U_FAILURE is true for errors but not for warnings, so a locale that merely falls back to a
    // more general one goes on.
    if (U_FAILURE(status))
        return at.toTimeZone(context.timeZone).toString(Qt::ISODate);
    UDateTimePatternGenerator *generator = udatpg_open(icuLocale.data(), &status);
    std::array<UChar, 128> pattern{};
    // A skeleton names the wanted fields, not their order: short month, day, hour and minute. The
    // j asks for the hour in the locale's preferred cycle, so it must be resolved by
    // udatpg_getBestPattern and cannot be used as a pattern itself.
    const QString skeleton = QStringLiteral("MMMdjm");
    int32_t patternLength = 0;
    if (U_SUCCESS(status)) {
        patternLength = udatpg_getBestPattern(generator, reinterpret_cast<const UChar *>(skeleton.utf16()),
                                              int32_t(skeleton.size()), pattern.data(), int32_t(pattern.size()),
                                              &status);
    }
    // Closed before the status is checked, so the early return below does not leak it. The same
    // order is kept for the formatter.
    if (generator)
        udatpg_close(generator);
    if (U_FAILURE(status))
        return at.toTimeZone(context.timeZone).toString(Qt::ISODate);

    // Held in a named variable because udat_open receives a pointer into its UTF-16 data. An empty
    // id is passed as null, which makes ICU use its default zone.
    const QString zoneName = QString::fromUtf8(context.timeZone.id());
    // UDAT_PATTERN in both style positions tells ICU to take the pattern passed in place of a
    // predefined style.
    UDateFormat *format = udat_open(UDAT_PATTERN, UDAT_PATTERN, icuLocale.data(),
                                    zoneName.isEmpty() ? nullptr : reinterpret_cast<const UChar *>(zoneName.utf16()),
                                    zoneName.isEmpty() ? 0 : int32_t(zoneName.size()), pattern.data(), patternLength,
                                    &status);
    std::array<UChar, 128> text{};
    int32_t length = 0;
    // UDate counts milliseconds since the epoch, so the zone stored in the QDateTime plays no
    // part; the formatter's zone decides the wall-clock time shown.
    if (U_SUCCESS(status))
        length = udat_format(format, UDate(at.toMSecsSinceEpoch()), text.data(), int32_t(text.size()), nullptr,
                             &status);
    if (format)
        udat_close(format);
    // Also covers a result too long for the buffer, which ICU reports as an error; the ISO text is
    // then returned rather than a cut-off date.
    if (U_FAILURE(status))
        return at.toTimeZone(context.timeZone).toString(Qt::ISODate);
    // The explicit length is needed because ICU leaves out the terminator when the text fills the
    // buffer exactly.
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text.data()), length);
}

} // namespace

// The full context: language, system zone and the system's 12- or 24-hour habit.
WorkspacePresentationLocalization::Context WorkspacePresentationLocalization::Context::current()
{
    Context context = interfaceLanguageOnly();
    context.hourCycle = systemHourCycle();
    return context;
}

// Leaves the hour cycle unset, so a date follows the interface locale's own clock even when the
// system is set differently.
WorkspacePresentationLocalization::Context WorkspacePresentationLocalization::Context::interfaceLanguageOnly()
{
    return {KitTextContext::current(), QTimeZone::systemTimeZone(), std::nullopt};
}

// Holds a default-constructed zone, so it suits lookups and counts; use one of the other two
// contexts for archivedAt, which needs a real zone.
WorkspacePresentationLocalization::Context WorkspacePresentationLocalization::Context::textsOnly()
{
    return {KitTextContext::current(), QTimeZone(), std::nullopt};
}

QString WorkspacePresentationLocalization::Context::localized(Key key) const
{
    return text.text(sourceText(key));
}

// Constant-time lookup: the enum value is the row number. The assertion is compiled out of
// ordinary release builds, where a misplaced row would return another key's text, so run a debug
// build after editing the table.
const char *WorkspacePresentationLocalization::sourceText(Key key)
{
    const PresentationEntry &entry = presentationEntries[std::size_t(key)];
    Q_ASSERT(entry.key == key);
    return entry.source;
}

const char *WorkspacePresentationLocalization::sourceText(Phrase phrase)
{
    const PresentationPhraseEntry &entry = presentationPhrases[std::size_t(phrase)];
    Q_ASSERT(entry.phrase == phrase);
    return entry.source;
}

QString WorkspacePresentationLocalization::text(Key key, const Context &context)
{
    return context.localized(key);
}

// Context::localized takes only keys, so a phrase is resolved to its source here and translated
// directly.
QString WorkspacePresentationLocalization::text(Phrase phrase, const Context &context)
{
    return context.text.text(sourceText(phrase));
}

// The arguments must fit the placeholders of the source text in number, order and kind:
// dirsCountFragment takes one integer, while countJoiner takes two finished strings.
QString WorkspacePresentationLocalization::format(Key key, const QList<KitTextArgument> &arguments,
                                                  const Context &context)
{
    return context.text.format(sourceText(key), arguments);
}

// The date is formatted first and inserted as a finished string, so the translation decides only
// where it stands in the sentence.
QString WorkspacePresentationLocalization::archivedAt(const QDateTime &at, const Context &context)
{
    return format(Key::archivedAt, {formatArchiveSkeleton(at, context)}, context);
}

QString WorkspacePresentationLocalization::restoreDefaultHelp(const std::optional<QString> &path,
                                                              const Context &context)
{
    // Tests for a missing path, not an empty one: an empty string still selects the text with a
    // path. The path is shown as given, without shortening the home folder.
    if (!path)
        return text(Key::restoreDefaultHelp, context);
    return format(Key::restoreDefaultHelpWithPath, {*path}, context);
}

// Names the non-zero counts. With 2 and 3 both fragments are joined, with 0 and 3 only the files
// are named, and with 2 and 0 only the folders. When both are 0 the folder fragment is returned
// with a zero, so the result still contains a count.
QString WorkspacePresentationLocalization::ignoredCounts(qint64 dirCount, qint64 fileCount, const Context &context)
{
    const QString dirs = format(Key::dirsCountFragment, {dirCount}, context);
    if (dirCount >= 1 && fileCount >= 1)
        return format(Key::countJoiner, {dirs, format(Key::filesCountFragment, {fileCount}, context)}, context);
    if (fileCount >= 1)
        return format(Key::filesCountFragment, {fileCount}, context);
    return dirs;
}

std::optional<QString> WorkspacePresentationLocalization::cardBaseDirLine(const std::optional<QString> &explicitBaseDir,
                                                                          const Context &context)
{
    // No explicit folder means no line at all, which the caller can tell apart from an empty text.
    if (!explicitBaseDir)
        return std::nullopt;
    return format(Key::cardBaseDirectory, {abbreviatingHome(*explicitBaseDir)}, context);
}

QString WorkspacePresentationLocalization::fileTypeName(FileType type, const Context &context)
{
    // The type's value is the index, so the name table must keep one entry per type in declaration
    // order.
    return context.text.text(presentationTypeNames[std::size_t(type)]);
}

// Shortens a path by comparing text alone; it does not touch the disk or resolve links. With home
// "/home/kit", the path "/home/kit/Docs" becomes "~/Docs".
QString WorkspacePresentationLocalization::abbreviatingHome(const QString &path, const QString &home)
{
    // A home of "/" would match every absolute path and turn "/etc" into "~/etc", so it is treated
    // like an unknown home.
    if (home.isEmpty() || home == u"/")
        return path;
    if (path == home)
        return QStringLiteral("~");
    // The trailing slash makes the match end at a folder boundary: "/home/kitten" does not start
    // with "/home/kit/" and stays whole. A home that already ends in a slash does not get a second
    // one.
    const QString prefix = home.endsWith(u'/') ? home : home + u'/';
    if (path.startsWith(prefix))
        return QStringLiteral("~/") + path.mid(prefix.size());
    return path;
}

QString WorkspacePresentationLocalization::abbreviatingHome(const QString &path)
{
    return abbreviatingHome(path, QDir::homePath());
}

// Lists the source texts of both tables, the removal sentences and the type names, in that order.
// The pointers refer to string literals and stay valid for the whole run. New table rows are
// picked up by the loops, but a text declared outside them must be added here by hand.
QList<const char *> WorkspacePresentationLocalization::sourceTexts()
{
    QList<const char *> texts;
    for (const PresentationEntry &entry : presentationEntries)
        texts.append(entry.source);
    for (const PresentationPhraseEntry &entry : presentationPhrases)
        texts.append(entry.source);
    texts << presentationRecordsOnly << presentationLosesUndo << presentationFinal;
    for (const char *name : presentationTypeNames)
        texts.append(name);
    return texts;
}

// Builds the prompt one sentence per line, in a fixed order: what is removed, shared files, lost
// undo, finality. With 5 cards, no shared references and canUndo set, it has three lines: the
// cards, the undo warning and the final sentence.
QString WorkspaceRemovalPrompt::message(const std::optional<SessionStore::DeletionImpact> &impact, bool canUndo,
                                        const KitTextContext &context)
{
    QStringList lines;
    // An unknown impact reads the same as one without cards. The order of the test matters, since
    // impact may be dereferenced only once it is known to be present.
    if (!impact || impact->cardCount < 1)
        lines.append(context.text(presentationRecordsOnly));
    else
        lines.append(DialogLocalization::WorkspaceRemoval::cardsMessage(impact->cardCount, context));
    // Independent of the card count, so this line can also follow the records-only sentence.
    if (impact && impact->sharedRefCount > 0)
        lines.append(DialogLocalization::WorkspaceRemoval::sharedFilesMessage(impact->sharedRefCount, context));
    if (canUndo)
        lines.append(context.text(presentationLosesUndo));
    // Added unconditionally, so the prompt has at least two lines.
    lines.append(context.text(presentationFinal));
    return lines.join(u'\n');
}

} // namespace zelvo
