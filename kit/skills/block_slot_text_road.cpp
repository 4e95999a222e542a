/*
 * Places the files the decisions left open by asking the text model in batches and turning each
 * strict JSON reply into proposal items. `placeByText` builds and sends a request,
 * `textRoadDecode` checks the shape of the reply, and `placeByText` then checks its content
 * against the batch before adding the first item. One column table serves all batches, both as
 * part of the request and as the list of accepted answers. Errors leave as exceptions, so the
 * outcome gathered by earlier batches is lost with them.
 */
#include "kit/skills/block_slot_service.h"

#include "kit/ai_providers/client/model_provider.h"
#include "kit/ai_providers/model_request.h"
#include "kit/base/json_nesting.h"
#include "kit/skills/skill_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace zelvo {

namespace {

struct TextRoadPlacement
{
    QString id;
    QString column;
    QString reason;
};

[[noreturn]] void textRoadUnusable()
{
    throw ModelProviderError::of(ModelProviderError::Case::Unavailable);
}

// The reply read strictly: the whole text is the object, every key present with its type.
QList<TextRoadPlacement> textRoadDecode(const QString &reply)
{
    const QByteArray utf8 = reply.toUtf8();
    // Runs before the parser, so a reply refused here is never parsed.
    if (!jsonNestingWithin(std::string_view(utf8.constData(), size_t(utf8.size()))))
        textRoadUnusable();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        textRoadUnusable();
    // A missing key yields an undefined value, which fails the type test just as a wrong type
    // does; the three keys below rely on the same.
    const QJsonValue placements = document.object().value(QLatin1String("placements"));
    if (!placements.isArray())
        textRoadUnusable();
    QList<TextRoadPlacement> decoded;
    for (const QJsonValue &value : placements.toArray()) {
        if (!value.isObject())
            textRoadUnusable();
        const QJsonObject object = value.toObject();
        const QJsonValue id = object.value(QLatin1String("id"));
        const QJsonValue column = object.value(QLatin1String("column"));
        const QJsonValue reason = object.value(QLatin1String("reason"));
        // Only types are tested here. Blank reasons and unknown columns pass and are refused by
        // `placeByText`, which knows the columns.
        if (!id.isString() || !column.isString() || !reason.isString())
            textRoadUnusable();
        decoded.append({id.toString(), column.toString(), reason.toString()});
    }
    return decoded;
}

} // namespace

// `context` is held by reference across the `co_await`, so the caller must keep it alive until the
// task ends; the other arguments live in the coroutine frame.
QCoro::Task<BlockSlotService::TextOutcome> BlockSlotService::placeByText(QList<Pending> pending, QString blockId,
                                                                         QList<BlockConfig::Stage> stages,
                                                                         const BlockSlotContext &context,
                                                                         std::stop_token stop)
{
    TextOutcome outcome;
    QJsonObject columns;
    for (const BlockConfig::Stage &stage : stages)
        columns.insert(stage.id, stage.name);
    // Inserted last because `insert` replaces an equal key. Being in the table also lets "keep"
    // pass the column check on the reply.
    columns.insert(QString::fromUtf8(keepId), QStringLiteral("Keep the file in its original column."));

    // With 45 files the batches start at 0, 20 and 40, the last holding 5. With none the loop is
    // skipped and no provider is needed.
    for (qsizetype start = 0; start < pending.size(); start += textBatchSize) {
        const QList<Pending> batch = pending.mid(start, textBatchSize);
        if (stop.stop_requested())
            throw ModelRequestCancelled();
        // Tested per batch, since availability can change during an earlier await, and after the
        // stop test, so a cancelled run reports cancellation.
        if (!context.provider || !context.provider->isAvailable())
            throw ModelProviderError::of(ModelProviderError::Case::NotConfigured);

        QJsonArray files;
        for (const Pending &entry : batch)
            files.append(QJsonObject{{QStringLiteral("id"), entry.file.id}, {QStringLiteral("state"), entry.state}});
        const QJsonObject user{{QStringLiteral("columns"), columns}, {QStringLiteral("files"), files}};
        const ModelRequest request = ModelRequest::make(
            textSystemPrompt(), QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact)), true, {},
            std::nullopt, ModelReasoningIntent::StructuredAction, ModelFeatureTag::Organize,
            LocaleProvider::followingUI(context.languageAnchor));
        const QString reply = co_await context.provider->complete(request, {}, stop);
        // A stop may arrive while the reply is awaited; without this second test that reply would
        // still be used.
        if (stop.stop_requested())
            throw ModelRequestCancelled();

        const QList<TextRoadPlacement> placements = textRoadDecode(reply);
        if (placements.size() != batch.size())
            textRoadUnusable();
        QHash<QString, TextRoadPlacement> byId;
        for (const TextRoadPlacement &placement : placements)
            byId.insert(placement.id, placement);
        QSet<QString> batchIds;
        for (const Pending &entry : batch)
            batchIds.insert(entry.file.id);
        // For a batch of A and B, a reply of A and A passes the count but gives the set {A}, so it
        // is refused. The size comparison matters when the batch itself repeats an id, so ids must
        // be distinct within a batch.
        if (QSet<QString>(byId.keyBegin(), byId.keyEnd()) != batchIds || byId.size() != placements.size())
            textRoadUnusable();
        // The whole batch is checked before any item is added. An answer of "keep" needs a reason
        // too.
        for (const TextRoadPlacement &placement : placements) {
            if (!columns.contains(placement.column) || skilltext::isBlank(placement.reason))
                textRoadUnusable();
        }

        for (const Pending &entry : batch) {
            const TextRoadPlacement &placement = byId[entry.file.id];
            const auto slot = context.slots.constFind(entry.file.id);
            const bool inSlot = slot != context.slots.cend();
            // Naming the stage the card already has counts as unchanged only within this block;
            // the same stage id in another block is still a move.
            if (placement.column == QLatin1String(keepId)
                || (inSlot && slot->blockId == blockId && slot->stage == placement.column)) {
                ++outcome.unchanged;
                continue;
            }
            BlockSlotProposal::Item item;
            item.fileRefId = entry.file.id;
            item.fileName = entry.file.name;
            if (inSlot)
                item.sourceStage = slot->stage;
            item.targetStage = placement.column;
            // The cut comes first, so the limit of 500 counts characters of the reply as received.
            item.reason = skilltext::fromReply(skilltext::firstCharacters(placement.reason, textReasonLimit));
            item.model = QStringLiteral("text-model");
            // The recorded group wins over the block of the slot; with neither, the source group
            // stays unset.
            if (const auto group = context.cardGroups.constFind(entry.file.id); group != context.cardGroups.cend())
                item.sourceGroupId = *group;
            else if (inSlot)
                item.sourceGroupId = slot->blockId;
            outcome.items.append(item);
        }
    }
    co_return outcome;
}

} // namespace zelvo
