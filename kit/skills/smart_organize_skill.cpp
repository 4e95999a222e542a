/*
 * Sorts a batch of files into named groups by asking a model, with a grouping by file type to fall
 * back on. organize builds the request, awaits the reply, parses it against the ids of the items
 * and passes the result through the calibrator; a missing provider, a failed call or an unreadable
 * reply leads to fallback instead. The Subdivide mode is tested in three places that have to
 * agree: the choice of prompt, the user text and the flattening of the result. While a reply is
 * parsed, one set of assigned ids is shared by all groups, so the first group to list a file keeps
 * it.
 */
#include "kit/skills/smart_organize_skill.h"

#include "kit/ai_providers/client/model_provider.h"
#include "kit/ai_providers/model_request.h"
#include "kit/base/caught_exception.h"
#include "kit/base/log.h"
#include "kit/skills/organize_calibrator.h"
#include "kit/skills/skill_text.h"
#include "kit/vocabulary/generated_name.h"

#include <QDateTime>
#include <QJsonArray>
#include <QMap>
#include <QTimeZone>

#include <cmath>

namespace zelvo {

namespace {

// The keys named here ("groups", "name", "summary", "sub", "files") are the ones the parsing code
// reads, and the ids the model must repeat are those that line writes after "id=". A change to
// either side needs the same change on the other.
const char *const kOrganizeTwoLevelPrompt =
    "你是文件整理助手。给定空间主题和一批文件（每个文件附多维元数据），按语义归成【两级】结构：顶层 3-7 "
    "个粗类，每个粗类下按子主题细分成若干子组，文件放进子组。"
    "规则：① 以「事情/主题」为主、文件类型为辅；"
    "② 顶层只分 3-7 个粗类（容器），粗类本身不直接放文件；"
    "③ 每个粗类下按子主题尽量细分成多个子组（宁细勿粗，子组数不限）；"
    "④ 粗类名/子组名使用常见、自然的短语（简体中文 12 字以内；English 不超过 6 个词）；"
    "⑤ 放不进任何子组的文件就不要归（留空即可），不要为凑数硬分；"
    "⑥ 某个粗类若确实无需细分，可直接给它 files 而不给 sub；"
    "⑦ 同一来源目录、主题/用途相近的文件优先归一处，相近时间可作辅助参考。"
    "⑧ 每个粗类和子组都附一个 \"summary\"：用一句简短陈述句说明这组文件共同是什么（简体中文 40 字以内；English "
    "不超过 20 个词）。"
    "严格只输出 JSON：{\"groups\":[{\"name\":\"粗类名\",\"summary\":\"一句话组简介\",\"sub\":[{\"name\":\"子组名\","
    "\"summary\":\"一句话组简介\",\"files\":[\"id\",...]}]}]}（无需细分的粗类用 {\"name\":\"粗类名\",\"summary\":"
    "\"一句话组简介\",\"files\":[\"id\",...]}）。"
    "未列入任何子组的文件视为留白。files 里只能用给定的 id。只输出 JSON。";

// Shares its keys with the two-level prompt, so one parser reads both replies. The ban on "sub" is
// only a request to the model; flattened is what enforces a single level.
const char *const kOrganizeFlatPrompt =
    "你是文件整理助手。给定一个组的名字和它的成员文件（每个文件附多维元数据），把成员按子主题细分成若干【平级】子组。"
    "规则：① 以「事情/主题」为主、文件类型为辅；有细分指示时优先按指示的维度分；"
    "② 只输出一层平级子组，禁止嵌套（不要 \"sub\" 字段）；"
    "③ 子组名使用常见、自然的短语（简体中文 12 字以内；English 不超过 6 个词）；"
    "④ 放不进任何子组的文件就不要归（留空即可），不要为凑数硬分；"
    "⑤ 每个子组附一个 \"summary\"：用一句简短陈述句说明这组文件共同是什么（简体中文 40 字以内；English 不超过 20 "
    "个词）。"
    "严格只输出 JSON：{\"groups\":[{\"name\":\"子组名\",\"summary\":\"一句话组简介\",\"files\":[\"id\",...]}]}。"
    "未列入任何子组的文件视为留白。files 里只能用给定的 id。只输出 JSON。";

struct OrganizeTakenFiles
{
    QStringList ids;
    // True when at least one listed id was dropped as unknown, repeated or already taken by an
    // earlier group. A summary written for the full list may then no longer fit, so callers
    // discard it.
    bool filtered = false;
};

// "files" as strings; anything else, one non-string included, is an empty list.
OrganizeTakenFiles organizeTakeFiles(const QJsonObject &element, const QSet<QString> &validIds,
                                     QSet<QString> &assigned)
{
    OrganizeTakenFiles taken;
    const QJsonValue files = element.value(QLatin1String("files"));
    if (!files.isArray())
        return taken;
    const QJsonArray array = files.toArray();
    // Ids are gathered first and claimed afterwards: a list rejected for a non-string entry must
    // leave `assigned` untouched, so that later groups can still take those files.
    QStringList listed;
    for (const QJsonValue &value : array) {
        if (!value.isString())
            return taken;
        listed.append(value.toString());
    }
    for (const QString &id : std::as_const(listed)) {
        if (validIds.contains(id) && !assigned.contains(id)) {
            assigned.insert(id);
            taken.ids.append(id);
        }
    }
    // For example, "files" of [a, a, x] with only a valid gives ids [a]; 1 is less than 3, so the
    // list counts as filtered.
    taken.filtered = taken.ids.size() < listed.size();
    return taken;
}

std::optional<QString> organizeTakeSummary(const QJsonObject &element)
{
    const QJsonValue value = element.value(QLatin1String("summary"));
    if (!value.isString())
        return std::nullopt;
    const QString trimmed = value.toString().trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return skilltext::fromReply(trimmed);
}

// "sub" as a non-empty array of objects, or none.
std::optional<QJsonArray> organizeSubElements(const QJsonObject &element)
{
    const QJsonValue sub = element.value(QLatin1String("sub"));
    if (!sub.isArray())
        return std::nullopt;
    const QJsonArray array = sub.toArray();
    if (array.isEmpty())
        return std::nullopt;
    // One entry that is not an object rejects the whole array. The caller then treats the element
    // as a plain group and reads its own "files".
    for (const QJsonValue &value : array) {
        if (!value.isObject())
            return std::nullopt;
    }
    return array;
}

// A category with subgroups: the container and its subgroups, or nothing when no subgroup holds a file.
void organizeParseCategory(const QJsonObject &element, const QJsonArray &sub, const QString &groupId,
                           const QSet<QString> &validIds, QSet<QString> &assigned,
                           QList<OrganizeProposal::Group> &groups)
{
    // Set once any subgroup is dropped or loses files, because the category's summary described
    // the complete set.
    bool altered = false;
    QList<OrganizeProposal::Group> subgroups;
    for (qsizetype j = 0; j < sub.size(); ++j) {
        const QJsonObject child = sub.at(j).toObject();
        const QJsonValue name = child.value(QLatin1String("name"));
        // A nameless subgroup is skipped before its files are taken, so its ids remain free for
        // later groups.
        if (!name.isString()) {
            altered = true;
            continue;
        }
        const OrganizeTakenFiles files = organizeTakeFiles(child, validIds, assigned);
        if (files.ids.isEmpty()) {
            altered = true;
            continue;
        }
        if (files.filtered)
            altered = true;
        // The id uses the position in the reply, not the number of subgroups kept: with the first
        // child dropped, the second child of "g0" is still "g0s1". Ids therefore stay unique but
        // may have gaps.
        subgroups.append({groupId + QLatin1Char('s') + QString::number(j), skilltext::fromReply(name.toString()),
                          files.ids, groupId, files.filtered ? std::nullopt : organizeTakeSummary(child)});
    }
    if (subgroups.isEmpty())
        return;
    // The container goes in before its subgroups and holds no files itself. Any "files" given next
    // to a usable "sub" are not read, so those ids end up unsorted unless another group lists
    // them.
    groups.append({groupId, skilltext::fromReply(element.value(QLatin1String("name")).toString()), {}, std::nullopt,
                   altered ? std::nullopt : organizeTakeSummary(element)});
    groups.append(subgroups);
}

bool organizeInstructionGiven(const std::optional<QString> &instruction)
{
    return instruction && !skilltext::isBlank(*instruction);
}

} // namespace

QString SmartOrganizeSkill::systemPrompt(const OrganizeContext::OrganizeMode &mode)
{
    return QString::fromUtf8(std::holds_alternative<OrganizeContext::Subdivide>(mode) ? kOrganizeFlatPrompt
                                                                                       : kOrganizeTwoLevelPrompt);
}

QString SmartOrganizeSkill::userText(const OrganizeContext &context)
{
    QStringList lines;
    for (const OrganizeItem &item : context.items)
        lines.append(line(item));
    const QString fileLines = lines.join(QLatin1Char('\n'));

    QString text;
    if (const auto *subdivide = std::get_if<OrganizeContext::Subdivide>(&context.mode)) {
        text = QStringLiteral("组：") + subdivide->groupName + QStringLiteral("（空间：") + context.spaceName
               + QStringLiteral("）");
        // A blank instruction is left out altogether, so the model never sees an empty heading.
        if (organizeInstructionGiven(subdivide->instruction))
            text += QStringLiteral("\n细分指示：") + *subdivide->instruction;
        return text + QStringLiteral("\n成员文件：\n") + fileLines;
    }
    text = QStringLiteral("空间主题：") + context.spaceName;
    if (context.intent)
        text += QStringLiteral("（") + *context.intent + QStringLiteral("）");
    if (const auto *cards = std::get_if<OrganizeContext::Cards>(&context.mode)) {
        if (organizeInstructionGiven(cards->instruction))
            text += QStringLiteral("\n分法指示：") + *cards->instruction;
    }
    return text + QStringLiteral("\n文件：\n") + fileLines;
}

ModelRequest SmartOrganizeSkill::buildRequest(const OrganizeContext &context)
{
    return ModelRequest::make(systemPrompt(context.mode), userText(context), true, {}, 0.0,
                              ModelReasoningIntent::StructuredAction, ModelFeatureTag::Organize,
                              LocaleProvider::canonical(context.languageAnchor));
}

QString SmartOrganizeSkill::line(const OrganizeItem &item)
{
    QStringList parts;
    parts << QStringLiteral("id=") + item.fileRefId << QStringLiteral("名=") + item.name
          << QStringLiteral("类型=") + fileTypeRawValue(item.type);
    // Absent and empty values are treated alike: neither leaves a bare key in the line.
    const auto addPresent = [&parts](const char *key, const std::optional<QString> &value) {
        if (value && !value->isEmpty())
            parts << QString::fromUtf8(key) + *value;
    };
    addPresent("目录=", item.dirName);
    addPresent("扩展名=", item.ext);
    addPresent("用途=", item.purpose);
    addPresent("主题=", item.topic);
    if (!item.entities.isEmpty())
        parts << QStringLiteral("实体=") + item.entities.mid(0, lineEntityLimit).join(QStringLiteral("、"));
    if (item.mtime)
        parts << QStringLiteral("时间=") + *monthTag(item.mtime);
    const QString summarySource = item.summary && !item.summary->isEmpty() ? *item.summary : item.signal.value_or(QString());
    const QString summary = skilltext::firstCharacters(summarySource, lineSummaryLimit);
    if (!summary.isEmpty())
        parts << QStringLiteral("摘要=") + summary;
    return QStringLiteral("- ") + parts.join(QLatin1Char(' '));
}

std::optional<QString> SmartOrganizeSkill::monthTag(std::optional<qint64> mtimeNanoseconds)
{
    if (!mtimeNanoseconds)
        return std::nullopt;
    // Rounding goes down, not towards zero, so that times before 1970 keep their month: -1 ns
    // becomes -1 ms and gives "1969-12", where truncation would give "1970-01". A time of
    // 1,700,000,000 seconds gives "2023-11".
    const double seconds = double(*mtimeNanoseconds) / 1'000'000'000.0;
    const QDateTime moment =
        QDateTime::fromMSecsSinceEpoch(qint64(std::floor(seconds * 1000.0)), QTimeZone::utc());
    const QDate date = moment.date();
    // A date Qt cannot represent gives "0000-00", so a present time always yields a tag.
    return QString::asprintf("%04d-%02d", date.isValid() ? date.year() : 0, date.isValid() ? date.month() : 0);
}

std::optional<OrganizeProposal> SmartOrganizeSkill::parse(const QString &reply, const QSet<QString> &validIds)
{
    const std::optional<QJsonObject> root = skilltext::bracedObject(reply);
    if (!root)
        return std::nullopt;
    // Stays empty when "groups" is missing, is not an array or holds anything but objects. The
    // result is then a proposal without groups and with every id unsorted, not none, so organize
    // does not fall back to file types.
    QJsonArray elements;
    const QJsonValue groupsValue = root->value(QLatin1String("groups"));
    if (groupsValue.isArray()) {
        elements = groupsValue.toArray();
        for (const QJsonValue &value : std::as_const(elements)) {
            if (!value.isObject()) {
                elements = {};
                // The loop has to end here, since the array it walks has just been replaced.
                break;
            }
        }
    }

    // Shared by all groups and subgroups of the reply, in reply order, so that no file lands in
    // two groups.
    QSet<QString> assigned;
    OrganizeProposal proposal;
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const QJsonObject element = elements.at(i).toObject();
        const QJsonValue name = element.value(QLatin1String("name"));
        if (!name.isString())
            continue;
        // Numbered by position in the reply, so skipped elements leave gaps: if the first has no
        // name, the second is still "g1".
        const QString groupId = QLatin1Char('g') + QString::number(i);
        if (const std::optional<QJsonArray> sub = organizeSubElements(element)) {
            organizeParseCategory(element, *sub, groupId, validIds, assigned, proposal.groups);
            // Moves on even when the category added nothing; its own "files" are not tried as a
            // substitute.
            continue;
        }
        const OrganizeTakenFiles files = organizeTakeFiles(element, validIds, assigned);
        if (files.ids.isEmpty())
            continue;
        proposal.groups.append({groupId, skilltext::fromReply(name.toString()), files.ids, std::nullopt,
                                files.filtered ? std::nullopt : organizeTakeSummary(element)});
    }
    // Ids the model left out, or listed only in rejected groups, are reported here. A QSet has no
    // fixed order, so neither does this list at this point.
    for (const QString &id : validIds) {
        if (!assigned.contains(id))
            proposal.unsorted.append(id);
    }
    return proposal;
}

OrganizeProposal SmartOrganizeSkill::flattened(const OrganizeProposal &proposal)
{
    // Copying the whole proposal keeps the unsorted ids and the other fields; only the groups are
    // rebuilt.
    OrganizeProposal flat = proposal;
    flat.groups.clear();
    // Taken by value because the parent is cleared on the copy. Ids are kept, so a former subgroup
    // is still called "g0s1".
    for (OrganizeProposal::Group group : proposal.groups) {
        if (group.fileRefIds.isEmpty())
            continue;
        group.parentId.reset();
        flat.groups.append(group);
    }
    return flat;
}

OrganizeProposal SmartOrganizeSkill::fallback(const OrganizeContext &context, OrganizeProposal::FallbackReason reason,
                                              std::optional<ModelProviderError> error)
{
    // Ordered by the raw value of the type.
    QMap<QString, QStringList> membersByType;
    // Remembers the type behind each raw value, because the group's name is generated from the
    // type and not from its text.
    QMap<QString, FileType> typeByRaw;
    for (const OrganizeItem &item : context.items) {
        const QString raw = fileTypeRawValue(item.type);
        // Members keep the order of the items within each type.
        membersByType[raw].append(item.fileRefId);
        typeByRaw.insert(raw, item.type);
    }
    OrganizeProposal proposal;
    for (auto it = membersByType.cbegin(); it != membersByType.cend(); ++it) {
        proposal.groups.append({QStringLiteral("type-") + it.key(),
                                GeneratedName::fileType(typeByRaw.value(it.key()), context.languageAnchor), it.value(),
                                std::nullopt, std::nullopt});
    }
    proposal.origin = OrganizeProposal::RuleFallback{reason};
    proposal.fallbackError = std::move(error);
    return OrganizeCalibrator::calibrate(proposal, context.items);
}

QCoro::Task<OrganizeProposal> SmartOrganizeSkill::organize(OrganizeContext context, std::stop_token stop)
{
    // An empty batch is answered before the provider is looked at, so it is not reported as a
    // fallback even when no provider is set.
    if (context.items.isEmpty())
        co_return OrganizeProposal{};
    if (!context.provider)
        co_return fallback(context, OrganizeProposal::FallbackReason::ProviderNotConfigured, std::nullopt);

    const ModelRequest request = buildRequest(context);
    std::optional<QString> reply;
    std::optional<ModelProviderError> failure;
    // Kept apart from `failure`, which stays empty when the call threw something other than a
    // provider error.
    bool failed = false;
    try {
        reply = co_await context.provider->complete(request, {}, stop);
    } catch (const ModelProviderError &error) {
        failed = true;
        failure = error;
    } catch (...) {
        // Cancellation and anything else the call threw: the fallback, without a provider error.
        logCaughtException(lcModelProvider(), "SmartOrganizeSkill", QStringLiteral("model call"));
        failed = true;
    }
    if (failed)
        co_return fallback(context, OrganizeProposal::FallbackReason::ModelCallFailed, std::move(failure));

    QSet<QString> validIds;
    for (const OrganizeItem &item : context.items)
        validIds.insert(item.fileRefId);
    // The reply is present here, since every path on which the call threw has already returned.
    // Passing only the batch's own ids is what discards ids the model made up.
    std::optional<OrganizeProposal> parsed = parse(*reply, validIds);
    if (!parsed)
        co_return fallback(context, OrganizeProposal::FallbackReason::UnparsableOutput, std::nullopt);
    // The model may nest in spite of the flat prompt; containers are removed before calibration,
    // so the calibrator receives one level.
    if (std::holds_alternative<OrganizeContext::Subdivide>(context.mode))
        parsed = flattened(*parsed);
    co_return OrganizeCalibrator::calibrate(*parsed, context.items);
}

} // namespace zelvo
