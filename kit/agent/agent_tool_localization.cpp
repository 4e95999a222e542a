/*
 * Maps tool ids and text keys to the display names and summaries of the agent's tools, all drawn
 * from one constant table. A caller with a tool id goes through keys() to a pair of keys, then
 * through sourceText() to the Chinese source text, which the given KitTextContext turns into the
 * text to show. Ids outside the table fall back to the texts the caller passes in. The lookup by
 * key is plain arithmetic, so the order of the table's rows has to follow the order of the keys.
 */
#include "kit/agent/agent_tool_localization.h"

#include "kit/agent/agent_limits.h"

#include <array>

namespace zelvo {

using ToolTextKey = AgentToolLocalization::Key;

namespace {

// One tool with its two keys and two source texts. The pointers refer to string literals, so
// sourceText() can hand them out without a copy or an owner.
struct ToolTextRow
{
    const char *toolId;
    ToolTextKey displayNameKey;
    const char *displayName;
    ToolTextKey summaryKey;
    const char *summary;
};

// The source texts are the lookup keys; lupdate collects them from here. Rows in the order of the keys.
constexpr std::array<ToolTextRow, 17> toolTextRows{{
    {"group-into", ToolTextKey::GroupIntoDisplayName, QT_TRANSLATE_NOOP("Kit", "归为一组"), ToolTextKey::GroupIntoSummary,
     QT_TRANSLATE_NOOP("Kit", "把选定的文件拢成一个新组（增量，不动其它卡和已有组）")},
    {"count", ToolTextKey::CountDisplayName, QT_TRANSLATE_NOOP("Kit", "数一数"), ToolTextKey::CountSummary,
     QT_TRANSLATE_NOOP("Kit", "数一数命中多少个文件，只回一句信息、不改画布")},
    {"partition", ToolTextKey::PartitionDisplayName, QT_TRANSLATE_NOOP("Kit", "重新分组"), ToolTextKey::PartitionSummary,
     QT_TRANSLATE_NOOP("Kit", "把文件按类型/扩展名/修改时间重新分组（全量重分区）。带 parentGroupId 参数=「规则细分此组」：只对该组成员分桶并建成它的子组（组 id 先用 list_groups 查）")},
    {"relocate", ToolTextKey::RelocateDisplayName, QT_TRANSLATE_NOOP("Kit", "归位"), ToolTextKey::RelocateSummary,
     QT_TRANSLATE_NOOP("Kit", "把散落的卡片安置进语义贴合的既有组或框架（放不进则保持原样），不动已有组结构；「归位/放进组里/收拾散卡」走这里，推倒重建式整理不走这里")},
    {"smart-organize", ToolTextKey::SmartOrganizeDisplayName, QT_TRANSLATE_NOOP("Kit", "智能整理"), ToolTextKey::SmartOrganizeSummary,
     QT_TRANSLATE_NOOP("Kit", "用 AI 理解文件内容，按事情/主题归类成分组提案，到面板审阅后才落地；「按语义/主题/内容帮我分组、智能整理」走这里，按类型/扩展名/时间的确定性分组走 partition，安置散卡进既有组走 relocate。scope 三分：scope=wholeSpace 且省略 groupId=「智能整理」全空间重建；scope=currentSelection/predicate 且省略 groupId=「智能分桶」只把选中/筛出的这些文件分成组（范围外文件不动）；带 groupId 参数：普通组=细分为子组；流程框架=把 scope 指定的文件按内容提议放入已有列：currentSelection/predicate 处理所选/筛出文件（可在框架外），省略 input；wholeSpace 仅处理框架直属文件，input 默认 unsorted（未分列）或 all（全部直属文件）。参考列名及各列已有文件示例，示例不移动；缺理解时给显式补理解出口，不新增列，逐条审阅后落地；日历不支持 AI 排期（组 id 先用 list_groups 查）")},
    {"template-rename", ToolTextKey::TemplateRenameDisplayName, QT_TRANSLATE_NOOP("Kit", "按模板批量重命名"), ToolTextKey::TemplateRenameSummary,
     QT_TRANSLATE_NOOP("Kit", "用占位符模板给命中文件批量改名，产出待审提案到面板（不直接改名）；占位符：{name}原名/{n}序号/{n:03}补零序号/{date}修改日期/{type}类型/{topic}主题/{purpose}用途，可混字面文本——「按 日期-主题 重命名」→ template=\"{date}-{topic}\"。用户没给模板、要 AI 起名走 smart-rename")},
    {"smart-rename", ToolTextKey::SmartRenameDisplayName, QT_TRANSLATE_NOOP("Kit", "智能重命名"), ToolTextKey::SmartRenameSummary,
     QT_TRANSLATE_NOOP("Kit", "用 AI 读文件理解（主题/用途/摘要）给命中文件起简洁有意义的新名字，产出待审提案到面板（不直接改名）；「帮我起名/智能重命名/名字改得有意义」走这里，用户给了明确模板或格式走 template-rename")},
    {"smart-group-rename", ToolTextKey::SmartGroupRenameDisplayName, QT_TRANSLATE_NOOP("Kit", "智能重命名组"), ToolTextKey::SmartGroupRenameSummary,
     QT_TRANSLATE_NOOP("Kit", "让 AI 按成员内容给某个**组**起更贴切的名字，建议名会预填进组名编辑框等用户确认（不改文件名；改文件名走 smart-rename）；组 id 先用 list_groups 查")},
    {"search", ToolTextKey::SearchDisplayName, QT_TRANSLATE_NOOP("Kit", "搜索"), ToolTextKey::SearchSummary,
     QT_TRANSLATE_NOOP("Kit", "找出符合条件的文件：在画布上高亮命中卡并报数，只读、不改画布不碰文件；「找一下/搜一搜/哪些文件是…」走这里，只要数量不要高亮走 count")},
    {"file-action", ToolTextKey::FileActionDisplayName, QT_TRANSLATE_NOOP("Kit", "打开、预览或定位"), ToolTextKey::FileActionSummary,
     QT_TRANSLATE_NOOP("Kit", "对文件执行只读动作：open 用系统默认应用打开，preview 在白板内预览，reveal 在 Finder 中定位；singular 必填，predicate 多命中必须带非空核心 query")},
    {"group-visibility", ToolTextKey::GroupVisibilityDisplayName, QT_TRANSLATE_NOOP("Kit", "展开或折叠组"), ToolTextKey::GroupVisibilitySummary,
     QT_TRANSLATE_NOOP("Kit", "展开或折叠画布组；groups.all 作用于全部组，groups.groupIds 作用于指定组；按名字指称时先用 list_groups 查组 id；ScopeSpec 固定 wholeSpace")},
    {"group-stow", ToolTextKey::GroupStowDisplayName, QT_TRANSLATE_NOOP("Kit", "收纳或恢复组位"), ToolTextKey::GroupStowSummary,
     QT_TRANSLATE_NOOP("Kit", "收纳全部画布组，或把仍在收纳态的组恢复原位；direction 只允许 stowAll、restorePositions；ScopeSpec 固定 wholeSpace")},
    {"move-to-slot", ToolTextKey::MoveToSlotDisplayName, QT_TRANSLATE_NOOP("Kit", "移入阶段"), ToolTextKey::MoveToSlotSummary,
     QT_TRANSLATE_NOOP("Kit", "把 scope 内的文件移入某个流程框架的某个阶段：groupId=框架 id，slot=阶段 id（也可填阶段名，或 \"unsorted\"=未分列区），两者取自组数据节或 list_groups 披露的 id；不在该框架里的文件会被移入该框架并落到该阶段末尾；用户选中了文件就用 currentSelection；日历框架的 slot 填具体 YYYY-MM-DD（可在当前视窗外），unsorted 取消安排；日期只属于本空间放置，不改文件属性")},
    {"slot-partition", ToolTextKey::SlotPartitionDisplayName, QT_TRANSLATE_NOOP("Kit", "按规则分阶段"), ToolTextKey::SlotPartitionSummary,
     QT_TRANSLATE_NOOP("Kit", "对某个流程框架按一组「谓词→阶段」规则做确定性分阶段：groupId=框架 id，rules=[{slot:阶段 id 或阶段名, predicate:谓词}]（非空，按顺序首个命中生效，都不命中的文件留在原处），input=\"unsorted\"（默认，只处理未分列区）或 \"all\"（整个框架的直属文件）；scope 用 {\"wholeSpace\":{}}")},
    {"list_groups", ToolTextKey::ListGroupsDisplayName, QT_TRANSLATE_NOOP("Kit", "查组结构"), ToolTextKey::ListGroupsSummary,
     QT_TRANSLATE_NOOP("Kit", "列出当前空间的全部组：组 id、名字、直接卡数、子组数、全部成员数、用户意图、AI 简介，外加散卡数；要按组查文件/统计前先用它拿组 id")},
    {"query_cards", ToolTextKey::QueryCardsDisplayName, QT_TRANSLATE_NOOP("Kit", "查文件"), ToolTextKey::QueryCardsSummary,
     QT_TRANSLATE_NOOP("Kit", "按谓词或组 id 查文件，返回总数与文件行（可选字段投影、limit 条数；limit=0 只要总数=纯统计）；组 id 先用 list_groups 拿")},
    {"get_understanding", ToolTextKey::GetUnderstandingDisplayName, QT_TRANSLATE_NOOP("Kit", "读文件理解"), ToolTextKey::GetUnderstandingSummary,
     QT_TRANSLATE_NOOP("Kit", "按文件 id 读 AI 理解全文（用途/主题/实体/标签/备注+内容摘要全文），回答内容级问题用它；一次最多 %lld 个 id（id 先用 query_cards 拿）")},
}};

// Finds a key's row without searching, which works only while the keys are numbered from 0 in
// pairs, display name before summary, in row order.
const ToolTextRow &toolTextRow(ToolTextKey key)
{
    // Both keys of a pair give the same row: 2 / 2 and 3 / 2 are both 1, the row of "count".
    const auto index = size_t(key) / 2;
    // Checked only in builds with assertions. The 17 rows cover keys 0 to 33; a key added without
    // its row would index past the table.
    Q_ASSERT(index < toolTextRows.size());
    return toolTextRows[index];
}

} // namespace

// Built on the first call and kept for the rest of the program, so the reference stays valid.
// Holds 34 keys, each tool's display name followed by its summary.
const QList<AgentToolLocalization::Key> &AgentToolLocalization::allKeys()
{
    static const QList<Key> keys = [] {
        QList<Key> result;
        for (const ToolTextRow &row : toolTextRows)
            result << row.displayNameKey << row.summaryKey;
        return result;
    }();
    return keys;
}

// Built once like allKeys() and in the same tool order, so the id at position n belongs to the
// keys at 2n and 2n + 1.
const QList<QString> &AgentToolLocalization::toolIds()
{
    static const QList<QString> ids = [] {
        QList<QString> result;
        for (const ToolTextRow &row : toolTextRows)
            result << QString::fromLatin1(row.toolId);
        return result;
    }();
    return ids;
}

const char *AgentToolLocalization::sourceText(Key key)
{
    const ToolTextRow &row = toolTextRow(key);
    // Whatever is not the row's display name key is taken for its summary key. A row out of place
    // would therefore give another tool's text without any error.
    return key == row.displayNameKey ? row.displayName : row.summary;
}

// The match is exact, including case and the difference between "-" and "_". An empty result is
// how the presentation functions learn that a tool is not in the table.
std::optional<AgentToolLocalization::ToolKeys> AgentToolLocalization::keys(QStringView toolId)
{
    for (const ToolTextRow &row : toolTextRows) {
        if (toolId == QLatin1StringView(row.toolId))
            return ToolKeys{row.displayNameKey, row.summaryKey};
    }
    return std::nullopt;
}

// Passes no values along, so the %lld in the summary of "get_understanding" is not filled in here;
// presentationSummary() does that.
QString AgentToolLocalization::localized(Key key, const KitTextContext &context)
{
    return context.text(sourceText(key));
}

// For an id outside the table, `ownDisplayName` comes back unchanged and is not looked up as a
// source text.
QString AgentToolLocalization::presentationDisplayName(QStringView toolId, const QString &ownDisplayName,
                                                       const KitTextContext &context)
{
    const std::optional<ToolKeys> found = keys(toolId);
    return found ? localized(found->displayName, context) : ownDisplayName;
}

QString AgentToolLocalization::presentationSummary(QStringView toolId, const QString &ownSummary,
                                                   const KitTextContext &context)
{
    const std::optional<ToolKeys> found = keys(toolId);
    if (!found)
        return ownSummary;
    // This is the one text with a placeholder. The number comes from the limit itself, now 10, so
    // a new limit shows up in the summary without a change to the source text, which is also the
    // translation key. The cast gives %lld the 64-bit integer it stands for.
    if (found->summary == Key::GetUnderstandingSummary)
        return context.format(sourceText(found->summary), {qint64(AgentLimits::understandingCap)});
    return localized(found->summary, context);
}

} // namespace zelvo
