#pragma once

#include "kit/base/canonical_language.h"
#include "kit/ai_providers/locale_provider.h"

#include <QCoro/QCoroTask>

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stop_token>

namespace zelvo {

class ModelProvider;
class ModelRequest;

/// Asks the text model for a better name of one group from a description of its members (one line per member,
/// prepared by the caller). The reply is untrusted: only a string under "name" counts, kept on one line and cut short.
class SmartGroupNameSkill final
{
public:
    /// What one suggestion is asked from.
    struct Context
    {
        QString spaceName;
        /// The group's name now.
        QString currentName;
        /// The user's note on the group.
        std::optional<QString> note;
        /// One descriptive line per member, in the order the model sees them.
        QStringList memberLines;
        std::shared_ptr<ModelProvider> provider;
        CanonicalLanguage languageAnchor = CanonicalLanguage::ZhHans;
    };

    SmartGroupNameSkill() = default;

    /// The proposed name. Throws `ModelProviderError::notConfigured` without a provider (its availability is not
    /// asked), the provider's error unchanged (cancellation by `stop` included), and
    /// `responseDefect(groupNameParsing)` for a reply without a usable name.
    QCoro::Task<QString> suggestName(Context context, std::stop_token stop = {}) const;

    /// The request `suggestName` sends.
    static ModelRequest buildRequest(const Context &context);
    /// The system prompt, before the output-language block.
    static QString systemPrompt();
    static QString userText(const Context &context);
    /// The name a reply gives: the string under "name" of the braced object, line feeds as spaces, trimmed, and cut
    /// to `englishNameLimit` characters in English, `nameLimit` otherwise. None when nothing usable remains.
    static std::optional<QString> parse(const QString &reply, LLMOutputLanguage outputLanguage);

    static constexpr qsizetype englishNameLimit = 64;
    static constexpr qsizetype nameLimit = 24;
};

} // namespace zelvo
