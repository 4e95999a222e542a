/*
 * Turns inspector keys into display text through one compile-time table, and formats the lists,
 * dates, counts and paths that go with them. A key leads to its source text, which the context
 * looks up or, with arguments or plural forms, the kit's formatter fills in. Lists and dates go
 * through ICU in the context's locale and fall back to a plainer form when ICU fails. Nothing is
 * kept between calls but the list of keys, built on first use.
 */
#include "app/details/details_localization.h"

#include "kit/vocabulary/kit_text_table.h"

#include <unicode/dtptngen.h>
#include <unicode/listformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <array>
#include <memory>
#include <vector>

namespace zelvo {
namespace {

using InspectorKey = InspectorLocalization::Key;
using InspectorEntry = KitTextEntry<InspectorKey>;

// The source texts are the lookup keys; lupdate collects them from here. Entries with a count have plural forms.
constexpr std::array inspectorTextTable{
    InspectorEntry{InspectorKey::SelectedItems, QT_TRANSLATE_N_NOOP("Kit", "已选 %lld 项"), true},
    InspectorEntry{InspectorKey::PlacementReady, QT_TRANSLATE_N_NOOP("Kit", "%lld 张散卡可以放进组"), true},
    InspectorEntry{InspectorKey::BatchRenameSelected, QT_TRANSLATE_N_NOOP("Kit", "批量重命名 · 选中 %lld 项"), true},
    InspectorEntry{InspectorKey::PlacementReviewTitle, QT_TRANSLATE_N_NOOP("Kit", "待放进组 (%lld)"), true},
    InspectorEntry{InspectorKey::NewFilesSectionTitle, QT_TRANSLATE_N_NOOP("Kit", "新文件 · 待加入 (%lld)"), true},
    InspectorEntry{InspectorKey::IgnoreTheseFiles, QT_TRANSLATE_NOOP("Kit", "忽略这些"), false},
    InspectorEntry{InspectorKey::AddAllToSpaceFooter, QT_TRANSLATE_NOOP("Kit", "全部加入"), false},
    InspectorEntry{InspectorKey::IgnoreAllSuggestions, QT_TRANSLATE_NOOP("Kit", "全部忽略"), false},
    InspectorEntry{InspectorKey::PlaceAll, QT_TRANSLATE_NOOP("Kit", "全部放进组"), false},
    InspectorEntry{InspectorKey::ReviewFooterNewFilesTitle, QT_TRANSLATE_NOOP("Kit", "新文件"), false},
    InspectorEntry{InspectorKey::ReviewFooterPlacementTitle, QT_TRANSLATE_NOOP("Kit", "放进组"), false},
    InspectorEntry{InspectorKey::IngestReading, QT_TRANSLATE_NOOP("Kit", "正在加入…"), false},
    InspectorEntry{InspectorKey::IngestPlacing, QT_TRANSLATE_NOOP("Kit", "正在放到画布…"), false},
    InspectorEntry{InspectorKey::IngestIslandHelp, QT_TRANSLATE_NOOP("Kit", "正在纳入 %lld/%lld 个文件…"), false},
    InspectorEntry{InspectorKey::IngestWritingCards, QT_TRANSLATE_N_NOOP("Kit", "正在写入 %lld 张卡片，稍等"), true},
    InspectorEntry{InspectorKey::Files, QT_TRANSLATE_N_NOOP("Kit", "%lld 个文件"), true},
    InspectorEntry{InspectorKey::Groups, QT_TRANSLATE_N_NOOP("Kit", "%lld 个组"), true},
    InspectorEntry{InspectorKey::UngroupedSummary, QT_TRANSLATE_N_NOOP("Kit", "未分组 %lld · 保持不动"), true},
    // The same text, and so the same catalog entry, as the file count.
    InspectorEntry{InspectorKey::Members, QT_TRANSLATE_N_NOOP("Kit", "%lld 个文件"), true},
    InspectorEntry{InspectorKey::ImageType, QT_TRANSLATE_NOOP("Kit", "图片"), false},
    InspectorEntry{InspectorKey::DocumentType, QT_TRANSLATE_NOOP("Kit", "文档"), false},
    InspectorEntry{InspectorKey::VideoType, QT_TRANSLATE_NOOP("Kit", "视频"), false},
    InspectorEntry{InspectorKey::AudioType, QT_TRANSLATE_NOOP("Kit", "音频"), false},
    InspectorEntry{InspectorKey::InstallerType, QT_TRANSLATE_NOOP("Kit", "安装包"), false},
    InspectorEntry{InspectorKey::ArchiveType, QT_TRANSLATE_NOOP("Kit", "压缩包"), false},
    InspectorEntry{InspectorKey::OtherType, QT_TRANSLATE_NOOP("Kit", "其他"), false},
    InspectorEntry{InspectorKey::MoreTypes, QT_TRANSLATE_N_NOOP("Kit", "另 %lld 类"), true},
    InspectorEntry{InspectorKey::SameOriginTitle, QT_TRANSLATE_NOOP("Kit", "同源文件 · %@"), false},
    InspectorEntry{InspectorKey::RelationGroupTitle, QT_TRANSLATE_N_NOOP("Kit", "%@ · %lld 个成员"), true},
    InspectorEntry{InspectorKey::AssociationAccessibilityLabel, QT_TRANSLATE_NOOP("Kit", "相关文件，手动关联，%@"), false},
    InspectorEntry{InspectorKey::AssociationAccessibilityValue, QT_TRANSLATE_NOOP("Kit", "%@，标签%@"), false},
    InspectorEntry{InspectorKey::NoDirection, QT_TRANSLATE_NOOP("Kit", "无方向"), false},
    InspectorEntry{InspectorKey::OutgoingDirection, QT_TRANSLATE_NOOP("Kit", "由当前文件指向该文件"), false},
    InspectorEntry{InspectorKey::IncomingDirection, QT_TRANSLATE_NOOP("Kit", "由该文件指向当前文件"), false},
    InspectorEntry{InspectorKey::ConfirmedRelationshipAccessibilityLabel,
                   QT_TRANSLATE_NOOP("Kit", "相关文件，%@，已确认"), false},
    InspectorEntry{InspectorKey::RelationshipAccessibilityLabel, QT_TRANSLATE_NOOP("Kit", "相关文件，%@"), false},
    InspectorEntry{InspectorKey::AssociationOverflow, QT_TRANSLATE_N_NOOP("Kit", "还有 %lld 条手动关联"), true},
    InspectorEntry{InspectorKey::RelationshipOverflow, QT_TRANSLATE_N_NOOP("Kit", "还有 %lld 组相关文件"), true},
    InspectorEntry{InspectorKey::SuggestionOverflow, QT_TRANSLATE_N_NOOP("Kit", "还有 %lld 个 AI 发现"), true},
    InspectorEntry{InspectorKey::DiscoveredSuggestions, QT_TRANSLATE_N_NOOP("Kit", "AI 发现 %lld 个可能相关"), true},
    InspectorEntry{InspectorKey::ConfirmedDiscovery, QT_TRANSLATE_NOOP("Kit", "AI 发现 · 你确认于 %@"), false},
    InspectorEntry{InspectorKey::CollisionAvoidingLandingName, QT_TRANSLATE_NOOP("Kit", "↳ 落盘 %@（自动避让重名）"), false},
    InspectorEntry{InspectorKey::LandingName, QT_TRANSLATE_NOOP("Kit", "↳ 落盘 %@"), false},
    InspectorEntry{InspectorKey::RenameProposalCount, QT_TRANSLATE_N_NOOP("Kit", "重命名提案 · %lld 项"), true},
    InspectorEntry{InspectorKey::RenameSkippedCount, QT_TRANSLATE_N_NOOP("Kit", "跳过 %lld 个（保留原名）"), true},
    InspectorEntry{InspectorKey::RenameFailureCount,
                   QT_TRANSLATE_N_NOOP("Kit", "%lld 个重命名失败（目标被占用 / 源已移动）——已成功的已改名，可重试或取消"), true},
    InspectorEntry{InspectorKey::DirectoryGroupTitle, QT_TRANSLATE_NOOP("Kit", "%1$@ (%2$lld)"), false},
    InspectorEntry{InspectorKey::RelocationTruncated,
                   QT_TRANSLATE_N_NOOP("Kit", "散卡较多，本次先放一批；其余 %lld 张未参与，处理完可再点「放进组」继续"), true},
    InspectorEntry{InspectorKey::RelocationUnmatched,
                   QT_TRANSLATE_N_NOOP("Kit", "另有 %lld 张散卡没找到合适的组，留在画布上"), true},
    InspectorEntry{InspectorKey::LocateGroupAccessibilityLabel, QT_TRANSLATE_NOOP("Kit", "定位组%@，%lld 个文件"), false},
};
// The rows have to stand in the order of the enum in the header, so a key moved there moves here
// too; a mismatch stops the build.
static_assert(followsDeclarationOrder(inspectorTextTable));
// Written out by hand: a 51st row fails the build until the number is raised with it.
static_assert(inspectorTextTable.size() == 50);

// Finds the number that chooses the plural form, passing over texts in front of it: a relation
// group's title takes a name and then a count, so {name, 3} gives 3. Without an integer among the
// arguments the answer is empty.
std::optional<qint64> inspectorFirstCount(const QList<KitTextArgument> &arguments)
{
    for (const KitTextArgument &argument : arguments) {
        if (const qint64 *value = std::get_if<qint64>(&argument))
            return *value;
    }
    return std::nullopt;
}

icu::Locale inspectorIcuLocale(const QLocale &locale)
{
    // A tag ICU cannot parse yields the root locale, so the callers get a usable locale and need
    // no error path of their own.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale result = icu::Locale::forLanguageTag(locale.bcp47Name().toStdString(), status);
    return U_FAILURE(status) ? icu::Locale::getRoot() : result;
}

// Both sides hold UTF-16, so no conversion is needed. The length goes along explicitly: ICU copies
// that many units, and a null character inside the text does not cut it short.
icu::UnicodeString inspectorIcuText(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
}

QString inspectorQtText(const icu::UnicodeString &text)
{
    // The ICU buffer need not end in a null, hence the explicit length; the QString copies the
    // units and can outlive `text`.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

} // namespace

const QList<InspectorKey> &InspectorLocalization::allKeys()
{
    // Built at the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const QList<InspectorKey> keys = kitTextKeys(inspectorTextTable);
    return keys;
}

const char *InspectorLocalization::sourceText(Key key)
{
    return kitTextEntry(inspectorTextTable, key).source;
}

bool InspectorLocalization::hasPluralForms(Key key)
{
    return kitTextEntry(inspectorTextTable, key).plural;
}

QString InspectorLocalization::text(Key key, const QList<KitTextArgument> &arguments, const Context &context)
{
    // A plain text without arguments skips the formatter. A key with plural forms goes through it
    // even with no arguments, and then without a count.
    if (arguments.isEmpty() && !hasPluralForms(key))
        return context.text(sourceText(key));
    return formatKitText(inspectorTextTable, context, key, arguments, inspectorFirstCount(arguments));
}

QString InspectorLocalization::phrase(const char *sourceText, const Context &context)
{
    return context.text(sourceText);
}

QString InspectorLocalization::list(const QStringList &items, const Context &context)
{
    // None and one are answered before ICU: there is nothing to join, and a single item comes back
    // unchanged.
    if (items.isEmpty())
        return {};
    if (items.size() == 1)
        return items.constFirst();
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::ListFormatter> formatter(
        icu::ListFormatter::createInstance(inspectorIcuLocale(context.locale), status));
    if (formatter && U_SUCCESS(status)) {
        std::vector<icu::UnicodeString> parts;
        parts.reserve(size_t(items.size()));
        for (const QString &item : items)
            parts.push_back(inspectorIcuText(item));
        icu::UnicodeString joined;
        formatter->format(parts.data(), int32_t(parts.size()), joined, status);
        if (U_SUCCESS(status) && !joined.isEmpty())
            return inspectorQtText(joined);
    }
    // Reached when the formatter could not be made, reported an error or returned nothing: the
    // items are still all shown, joined by commas.
    return items.join(QStringLiteral(", "));
}

QString InspectorLocalization::confirmationDate(const QDateTime &date, const Context &context,
                                                const QTimeZone &timeZone)
{
    if (!date.isValid())
        return {};
    const icu::Locale locale = inspectorIcuLocale(context.locale);
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_SUCCESS(status) && generator) {
        // The skeleton names the fields only; the locale decides their order and punctuation, such
        // as the month before the day in American English. ICU calls given a failed status do
        // nothing, so the one check after the formatter is made also covers the pattern.
        const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(u"yMMMd"), status);
        icu::SimpleDateFormat formatter(pattern, locale, status);
        if (U_SUCCESS(status)) {
            const QByteArray zoneId = timeZone.isValid() ? timeZone.id() : QByteArrayLiteral("UTC");
            // The formatter takes ownership of the zone, so it is not deleted here. An invalid
            // `timeZone` has been replaced by UTC by now, since the ICU zone has to be made from
            // some id.
            formatter.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId.constData())));
            icu::UnicodeString out;
            // Both sides count milliseconds since the Unix epoch in UTC; the formatter's zone
            // decides which day that is. An instant at 23:30 UTC falls on the next day in UTC+8.
            formatter.format(UDate(date.toMSecsSinceEpoch()), out);
            if (!out.isEmpty())
                return inspectorQtText(out);
        }
    }
    // Qt's short form when ICU gives nothing. The conversion comes before `date()`, because the
    // calendar day depends on the zone.
    return context.locale.toString(date.toTimeZone(timeZone).date(), QLocale::ShortFormat);
}

QString InspectorLocalization::ingestCount(qint64 done, qint64 total, const Context &context)
{
    // Only the numbers follow the locale: 3 of 1200 reads "3 / 1,200" in American English.
    return context.locale.toString(done) + QStringLiteral(" / ") + context.locale.toString(total);
}

QString InspectorLocalization::ingestCurrentFile(const QString &path)
{
    QString trimmed = path;
    // Drops slashes at the end so that a folder keeps its name: "/a/b/" is read as "/a/b" and
    // gives "a / b". A single "/" is left as it is and ends in an empty name.
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    if (slash < 0)
        return trimmed;
    const QString name = trimmed.mid(slash + 1);
    const QString parentPath = trimmed.left(slash);
    // `lastIndexOf` answers -1 when there is no slash, and adding 1 then takes the whole text:
    // "Docs/x.pdf" has the parent path "Docs" and gives "Docs / x.pdf". For "/x.pdf" the parent
    // path is empty, so the name stands alone.
    const QString parent = parentPath.mid(parentPath.lastIndexOf(u'/') + 1);
    if (parent.isEmpty() || parent == u"/")
        return name;
    return parent + QStringLiteral(" / ") + name;
}

QString InspectorLocalization::fileTypeName(FileType type, const Context &context)
{
    // Each type has its case and there is no default, so a compiler that checks switches over
    // enums can point out a type added later. `Other`, and a value outside the enum, reach the
    // text after the switch.
    switch (type) {
    case FileType::Image:
        return text(Key::ImageType, {}, context);
    case FileType::Doc:
        return text(Key::DocumentType, {}, context);
    case FileType::Video:
        return text(Key::VideoType, {}, context);
    case FileType::Audio:
        return text(Key::AudioType, {}, context);
    case FileType::Installer:
        return text(Key::InstallerType, {}, context);
    case FileType::Archive:
        return text(Key::ArchiveType, {}, context);
    case FileType::Other:
        break;
    }
    return text(Key::OtherType, {}, context);
}

QString InspectorLocalization::moreTypes(qint64 count, const Context &context)
{
    return text(Key::MoreTypes, {count}, context);
}

QString InspectorLocalization::associationAccessibilityValue(const QString &direction,
                                                             const std::optional<QString> &label,
                                                             const Context &context)
{
    if (!label)
        return direction;
    return text(Key::AssociationAccessibilityValue, {direction, *label}, context);
}

QString InspectorLocalization::relatedOverflow(RelatedOverflowKind kind, qint64 extra, const Context &context)
{
    switch (kind) {
    case RelatedOverflowKind::Association:
        return text(Key::AssociationOverflow, {extra}, context);
    case RelatedOverflowKind::Relationship:
        return text(Key::RelationshipOverflow, {extra}, context);
    case RelatedOverflowKind::Suggestion:
        break;
    }
    return text(Key::SuggestionOverflow, {extra}, context);
}

} // namespace zelvo
