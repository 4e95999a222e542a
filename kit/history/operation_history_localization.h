#pragma once

#include "kit/history/landed_timeline_step.h"

#include <QLocale>
#include <QString>

#include <functional>

namespace zelvo {

/// The texts of landed steps in the operation history: their labels and their one-line summaries of counts.
class OperationHistoryLocalization final
{
public:
    OperationHistoryLocalization() = delete;

    enum class Key {
        Apply,
        Export,
        Undo,
        RetryApply,
        RetryExport,
        RetryUndo,
        RollbackApply,
        RollbackExport,
        UnreadableResult,
        Completed,
        Failed,
        NotExecuted,
        Restored,
        Separator,
    };

    struct Context
    {
        QLocale locale;
        std::function<QString(Key)> localized;

        /// The core library's current localization ("zh-Hans" when it has none) and the application's catalogs.
        static Context current();
    };

    /// The Chinese source text of a key, which is also its lookup key.
    static QString sourceText(Key key);
    /// The key of a kind's label.
    static Key key(LandedTimelineStep::Kind kind);

    static QString label(LandedTimelineStep::Kind kind);
    static QString label(LandedTimelineStep::Kind kind, const Context &context);
    /// "3 完成 · 1 失败 · 2 未执行"; a rollback reads "2 已还原 · 1 失败" and never shows what was not executed.
    static QString summary(const LandedTimelineStep::Result &result, bool rollback);
    static QString summary(const LandedTimelineStep::Result &result, bool rollback, const Context &context);
    static QString unreadableResult();
    static QString unreadableResult(const Context &context);
};

} // namespace zelvo
