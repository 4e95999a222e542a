/*
 * Answers file lookups with plain text: strict JSON parameters are read, a predicate or group id
 * becomes a set of file ids, and the text gives the total, a row per listed file and a closing
 * line when rows were cut. `Params::read` comes first both when answering and when deciding
 * whether content is sent, so both judge a request alike. Hits come from the context's groups or
 * the predicate engine, and `queryCardsText` turns either into rows. `disclosedRefIds` parses that
 * finished text again, so the row format binds writer and parser. Nothing is kept between calls
 * but constant tables.
 */
#include "kit/agent/query_cards_tool.h"

#include "kit/agent/agent_limits.h"
#include "kit/agent/agent_sanitize.h"
#include "kit/agent/file_facts.h"
#include "kit/agent/file_predicate_json.h"
#include "kit/agent/predicate_engine.h"
#include "kit/agent/read_context.h"
#include "kit/agent/read_tool_params.h"
#include "kit/agent/router_admissibility.h"
#include "kit/agent/strict_json_error.h"
#include "kit/canvas_model/text_order.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace zelvo {

namespace {

// Must stay `[[noreturn]]`: `queryCardsScope` ends in this call without a return, and
// `queryCardsFields` dereferences its optional right after it. An empty path marks a failure
// reported against the parameters as a whole.
[[noreturn]] void queryCardsRefuse(const QString &path, const QString &description)
{
    throw StrictJsonError(StrictJsonError::Kind::DataCorrupted, path, description);
}

CardQueryScope queryCardsScope(const nlohmann::json &value)
{
    const QString path = QStringLiteral("scope");
    ReadToolParamReading::expect(value.is_object(), value, "an object", path);
    const std::string key = StrictJsonShapes::singleDiscriminant(value, QStringLiteral("query_cards.scope"), path);
    const QString at = StrictJsonShapes::childPath(path, key);
    if (key == "predicate") {
        FilePredicate predicate = FilePredicateJson::decode(value.at(key), at);
        RouterAdmissibility::require(predicate, QStringLiteral("query_cards.scope.predicate"), path);
        return CardQueryScope{std::move(predicate)};
    }
    // Whether the group exists is not checked here, since reading has no context. `result` looks
    // the id up and answers an unknown one with text instead of an exception.
    if (key == "groupId")
        return CardQueryScope{CardQueryScope::Group{ReadToolParamReading::string(value.at(key), at)}};
    queryCardsRefuse(path, QStringLiteral("query_cards.scope 未知来源 ") + QString::fromStdString(key)
                               + QStringLiteral("（期望 predicate/groupId）"));
}

QList<CardField> queryCardsFields(const nlohmann::json &value)
{
    const QString path = QStringLiteral("fields");
    const QStringList names = ReadToolParamReading::strings(value, path);
    QList<CardField> fields;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const std::optional<CardField> field = cardFieldFromRawValue(names.at(i));
        if (!field) {
            queryCardsRefuse(StrictJsonShapes::indexPath(path, std::size_t(i)),
                             QStringLiteral("unknown CardField \"%1\"").arg(names.at(i)));
        }
        fields.append(*field);
    }
    // A repeat is found by comparing a field's position with its first one: for name, type, name
    // the third entry has index 2 but is first found at 0, so the request is refused. An empty
    // list passes.
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (fields.indexOf(fields.at(i)) != i)
            queryCardsRefuse(QString(), QStringLiteral("query_cards.fields 含重复字段——拒收，不静默放大结果"));
    }
    return fields;
}

QString queryCardsDay(qint64 nanoseconds)
{
    // Floor division, so that an instant before 1970 falls on its own day.
    qint64 seconds = nanoseconds / 1'000'000'000;
    // C++ division truncates toward zero. For -1 ns the quotient is 0 and the remainder negative,
    // so the second becomes -1 and the day 1969-12-31 instead of 1970-01-01. Exactly
    // -1'000'000'000 has remainder 0 and stays at -1.
    if (nanoseconds % 1'000'000'000 < 0)
        --seconds;
    // Days are cut in UTC whatever the system's zone, so the same instant gives the same text on
    // each machine, though it may differ from the local day.
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()).date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString queryCardsClip(const QString &text)
{
    return AgentSanitize::clip(text, AgentLimits::fieldClip);
}

/// The field's value in a row, or nothing when the row leaves the field out.
std::optional<QString> queryCardsValue(const FileFacts &facts, CardField field)
{
    const std::optional<UnderstandingFacts> &understanding = facts.understanding;
    switch (field) {
    case CardField::Name: return facts.name;
    case CardField::Type: return fileTypeRawValue(facts.type);
    case CardField::DirName: return facts.dirName.isEmpty() ? std::nullopt : std::optional(facts.dirName);
    case CardField::Ext: return facts.ext.isEmpty() ? std::nullopt : std::optional(facts.ext);
    case CardField::Mtime: return facts.mtime ? std::optional(queryCardsDay(*facts.mtime)) : std::nullopt;
    // Purpose, note and summary are optional themselves and pass through as they are, so one that
    // is set but empty still counts as present. Topic, entities and tags are left out when empty.
    case CardField::Purpose: return understanding ? understanding->purpose : std::nullopt;
    case CardField::Note: return understanding ? understanding->note : std::nullopt;
    case CardField::Summary: return understanding ? understanding->summary : std::nullopt;
    case CardField::Topic:
        if (!understanding || understanding->topic.isEmpty())
            return std::nullopt;
        return understanding->topic;
    case CardField::Entities:
    case CardField::Tags: {
        if (!understanding)
            return std::nullopt;
        const QStringList &list = field == CardField::Entities ? understanding->entities : understanding->tags;
        if (list.isEmpty())
            return std::nullopt;
        // The list becomes one value before `queryCardsRow` clips it, so the clip limit holds for
        // the joined text and not for each entry.
        return list.join(QStringLiteral("、"));
    }
    }
    Q_UNREACHABLE();
    return std::nullopt;
}

// Builds a row such as "- id=a1｜name=x｜summary=y", with fields in the order requested and absent
// values skipped. The id comes first and unclipped, because `disclosedRefIds` must get it back
// whole.
QString queryCardsRow(const FileFacts &facts, const QList<CardField> &fields)
{
    QString row = QStringLiteral("- id=") + facts.id;
    for (const CardField field : fields) {
        if (const std::optional<QString> value = queryCardsValue(facts, field))
            row += QStringLiteral("｜") + cardFieldRawValue(field) + QLatin1Char('=') + queryCardsClip(*value);
    }
    return row;
}

/// Header, rows and closing line for the hits.
QString queryCardsText(const QueryCardsTool::Params &params, const ReadContext &context, const QSet<QString> &hits,
                       const QSet<QString> &undetermined)
{
    // The total is taken from the hits before the limit applies, so cutting rows never changes it.
    // Undetermined files are not part of it and are told separately.
    QString header = QStringLiteral("total=") + QString::number(hits.size());
    if (!undetermined.isEmpty())
        header += QStringLiteral("（另 ") + QString::number(undetermined.size())
                  + QStringLiteral(" 张理解未生成、无法裁定）");
    // A limit above the maximum is lowered silently, not refused. Negative values cannot arrive
    // here, as `Params::read` rejects them.
    const qint64 limit = params.limit ? std::min<qint64>(*params.limit, AgentLimits::queryMaxLimit)
                                      : AgentLimits::queryDefaultLimit;
    // A pure count ends here, before facts are gathered or sorted, and without the closing line
    // about omitted rows.
    if (limit == 0)
        return header;

    std::vector<FileFacts> files;
    for (const FileRefRecord &record : context.records) {
        if (!hits.contains(record.id))
            continue;
        // A file without an understanding still gets its row; the fields drawn from the
        // understanding are then missing from it.
        const auto understanding = context.understandings.constFind(record.id);
        files.push_back(FileFacts::of(record, understanding == context.understandings.cend()
                                                  ? std::nullopt
                                                  : std::optional(*understanding)));
    }
    // Sorting comes before the cut, so which files survive the limit depends on name and then id,
    // not on the order of the records. The id decides between files of the same name.
    std::stable_sort(files.begin(), files.end(), [](const FileFacts &a, const FileFacts &b) {
        const int byName = compareCodePoints(a.name, b.name);
        return byName != 0 ? byName < 0 : codePointLess(a.id, b.id);
    });
    static const QList<CardField> defaultFields = {CardField::Name, CardField::Type};
    // The default applies only when "fields" is absent. An explicitly empty list is kept, and its
    // rows hold the id alone.
    const QList<CardField> &fields = params.fields ? *params.fields : defaultFields;
    QStringList lines{header};
    const qsizetype kept = std::min<qsizetype>(qsizetype(files.size()), limit);
    for (qsizetype i = 0; i < kept; ++i)
        lines.append(queryCardsRow(files[std::size_t(i)], fields));
    // With 23 files and a limit of 20, the line reports 20 listed and 3 omitted. The remainder is
    // counted from the files that had a record in the context.
    if (limit < qint64(files.size())) {
        lines.append(QStringLiteral("（仅列前 ") + QString::number(limit) + QStringLiteral(" 张，其余 ")
                     + QString::number(qint64(files.size()) - limit) + QStringLiteral(" 张略）"));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// `cardFieldFromRawValue` searches this list, so a new enum case must be added here too, or its
// name is refused as unknown even though the switches handle it.
const QList<CardField> &allCardFields()
{
    static const QList<CardField> fields = {CardField::Name,     CardField::DirName, CardField::Ext,
                                            CardField::Type,     CardField::Mtime,   CardField::Purpose,
                                            CardField::Topic,    CardField::Entities, CardField::Tags,
                                            CardField::Note,     CardField::Summary};
    return fields;
}

// These names serve both as the accepted JSON input and as the labels in the rows. Renaming
// "summary" would also require changing the mark that `disclosedRefIds` looks for.
QString cardFieldRawValue(CardField field)
{
    switch (field) {
    case CardField::Name: return QStringLiteral("name");
    case CardField::DirName: return QStringLiteral("dirName");
    case CardField::Ext: return QStringLiteral("ext");
    case CardField::Type: return QStringLiteral("type");
    case CardField::Mtime: return QStringLiteral("mtime");
    case CardField::Purpose: return QStringLiteral("purpose");
    case CardField::Topic: return QStringLiteral("topic");
    case CardField::Entities: return QStringLiteral("entities");
    case CardField::Tags: return QStringLiteral("tags");
    case CardField::Note: return QStringLiteral("note");
    case CardField::Summary: return QStringLiteral("summary");
    }
    Q_UNREACHABLE();
    return QString();
}

// The match is exact, including letter case: "dirName" is found, "dirname" gives nothing.
std::optional<CardField> cardFieldFromRawValue(QStringView text)
{
    for (const CardField field : allCardFields()) {
        if (cardFieldRawValue(field) == text)
            return field;
    }
    return std::nullopt;
}

QueryCardsTool::Params QueryCardsTool::Params::read(const ToolParams &params)
{
    const nlohmann::json object =
        ReadToolParamReading::object(params, {"scope", "fields", "limit"}, QStringLiteral("query_cards"));
    // Fields and limit start out unset, which `queryCardsText` reads as "use the default". That
    // differs from a given empty list or a given 0.
    Params result{queryCardsScope(ReadToolParamReading::required(object, "scope", QString())), {}, {}};
    if (const nlohmann::json *fields = ReadToolParamReading::member(object, "fields"))
        result.fields = queryCardsFields(*fields);
    if (const nlohmann::json *limit = ReadToolParamReading::member(object, "limit")) {
        result.limit = ReadToolParamReading::integer(*limit, QStringLiteral("limit"));
        if (*result.limit < 0)
            queryCardsRefuse(QString(), QStringLiteral("query_cards.limit 不得为负（0=纯统计，缺省 20，上限 50）"));
    }
    return result;
}

const ReadToolMetadata &QueryCardsTool::metadata() const
{
    // The field names and the numbers 20 and 50 are written out by hand in these texts, and
    // `Params::read` does not consult this schema. A new field or changed limit has to be updated
    // here as well.
    static const ReadToolMetadata metadata{
        QStringLiteral("query_cards"),
        QStringLiteral("查文件"),
        QStringLiteral("按谓词或组 id 查文件，返回总数与文件行（可选字段投影、limit 条数；limit=0 只要总数=纯统计）；"
                       "组 id 先用 list_groups 拿"),
        JSONSchema::object(
            {
                {QStringLiteral("scope"),
                 JSONSchema::object(
                     {
                         {QStringLiteral("predicate"),
                          JSONSchema::object({}, {}, QStringLiteral("封闭谓词（语法同 scope 谓词），与 groupId 二选一"))},
                         {QStringLiteral("groupId"),
                          JSONSchema::string(QStringLiteral("组 id（list_groups 披露），与 predicate 二选一"))},
                     },
                     {}, QStringLiteral("恰好一个键：{\"predicate\":<谓词>} 或 {\"groupId\":\"组id\"}"))},
                {QStringLiteral("fields"),
                 JSONSchema::array(JSONSchema::string(QStringLiteral("字段名")),
                                   QStringLiteral("投影字段（name/dirName/ext/type/mtime/purpose/topic/entities/tags/"
                                                  "note/summary），缺省 name+type"))},
                {QStringLiteral("limit"),
                 JSONSchema::integer(QStringLiteral("返回行数上限，缺省 20、最大 50；0=只要总数"))},
            },
            {QStringLiteral("scope")}),
        false,
    };
    return metadata;
}

QString QueryCardsTool::run(const ToolParams &params, const ReadContext &context) const
{
    return result(params, context).text;
}

ReadToolResult QueryCardsTool::result(const ToolParams &params, const ReadContext &context) const
{
    const Params read = Params::read(params);
    if (const auto *group = std::get_if<CardQueryScope::Group>(&read.scope.value)) {
        const auto found = std::find_if(context.groups.cbegin(), context.groups.cend(),
                                        [&](const GroupProjection &projection) { return projection.id == group->id; });
        if (found == context.groups.cend()) {
            // An answer the model can act on, not an error.
            return {QStringLiteral("total=0（组 ") + queryCardsClip(group->id) + QStringLiteral(" 不存在；当前 ")
                        + QString::number(context.groups.size()) + QStringLiteral(" 组，可先 list_groups 查组 id）"),
                    {}};
        }
        // The members include files of direct child groups, but not those of deeper ones, as
        // `ReadContext::make` collects them. A group leaves nothing undetermined, hence the empty
        // sets.
        const QSet<QString> hits(found->memberRefIds.cbegin(), found->memberRefIds.cend());
        return {queryCardsText(read, context, hits, {}), {}};
    }
    const PredicateEngine::EvalResult evaluation =
        PredicateEngine::eval(std::get<FilePredicate>(read.scope.value), context.records, context.understandings,
                              context.slots, context.placements, context.now);
    // The undetermined ids are used twice: their number goes into the header, and the set itself
    // is returned beside the text for the caller.
    return {queryCardsText(read, context, evaluation.hits, evaluation.undetermined), evaluation.undetermined};
}

bool QueryCardsTool::sendsContent(const ToolParams &params) const
{
    try {
        const Params read = Params::read(params);
        // Judged from the request alone, before any row exists, so asking for the summary gives
        // true even with limit 0 or when no hit has one. `disclosedRefIds` gives the files
        // actually affected.
        if (read.fields && read.fields->contains(CardField::Summary))
            return true;
    } catch (const StrictJsonError &) {
        // Unreadable parameters send nothing; the call itself reports them.
    }
    return metadata().sendsContentToProvider;
}

QSet<QString> QueryCardsTool::disclosedRefIds(const ToolParams &, const QString &text) const
{
    QSet<QString> ids;
    const QString prefix = QStringLiteral("- id=");
    const QString summaryMark = QStringLiteral("｜summary=");
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The header and closing line lack the prefix, and a row whose file has no summary lacks
        // the mark, so neither adds an id.
        if (!line.startsWith(prefix) || !line.contains(summaryMark))
            continue;
        // For "- id=a1｜name=x｜summary=y" the prefix is 5 long and the first separator stands at 7,
        // so two characters from position 5 give "a1".
        const qsizetype end = line.indexOf(QStringLiteral("｜"), prefix.size());
        ids.insert(line.mid(prefix.size(), end < 0 ? -1 : end - prefix.size()));
    }
    return ids;
}

} // namespace zelvo
