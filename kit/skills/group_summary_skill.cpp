/*
 * Asks the model for one sentence about a group and reads it out of the JSON reply. `generate`
 * wraps `generateReportingFailure`, which builds the request through `buildRequest`, awaits the
 * provider and hands the reply to `parse`. The steps around the call are static and share no
 * state, so they can be run without a provider.
 */
#include "kit/skills/group_summary_skill.h"

#include "kit/ai_providers/client/model_provider.h"
#include "kit/ai_providers/model_request.h"
#include "kit/skills/skill_text.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

namespace zelvo {

namespace {

// The key "summary" must stay the same as the one `parse` looks up. The length bounds are only
// requested here; nothing later enforces them.
const char *const kGroupSummaryPrompt =
    "你是文件整理助手。给定一个文件组的组名和成员清单（部分成员附内容摘要），用一句简短陈述句概括这组文件共同是什么"
    "（简体中文 40 字以内；English 不超过 20 个词）。严格只输出 JSON：{\"summary\":\"一句话组简介\"}。只输出 JSON。";

} // namespace

QString GroupSummarySkill::systemPrompt()
{
    return QString::fromUtf8(kGroupSummaryPrompt);
}

QString GroupSummarySkill::memberLine(const Member &member)
{
    // A 300-character summary contributes its first 120 characters; a member without one is listed
    // by name alone.
    QString line = QStringLiteral("- ") + member.name;
    if (member.aiSummary && !member.aiSummary->isEmpty())
        line += QStringLiteral("：") + skilltext::firstCharacters(*member.aiSummary, memberSummaryLimit);
    return line;
}

QString GroupSummarySkill::userText(const QString &groupName, const QList<Member> &members)
{
    QStringList lines;
    lines.reserve(members.size());
    for (const Member &member : members)
        lines.append(memberLine(member));
    return QStringLiteral("组名：") + groupName + QStringLiteral("\n成员：\n") + lines.join(u'\n');
}

ModelRequest GroupSummarySkill::buildRequest(const QString &groupName, const QList<Member> &members,
                                             CanonicalLanguage languageAnchor)
{
    // Every anchor other than English asks for Simplified Chinese, while the anchor itself is
    // passed on unchanged.
    const LLMOutputLanguage output = languageAnchor == CanonicalLanguage::English
        ? LLMOutputLanguage::English
        : LLMOutputLanguage::SimplifiedChinese;
    return ModelRequest::make(systemPrompt(), userText(groupName, members), true, {}, 0.0,
                              ModelReasoningIntent::Background, ModelFeatureTag::Summary,
                              LocaleProvider{output, languageAnchor});
}

std::optional<QString> GroupSummarySkill::parse(const QString &reply)
{
    const std::optional<QJsonObject> root = skilltext::bracedObject(reply);
    if (!root)
        return std::nullopt;
    // A missing key, a null and a number all fail the string test and end like a reply without an
    // object.
    const QJsonValue value = root->value(QLatin1String("summary"));
    if (!value.isString())
        return std::nullopt;
    const QString summary = value.toString().trimmed();
    if (summary.isEmpty())
        return std::nullopt;
    return summary;
}

// Arguments are taken by value, so the coroutine frame owns them and the shared pointer keeps the
// provider alive across the await.
QCoro::Task<GroupSummarySkill::Outcome>
GroupSummarySkill::generateReportingFailure(QString groupName, QList<Member> members,
                                            std::shared_ptr<ModelProvider> provider, CanonicalLanguage languageAnchor,
                                            std::stop_token stop) const
{
    if (!provider || !provider->isAvailable() || members.isEmpty())
        co_return Outcome{};
    const ModelRequest request = buildRequest(groupName, members, languageAnchor);
    QString reply;
    try {
        reply = co_await provider->complete(request, {}, std::move(stop));
    } catch (...) {
        // The exception has to be captured inside the handler; the pointer then keeps it alive for
        // the caller.
        co_return Outcome{std::nullopt, std::current_exception()};
    }
    // An unusable reply leaves both fields empty, so a set `failure` always means that the call
    // itself threw.
    co_return Outcome{parse(reply), nullptr};
}

QCoro::Task<std::optional<QString>> GroupSummarySkill::generate(QString groupName, QList<Member> members,
                                                                std::shared_ptr<ModelProvider> provider,
                                                                CanonicalLanguage languageAnchor,
                                                                std::stop_token stop) const
{
    const Outcome outcome = co_await generateReportingFailure(std::move(groupName), std::move(members),
                                                              std::move(provider), languageAnchor, std::move(stop));
    // The error is dropped here, so a caller that must tell a failed call from an unusable reply
    // needs `generateReportingFailure`.
    co_return outcome.summary;
}

} // namespace zelvo
