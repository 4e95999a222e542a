#pragma once

#include "kit/base/canonical_language.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <stop_token>

namespace zelvo {

class ModelProvider;
class ModelRequest;

/// Asks the text model for one sentence on what a group's files have in common, from the members' names and their AI
/// summaries. Never throws: a request never sent and a reply without a usable summary give neither a summary nor a
/// failure, a failed call gives its error.
class GroupSummarySkill final
{
public:
    /// One member as the request describes it.
    struct Member
    {
        /// The member file's display name.
        QString name;
        /// The file's AI summary.
        std::optional<QString> aiSummary;
        friend bool operator==(const Member &, const Member &) = default;
    };

    /// What one generation gives.
    struct Outcome
    {
        std::optional<QString> summary;
        /// The provider's error (cancellation included), when the call failed.
        std::exception_ptr failure;
    };

    GroupSummarySkill() = default;

    /// Nothing is asked without a provider, with one that is not available, or without members.
    QCoro::Task<Outcome> generateReportingFailure(QString groupName, QList<Member> members,
                                                  std::shared_ptr<ModelProvider> provider,
                                                  CanonicalLanguage languageAnchor, std::stop_token stop = {}) const;
    /// The same without the failure.
    QCoro::Task<std::optional<QString>> generate(QString groupName, QList<Member> members,
                                                 std::shared_ptr<ModelProvider> provider,
                                                 CanonicalLanguage languageAnchor, std::stop_token stop = {}) const;

    /// The request sent for members that are not empty.
    static ModelRequest buildRequest(const QString &groupName, const QList<Member> &members,
                                     CanonicalLanguage languageAnchor);
    static QString systemPrompt();
    static QString userText(const QString &groupName, const QList<Member> &members);
    /// "- " and the name, then "：" and the first `memberSummaryLimit` characters of a summary that is not empty.
    static QString memberLine(const Member &member);
    /// The string under "summary" of the braced object, trimmed at both ends (inner line breaks stay, no cut); none
    /// when it is missing or blank.
    static std::optional<QString> parse(const QString &reply);

    static constexpr qsizetype memberSummaryLimit = 120;
};

} // namespace zelvo
