/*
 * Renders the groups of a read context as plain text for the model: a line of totals, one line per
 * group up to a cap, and a closing line when some were left out. Child counts are gathered over
 * all groups first, because a group holds only its parent's id. Each line is then built from the
 * group and its count, with lane details added for block kinds. Nothing is kept between runs.
 */
#include "kit/agent/list_groups_tool.h"

#include "kit/agent/agent_limits.h"
#include "kit/agent/agent_sanitize.h"
#include "kit/agent/read_context.h"
#include "kit/agent/read_tool_params.h"

#include <QHash>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace zelvo {

namespace {

// Bounds one free-text field, so that a long name, note or summary cannot swell the line. The ids
// of groups and stages are appended whole, since a cut id would no longer match.
QString listGroupsClip(const QString &text)
{
    return AgentSanitize::clip(text, AgentLimits::fieldClip);
}

/// "｜类型=…｜阶段：…｜未分列=N" of a flow or calendar block.
QString listGroupsLanes(const GroupProjection &group)
{
    // Any kind other than Flow is worded as a calendar, so a new block kind would need its own
    // branch here.
    QString text = group.kind == GroupRecord::Kind::Flow
                       ? QStringLiteral("｜类型=流程｜阶段：")
                       : QStringLiteral("｜类型=日历（move-to-slot 可安排 YYYY-MM-DD 或 unsorted；仅改变此放置）｜日期列：");
    QStringList stages;
    // A stage named Draft with id s1 and 3 members reads "Draft(id=s1)=3". A block without stages
    // leaves the list empty but still reports its unsorted count.
    for (const GroupProjection::StageProjection &stage : group.stages) {
        stages.append(listGroupsClip(stage.name) + QStringLiteral("(id=") + stage.id + QStringLiteral(")=")
                      + QString::number(stage.memberCount));
    }
    text += stages.join(QStringLiteral("、"));
    text += QStringLiteral("｜未分列=") + QString::number(group.unsortedCount);
    return text;
}

QString listGroupsLine(const GroupProjection &group, qsizetype childCount)
{
    QString line = QStringLiteral("- id=") + group.id + QStringLiteral("｜") + listGroupsClip(group.name)
                   + QStringLiteral("｜直接卡 ") + QString::number(group.directCardCount) + QStringLiteral("｜子组 ")
                   + QString::number(childCount) + QStringLiteral("｜成员 ")
                   + QString::number(group.memberRefIds.size());
    if (isBlock(group.kind))
        line += listGroupsLanes(group);
    if (group.parentId)
        line += QStringLiteral("｜父=") + listGroupsClip(*group.parentId);
    // A missing note and an empty one are treated alike: the label is left out altogether.
    if (group.note && !group.note->isEmpty())
        line += QStringLiteral("｜意图：") + listGroupsClip(*group.note);
    if (group.summary && !group.summary->isEmpty())
        line += QStringLiteral("｜简介：") + listGroupsClip(*group.summary);
    return line;
}

} // namespace

const ReadToolMetadata &ListGroupsTool::metadata() const
{
    // Built on the first call and shared afterwards, which keeps the returned reference valid.
    static const ReadToolMetadata metadata{
        QStringLiteral("list_groups"),
        QStringLiteral("查组结构"),
        QStringLiteral("列出当前空间的全部组：组 id、名字、直接卡数、子组数、全部成员数、用户意图、AI 简介，外加散卡数；"
                       "要按组查文件/统计前先用它拿组 id"),
        JSONSchema::object({}, {}),
        false,
    };
    return metadata;
}

QString ListGroupsTool::run(const ToolParams &params, const ReadContext &context) const
{
    ReadToolParamReading::object(params, {}, QStringLiteral("list_groups"));
    // Counts direct children only, keyed by parent id. Groups beyond the cap are counted too, so a
    // listed parent shows its true number. A group without children has no entry, and `value`
    // gives 0 for it.
    QHash<QString, qsizetype> childCounts;
    for (const GroupProjection &group : context.groups) {
        if (group.parentId)
            ++childCounts[*group.parentId];
    }
    QStringList lines;
    lines.append(QStringLiteral("组数=") + QString::number(context.groups.size()) + QStringLiteral("（散卡 ")
                 + QString::number(context.ungroupedRefIds.size()) + QStringLiteral(" 张）"));
    // If the cap were 50, 53 groups would give 50 lines and a closing line naming 3 omitted;
    // exactly 50 would give no closing line.
    const qsizetype shown = std::min<qsizetype>(context.groups.size(), AgentLimits::listGroupsCap);
    for (qsizetype i = 0; i < shown; ++i) {
        const GroupProjection &group = context.groups.at(i);
        lines.append(listGroupsLine(group, childCounts.value(group.id)));
    }
    if (context.groups.size() > AgentLimits::listGroupsCap) {
        lines.append(QStringLiteral("（仅列前 ") + QString::number(AgentLimits::listGroupsCap)
                     + QStringLiteral(" 组，其余 ") + QString::number(context.groups.size() - AgentLimits::listGroupsCap)
                     + QStringLiteral(" 组略）"));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace zelvo
