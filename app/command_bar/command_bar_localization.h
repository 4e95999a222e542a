#pragma once

#include "kit/vocabulary/kit_text_context.h"

#include <QList>
#include <QString>

namespace zelvo {

/// Texts of the command bar: the instruction field's placeholder, the pill's tool tips and accessibility values,
/// the cards' buttons and the progress line of an understanding batch, with the few texts the bar shows beside the
/// table (the slot confirmation's button, the error card's links, the shortcut hint). The feature-request mail's
/// subject and body are the application's (`AppExternalLinks`).
class CommandBarLocalization final
{
public:
    CommandBarLocalization() = delete;

    enum class Key {
        Placeholder,
        ReadyHelp,
        UnavailableHelp,
        RecentFailureHelp,
        Thinking,
        UnderstandingProgress,
        Cancel,
        Execute,
        UnderstandThenRecalculate,
        UnderstandThese,
        UnreadResultValue,
        UnreadErrorValue,
    };
    using Context = KitTextContext;

    static const QList<Key> &allKeys();
    static const char *sourceText(Key key);
    static bool hasPluralForms(Key key);

    static QString text(Key key, const Context &context = Context::current());
    /// Fills the key's placeholders in order (a text for "%@", a count for "%lld"); a counted text picks its plural
    /// form by the first count.
    static QString format(Key key, const QList<KitTextArgument> &arguments, const Context &context = Context::current());

    /// "最近一次 AI 调用失败：%@" with the AI status's failure message.
    static QString recentFailureHelp(const QString &message, const Context &context = Context::current());
    /// "正在解读 %lld/%lld…".
    static QString understandingProgress(qint64 done, qint64 total, const Context &context = Context::current());
    /// "应用所选（%lld）": the primary button of a slot proposal, with the number of files ticked.
    static QString applySelected(qint64 count, const Context &context = Context::current());
    /// "帮助中心" and "提个建议": the error card's links.
    static QString helpCenterLink(const Context &context = Context::current());
    static QString featureRequestLink(const Context &context = Context::current());
    /// The shortcut hint beside the field and on the pill ("⌘K", shown in its desktop form).
    static QString shortcutHint(const Context &context = Context::current());
};

} // namespace zelvo
