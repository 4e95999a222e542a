/*
 * Builds the closing text of a run that ended without a decision from a small table of source
 * texts, each looked up through a text context. The exhausted message formats one entry per step,
 * joins the entries into a path, and wraps that path with the step count before clipping. A
 * context pairs the catalog lookup with the flag for raw results; both factories derive the two
 * from one language, so the wording and the amount of detail agree.
 */
#include "kit/agent/agent_trace_localization.h"

#include "kit/agent/agent_limits.h"
#include "kit/agent/agent_sanitize.h"
#include "kit/agent/agent_step.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/kit_text_bundle.h"

#include <QStringList>

#include <array>
#include <utility>

namespace zelvo {

using TraceTextKey = AgentTraceLocalization::Key;

namespace {

// The source texts are the lookup keys; lupdate collects them from here.
constexpr std::array<std::pair<TraceTextKey, const char *>, 4> traceTextTable{{
    {TraceTextKey::Exhausted, QT_TRANSLATE_N_NOOP("Kit", "查了 %1$lld 步仍未收敛。查证路径：%2$@")},
    {TraceTextKey::StepWithResult, QT_TRANSLATE_NOOP("Kit", "%1$@%2$@：%3$@")},
    {TraceTextKey::StepWithoutResult, QT_TRANSLATE_NOOP("Kit", "%1$@%2$@")},
    {TraceTextKey::StepSeparator, QT_TRANSLATE_NOOP("Kit", "；")},
}};

constexpr std::array<char16_t, 9> traceCircledDigits{u'①', u'②', u'③', u'④', u'⑤', u'⑥', u'⑦', u'⑧', u'⑨'};

bool traceShowsRawResults(const QString &localization)
{
    // Lowercasing first lets "zh", "zh-Hans" and "ZH-Hant" all match; the test looks at the prefix
    // alone, not at a known list of tags.
    return localization.toLower().startsWith(u"zh");
}

// The first non-empty line of a result, the empty text when it has none.
QString traceFirstLine(const QString &text)
{
    // Skipping empty parts drops leading line breaks, so "\n\nab\ncd" gives "ab". A line holding
    // only spaces is not empty and would be returned.
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.constFirst();
}

} // namespace

KitTextContext agentTextContext(const QString &localization)
{
    const auto bundle = KitLocalization::bundle();
    // The requested spelling stays as the catalog name when the loop finds no match. Otherwise the
    // bundle's own spelling replaces it, for example "ZH-hans" becomes "zh-Hans" if that is the
    // listed form.
    QString catalog = localization;
    for (const QString &available : bundle->localizations()) {
        if (available.compare(localization, Qt::CaseInsensitive) == 0)
            catalog = available;
    }
    // The lambda captures by value because the returned context calls it after this function's
    // locals are gone.
    return {QLocale(localization), [bundle, catalog](const char *sourceText, std::optional<qint64> count) {
                return bundle->lookup(catalog, sourceText, count);
            }};
}

AgentTraceLocalization::Context AgentTraceLocalization::Context::current()
{
    return {KitTextContext::current(), traceShowsRawResults(KitLocalization::currentLocalization())};
}

AgentTraceLocalization::Context AgentTraceLocalization::Context::forLocalization(const QString &localization)
{
    return {agentTextContext(localization), traceShowsRawResults(localization)};
}

QString AgentTraceLocalization::Context::exhausted(qint64 stepCount, const QString &path) const
{
    // The count is passed twice: once for the plural choice, once in the list to fill the first
    // placeholder ahead of the path.
    return text.formatPlural(sourceText(Key::Exhausted), stepCount, {stepCount, path});
}

const QList<AgentTraceLocalization::Key> &AgentTraceLocalization::allKeys()
{
    static const QList<Key> keys = [] {
        QList<Key> result;
        for (const auto &entry : traceTextTable)
            result.append(entry.first);
        return result;
    }();
    return keys;
}

const char *AgentTraceLocalization::sourceText(Key key)
{
    // The enum value is used as the row index, so the table must keep the order in which Key
    // declares its values. Swapped rows would still compile but give the wrong text.
    return traceTextTable.at(size_t(key)).second;
}

QString AgentTraceLocalization::localized(Key key, const KitTextContext &context)
{
    return context.text(sourceText(key));
}

QString AgentTraceLocalization::stepLabel(int position)
{
    Q_ASSERT(position >= 0);
    if (position < int(traceCircledDigits.size()))
        return QString(QChar(traceCircledDigits[size_t(position)]));
    return QString::number(position + 1) + u'.';
}

QString AgentTraceLocalization::exhaustedMessage(const QList<AgentStep> &steps, const Context &context)
{
    QStringList entries;
    entries.reserve(steps.size());
    for (int position = 0; position < steps.size(); ++position) {
        const AgentStep &step = steps.at(position);
        const QString label = stepLabel(position);
        entries << (context.includesRawProtocolResult
                        ? context.text.format(sourceText(Key::StepWithResult),
                                              {label, step.displayName, traceFirstLine(step.resultText)})
                        : context.text.format(sourceText(Key::StepWithoutResult), {label, step.displayName}));
    }
    // Joining puts the separator between entries only, so one step shows none and an empty trace
    // gives an empty path with a count of 0.
    const QString path = entries.join(localized(Key::StepSeparator, context.text));
    // Clipping comes last so that the limit covers the finished message, count and path together,
    // rather than single entries.
    return AgentSanitize::clip(context.exhausted(steps.size(), path), AgentLimits::messageClip);
}

} // namespace zelvo
