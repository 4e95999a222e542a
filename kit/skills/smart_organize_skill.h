#pragma once

#include "kit/skills/organize_context.h"
#include "kit/skills/organize_proposal.h"

#include <QCoro/QCoroTask>

#include <QSet>

#include <optional>
#include <stop_token>

namespace zelvo {

class ModelRequest;

/// Asks a model to group a batch of files by meaning: a space or chosen cards into two levels, one group into flat
/// subgroups. Never fails: without a model, after a failed call or on an unreadable reply it groups by file type and
/// says why. Every proposal it returns has been calibrated against the request's items.
class SmartOrganizeSkill final
{
public:
    /// Runs on the calling thread's event loop; suspends only in the model call, which `stop` cancels (a cancelled
    /// call ends in the `modelCallFailed` fallback).
    static QCoro::Task<OrganizeProposal> organize(OrganizeContext context, std::stop_token stop = {});

    /// The request `organize` sends for a context with items.
    static ModelRequest buildRequest(const OrganizeContext &context);
    /// The user text of that request.
    static QString userText(const OrganizeContext &context);
    /// The mode's system prompt, before the output-language block.
    static QString systemPrompt(const OrganizeContext::OrganizeMode &mode);

    /// "- id=… 名=… 类型=…" and the present parts; values go in as stored.
    static QString line(const OrganizeItem &item);
    /// "yyyy-mm" of a time in nanoseconds since 1970, in UTC; none for none.
    static std::optional<QString> monthTag(std::optional<qint64> mtimeNanoseconds);
    /// The groups of a reply; none when the reply holds no JSON object. Names and summaries have their control
    /// characters made spaces.
    static std::optional<OrganizeProposal> parse(const QString &reply, const QSet<QString> &validIds);
    /// One level: the groups holding files, without parents; containers disappear.
    static OrganizeProposal flattened(const OrganizeProposal &proposal);
    /// The grouping by file type, calibrated, with the reason and the provider's error.
    static OrganizeProposal fallback(const OrganizeContext &context, OrganizeProposal::FallbackReason reason,
                                     std::optional<ModelProviderError> error);

    /// The most entities and summary characters one line carries.
    static constexpr int lineEntityLimit = 5;
    static constexpr qsizetype lineSummaryLimit = 120;
};

} // namespace zelvo
