/*
 * Supplies the texts of the operation history: a label for each kind of step and a one-line
 * summary of its counts. A Key selects a Chinese source text, and a Context turns that key into
 * the text shown. The overloads without a Context take the current one and forward to those with
 * it, so the wording rules exist once. Callers that need several texts can create one Context and
 * pass it to each call, as LandedTimelineStep::project does.
 */
#include "kit/history/operation_history_localization.h"

#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/kit_text_formatter.h"

#include <QCoreApplication>

namespace zelvo {

namespace {

using Key = OperationHistoryLocalization::Key;

// The Chinese source texts; each is a key of the core library's catalogs.
const char *sourceTextUtf8(Key key)
{
    // QT_TRANSLATE_NOOP only marks a literal for the translation tools and yields it unchanged;
    // the translation happens later, in the Context. Changing a literal here also changes its
    // catalog key, so the catalogs must change with it.
    switch (key) {
    case Key::Apply:
        return QT_TRANSLATE_NOOP("Kit", "改动文件");
    case Key::Export:
        return QT_TRANSLATE_NOOP("Kit", "导出");
    case Key::Undo:
        return QT_TRANSLATE_NOOP("Kit", "撤销改动");
    case Key::RetryApply:
        return QT_TRANSLATE_NOOP("Kit", "重试改动");
    case Key::RetryExport:
        return QT_TRANSLATE_NOOP("Kit", "重试导出");
    case Key::RetryUndo:
        return QT_TRANSLATE_NOOP("Kit", "重试撤销");
    case Key::RollbackApply:
        return QT_TRANSLATE_NOOP("Kit", "回滚改动");
    case Key::RollbackExport:
        return QT_TRANSLATE_NOOP("Kit", "回滚导出");
    case Key::UnreadableResult:
        return QT_TRANSLATE_NOOP("Kit", "结果记录不可读");
    case Key::Completed:
        // The count texts carry one %lld placeholder, which formatCount fills with a 64-bit count;
        // a translation has to keep it.
        return QT_TRANSLATE_NOOP("Kit", "%lld 完成");
    case Key::Failed:
        return QT_TRANSLATE_NOOP("Kit", "%lld 失败");
    case Key::NotExecuted:
        return QT_TRANSLATE_NOOP("Kit", "%lld 未执行");
    case Key::Restored:
        return QT_TRANSLATE_NOOP("Kit", "%lld 已还原");
    case Key::Separator:
        return QT_TRANSLATE_NOOP("Kit", " · ");
    }
    // Reached only by a value outside the enumerators above. With no default case, compilers can
    // warn when a new Key is not handled.
    return "";
}

QString formatCount(const OperationHistoryLocalization::Context &context, Key key, qint64 count)
{
    return KitTextFormatter::format(context.localized(key), {count});
}

} // namespace

OperationHistoryLocalization::Context OperationHistoryLocalization::Context::current()
{
    Context context;
    context.locale = QLocale(KitLocalization::currentLocalization());
    // The lambda captures nothing and looks the text up on each call, so it stays valid after this
    // function returns and in copies of the context.
    context.localized = [](Key key) { return KitLocalization::text(sourceTextUtf8(key)); };
    return context;
}

QString OperationHistoryLocalization::sourceText(Key key)
{
    return QString::fromUtf8(sourceTextUtf8(key));
}

OperationHistoryLocalization::Key OperationHistoryLocalization::key(LandedTimelineStep::Kind kind)
{
    using Kind = LandedTimelineStep::Kind;
    // Step kinds map one to one onto the label keys; a new kind needs a case here as well as a
    // source text, or it would be labelled as Apply by the fallback.
    switch (kind) {
    case Kind::Apply:
        return Key::Apply;
    case Kind::Export:
        return Key::Export;
    case Kind::Undo:
        return Key::Undo;
    case Kind::RetryApply:
        return Key::RetryApply;
    case Kind::RetryExport:
        return Key::RetryExport;
    case Kind::RetryUndo:
        return Key::RetryUndo;
    case Kind::RollbackApply:
        return Key::RollbackApply;
    case Kind::RollbackExport:
        return Key::RollbackExport;
    }
    return Key::Apply;
}

QString OperationHistoryLocalization::label(LandedTimelineStep::Kind kind)
{
    return label(kind, Context::current());
}

QString OperationHistoryLocalization::label(LandedTimelineStep::Kind kind, const Context &context)
{
    return context.localized(key(kind));
}

QString OperationHistoryLocalization::summary(const LandedTimelineStep::Result &result, bool rollback)
{
    return summary(result, rollback, Context::current());
}

// With the source texts, 5 completed, 1 failed and 6 pending give "5 完成 · 1 失败 · 6 未执行". A
// rollback with 3 completed and no failures gives "3 已还原".
QString OperationHistoryLocalization::summary(const LandedTimelineStep::Result &result, bool rollback,
                                              const Context &context)
{
    QStringList parts;
    // Added even when the count is 0, so the summary has at least one part; the failed and pending
    // parts appear only from 1 upwards.
    parts.append(formatCount(context, rollback ? Key::Restored : Key::Completed, result.completed));
    if (result.failed >= 1)
        parts.append(formatCount(context, Key::Failed, result.failed));
    // A rollback only takes back what ran; what never ran is not its business.
    if (!rollback && result.pending > 0)
        parts.append(formatCount(context, Key::NotExecuted, result.pending));
    // The separator is translated like the other texts, so a language can use its own, spaces
    // included.
    return parts.join(context.localized(Key::Separator));
}

QString OperationHistoryLocalization::unreadableResult()
{
    return unreadableResult(Context::current());
}

QString OperationHistoryLocalization::unreadableResult(const Context &context)
{
    return context.localized(Key::UnreadableResult);
}

} // namespace zelvo
