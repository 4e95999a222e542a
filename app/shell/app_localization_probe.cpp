/*
 * Gathers localized texts under fixed dotted keys into one map, so that the wording in effect can
 * be read as data. `snapshot` hands a single map through four insert steps, which ask the
 * localization classes directly; the small probe helpers choose between a plain and a formatted
 * lookup. Most values are finished texts, but a few are findings: a language code, "true" or
 * "false" for the hour cycle, "bundled" or "missing" for the markdown notice. The sample names,
 * counts and date are constants, so two snapshots differ through language, locale, wording or
 * resources rather than through user data.
 */
#include "app/shell/app_localization_probe.h"

#include "app/audit/audit_views_localization.h"
#include "app/chrome/search_results_localization.h"
#include "app/shell/app_localization_text.h"
#include "app/shell/app_startup.h"
#include "app/window/canvas_transient_localization.h"
#include "app/window/workspace_presentation_localization.h"
#include "kit/base/canonical_language.h"
#include "kit/base/version.h"
#include "kit/database/file_type.h"
#include "kit/database/startup_error.h"
#include "kit/history/landed_timeline_step.h"
#include "kit/history/operation_history_localization.h"
#include "kit/notices/open_source_license_catalog.h"
#include "kit/store/workspace_summary.h"
#include "kit/vocabulary/card_status_presentation.h"
#include "kit/vocabulary/generated_name.h"
#include "kit/vocabulary/settings_localization.h"
#include "kit/vocabulary/timeline_localization.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <unicode/udatpg.h>
#include <unicode/uloc.h>

#include <array>
#include <exception>

namespace zelvo {

namespace {

using ProbeSettingsKey = SettingsLocalization::Key;
using ProbeSpaceKey = WorkspacePresentationLocalization::Key;
using ProbeHistoryKey = HistoryDockLocalization::Key;

// Shared by the search and timeline texts. Its mix of Chinese, a slash and a Latin letter makes
// the inserted name easy to tell from the translated words around it.
const QString kProbeGroupName = QStringLiteral("客户 / A");

/// ICU's default hour cycle of a locale ("h11", "h12", "h23", "h24"); empty when ICU cannot tell.
QString probeDefaultHourCycle(const QByteArray &languageTag)
{
    // Must start as success: ICU functions do nothing when they are handed a status that already
    // holds a failure.
    UErrorCode status = U_ZERO_ERROR;
    // The buffer is zero-filled and ICU is offered one byte less than its size, so the last byte
    // stays zero. A name that fills the offered space exactly is therefore still terminated; ICU
    // reports that case as a warning, which `U_FAILURE` lets pass, while a longer name is a
    // failure and gives an empty result.
    std::array<char, 157> icuLocale{};
    uloc_forLanguageTag(languageTag.constData(), icuLocale.data(), int32_t(icuLocale.size() - 1), nullptr, &status);
    if (U_FAILURE(status))
        return {};
    // The generator belongs to this function from here on, and there must be no return between a
    // successful open and the close below.
    UDateTimePatternGenerator *generator = udatpg_open(icuLocale.data(), &status);
    if (U_FAILURE(status) || !generator)
        return {};
    const UDateFormatHourCycle cycle = udatpg_getDefaultHourCycle(generator, &status);
    // Closed before the status is looked at, so that a failed query releases the generator too.
    udatpg_close(generator);
    if (U_FAILURE(status))
        return {};
    // The returned words are compared as text with a context's imposed cycle, so they must keep
    // the spelling used there.
    switch (cycle) {
    case UDAT_HOUR_CYCLE_11: return QStringLiteral("h11");
    case UDAT_HOUR_CYCLE_12: return QStringLiteral("h12");
    case UDAT_HOUR_CYCLE_23: return QStringLiteral("h23");
    case UDAT_HOUR_CYCLE_24: return QStringLiteral("h24");
    }
    // Reached only for a value outside the four cases, which counts as unknown like an ICU
    // failure.
    return {};
}

/// Whether a text context's locale (with the hour cycle it imposes, if any) keeps the system locale's hour cycle.
QString probeFollowsSystemHourCycle(const QLocale &locale, const std::optional<QString> &imposedCycle)
{
    // An imposed cycle wins and ICU is not asked about the locale. With a system cycle of "h23",
    // an imposed "h23" gives "true" even for a locale whose own default is "h12"; without the
    // imposed value the same locale gives "false". Two unknown cycles are both empty and so
    // compare equal.
    const QString own = imposedCycle ? *imposedCycle : probeDefaultHourCycle(locale.bcp47Name().toUtf8());
    const QString system = probeDefaultHourCycle(QLocale::system().bcp47Name().toUtf8());
    return own == system ? QStringLiteral("true") : QStringLiteral("false");
}

// The settings texts take their context as a parameter, fetched anew for each lookup, unlike the
// space and history helpers below, which leave it to their classes.
QString probeSettings(ProbeSettingsKey key)
{
    return SettingsLocalization::text(key, AppLocalizationText::context());
}

// The argument list has no default here: with one, a call that passes only a key would fit both
// overloads and not compile.
QString probeSettings(ProbeSettingsKey key, const QList<KitTextArgument> &arguments)
{
    return SettingsLocalization::format(key, arguments, AppLocalizationText::context());
}

// An empty list selects the plain lookup and skips formatting, so a key whose text takes arguments
// must be given them at the call.
QString probeSpace(ProbeSpaceKey key, const QList<KitTextArgument> &arguments = {})
{
    return arguments.isEmpty() ? WorkspacePresentationLocalization::text(key)
                               : WorkspacePresentationLocalization::format(key, arguments);
}

// Follows the same convention as `probeSpace`: no arguments means no formatting.
QString probeHistory(ProbeHistoryKey key, const QList<KitTextArgument> &arguments = {})
{
    return arguments.isEmpty() ? HistoryDockLocalization::text(key) : HistoryDockLocalization::format(key, arguments);
}

// A constant instant keeps the archive date independent of the day on which the probe runs. Noon
// UTC is still 27 July in local time from UTC-12 to just short of UTC+12; at UTC+13 it is already
// 01:00 on the 28th, so a date shown in local time can differ there.
QDateTime probeSampleDate()
{
    return QDateTime(QDate(2026, 7, 27), QTime(12, 0), QTimeZone::utc());
}

// Keys name the place where a text appears, not the class it comes from. `QMap::insert` replaces
// an existing value silently, so a new key must not repeat one used in any of the four insert
// steps.
void insertFirstUseAndNotices(QMap<QString, QString> &values)
{
    using Transient = CanvasTransientLocalization::Key;
    values.insert(QStringLiteral("workspace.sourceFileTypes"), probeSpace(ProbeSpaceKey::sourceFileTypes));
    values.insert(QStringLiteral("workspace.allFileTypes"), probeSpace(ProbeSpaceKey::allFileTypes));
    values.insert(QStringLiteral("workspace.sourceFileTypesFailure"), probeSpace(ProbeSpaceKey::sourceFileTypesSaveFailed));
    values.insert(QStringLiteral("update.installTitle"), AppLocalizationText::text("自动下载并安装"));
    values.insert(QStringLiteral("licenses.title"), AppLocalizationText::text("开源许可"));
    values.insert(QStringLiteral("licenses.offline"), AppLocalizationText::text("许可原文随应用附带，可离线查看。"));
    // The value is the outcome of a check on the application's resource folder, "bundled" or
    // "missing", and not a text to be shown.
    values.insert(QStringLiteral("licenses.cmark"),
                  AppLocalizationProbe::markdownNotice(OpenSourceLicenseCatalog::applicationResourceFolder()));
    values.insert(QStringLiteral("update.installDetail"),
                  AppLocalizationText::text("新版本在后台下载，退出 Zelvo Rozidedor 时安装，下次打开即为新版。关闭后，发现新版本时会先询问你。"));
    // Fetched once, so that the three first-use texts below are looked up in the same context.
    const KitTextContext context = AppLocalizationText::context();
    values.insert(QStringLiteral("firstUse.title"), CanvasTransientLocalization::text(Transient::StartOrganizing, context));
    values.insert(QStringLiteral("firstUse.subtitle"),
                  CanvasTransientLocalization::text(Transient::ChooseSourceExplanation, context));
    values.insert(QStringLiteral("firstUse.button"), CanvasTransientLocalization::text(Transient::ChooseSource, context));
}

void insertSettingsAndStartup(QMap<QString, QString> &values)
{
    // Linux has no bundle dictionary: the name is the application's display name constant.
    values.insert(QStringLiteral("settings.appName"), QString::fromUtf8(kApplicationDisplayName));
    values.insert(QStringLiteral("settings.fallbackAppName"), probeSettings(ProbeSettingsKey::fallbackAppName));
    values.insert(QStringLiteral("shelf.openApp"), AppLocalizationText::text("打开 Zelvo Rozidedor"));
    values.insert(QStringLiteral("menu.helpCenter"), AppLocalizationText::text("Zelvo Rozidedor 帮助"));
    values.insert(QStringLiteral("settings.generalTab"), probeSettings(ProbeSettingsKey::generalTab));
    values.insert(QStringLiteral("settings.modelsTab"), probeSettings(ProbeSettingsKey::aiModelsTab));
    values.insert(QStringLiteral("settings.restore"), probeSettings(ProbeSettingsKey::restoreLastWorkspace));
    values.insert(QStringLiteral("settings.modelTitle"), probeSettings(ProbeSettingsKey::modelSettingsTitle));
    values.insert(QStringLiteral("settings.reasoningSection"), probeSettings(ProbeSettingsKey::reasoningSection));
    values.insert(QStringLiteral("settings.reasoningProfileLabel"), probeSettings(ProbeSettingsKey::reasoningProfileLabel));
    values.insert(QStringLiteral("settings.reasoningProviderDefault"),
                  probeSettings(ProbeSettingsKey::reasoningProviderDefault));
    values.insert(QStringLiteral("settings.reasoningSavings"), probeSettings(ProbeSettingsKey::reasoningSavings));
    values.insert(QStringLiteral("settings.reasoningBalanced"), probeSettings(ProbeSettingsKey::reasoningBalanced));
    values.insert(QStringLiteral("settings.reasoningDeep"), probeSettings(ProbeSettingsKey::reasoningDeep));
    values.insert(QStringLiteral("settings.reasoningCapabilityNote"),
                  probeSettings(ProbeSettingsKey::reasoningCapabilityNote));
    // Two lookups are nested: the example model name is itself a localized text and becomes the
    // argument of the placeholder format. The vision placeholder further down uses the same format
    // with another example, so a change to the format shows in both values.
    values.insert(QStringLiteral("settings.modelPlaceholder"),
                  probeSettings(ProbeSettingsKey::modelPlaceholder, {probeSettings(ProbeSettingsKey::textModelExample)}));
    values.insert(QStringLiteral("settings.presetLabel"), probeSettings(ProbeSettingsKey::presetPickerLabel));
    values.insert(QStringLiteral("settings.presetCustom"), probeSettings(ProbeSettingsKey::presetCustom));
    // Here the example is a literal, so only the words around it come from the localization.
    values.insert(QStringLiteral("settings.presetExample"),
                  probeSettings(ProbeSettingsKey::presetModelExampleFormat, {QStringLiteral("glm-5.2")}));
    values.insert(QStringLiteral("settings.presetLocalModelHint"), probeSettings(ProbeSettingsKey::presetLocalModelHint));
    values.insert(QStringLiteral("settings.presetLocalKey"), probeSettings(ProbeSettingsKey::localAPIKeyPlaceholder));
    values.insert(QStringLiteral("settings.presetKeyClearFailed"), probeSettings(ProbeSettingsKey::presetKeyClearFailed));
    values.insert(QStringLiteral("settings.baseURLPlaceholder"), probeSettings(ProbeSettingsKey::baseURLPlaceholder));
    values.insert(QStringLiteral("settings.visionModelPlaceholder"),
                  probeSettings(ProbeSettingsKey::modelPlaceholder, {probeSettings(ProbeSettingsKey::visionModelExample)}));
    values.insert(QStringLiteral("settings.connectionSuccess"), probeSettings(ProbeSettingsKey::connectionSucceeded));
    // Stands in for a failure detail. It mixes Latin, digits, a slash and Chinese, and is handed
    // over as an argument, not looked up.
    values.insert(QStringLiteral("settings.connectionFailure"),
                  probeSettings(ProbeSettingsKey::connectionFailed, {QStringLiteral("HTTP 401 / 密钥 tenant-A")}));
    values.insert(QStringLiteral("settings.visionSuccess"),
                  probeSettings(ProbeSettingsKey::visionConnectionSucceeded, {QStringLiteral("红色 / scarlet")}));
    values.insert(QStringLiteral("settings.startupTitle"), probeSettings(ProbeSettingsKey::startupFailureTitle));
    values.insert(QStringLiteral("settings.startupInstructions"),
                  probeSettings(ProbeSettingsKey::startupFailureInstructions));
    // No migration runs: the error is made by hand and only turned into text. Its paths carry
    // Chinese characters, a space and double quotes, so the value shows how such details come
    // through `startupFailureText`.
    values.insert(QStringLiteral("settings.startupDetail"),
                  startupFailureText(DatabaseManager::StartupError::migrationFailed(QStringLiteral("/Users/测试/A \"quoted\"/db.sqlite"),
                                                                   QStringLiteral("/备份/pre-v16.sqlite"),
                                                                   QStringLiteral("权限不足 / errno=13"))));
    values.insert(QStringLiteral("settings.quit"), probeSettings(ProbeSettingsKey::exitZelvo));
    values.insert(QStringLiteral("settings.retry"), probeSettings(ProbeSettingsKey::retry));
}

void insertSpacesAndHistory(QMap<QString, QString> &values)
{
    // The context in effect now; it serves the two archive locale findings below, while the
    // archive date is formatted with a different one.
    const WorkspacePresentationLocalization::Context spaces = WorkspacePresentationLocalization::Context::current();
    values.insert(QStringLiteral("archive.title"), probeSpace(ProbeSpaceKey::archivedSpacesTitle));
    // Uses the interface-language-only context, so this value need not agree with the locale
    // findings that follow, which describe the current context.
    values.insert(QStringLiteral("archive.date"),
                  WorkspacePresentationLocalization::archivedAt(
                      probeSampleDate(), WorkspacePresentationLocalization::Context::interfaceLanguageOnly()));
    // The C locale names no human language, and `QLocale::languageToCode` would answer "C" for it;
    // an empty value is recorded instead.
    values.insert(QStringLiteral("archive.locale.language"), spaces.text.locale.language() == QLocale::C
                                                                  ? QString()
                                                                  : QLocale::languageToCode(spaces.text.locale.language()));
    // The space context can carry an hour cycle beside its locale, so both are passed and the
    // imposed one decides if present.
    values.insert(QStringLiteral("archive.locale.followsSystemHourCycle"),
                  probeFollowsSystemHourCycle(spaces.text.locale, spaces.hourCycle));
    // Only a locale is taken from the history context, so nothing is imposed and ICU's default for
    // that locale is compared with the system's.
    values.insert(QStringLiteral("history.locale.followsSystemHourCycle"),
                  probeFollowsSystemHourCycle(HistoryDockLocalization::Context::current().locale, std::nullopt));
    values.insert(QStringLiteral("archive.empty"), probeSpace(ProbeSpaceKey::noArchivedSpaces));
    // Counts 1 and 2 stand for the plural categories "one" and "other", as in English. Chinese has
    // only "other", so there the paired texts may differ in nothing but the number. The later
    // ".one" and ".other" pairs work the same way.
    values.insert(QStringLiteral("search.other.one"), SearchResultsLocalization::otherCount(1));
    values.insert(QStringLiteral("search.other.other"), SearchResultsLocalization::otherCount(2));
    values.insert(QStringLiteral("search.goTo"), SearchResultsLocalization::goTo(kProbeGroupName));
    const QString source = QStringLiteral("~/测试");
    // The source comes first and the count second. The count is passed as an integer, not as
    // ready-made text, and the folder is a plain string: its "~" is not expanded and no such
    // folder has to exist.
    values.insert(QStringLiteral("workspace.summary.one"), probeSpace(ProbeSpaceKey::workspaceItemSummary, {source, qint64(1)}));
    values.insert(QStringLiteral("workspace.summary.other"),
                  probeSpace(ProbeSpaceKey::workspaceItemSummary, {source, qint64(2)}));
    values.insert(QStringLiteral("workspace.pending.one"), probeSpace(ProbeSpaceKey::pendingChip, {qint64(1)}));
    values.insert(QStringLiteral("workspace.pending.other"), probeSpace(ProbeSpaceKey::pendingChip, {qint64(2)}));
    values.insert(QStringLiteral("workspace.review.one"), probeSpace(ProbeSpaceKey::reviewPending, {qint64(1)}));
    values.insert(QStringLiteral("workspace.review.other"), probeSpace(ProbeSpaceKey::reviewPending, {qint64(2)}));
    values.insert(QStringLiteral("outline.title"), probeSpace(ProbeSpaceKey::outlineTitle));
    values.insert(QStringLiteral("outline.collapse"), probeSpace(ProbeSpaceKey::collapseOutline));
    values.insert(QStringLiteral("outline.empty"), probeSpace(ProbeSpaceKey::outlineEmpty));
    values.insert(QStringLiteral("history.title"), probeHistory(ProbeHistoryKey::Title));
    values.insert(QStringLiteral("history.empty"), probeHistory(ProbeHistoryKey::EmptyTitle));
    // Both arguments are ready-made strings, so "2 completed" is not produced by the summary code
    // and does not follow the language; the real summary is recorded under "kit.history.summary".
    values.insert(QStringLiteral("history.landed"),
                  probeHistory(ProbeHistoryKey::LandedAccessibility,
                               {QStringLiteral("导出 Project A"), QStringLiteral("2 completed")}));
}

void insertCoreNames(QMap<QString, QString> &values)
{
    values.insert(QStringLiteral("kit.cardStatus.missing"), cardStatusLabel(CardStatusPresentation::FileMissing));
    values.insert(QStringLiteral("kit.workspace.fallback"), WorkspaceSummary::fallbackSpaceName());
    // Each pass names its language explicitly, so the generated names do not depend on the
    // interface language. The prefix keeps the passes apart: "kit.generated.type" holds the
    // Chinese name and "kit.generated.en.type" the English one. Two passes of four names give
    // eight entries; a further language needs a prefix of its own, or it would overwrite these.
    for (const auto &[prefix, anchor] : {std::pair{QStringLiteral("kit.generated."), CanonicalLanguage::ZhHans},
                                         std::pair{QStringLiteral("kit.generated.en."), CanonicalLanguage::English}}) {
        values.insert(prefix + QStringLiteral("type"), GeneratedName::fileType(FileType::Image, anchor));
        values.insert(prefix + QStringLiteral("month"), GeneratedName::monthBucket(2026, 7, anchor));
        values.insert(prefix + QStringLiteral("unknown"), GeneratedName::unknownTime(anchor));
        values.insert(prefix + QStringLiteral("unnamed"), GeneratedName::unnamedGroup(anchor));
    }
    values.insert(QStringLiteral("kit.history.label"), OperationHistoryLocalization::label(LandedTimelineStep::Kind::RetryApply));
    // The three counts are all different, 2, 1 and 3, so numbers swapped in the summary would be
    // visible.
    LandedTimelineStep::Result result;
    result.completed = 2;
    result.failed = 1;
    result.pending = 3;
    values.insert(QStringLiteral("kit.history.summary"), OperationHistoryLocalization::summary(result, false));
    // The same group name with counts 1 and 2, so a difference between the two values comes from
    // the count alone.
    values.insert(QStringLiteral("kit.timeline.group.one"), TimelineLocalization::createGroup(kProbeGroupName, 1));
    values.insert(QStringLiteral("kit.timeline.group.other"), TimelineLocalization::createGroup(kProbeGroupName, 2));
    values.insert(QStringLiteral("kit.timeline.relation"),
                  TimelineLocalization::createAssociation(QStringLiteral("甲 / A"), QStringLiteral("乙 / B")));
    values.insert(QStringLiteral("kit.timeline.fallbackFile"), TimelineLocalization::fallbackFileName());
    // Both flags stay the same across the pair and only the count changes.
    values.insert(QStringLiteral("kit.timeline.collapse.one"), TimelineLocalization::setGroupsCollapsed(true, 1, false));
    values.insert(QStringLiteral("kit.timeline.collapse.other"), TimelineLocalization::setGroupsCollapsed(true, 2, false));
}

} // namespace

// Answers "bundled" only when the catalog loads, has an entry for `markdownNoticeId`, and that
// entry's text mentions "houdini.h". A missing entry, a notice without that passage and a thrown
// exception all end as "missing", so the result alone does not tell which of them happened.
QString AppLocalizationProbe::markdownNotice(const QString &resourceFolder)
{
    try {
        const OpenSourceLicenseCatalog catalog = OpenSourceLicenseCatalog::bundled(resourceFolder);
        const OpenSourceLicenseCatalog::Entry *entry = catalog.entry(QString::fromLatin1(markdownNoticeId));
        // The null test must come first, since an id the catalog does not know gives no entry to
        // dereference.
        if (entry && catalog.text(*entry).contains(QStringLiteral("houdini.h")))
            return QStringLiteral("bundled");
    } catch (const std::exception &error) {
        // The failure is logged and goes no further: one unreadable notice must not cost the
        // caller the rest of the snapshot.
        qCDebug(lcAppLocalization) << "markdown notice unreadable:" << error.what();
    } catch (...) {
        qCDebug(lcAppLocalization) << "markdown notice unreadable: unknown failure";
    }
    return QStringLiteral("missing");
}

// Builds a new map at each call and keeps nothing between calls. The insert steps read nothing
// from the map and use distinct keys, so their order does not affect the result; `QMap` iterates
// sorted by key in either case.
QMap<QString, QString> AppLocalizationProbe::snapshot()
{
    QMap<QString, QString> values;
    insertFirstUseAndNotices(values);
    insertSettingsAndStartup(values);
    insertSpacesAndHistory(values);
    insertCoreNames(values);
    return values;
}

} // namespace zelvo
