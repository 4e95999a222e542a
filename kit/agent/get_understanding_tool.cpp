/*
 * Renders the stored understanding of requested files as text and later recovers file ids from
 * that same text. run validates the parameters, indexes the context's records by id and joins one
 * block per id with blank lines. A found file's block starts with "[id]", and its second line, if
 * there is one, is content or the placeholder for a missing understanding. disclosedRefIds parses
 * this layout, so the separator, the bracketed id and the placeholder must change on both sides
 * together.
 */
#include "kit/agent/get_understanding_tool.h"

#include "kit/agent/agent_limits.h"
#include "kit/agent/agent_sanitize.h"
#include "kit/agent/file_facts.h"
#include "kit/agent/read_context.h"
#include "kit/agent/read_tool_params.h"
#include "kit/agent/strict_json_error.h"

#include <QHash>
#include <QSet>

#include <nlohmann/json.hpp>

namespace zelvo {

namespace {

/// The text that stands for a file whose understanding does not exist yet.
const char16_t getUnderstandingMissing[] = u"理解未生成";

QString getUnderstandingClip(const QString &text)
{
    return AgentSanitize::clip(text, AgentLimits::fieldClip);
}

/// "用途=…｜主题=…｜…", empty when the understanding has nothing of these to show.
QString getUnderstandingParts(const UnderstandingFacts &facts)
{
    QStringList parts;
    if (facts.purpose && !facts.purpose->isEmpty())
        parts.append(QStringLiteral("用途=") + getUnderstandingClip(*facts.purpose));
    if (!facts.topic.isEmpty())
        parts.append(QStringLiteral("主题=") + getUnderstandingClip(facts.topic));
    // The list is joined before clipping, so fieldClip bounds the whole joined text and not each
    // entity; tags work the same way.
    if (!facts.entities.isEmpty())
        parts.append(QStringLiteral("实体=") + getUnderstandingClip(facts.entities.join(QStringLiteral("、"))));
    if (!facts.tags.isEmpty())
        parts.append(QStringLiteral("标签=") + getUnderstandingClip(facts.tags.join(QStringLiteral("、"))));
    if (facts.note && !facts.note->isEmpty())
        parts.append(QStringLiteral("备注=") + getUnderstandingClip(*facts.note));
    return parts.join(QStringLiteral("｜"));
}

QString getUnderstandingBlock(const QString &id, const ReadContext &context,
                              const QHash<QString, const FileRefRecord *> &records)
{
    const FileRefRecord *record = records.value(id);
    // The requested id matched no record, so it is clipped before being echoed. The block has a
    // single line, which makes disclosedRefIds pass over it.
    if (!record)
        return QStringLiteral("[") + getUnderstandingClip(id) + QStringLiteral("] 未找到");
    // The id is written unclipped because disclosedRefIds has to read it back whole.
    QString block = QStringLiteral("[") + id + QStringLiteral("] name=")
                    + getUnderstandingClip(FileFacts::of(*record).name);
    const auto understanding = context.understandings.constFind(id);
    // The file is known but has no understanding; the placeholder becomes the second line, where
    // disclosedRefIds looks for it.
    if (understanding == context.understandings.cend())
        return block + QLatin1Char('\n') + QString::fromUtf16(getUnderstandingMissing);
    const QString parts = getUnderstandingParts(*understanding);
    // With neither parts nor a summary the block stays at one line, so the file does not count as
    // disclosed.
    if (!parts.isEmpty())
        block += QLatin1Char('\n') + parts;
    if (understanding->summary && !understanding->summary->isEmpty()) {
        bool cut = false;
        // Sanitizing comes first, so the limit applies to the text that is really shown. The
        // truncation mark is appended afterwards and comes on top of summaryClip.
        block += QStringLiteral("\n摘要：")
                 + AgentSanitize::cut(AgentSanitize::sanitize(*understanding->summary), AgentLimits::summaryClip, &cut);
        if (cut)
            block += QStringLiteral("…[已截断]");
    }
    return block;
}

} // namespace

GetUnderstandingTool::Params GetUnderstandingTool::Params::read(const ToolParams &params)
{
    const nlohmann::json object = ReadToolParamReading::object(params, {"refIds"}, QStringLiteral("get_understanding"));
    const QString path = QStringLiteral("refIds");
    Params result{ReadToolParamReading::strings(ReadToolParamReading::required(object, "refIds", QString()), path)};
    if (result.refIds.isEmpty()) {
        throw StrictJsonError(StrictJsonError::Kind::DataCorrupted, QString(),
                              QStringLiteral("get_understanding.refIds 恒空（[]）——畸形拒收"));
    }
    // A set drops repeats, so a smaller size reveals them: ["a", "b", "a"] gives 2 against 3 and
    // is refused.
    if (QSet<QString>(result.refIds.cbegin(), result.refIds.cend()).size() != result.refIds.size()) {
        throw StrictJsonError(StrictJsonError::Kind::DataCorrupted, QString(),
                              QStringLiteral("get_understanding.refIds 含重复 id——拒收，不静默放大"));
    }
    return result;
}

const ReadToolMetadata &GetUnderstandingTool::metadata() const
{
    // Both statics are built on the first call, cap first because metadata's texts use it. The
    // returned reference stays valid for the rest of the program.
    static const QString cap = QString::number(AgentLimits::understandingCap);
    static const ReadToolMetadata metadata{
        QStringLiteral("get_understanding"),
        QStringLiteral("读文件理解"),
        QStringLiteral("按文件 id 读 AI 理解全文（用途/主题/实体/标签/备注+内容摘要全文），回答内容级问题用它；一次最多 ")
            + cap + QStringLiteral(" 个 id（id 先用 query_cards 拿）"),
        JSONSchema::object({{QStringLiteral("refIds"),
                             JSONSchema::array(JSONSchema::string(QStringLiteral("文件 id")),
                                               QStringLiteral("要读取理解的文件 id 列表（非空，超 ") + cap
                                                   + QStringLiteral(" 个截前 ") + cap + QStringLiteral("）"))}},
                           {QStringLiteral("refIds")}),
        true,
    };
    return metadata;
}

QString GetUnderstandingTool::run(const ToolParams &params, const ReadContext &context) const
{
    const Params read = Params::read(params);
    QHash<QString, const FileRefRecord *> records;
    records.reserve(context.records.size());
    // The hash stores pointers into context.records and lives only for this call. If two records
    // share an id, the later one replaces the earlier.
    for (const FileRefRecord &record : context.records)
        records.insert(record.id, &record);
    QStringList blocks;
    // Ids over the cap are not an error: with a cap of 10, 12 ids give 10 blocks in request order
    // and a closing note that 2 were left out.
    const qsizetype shown = std::min<qsizetype>(read.refIds.size(), AgentLimits::understandingCap);
    for (qsizetype i = 0; i < shown; ++i)
        blocks.append(getUnderstandingBlock(read.refIds.at(i), context, records));
    if (read.refIds.size() > AgentLimits::understandingCap) {
        blocks.append(QStringLiteral("（仅读取前 ") + QString::number(AgentLimits::understandingCap)
                      + QStringLiteral(" 个，其余 ") + QString::number(read.refIds.size() - AgentLimits::understandingCap)
                      + QStringLiteral(" 个略）"));
    }
    return blocks.join(QStringLiteral("\n\n"));
}

QSet<QString> GetUnderstandingTool::disclosedRefIds(const ToolParams &, const QString &text) const
{
    QSet<QString> ids;
    for (const QString &block : text.split(QStringLiteral("\n\n"))) {
        const QStringList lines = block.split(QLatin1Char('\n'));
        // Skips one-line blocks, which are unknown ids, files with nothing to show and the closing
        // note about the cap, as well as blocks holding just the placeholder.
        if (lines.size() < 2 || lines.at(1) == QString::fromUtf16(getUnderstandingMissing))
            continue;
        const QString &first = lines.first();
        const qsizetype close = first.indexOf(QLatin1Char(']'));
        if (!first.startsWith(QLatin1Char('[')) || close < 0)
            continue;
        // The id lies between the brackets: in "[a1] name=x" the bracket closes at 3, so mid(1, 2)
        // gives "a1".
        ids.insert(first.mid(1, close - 1));
    }
    return ids;
}

} // namespace zelvo
