/*
 * Gives skill tests a scripted model provider and short builders for items, so that they run
 * without a network. A call is stored first, then announced through the callbacks, then answered,
 * so a test can look at the requests afterwards. The printer at the end makes failed comparisons
 * of groups readable.
 */
#pragma once

#include "kit/ai_providers/client/model_provider.h"
#include "kit/skills/organize_item.h"
#include "kit/skills/organize_proposal.h"

#include <ostream>

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace zelvo::test {

/// A provider that records every request and answers from a script: replies in order, then the last one again.
class RecordingProvider final : public ModelProvider
{
public:
    using Answer = std::variant<QString, ModelProviderError>;

    explicit RecordingProvider(QList<Answer> answers = {}, bool available = true)
        : m_answers(std::move(answers)), m_available(available)
    {
    }

    bool isAvailable() const override { return m_available; }
    QCoro::Task<QString> complete(ModelRequest request, CommitCallback onRequestCommitted = {},
                                  std::stop_token stop = {}) override
    {
        Q_UNUSED(stop);
        // Stored before the callbacks run, so onCall gets 1 for the first call and can already
        // read that request.
        requests.append(request);
        if (onRequestCommitted)
            onRequestCommitted();
        if (onCall)
            onCall(requests.size());
        // Takes precedence over the script; without it the list of answers must hold at least one.
        if (respond)
            co_return respond(request);
        // With two answers, the third call reads index min(2, 1) = 1, the last one.
        const Answer &answer = m_answers.at(std::min<qsizetype>(requests.size() - 1, m_answers.size() - 1));
        if (const auto *error = std::get_if<ModelProviderError>(&answer))
            throw *error;
        co_return std::get<QString>(answer);
    }

    QList<ModelRequest> requests;
    /// Answers every call when set (it may throw).
    std::function<QString(const ModelRequest &)> respond;
    /// Called with the number of the call (from 1) before it answers.
    std::function<void(qsizetype)> onCall;

private:
    QList<Answer> m_answers;
    bool m_available;
};

// The type is not derived from the name: "a.png" is a Doc unless the caller passes Image.
inline OrganizeItem skillItem(const QString &id, const QString &name, FileType type = FileType::Doc)
{
    OrganizeItem item;
    item.fileRefId = id;
    item.name = name;
    item.type = type;
    return item;
}

inline QList<OrganizeItem> skillItems(const QStringList &ids)
{
    QList<OrganizeItem> items;
    for (const QString &id : ids)
        items.append(skillItem(id, id + QStringLiteral(".txt")));
    return items;
}

} // namespace zelvo::test

namespace zelvo {

// Must stay in this namespace, where GoogleTest finds it by argument-dependent lookup. A "-" marks
// an absent optional.
inline void PrintTo(const OrganizeProposal::Group &group, std::ostream *out)
{
    *out << "{" << group.id.toStdString() << " '" << group.name.toStdString() << "' ["
         << group.fileRefIds.join(QLatin1Char(',')).toStdString() << "] parent="
         << group.parentId.value_or(QStringLiteral("-")).toStdString()
         << " summary=" << group.summary.value_or(QStringLiteral("-")).toStdString() << "}";
}

} // namespace zelvo
