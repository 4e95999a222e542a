#pragma once

#include "kit/vocabulary/kit_text_context.h"

#include <QList>
#include <QString>

namespace zelvo {

struct AgentStep;

/// The message that ends an agent run which spent its read calls without a decision, with the path of read steps
/// it took, in the interface language.
class AgentTraceLocalization final
{
public:
    AgentTraceLocalization() = delete;

    enum class Key {
        /// The number of steps, then the path.
        Exhausted,
        /// Step label, tool display name, first line of the step's result.
        StepWithResult,
        /// Step label, tool display name.
        StepWithoutResult,
        StepSeparator,
    };

    struct Context
    {
        KitTextContext text;
        /// Whether each step of the path shows the first line of the tool's raw result (Chinese interfaces only).
        bool includesRawProtocolResult = false;

        /// The context of the interface language: the kit bundle's first preferred localization.
        static Context current();
        /// The context of one localization of the kit bundle ("en", "zh-Hans"; letter case aside); a localization
        /// without a catalog looks every text up as its source.
        static Context forLocalization(const QString &localization);

        /// The exhausted message for a step count and a finished path text.
        QString exhausted(qint64 stepCount, const QString &path) const;
    };

    static const QList<Key> &allKeys();
    static const char *sourceText(Key key);
    static QString localized(Key key, const KitTextContext &context = KitTextContext::current());

    /// "①" … "⑨" for the first nine steps (position 0 to 8), then "10.", "11.", …
    static QString stepLabel(int position);
    /// The whole message for a trace: its path, sanitized and cut to the agent's message length.
    static QString exhaustedMessage(const QList<AgentStep> &steps, const Context &context = Context::current());
};

/// A text context looking up in the kit bundle's catalog of `localization` (letter case aside), in its locale.
KitTextContext agentTextContext(const QString &localization);

} // namespace zelvo
