/*
 * Answers with the number of file ids in scope as one sentence. run() passes the size of the id
 * set to reply(), which has the plural text formatted; parameters and context are ignored.
 */
#include "kit/tools/count_tool.h"

#include "kit/vocabulary/kit_localization.h"

#include <QtGlobal>

namespace zelvo {

namespace {

// The macro only marks the literal for translation extraction; it stays the source text here.
const char *const countReplyText = QT_TRANSLATE_N_NOOP("Kit", "命中 %lld 张");

} // namespace

QString CountTool::reply(qint64 count)
{
    Q_ASSERT(count >= 0);
    return KitLocalization::formatPlural(countReplyText, count, {count});
}

const ToolMetadata &CountTool::descriptor()
{
    static const ToolMetadata metadata{
        .id = QStringLiteral("count"),
        .displayName = QStringLiteral("数一数"),
        .summary = QStringLiteral("数一数命中多少个文件，只回一句信息、不改画布"),
        .paramSchema = JSONSchema::object({}, {}),
        .effect = Effect::Message,
        .languageAnchorExempt = true,
    };
    return metadata;
}

QCoro::Task<SkillResult> CountTool::run(QSet<QString> fileRefIds, ToolParams, ToolContext) const
{
    co_return SkillResult::message(reply(fileRefIds.size()));
}

} // namespace zelvo
