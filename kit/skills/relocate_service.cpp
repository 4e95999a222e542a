/*
 * Asks a text model where a space's loose files belong and turns its JSON reply into placements.
 * groupProfiles() condenses the members of each group into a short text, which the caller puts
 * into the context. relocate() then builds the request, awaits the reply, and hands it to parse()
 * with the ids the context offered, so an id the model invents can't get into a result.
 * suggestions() and relocationLabel() run afterwards on a decided result, preparing it for
 * display. No state is kept between calls.
 */
#include "kit/skills/relocate_service.h"

#include "kit/ai_providers/client/model_provider.h"
#include "kit/ai_providers/model_request.h"
#include "kit/base/caught_exception.h"
#include "kit/base/log.h"
#include "kit/database/group_record.h"
#include "kit/skills/skill_text.h"
#include "kit/skills/smart_organize_skill.h"
#include "kit/vocabulary/kit_localization.h"

#include <QJsonArray>

namespace zelvo {

namespace {

// parse() depends on the JSON shape demanded here: the keys "items", "file" and "target" must stay
// the same in both places. The word "loose" has no check of its own there; it counts as loose
// because it is not among the group ids.
const char *const kRelocatePrompt =
    "你是文件归位助手。"
    "空间里已有若干「已整理好的组或框架」，现在有几个散落的文件。"
    "为每个文件二选一：① 放进语义最贴合的某个已有组或框架（给它的 id）；② 没有足够贴合的就不放（loose），文件保持原样。"
    "宁可不放也不硬塞；只能用给定的组 id 和文件 id。"
    "严格只输出 JSON：{\"items\":[{\"file\":\"文件id\",\"target\":\"已有组id | loose\"}]}。"
    "target 只能是给定的已有组 id 或 \"loose\"。"
    "只输出 JSON。";

} // namespace

QString RelocateService::systemPrompt()
{
    return QString::fromUtf8(kRelocatePrompt);
}

// Lists the groups first and the loose files after them. Each group line starts with its leaf id,
// since that id is what the model must send back as a target.
QString RelocateService::userText(const RelocateContext &context)
{
    QString header = context.spaceName;
    if (context.intent)
        header += QStringLiteral("（") + *context.intent + QStringLiteral("）");

    QStringList groupLines;
    for (const GroupProfile &group : context.existingGroups) {
        QString line = QStringLiteral("- ") + group.leafId + QStringLiteral(" ▸ ") + group.name + QStringLiteral(" ▸ ")
                       + group.profile;
        // Note and summary are added only when they have text, so no line ends in a bare label.
        if (group.note && !group.note->isEmpty())
            line += QStringLiteral("｜意图：") + *group.note;
        if (group.summary && !group.summary->isEmpty())
            line += QStringLiteral("｜简介：") + *group.summary;
        groupLines.append(line);
    }
    // A space without groups gets an explicit placeholder instead of an empty block under the
    // heading.
    const QString groupBlock =
        groupLines.isEmpty() ? QStringLiteral("（暂无已有组）") : groupLines.join(QLatin1Char('\n'));

    QStringList fileLines;
    for (const OrganizeItem &item : context.newItems)
        fileLines.append(SmartOrganizeSkill::line(item));

    return QStringLiteral("空间主题：") + header + QStringLiteral("\n已有的组（id ▸ 名称 ▸ 内容画像）：\n") + groupBlock
           + QStringLiteral("\n散落的文件：\n") + fileLines.join(QLatin1Char('\n'));
}

ModelRequest RelocateService::buildRequest(const RelocateContext &context)
{
    return ModelRequest::make(systemPrompt(), userText(context), true, {}, 0.0, ModelReasoningIntent::StructuredAction,
                              ModelFeatureTag::Relocate, LocaleProvider::canonical(context.languageAnchor));
}

// One list of seen texts serves both purposes and topics, so a topic equal to an earlier purpose
// is dropped too. Members with (p1, t1) and (p1, t2) give "p1、t1、t2". A group without an entry in
// `membersByGroup` still gets a profile, with empty text.
QList<GroupProfile> RelocateService::groupProfiles(const QList<GroupRecord> &leafGroups,
                                                   const QHash<QString, QList<OrganizeItem>> &membersByGroup,
                                                   qsizetype maxProfileChars)
{
    QList<GroupProfile> profiles;
    for (const GroupRecord &group : leafGroups) {
        QStringList taken;
        const auto note = [&taken](const std::optional<QString> &value) {
            if (value && !value->isEmpty() && !taken.contains(*value))
                taken.append(*value);
        };
        for (const OrganizeItem &member : membersByGroup.value(group.id)) {
            note(member.purpose);
            note(member.topic);
        }
        // The limit applies to the joined text, separators included, so the last phrase can be cut
        // in the middle.
        profiles.append({group.id, group.name,
                         skilltext::firstCharacters(taken.join(QStringLiteral("、")), maxProfileChars), group.note,
                         group.summary});
    }
    return profiles;
}

// A wrong overall shape rejects the whole reply, while a bad entry inside a well-formed list costs
// only that entry. With new ids a, b, c and groups g1, g2, the entries a→g1, a→g2, b→g9 put a in
// g1, since its first decision wins, and leave b and c loose.
std::optional<QList<FilePlacement>> RelocateService::parse(const QString &reply, const QStringList &newIds,
                                                           const QSet<QString> &validLeafIds)
{
    const std::optional<QJsonObject> root = skilltext::bracedObject(reply);
    if (!root)
        return std::nullopt;
    const QJsonValue itemsValue = root->value(QLatin1String("items"));
    if (!itemsValue.isArray())
        return std::nullopt;
    const QJsonArray elements = itemsValue.toArray();
    // Checked for the whole list before any decision is made, so one element that is not an object
    // discards the reply rather than giving a partial result.
    for (const QJsonValue &element : elements) {
        if (!element.isObject())
            return std::nullopt;
    }

    const QSet<QString> newIdSet(newIds.cbegin(), newIds.cend());
    QHash<QString, Placement> decisions;
    for (const QJsonValue &value : elements) {
        const QJsonObject element = value.toObject();
        const QJsonValue file = element.value(QLatin1String("file"));
        // Skips files that were not offered and files already decided.
        if (!file.isString() || !newIdSet.contains(file.toString()) || decisions.contains(file.toString()))
            continue;
        const QJsonValue target = element.value(QLatin1String("target"));
        // Nothing is recorded here, so a later entry for the same file can still decide it.
        if (!target.isString())
            continue;
        if (validLeafIds.contains(target.toString()))
            decisions.insert(file.toString(), ExistingGroupPlacement{target.toString()});
        else
            decisions.insert(file.toString(), LoosePlacement{});
    }
    QList<FilePlacement> placements;
    // Walking `newIds` instead of the reply gives the result the caller's order and fills in every
    // file the model left out.
    for (const QString &id : newIds)
        placements.append({id, decisions.value(id, LoosePlacement{})});
    return placements;
}

// The context is taken by value, so the coroutine owns its items and provider across the
// suspension at the model call.
QCoro::Task<RelocateOutcome> RelocateService::relocate(RelocateContext context, std::stop_token stop)
{
    // With no files there is nothing to ask, so this succeeds with no placements even when no
    // provider is set.
    if (context.newItems.isEmpty())
        co_return RelocateOutcome{RelocateOutcome::Decided{}};
    const auto notRun = [](const ModelProviderError &error) {
        return RelocateOutcome{RelocateOutcome::NotRun{error, QString::fromUtf8(error.what())}};
    };
    if (!context.provider)
        co_return notRun(ModelProviderError::of(ModelProviderError::Case::NotConfigured));
    if (!context.provider->isAvailable())
        co_return notRun(ModelProviderError::of(ModelProviderError::Case::Unavailable));

    std::optional<QString> reply;
    std::optional<RelocateOutcome> failure;
    try {
        reply = co_await context.provider->complete(buildRequest(context), {}, stop);
    } catch (const ModelRequestCancelled &) {
        failure = RelocateOutcome{RelocateOutcome::Cancelled{}};
    } catch (const ModelProviderError &error) {
        // An error that arrives after a stop request counts as the cancellation, not as a provider
        // failure.
        failure = stop.stop_requested() ? RelocateOutcome{RelocateOutcome::Cancelled{}} : notRun(error);
    } catch (...) {
        logCaughtException(lcModelProvider(), "RelocateService", QStringLiteral("model call"));
        // No provider error exists for other exceptions, so only the text is filled in. It is
        // taken inside the handler, while the exception is still the current one.
        failure = stop.stop_requested() ? RelocateOutcome{RelocateOutcome::Cancelled{}}
                                        : RelocateOutcome{RelocateOutcome::NotRun{std::nullopt, describeCaughtException()}};
    }
    if (failure)
        co_return *failure;
    // A stop can also be requested while the reply is arriving; the finished reply is then
    // discarded.
    if (stop.stop_requested())
        co_return RelocateOutcome{RelocateOutcome::Cancelled{}};

    QStringList newIds;
    // These ids and the leaf ids below come from the same context that filled the prompt, so
    // parse() accepts exactly what the model was shown.
    for (const OrganizeItem &item : context.newItems)
        newIds.append(item.fileRefId);
    QSet<QString> leafIds;
    for (const GroupProfile &group : context.existingGroups)
        leafIds.insert(group.leafId);
    const std::optional<QList<FilePlacement>> placements = parse(*reply, newIds, leafIds);
    if (!placements)
        co_return notRun(ModelProviderError::invalidResponse(QString()));
    co_return RelocateOutcome{RelocateOutcome::Decided{RelocateResult{*placements}}};
}

QList<AggregationSuggestion> RelocateService::suggestions(const RelocateResult &result,
                                                          const QHash<QString, RelocateFileMeta> &metaByRef,
                                                          const QHash<QString, QString> &groupNameByLeafId)
{
    QList<AggregationSuggestion> made;
    for (const FilePlacement &placement : result.placements) {
        const auto meta = metaByRef.constFind(placement.fileRefId);
        const auto *group = std::get_if<ExistingGroupPlacement>(&placement.placement);
        // Loose files yield no suggestion, and neither do files without a meta.
        if (meta == metaByRef.cend() || !group)
            continue;
        AggregationSuggestion suggestion;
        // The loose card's id doubles as the suggestion's own id.
        suggestion.id = meta->cardId;
        suggestion.filePath = meta->filePath;
        suggestion.displayName = meta->displayName;
        suggestion.fileType = meta->fileType;
        suggestion.cardId = meta->cardId;
        suggestion.placement = placement.placement;
        const auto name = groupNameByLeafId.constFind(group->leafId);
        // Without a known name the field stays unset, and relocationLabel() then shows an empty
        // name between the brackets.
        if (name != groupNameByLeafId.cend())
            suggestion.targetGroupName = *name;
        made.append(suggestion);
    }
    return made;
}

// For anything but a group placement, "/a/b/" loses its trailing slash and gives "/a", "/x" gives
// "/", and a path without a slash gives an empty string.
QString RelocateService::relocationLabel(const AggregationSuggestion &suggestion)
{
    if (suggestion.leafId()) {
        return KitLocalization::format(QT_TRANSLATE_NOOP("Kit", "→ 放入「%@」"),
                                       {suggestion.targetGroupName.value_or(QString())});
    }
    QString path = suggestion.filePath;
    // The size check keeps the root path "/" from being chopped down to nothing.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace zelvo
