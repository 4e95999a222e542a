#pragma once

#include "kit/agent/router_decision.h"
#include "kit/command_bar/produced.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace zelvo {

/// One search handed to the command pipeline.
struct SearchRequest
{
    /// The keywords of a typed search, trimmed; empty when a stored decision runs again.
    QString query;
    /// The decision to run: for typed keywords, the search tool over them.
    RouterDecision decision;
    std::optional<QSet<QString>> selectionOverride;
};

/// What the pipeline produced for a search.
struct SearchProduced
{
    /// The ranked files to show as hits, when the outcome is to reveal them; none for any other outcome.
    std::optional<QStringList> orderedFileRefIds;
    /// The decision the outcome came from, when it carries one.
    std::optional<RouterDecision> decision;
    /// The pipeline's whole value when the outcome is not a list of hits, for `SearchProducer::applyOther`.
    std::optional<Produced> produced;
};

/// The natural-language search whose hits are on screen, with the selection taken when it was asked for.
struct ActiveSearchDecision
{
    RouterDecision decision;
    std::optional<QSet<QString>> selectionOverride;
    friend bool operator==(const ActiveSearchDecision &, const ActiveSearchDecision &) = default;
};

/// Runs search decisions through the space's command pipeline. The canvas search reaches the pipeline only through
/// this, so tests give it a fake one.
class SearchProducer
{
public:
    virtual ~SearchProducer() = default;
    /// Runs the request on the space's current files. Throws the pipeline's errors. Called on the GUI thread; the
    /// work it awaits runs off it.
    virtual QCoro::Task<SearchProduced> produce(SearchRequest request) = 0;
    /// Applies an outcome that is not a list of hits (the pipeline's own command), dropping its feedback. Called on
    /// the GUI thread.
    virtual void applyOther(const SearchProduced &produced) = 0;
};

} // namespace zelvo
