// The application's own table of the sample-text dump: menus, dialogs, canvas, inspector, audit dock, notices, the
// tool dock, the command bar and the core library's texts that these views show, each from fixed sample data.

#include "app/audit/audit_views_localization.h"
#include "app/details/details_localization.h"
#include "app/dock/app_dock_localization.h"
#include "app/shell/app_localization_smoke.h"
#include "app/shell/app_localization_text.h"
#include "app/shell/app_menu_localization.h"
#include "app/window/audit_dock_localization.h"
#include "app/window/canvas_transient_localization.h"
#include "app/window/dialog_localization.h"
#include "app/window/session_window_localization.h"
#include "kit/ai_providers/locale_provider.h"
#include "kit/base/canonical_language.h"
#include "kit/canvas_interaction/canvas_menu_vocabulary.h"
#include "kit/canvas_interaction/group_layout_action.h"
#include "kit/canvas_model/block_kind_catalog.h"
#include "kit/canvas_model/calendar_localization.h"
#include "kit/database/database_opening.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"
#include "kit/database/relation_group_with_members.h"
#include "kit/relations/related_files_localization.h"
#include "kit/relations/related_files_presentation.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/canvas_feedback_localization.h"
#include "kit/vocabulary/card_status_presentation.h"
#include "kit/vocabulary/partition_dimension.h"
#include "kit/vocabulary/partition_verb.h"
#include "kit/vocabulary/timeline_localization.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QTimeZone>

#include <exception>
#include <vector>

namespace zelvo {

namespace {

// The sample name mixes Chinese, spaces, a slash and a Latin letter, and it is passed as an
// argument, never looked up, so it should come out unchanged inside the surrounding localized
// text.
const QString kTableGroupName = QStringLiteral("客户 / A");
const QString kTableApplication = QStringLiteral("Preview");
// The two reference ids tie the sample together: they are the member ids of the relation group and
// the keys of the reference map. Changing an id in one of these places only would leave a member
// without its file.
const QString kTableSelectedRef = QStringLiteral("qxt223-smoke-selected");
const QString kTableOtherRef = QStringLiteral("qxt223-smoke-other");
const QString kTableFileSetExplain = QStringLiteral("视频与其字幕文件，按格式约定成套");

/// The text of one source text as the views show it (menus' catalogs first, then the core catalogs).
QString tableText(const char *sourceText)
{
    return AppLocalizationText::text(sourceText);
}

// A text without a plural form leaves `count` empty. Where there is one, callers pass the number
// twice, in `arguments` for the wording and in `count` on its own, and the two must agree:
// applicationHelp gets {"Preview", 3} and 3.
QString tableDock(AppDockLocalization::Key key, const QList<KitTextArgument> &arguments = {},
                  std::optional<qint64> count = std::nullopt)
{
    return AppDockLocalization::format(key, arguments, count);
}

/// The first relationship that the related-files panel shows for the sample duplicate group.
std::optional<RelatedFileGroup> tableSampleRelationship()
{
    // The group is built in memory, with no store behind it, so every field the presentation may
    // read has to be set here.
    RelationGroupWithMembers sample;
    sample.group.id = QStringLiteral("qxt223-smoke-relation");
    sample.group.kind = RelationGroupRecord::Kind::Duplicate;
    sample.group.status = RelationGroupRecord::Status::Asserted;
    sample.group.naturalKey = QStringLiteral("duplicate:qxt223-smoke");
    sample.group.explain = QStringLiteral("字节完全一致（共 2 份）");
    // The names in the evidence are the same two names given to the file references below; keep
    // them in step so that the sample describes one consistent pair.
    sample.group.evidence = QStringLiteral(
        R"({"sizeBytes":1500000,"contentHash":"abcdef1234567890","names":["Q3 草案.pdf","résumé.pdf"]})");
    sample.group.createdBy = QStringLiteral("engine");
    // A fixed instant in UTC keeps the clock and the time zone of the machine out of the sample
    // record.
    sample.group.createdAt = QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc());
    sample.group.updatedAt = sample.group.createdAt;
    // Each member repeats the id of the group it belongs to, and the selected file is one of the
    // two members, so the group concerns the file for which the presentation is made.
    for (const QString &ref : {kTableSelectedRef, kTableOtherRef}) {
        RelationMemberRecord member;
        member.groupId = sample.group.id;
        member.refId = ref;
        sample.members.append(member);
    }
    QHash<QString, FileRefRecord> refs;
    refs.insert(kTableSelectedRef, AppLocalizationSmoke::localizationSmokeRef(kTableSelectedRef, QStringLiteral("Q3 草案.pdf")));
    refs.insert(kTableOtherRef, AppLocalizationSmoke::localizationSmokeRef(kTableOtherRef, QStringLiteral("résumé.pdf")));
    // The presentation is made from the point of view of the selected file, with the one sample
    // group and no associations, so whatever relationship comes back stems from that group.
    const RelatedFilesPresentation presentation =
        RelatedFilesPresentation::make(kTableSelectedRef, {sample}, std::vector<AssociationRecord>{}, refs);
    // constFirst() must not be called on an empty list. An empty optional is passed on instead,
    // and insertCoreTexts() turns it into empty texts.
    if (presentation.relationships.isEmpty())
        return std::nullopt;
    return presentation.relationships.constFirst();
}

// Fills in the calendar, locale, group layout and framework keys. Besides plain lookups it runs
// two probes of the language anchor, each against a database of its own, so neither result depends
// on the other or on the order of these lines.
void insertBlocksAndLayout(QMap<QString, QString> &values)
{
    values.insert(QStringLiteral("calendar.items"), CalendarLocalization::itemCount(2));
    values.insert(QStringLiteral("calendar.view"), tableText("日历视图"));
    // The argument is a constant, so this entry shows what the provider makes of Simplified
    // Chinese, whatever language the interface has. Only an English output gives "en"; any other
    // value is written as "zh-Hans".
    values.insert(QStringLiteral("locale.ui"),
                  LocaleProvider::followingUI(CanonicalLanguage::ZhHans).outputLanguage == LLMOutputLanguage::English
                      ? QStringLiteral("en")
                      : QStringLiteral("zh-Hans"));
    // With no earlier anchor, only the interface language is offered. The next entry offers
    // Simplified Chinese first, so under an English interface the two entries together show
    // whether a stored anchor survives a later offer.
    values.insert(QStringLiteral("locale.newAnchor"), AppLocalizationSmoke::languageAnchorProbe(std::nullopt));
    values.insert(QStringLiteral("locale.existingAnchor"), AppLocalizationSmoke::languageAnchorProbe(CanonicalLanguage::ZhHans));
    // The title is needed twice: as a value of its own and as the action's name inside the
    // timeline text, which therefore contains exactly what the menu shows.
    const QString fit = groupLayoutActionTitle({GroupLayoutAction::Kind::Fit, std::nullopt});
    values.insert(QStringLiteral("groupLayout.arrange"), groupLayoutMenuTitle());
    values.insert(QStringLiteral("groupLayout.auto"), groupLayoutActionTitle({GroupLayoutAction::Kind::ToggleAutomatic, std::nullopt}));
    values.insert(QStringLiteral("groupLayout.fit"), fit);
    values.insert(QStringLiteral("groupLayout.timeline"), TimelineLocalization::groupLayout(fit, kTableGroupName));
    values.insert(QStringLiteral("groupLayout.name"),
                  groupLayoutActionTitle(GroupLayoutAction::arrange(GroupRecord::ArrangementRule::Name)));
    values.insert(QStringLiteral("groupLayout.direct"), AuditViewsLocalization::text(AuditViewsLocalization::Key::DirectFiles));
    values.insert(QStringLiteral("framework.create"), canvasActionFamilyTitle(CanvasActionFamily::CreateBlock));
    // A kind without a descriptor gives an empty text, so its key stays in the table and the gap
    // shows up as an empty value, not as a missing entry.
    const auto blockName = [](GroupRecord::Kind kind) {
        const auto descriptor = BlockKindCatalog::descriptor(kind);
        return descriptor ? descriptor->displayName : QString();
    };
    values.insert(QStringLiteral("framework.flow"), blockName(GroupRecord::Kind::Flow));
    values.insert(QStringLiteral("framework.calendar"), blockName(GroupRecord::Kind::Calendar));
    // The block name is sample data and is handed over as it stands; only the text around it comes
    // from the timeline's localization.
    values.insert(QStringLiteral("framework.history"), TimelineLocalization::createBlock(QStringLiteral("Flow Block / 区块")));
    values.insert(QStringLiteral("framework.moveScope"), tableText("整个框架"));
}

void insertMenus(QMap<QString, QString> &values)
{
    // The first member is the key in the dump, the second the Chinese source text by which the
    // translation is looked up. The source must match the catalog to the character: "重命名" and
    // "重命名…" are two different texts, and the ellipsis is the single character, not three dots.
    const std::pair<const char *, const char *> fixed[] = {
        {"menu.rename", "重命名"},
        {"menu.rename.manual", "重命名…"},
        {"menu.rename.template", "批量重命名…"},
        {"menu.rename.smart", "AI 重命名"},
        {"menu.space.new", "新建空间…"},
        {"menu.space.archived", "已归档空间…"},
        {"menu.file.add", "添加文件…"},
        {"menu.file.editSpace", "空间设置…"},
        {"menu.edit.find", "查找"},
        {"menu.view.inspector", "显示详情"},
        {"menu.organize", "整理"},
        {"menu.organize.smart", "AI 整理"},
        {"menu.organize.rule", "按规则整理"},
    };
    // The keys are plain ASCII, so reading them as Latin-1 is exact. The source texts are not,
    // which is why they go to the lookup as raw bytes and are not converted here.
    for (const auto &[key, source] : fixed)
        values.insert(QString::fromLatin1(key), tableText(source));
    values.insert(QStringLiteral("menu.organize.restoreMove"), AppMenuLocalization::restoreGroupMoveTitle(kTableGroupName));
    values.insert(QStringLiteral("menu.direction.none"), tableText("无方向"));
    // No lookup: the two ends joined by an arrow read the same in every language.
    values.insert(QStringLiteral("menu.direction.dynamic"), QStringLiteral("甲 / A") + QStringLiteral(" → ") + QStringLiteral("乙 / B"));
    // "空间设置…" is also the source of menu.file.editSpace. Both keys go through the same lookup and
    // so hold the same text, yet each stands for a place of its own in the interface.
    const std::pair<const char *, const char *> workspace[] = {
        {"menu.workspace.edit", "空间设置…"},
        {"menu.workspace.archive", "归档"},
        {"menu.workspace.reactivate", "取消归档"},
        {"menu.workspace.remove", "移除空间…"},
        {"common.cancel", "取消"},
        {"common.confirm", "确定"},
        {"common.acknowledge", "好"},
    };
    for (const auto &[key, source] : workspace)
        values.insert(QString::fromLatin1(key), tableText(source));
}

// Fills in the texts of the removal, rename, trash, group and folder dialogs. Sentences with a
// number or a name go through the dialog helpers, fixed ones straight through tableText(). Keys
// ending in ".one" are made with the count 1 and those ending in ".other" with a larger one, so
// that both plural forms appear in the dump.
void insertDialogs(QMap<QString, QString> &values)
{
    using Removal = DialogLocalization::WorkspaceRemoval;
    using Trash = DialogLocalization::Trash;
    using Group = DialogLocalization::Group;
    values.insert(QStringLiteral("workspace.title"), Removal::title(QStringLiteral("研发 / 2026")));
    values.insert(QStringLiteral("workspace.cards.one"), Removal::cardsMessage(1));
    values.insert(QStringLiteral("workspace.cards.other"), Removal::cardsMessage(2));
    values.insert(QStringLiteral("workspace.canvas"), tableText("这个空间的画布记录将被删除；文件本身不会被移动或删除。"));
    values.insert(QStringLiteral("workspace.shared.one"), Removal::sharedFilesMessage(1));
    values.insert(QStringLiteral("workspace.shared.other"), Removal::sharedFilesMessage(2));
    values.insert(QStringLiteral("workspace.undoLoss"), tableText("该空间还有已落盘的整理记录：移除后这些文件改动将无法再撤销。"));
    values.insert(QStringLiteral("workspace.irreversible"), tableText("此操作无法恢复。"));
    values.insert(QStringLiteral("workspace.action"), tableText("移除空间"));
    values.insert(QStringLiteral("workspace.rowAction"), tableText("移除…"));
    values.insert(QStringLiteral("workspace.rowHelp"), tableText("删除这个空间的画布与记录（不动文件），需确认"));
    values.insert(QStringLiteral("workspace.failureTitle"), tableText("移除未完成"));
    values.insert(QStringLiteral("workspace.failureDetail"), tableText("本次操作未作任何更改。"));
    values.insert(QStringLiteral("workspace.failureInline"), Removal::failureInline());
    values.insert(QStringLiteral("groupRename.title"), tableText("重命名组"));
    values.insert(QStringLiteral("groupRename.placeholder"), tableText("组名"));
    values.insert(QStringLiteral("trash.title.one"), Trash::title(1));
    values.insert(QStringLiteral("trash.title.other"), Trash::title(3));
    values.insert(QStringLiteral("trash.action"), tableText("移到废纸篓"));
    // The variant without a count is a fixed sentence of its own and is looked up directly;
    // Trash::message() is asked only for 1 and 2.
    values.insert(QStringLiteral("trash.message.none"),
                  tableText("文件本体移入废纸篓，可用「撤销」还原；卡片随之从画布消失。不支持废纸篓的卷（部分外接盘/网络盘）会报错，不会直接删除。"));
    values.insert(QStringLiteral("trash.message.one"), Trash::message(1));
    values.insert(QStringLiteral("trash.message.other"), Trash::message(2));
    values.insert(QStringLiteral("group.fallback"), tableText("组"));
    values.insert(QStringLiteral("group.dissolveTitle"), Group::dissolveTitle(kTableGroupName));
    values.insert(QStringLiteral("group.dissolveAction"), tableText("解散组"));
    values.insert(QStringLiteral("group.dissolveMessage"), tableText("成员将变为未归类，不会删除文件。"));
    // Title and message of the same dialog use the same counts, 1 and 7, so each pair of keys
    // describes one and the same removal.
    values.insert(QStringLiteral("group.removeTitle.one"), Group::removeTitle(kTableGroupName, 1));
    values.insert(QStringLiteral("group.removeTitle.other"), Group::removeTitle(kTableGroupName, 7));
    values.insert(QStringLiteral("group.removeAction"), tableText("移除整组"));
    values.insert(QStringLiteral("group.removeMessage.one"), Group::removeMessage(1));
    values.insert(QStringLiteral("group.removeMessage.other"), Group::removeMessage(7));
    values.insert(QStringLiteral("openPanel.base"), tableText("设为默认文件夹"));
    values.insert(QStringLiteral("openPanel.destination"), tableText("设为目标文件夹"));
}

void insertCanvasAndDock(QMap<QString, QString> &values)
{
    using Inspector = InspectorLocalization::Key;
    using Window = SessionWindowLocalization::Key;
    using Dock = AppDockLocalization::Key;
    values.insert(QStringLiteral("canvas.empty.title"),
                  CanvasTransientLocalization::text(CanvasTransientLocalization::Key::CanvasIsEmpty));
    values.insert(QStringLiteral("canvas.compare.one"), CanvasTransientLocalization::compareTitle(1));
    values.insert(QStringLiteral("canvas.compare.other"), CanvasTransientLocalization::compareTitle(2));
    // The two halves are looked up separately because each has its own number and may need its own
    // plural form: overview(2, 3) joins the text for 2 files and the text for 3 groups. The
    // separator between them is not localized.
    const auto overview = [](qint64 files, qint64 groups) {
        return InspectorLocalization::text(Inspector::Files, {files}) + QStringLiteral(" · ")
            + InspectorLocalization::text(Inspector::Groups, {groups});
    };
    values.insert(QStringLiteral("inspector.overview.one"), overview(1, 1));
    values.insert(QStringLiteral("inspector.overview.other"), overview(2, 3));
    // The items carry double quotes, an accent and a slash, so the entry exercises both the list
    // formatting and the escaping of the JSON output.
    values.insert(QStringLiteral("inspector.list"),
                  InspectorLocalization::list({QStringLiteral("Q3 \"草案\".pdf"), QStringLiteral("résumé.zip"), kTableGroupName}));
    // A fixed instant, not the current time, keeps the dump repeatable. Noon UTC falls on 27 July
    // in every zone from twelve hours behind to less than twelve hours ahead of UTC.
    values.insert(QStringLiteral("inspector.date"),
                  InspectorLocalization::confirmationDate(QDateTime(QDate(2026, 7, 27), QTime(12, 0), QTimeZone::utc())));
    values.insert(QStringLiteral("audit.duplicates.one"),
                  AuditDockLocalization::format(AuditDockLocalization::Key::DuplicateGroups, {qint64(1)}));
    values.insert(QStringLiteral("audit.duplicates.other"),
                  AuditDockLocalization::format(AuditDockLocalization::Key::DuplicateGroups, {qint64(2)}));
    const KitTextContext context = KitTextContext::current();
    // The outcome is composed from the inside out: the texts for 2 moves and 1 trash failure are
    // formatted first, each with its own count, and then become the two arguments of the combining
    // sentence. Their order in the list is the order of its arguments.
    values.insert(QStringLiteral("session.move.mixed"),
                  context.format(SessionWindowLocalization::sourceText(Window::CombinedOutcome),
                                 {SessionWindowLocalization::format(Window::MoveSucceeded, 2),
                                  SessionWindowLocalization::format(Window::TrashFailures, 1)}));
    // The 2 is passed as the plural count and again as the first argument, followed by the
    // destination's name; the order of the list has to fit the placeholders of the source text.
    values.insert(QStringLiteral("session.export.dynamic"),
                  context.formatPlural(SessionWindowLocalization::sourceText(Window::ExportedToDestination), 2,
                                       {qint64(2), kTableGroupName}));

    values.insert(QStringLiteral("appDock.title"), tableDock(Dock::toolDock));
    values.insert(QStringLiteral("appDock.pin"), tableDock(Dock::pinToToolDock));
    values.insert(QStringLiteral("appDock.unpin"), tableDock(Dock::removeFromToolDock));
    values.insert(QStringLiteral("appDock.help.one"), tableDock(Dock::applicationHelp, {kTableApplication, qint64(1)}, 1));
    values.insert(QStringLiteral("appDock.help.other"), tableDock(Dock::applicationHelp, {kTableApplication, qint64(3)}, 3));
    values.insert(QStringLiteral("appDock.unavailable"), tableDock(Dock::unavailableApplication, {QStringLiteral("Pixelmator Pro")}));
    values.insert(QStringLiteral("appDock.archived"), tableDock(Dock::archivedModificationHelp));
    values.insert(QStringLiteral("appDock.bulk.title"), tableDock(Dock::bulkOpenTitle, {kTableApplication, qint64(6)}, 6));
    values.insert(QStringLiteral("appDock.bulk.action"), tableDock(Dock::bulkOpenAction, {qint64(6)}, 6));
    // The message takes the application's name only, so no count is passed, unlike the title and
    // action of the same dialog, which are both made for 6.
    values.insert(QStringLiteral("appDock.bulk.message"), tableDock(Dock::bulkOpenMessage, {kTableApplication}));
    values.insert(QStringLiteral("appDock.dropOpen.one"), tableDock(Dock::dropOpenLabel, {kTableApplication, qint64(1)}, 1));
    values.insert(QStringLiteral("appDock.dropOpen.other"), tableDock(Dock::dropOpenLabel, {kTableApplication, qint64(3)}, 3));
    // Here the number is an argument only and tableDock() gets no plural count, as with the next
    // entry.
    values.insert(QStringLiteral("appDock.fileList.section"), tableDock(Dock::openableFilesSection, {qint64(4)}));
    values.insert(QStringLiteral("appDock.fileList.openAll"), tableDock(Dock::openAllFiles, {qint64(4)}));
    values.insert(QStringLiteral("appDock.fileList.empty"), tableDock(Dock::noOpenableFiles));
}

// Fills in the texts that come from the core library: card states, canvas feedback and the
// explanations of file relations. The relation entries need sample records, which
// tableSampleRelationship() provides.
void insertCoreTexts(QMap<QString, QString> &values)
{
    values.insert(QStringLiteral("kit.card.missing"), cardStatusLabel(CardStatusPresentation::FileMissing));
    values.insert(QStringLiteral("kit.card.pending"), cardStatusLabel(CardStatusPresentation::PendingMove));
    values.insert(QStringLiteral("kit.feedback.compare.one"), CanvasFeedbackLocalization::compareLimit(1));
    values.insert(QStringLiteral("kit.feedback.compare.other"), CanvasFeedbackLocalization::compareLimit(2));
    values.insert(QStringLiteral("kit.feedback.partition.one"),
                  CanvasFeedbackLocalization::partitionApplied(PartitionDimension::Type, PartitionVerb::Selection, 1, 1));
    // Made once and used for both entries below, so explanation and evidence belong to the same
    // relationship.
    const std::optional<RelatedFileGroup> relationship = tableSampleRelationship();
    values.insert(QStringLiteral("kit.relation.explain"), relationship ? relationship->explain : QString());
    // Two things can be absent, the relationship itself or its evidence summary. Either way the
    // key is kept with an empty text, so the set of keys does not depend on the outcome.
    values.insert(QStringLiteral("kit.relation.evidence"),
                  relationship ? relationship->evidenceSummary.value_or(QString()) : QString());
    // This entry and the next start from the same explanation. They differ in the evidence, none
    // against a JSON object, and in the creator, "engine" against "plugin.example", so the dump
    // shows how these inputs affect the wording.
    values.insert(QStringLiteral("kit.relation.fileSet.engine"),
                  RelationExplainPresentation::fileSet(kTableFileSetExplain, std::nullopt, QStringLiteral("engine")));
    values.insert(QStringLiteral("kit.relation.fileSet.plugin"),
                  RelationExplainPresentation::fileSet(
                      kTableFileSetExplain,
                      QStringLiteral(R"({"dir":"/插件","rule":"video_subtitle","primary":"A.mov","sidecars":["A.srt"]})"),
                      QStringLiteral("plugin.example")));
}

// Fills in the command bar's texts. They are looked up through one context fetched at the start,
// not through tableText(), so all entries of this group share the same context.
void insertCommandBar(QMap<QString, QString> &values)
{
    const KitTextContext context = AppLocalizationText::context();
    values.insert(QStringLiteral("command.placeholder"), context.text("想怎么整理就怎么说，比如「把文件名带“发票”的放到一起」"));
    values.insert(QStringLiteral("command.readyHelp"), context.text("问 Zelvo"));
    values.insert(QStringLiteral("command.unavailableHelp"), context.text("还没设置 AI，去「设置 › AI」完成"));
    // The error text is sample data that takes the place of "%@"; only the sentence around it is
    // translated.
    values.insert(QStringLiteral("command.failure.dynamic"),
                  context.format("最近一次 AI 调用失败：%@", {QStringLiteral("HTTP 429 / tenant A")}));
    values.insert(QStringLiteral("command.thinking"), context.text("思考中…"));
    values.insert(QStringLiteral("command.cancel"), context.text("取消"));
    values.insert(QStringLiteral("command.execute"), context.text("执行"));
    // Two passes give four keys: the count 1 makes command.understand.one and
    // command.understandThese.one, the count 2 the same two with ".other". A further count would
    // also get ".other" and overwrite the values of 2.
    for (const qint64 count : {qint64(1), qint64(2)}) {
        const QString suffix = count == 1 ? QStringLiteral(".one") : QStringLiteral(".other");
        values.insert(QStringLiteral("command.understand") + suffix,
                      context.formatPlural("先解读 %lld 个文件再算", count, {count}));
        values.insert(QStringLiteral("command.understandThese") + suffix,
                      context.formatPlural("先解读这 %lld 个文件", count, {count}));
    }
    // The two numbers fill the placeholders in the order given, here 1 of 2. No single count
    // governs the sentence, so it is formatted without a plural choice.
    values.insert(QStringLiteral("command.progress"), context.format("正在解读 %lld/%lld…", {qint64(1), qint64(2)}));
    values.insert(QStringLiteral("command.a11y.unreadResult"), context.text("有新结果"));
    values.insert(QStringLiteral("command.a11y.unreadError"), context.text("有未读错误"));
}

} // namespace

FileRefRecord AppLocalizationSmoke::localizationSmokeRef(const QString &id, const QString &name)
{
    FileRefRecord ref;
    ref.id = id;
    ref.sessionId = QStringLiteral("qxt223-smoke");
    // One zero byte makes the bookmark non-empty without it referring to a real file.
    ref.bookmarkData = QByteArray(1, '\0');
    // The path is only put together, not opened: the name "résumé.pdf" gives "/smoke/résumé.pdf".
    // The current path is set to the same value, so the record describes a file that has not
    // moved.
    ref.originalPath = QStringLiteral("/smoke/") + name;
    ref.currentPath = ref.originalPath;
    ref.fileType = FileType::Doc;
    ref.status = FileRefRecord::Status::Ok;
    return ref;
}

QString AppLocalizationSmoke::languageAnchorProbe(std::optional<CanonicalLanguage> existing)
{
    // Failures become the value of the entry, so a database that cannot be opened or read does not
    // stop the rest of the dump.
    try {
        SessionStore store(DatabaseManager::makeInMemoryQueue());
        // The order matters: the existing anchor has to be stored before the interface language is
        // offered, otherwise the probe would look at a fresh store in both cases.
        if (existing)
            store.resolveLanguageAnchor(*existing);
        store.resolveLanguageAnchor(canonicalLanguageFromUI());
        const std::optional<CanonicalLanguage> anchor = store.languageAnchorStrict();
        if (!anchor)
            return QStringLiteral("missing");
        // The dump knows two languages only, so an anchor other than English is reported as
        // "zh-Hans".
        return *anchor == CanonicalLanguage::English ? QStringLiteral("en") : QStringLiteral("zh-Hans");
    } catch (const std::exception &error) {
        return QStringLiteral("error: ") + QString::fromUtf8(error.what());
    } catch (...) {
        // Such an exception carries no description that could go into the value, so the log
        // records that it happened.
        qCWarning(lcAppLocalization) << "language anchor probe: unknown failure";
        return QStringLiteral("error: unknown failure");
    }
}

// Each helper adds its group of keys to the same map. The map is sorted by key, so the order of
// the calls does not show in the result; it would matter only if two helpers used the same key,
// where the later call would replace the earlier value without notice. New keys therefore have to
// be unique across all helpers.
QMap<QString, QString> AppLocalizationSmoke::applicationTable()
{
    QMap<QString, QString> values;
    insertBlocksAndLayout(values);
    insertMenus(values);
    insertDialogs(values);
    insertCanvasAndDock(values);
    insertCoreTexts(values);
    insertCommandBar(values);
    return values;
}

} // namespace zelvo
