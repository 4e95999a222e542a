/*
 * Builds a prompt from a group's details, sends it to the model and turns the reply into one short
 * name. suggestName checks the provider, builds the request, awaits the reply and hands it to
 * parse; a reply that parse cannot use becomes an exception. The coroutine holds its Context by
 * value, so the provider and the texts stay alive while it is suspended.
 */
#include "kit/skills/smart_group_name_skill.h"

#include "kit/ai_providers/client/model_provider.h"
#include "kit/ai_providers/model_provider_error.h"
#include "kit/ai_providers/model_request.h"
#include "kit/skills/skill_text.h"

#include <QJsonObject>
#include <QJsonValue>

namespace zelvo {

namespace {

// The JSON shape asked for here and the key read in parse belong together: "name" has to change in
// both or in neither.
const char *const kGroupNamePrompt =
    "你是文件分组命名助手。给定一个组的成员文件画像，为这个组起一个更贴切的名字。\n"
    "要求：① 反映成员的共同事情/主题；② 使用常见、自然的短语（简体中文 12 字以内；English 不超过 6 个词）；③ "
    "不用斜杠、冒号等路径非法字符。\n"
    "严格只输出 JSON：{\"name\":\"新组名\"}，不要任何额外文字。";

LLMOutputLanguage groupNameOutputLanguage(CanonicalLanguage anchor)
{
    // Any anchor other than English asks for Simplified Chinese.
    return anchor == CanonicalLanguage::English ? LLMOutputLanguage::English : LLMOutputLanguage::SimplifiedChinese;
}

} // namespace

QString SmartGroupNameSkill::systemPrompt()
{
    return QString::fromUtf8(kGroupNamePrompt);
}

QString SmartGroupNameSkill::userText(const Context &context)
{
    QStringList lines;
    lines << QStringLiteral("空间：") + context.spaceName << QStringLiteral("组当前名：") + context.currentName;
    if (context.note && !context.note->isEmpty())
        lines << QStringLiteral("用户备注：") + *context.note;
    lines << QStringLiteral("成员：");
    lines << context.memberLines;
    return lines.join(u'\n');
}

ModelRequest SmartGroupNameSkill::buildRequest(const Context &context)
{
    const LocaleProvider locale{groupNameOutputLanguage(context.languageAnchor), context.languageAnchor};
    return ModelRequest::make(systemPrompt(), userText(context), true, {}, 0.0, ModelReasoningIntent::StructuredAction,
                              ModelFeatureTag::Groupname, locale);
}

std::optional<QString> SmartGroupNameSkill::parse(const QString &reply, LLMOutputLanguage outputLanguage)
{
    const std::optional<QJsonObject> root = skilltext::bracedObject(reply);
    if (!root)
        return std::nullopt;
    const QJsonValue value = root->value(QLatin1String("name"));
    if (!value.isString())
        return std::nullopt;
    // One line: line feeds (and any other control a model may send) become spaces before the ends are trimmed.
    const QString name = skilltext::fromReply(value.toString()).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    // The prompt's limits are only a request to the model; this cut is what enforces a length. It
    // counts characters, not words, so a 30-character Chinese name keeps its first 24.
    return skilltext::firstCharacters(name, outputLanguage == LLMOutputLanguage::English ? englishNameLimit
                                                                                          : nameLimit);
}

QCoro::Task<QString> SmartGroupNameSkill::suggestName(Context context, std::stop_token stop) const
{
    if (!context.provider)
        throw ModelProviderError::of(ModelProviderError::Case::NotConfigured);
    const ModelRequest request = buildRequest(context);
    const QString reply = co_await context.provider->complete(request, {}, std::move(stop));
    // The language is taken from the request that was sent, so the length limit matches the
    // language the model was asked for.
    std::optional<QString> name = parse(reply, request.outputLanguage());
    if (!name)
        throw ModelProviderError::responseDefect(ResponseDefect::GroupNameParsing);
    co_return std::move(*name);
}

} // namespace zelvo
