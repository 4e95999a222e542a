/*
 * Asks a model for new file names and turns its reply into entries that fit a byte limit, plus a
 * list of files left without one. rename builds the request, awaits the reply and gives it to
 * parse, which matches each suggestion to an item by id and sends it through usableSuggestion.
 * There is no rule-based fallback: a missing provider and an unreadable reply throw, and
 * exceptions from the provider pass through.
 */
#include "kit/skills/smart_rename_skill.h"

#include "kit/ai_providers/client/model_provider.h"
#include "kit/ai_providers/model_request.h"
#include "kit/base/file_name_component.h"
#include "kit/skills/rename_resolver.h"
#include "kit/skills/skill_text.h"
#include "kit/skills/template_rename_skill.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QTextBoundaryFinder>

namespace zelvo {

namespace {

// Extensions are excluded here because usableSuggestion passes the item's own to ensureExtension.
// The keys "items", "fileRefId" and "suggestedName" are those parse reads.
const char *const kSmartRenamePrompt =
    "你是文件智能重命名助手。给定一批文件及其元数据，为每个文件建议一个简洁、有意义的新文件名（不含扩展名，系统会自动补回）。\n"
    "要求：① 反映内容主题；② 保持简洁（简体中文 <30 字；English 不超过 8 个词）；③ 不用 / : 等路径非法字符。\n"
    "严格只输出 JSON：{\"items\":[{\"fileRefId\":\"原id\",\"suggestedName\":\"新名字\"}]}，不要任何额外文字。";

// The longest start of `text` that fits in `budget` bytes of UTF-8, cut between characters.
QString smartRenameFitting(const QString &text, qsizetype budget)
{
    if (text.toUtf8().size() <= budget)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype fitting = 0;
    qsizetype bytes = 0;
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        const qsizetype clusterBytes = QStringView(text).mid(start, end - start).toUtf8().size();
        // Stops at the first character that does not fit whole: "日本語" takes 9 bytes, so a budget
        // of 7 keeps "日本" (6 bytes). When even the first is too large, the result is empty.
        if (bytes + clusterBytes > budget)
            break;
        bytes += clusterBytes;
        fitting = end;
        start = end;
    }
    return text.left(fitting);
}

} // namespace

QString SmartRenameSkill::systemPrompt()
{
    return QString::fromUtf8(kSmartRenamePrompt);
}

QString SmartRenameSkill::userText(const RenameContext &context)
{
    QStringList lines;
    lines.reserve(context.items.size());
    for (const RenameItem &item : context.items)
        lines.append(line(item));
    return QStringLiteral("空间：") + context.spaceName + QStringLiteral("\n文件：\n") + lines.join(u'\n');
}

ModelRequest SmartRenameSkill::buildRequest(const RenameContext &context)
{
    return ModelRequest::make(systemPrompt(), userText(context), true, {}, 0.0, ModelReasoningIntent::StructuredAction,
                              ModelFeatureTag::Rename, LocaleProvider::canonical(context.languageAnchor));
}

QString SmartRenameSkill::line(const RenameItem &item)
{
    QStringList parts;
    parts << QStringLiteral("id=") + item.fileRefId << QStringLiteral("名=") + item.currentName
          << QStringLiteral("类型=") + fileTypeRawValue(item.type);
    if (item.topic && !item.topic->isEmpty())
        parts << QStringLiteral("主题=") + *item.topic;
    if (item.purpose && !item.purpose->isEmpty())
        parts << QStringLiteral("用途=") + *item.purpose;
    if (item.summary && !item.summary->isEmpty())
        parts << QStringLiteral("摘要=") + skilltext::firstCharacters(*item.summary, lineSummaryLimit);
    return QStringLiteral("- ") + parts.join(u' ');
}

QString SmartRenameSkill::usableSuggestion(const QString &suggestedName, const std::optional<QString> &ext)
{
    // Controls go first, so that a name of spaces and line breaks cleans to nothing like one of spaces alone.
    const QString cleaned = RenameResolver::cleanName(fileNameComponentWithoutControls(suggestedName));
    if (cleaned.isEmpty())
        return QString();
    const QString name = TemplateRenameSkill::ensureExtension(cleaned, ext);
    if (name.toUtf8().size() <= maximumFileNameBytes)
        return name;
    // Too long for a file name: the part before the extension gives way, so the file keeps its type.
    const std::optional<QString> extension = RenameResolver::pathExtension(name);
    // With no extension, or one that leaves no byte for a stem, the name is cut as a whole.
    if (!extension || extension->toUtf8().size() + 1 >= maximumFileNameBytes)
        return RenameResolver::cleanName(smartRenameFitting(name, maximumFileNameBytes));
    // The stem is split off in UTF-16 units, while the limit below is counted in UTF-8 bytes; the
    // 1 stands for the dot in both. For "pdf" the stem may take the limit less 4 bytes.
    const QString stem = name.left(name.size() - extension->size() - 1);
    const QString fitted = RenameResolver::cleanName(
        smartRenameFitting(stem, maximumFileNameBytes - extension->toUtf8().size() - 1));
    // The stem is cleaned again because the cut gives it a new end. If nothing remains, the
    // suggestion is dropped, not reduced to a bare extension.
    return fitted.isEmpty() ? QString() : fitted + u'.' + *extension;
}

std::optional<RenameProposal> SmartRenameSkill::parse(const QString &reply, const QList<RenameItem> &items)
{
    const std::optional<QJsonObject> root = skilltext::bracedObject(reply);
    if (!root)
        return std::nullopt;
    const QJsonValue itemsValue = root->value(QLatin1String("items"));
    if (!itemsValue.isArray())
        return std::nullopt;
    const QJsonArray elements = itemsValue.toArray();
    // One element that is not an object spoils the whole reply, whereas an object with missing or
    // unusable values is only passed over below. An empty array is a valid reply that skips every
    // file.
    for (const QJsonValue &element : elements) {
        if (!element.isObject())
            return std::nullopt;
    }

    // The pointers refer into `items`, which must not change while the map is in use. If two items
    // share an id, the later one is found.
    QHash<QString, const RenameItem *> itemById;
    itemById.reserve(items.size());
    for (const RenameItem &item : items)
        itemById.insert(item.fileRefId, &item);

    RenameProposal proposal;
    // `seen` holds ids whose suggestion was examined, `named` only those that received a name; the
    // difference between them ends up among the skipped.
    QSet<QString> seen;
    QSet<QString> named;
    for (const QJsonValue &value : elements) {
        const QJsonObject element = value.toObject();
        const QJsonValue id = element.value(QLatin1String("fileRefId"));
        const QJsonValue suggested = element.value(QLatin1String("suggestedName"));
        if (!id.isString() || !suggested.isString() || suggested.toString().isEmpty())
            continue;
        const QString fileRefId = id.toString();
        const RenameItem *item = itemById.value(fileRefId);
        if (!item || seen.contains(fileRefId))
            continue;
        // Marked before the name is checked, so a first suggestion that cleans to nothing uses up
        // the id and a later one is ignored. An empty string never gets this far and does not
        // block a later suggestion.
        seen.insert(fileRefId);
        const QString newName = usableSuggestion(suggested.toString(), item->ext);
        if (newName.isEmpty())
            continue;
        named.insert(fileRefId);
        proposal.entries.append({fileRefId, item->currentName, newName});
    }
    // Follows the order of the items and also covers files whose suggestion proved unusable.
    for (const RenameItem &item : items) {
        if (!named.contains(item.fileRefId))
            proposal.skipped.append({item.fileRefId, SkippedReason::NotSuggested});
    }
    return proposal;
}

QCoro::Task<RenameProposal> SmartRenameSkill::rename(RenameContext context, std::stop_token stop)
{
    if (context.items.isEmpty())
        co_return RenameProposal{};
    if (!context.provider)
        throw ModelProviderError::of(ModelProviderError::Case::NotConfigured);
    const ModelRequest request = buildRequest(context);
    const QString reply = co_await context.provider->complete(request, {}, stop);
    std::optional<RenameProposal> proposal = parse(reply, context.items);
    if (!proposal)
        throw ModelProviderError::responseDefect(ResponseDefect::RenameParsing);
    co_return std::move(*proposal);
}

} // namespace zelvo
