// The canvas search: typed keywords run through the command pipeline (debounced on the space's clock), their hits
// highlighted and stepped through, and replayed when the snapshot is rebuilt. Counters tell a newer request from an
// older one, so an older answer never replaces a newer one.

#include "kit/coordinator/navigation/navigation.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/canvas_view_port.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/tools/keyword_search_compiler.h"
#include "kit/vocabulary/kit_localization.h"

#include <qcoro/qcorosignal.h>

#include <QHash>

#include <algorithm>
#include <utility>
#include <vector>

namespace zelvo {

namespace {

const char *const searchHitsText = QT_TRANSLATE_N_NOOP("Kit", "命中 %lld 张，已在画布高亮");
const char *const searchNoHitsText = QT_TRANSLATE_NOOP("Kit", "命中 0 张");
/// The tool every typed search runs.
const char *const searchToolId = "search";

} // namespace

void Navigation::setSearchProducer(std::shared_ptr<SearchProducer> producer)
{
    assertGuiThread();
    m_searchProducer = std::move(producer);
}

void Navigation::outdateSearchFlight()
{
    setSearchIntentSeq(m_searchIntentSeq + 1);
    m_searchFlow.cancel();
}

void Navigation::updateSearch(const QString &query)
{
    assertGuiThread();
    setSearchQuery(query);
    outdateSearchFlight();
    // The recompute starts once the typing paused, unless the search was asked again or cleared meanwhile.
    m_space.services().clock->schedule(searchDebounce, [weak = m_self, generation = m_searchFlow.generation()] {
        const std::shared_ptr<Navigation> self = weak.lock();
        if (!self || self->m_searchFlow.generation() != generation)
            return;
        self->m_searchFlow.start([](FlowSlot::Flow flow) { return runRecompute(flow); });
    });
}

void Navigation::seedSearchQuery(const QString &query)
{
    assertGuiThread();
    setSearchQuery(query);
    outdateSearchFlight();
    m_searchFlow.start([](FlowSlot::Flow flow) { return runRecompute(flow); });
}

QCoro::Task<void> Navigation::runRecompute(FlowSlot::Flow flow)
{
    std::shared_ptr<Navigation> self = flow.resume<Navigation>();
    if (!self)
        co_return;
    const QString trimmed = self->m_searchQuery.trimmed();
    // Keywords are the text's white-space separated tokens; a text without any ends the search.
    std::optional<FilePredicate> keywords = KeywordSearchCompiler::compile(trimmed);
    if (!keywords) {
        self->clearSearch();
        co_return;
    }
    JSONValue::Object params;
    params.emplace(QStringLiteral("query"), JSONValue::fromString(trimmed));
    RouterDecision decision = RouterDecision::invoke(QString::fromLatin1(searchToolId),
                                                     ScopeSpec::predicate(std::move(*keywords)),
                                                     ToolParams{JSONValue::fromObject(std::move(params))});
    const QString remembered = self->m_searchQuery;
    const std::shared_ptr<SearchProducer> producer = self->m_searchProducer;
    if (!producer) {
        logCoordinatorError(std::runtime_error("the canvas search has no command pipeline"));
        co_return;
    }
    self.reset(); // held only between suspensions

    std::optional<SearchProduced> produced;
    try {
        auto produce = producer->produce(SearchRequest{trimmed, std::move(decision), {}});
        produced = co_await produce;
    } catch (const std::exception &error) {
        logCoordinatorError(error); // the hits on screen stay
    }
    self = flow.resume<Navigation>();
    if (self && produced && self->m_searchQuery == remembered)
        self->applySearchProduced(*produced, std::nullopt);
}

QCoro::Task<void> Navigation::runReplay(FlowSlot::Flow flow)
{
    std::shared_ptr<Navigation> self = flow.resume<Navigation>();
    if (!self)
        co_return;
    const std::optional<ActiveSearchDecision> stored = self->m_activeSearchDecision;
    if (!self->m_searchQuery.trimmed().isEmpty() || !stored) {
        self.reset();
        co_await runRecompute(flow);
        co_return;
    }
    // Hits of a natural-language search: its decision runs again with the selection it was asked with.
    const std::shared_ptr<SearchProducer> producer = self->m_searchProducer;
    self.reset();
    if (!producer)
        co_return;
    std::optional<SearchProduced> produced;
    try {
        auto produce = producer->produce(SearchRequest{{}, stored->decision, stored->selectionOverride});
        produced = co_await produce;
    } catch (const std::exception &error) {
        logCoordinatorError(error);
    }
    self = flow.resume<Navigation>();
    if (self && produced)
        self->applySearchProduced(*produced, stored->selectionOverride);
}

void Navigation::replaySearchAfterRebuild()
{
    assertGuiThread();
    if (!m_searchActive)
        return;
    m_searchFlow.start([](FlowSlot::Flow flow) { return runReplay(flow); });
}

void Navigation::clearSearch()
{
    assertGuiThread();
    outdateSearchFlight();
    setSearchQuery(QString());
    setActiveSearchDecision(std::nullopt);
    showSearchState(false, {}, -1);
}

std::optional<QString> Navigation::applySearchProduced(const SearchProduced &produced,
                                                       const std::optional<QSet<QString>> &selectionOverride)
{
    assertGuiThread();
    if (!produced.orderedFileRefIds) {
        if (m_searchProducer)
            m_searchProducer->applyOther(produced);
        return std::nullopt;
    }
    setActiveSearchDecision(produced.decision ? std::optional(ActiveSearchDecision{*produced.decision, selectionOverride})
                                              : std::nullopt);
    return revealSearchHits(*produced.orderedFileRefIds);
}

void Navigation::showSearchState(bool active, const QStringList &ordered, qint64 navIndex)
{
    setSearchActive(active);
    setSearchMatchedCardIds(QSet<QString>(ordered.cbegin(), ordered.cend()));
    setSearchOrderedCardIds(ordered);
    setSearchMatchCount(ordered.size());
    setSearchNavIndex(navIndex);
    if (CanvasViewPort *view = m_host.canvasView()) {
        view->setSearchState(m_searchMatchedCardIds, active);
        view->applySearchDim();
    }
}

QString Navigation::revealSearchHits(const QStringList &orderedFileRefIds)
{
    assertGuiThread();
    std::optional<QString> focused;
    if (m_searchNavIndex >= 0 && m_searchNavIndex < m_searchOrderedCardIds.size())
        focused = m_searchOrderedCardIds.at(m_searchNavIndex);

    // The hits' order by file (a file named twice keeps its first place), then one pass over the cards: each hit
    // card ranked by its file's place, and within a file by snapshot order.
    QHash<QString, qsizetype> fileRank;
    fileRank.reserve(orderedFileRefIds.size());
    for (qsizetype i = orderedFileRefIds.size() - 1; i >= 0; --i)
        fileRank.insert(orderedFileRefIds.at(i), i); // backwards: the first place is written last
    const QList<CardRecord> &cards = m_host.publishedSnapshot().cards;
    std::vector<std::pair<qsizetype, qsizetype>> ranked; // (file rank, card index)
    for (qsizetype index = 0; index < cards.size(); ++index) {
        if (const auto rank = fileRank.constFind(cards.at(index).fileRefId); rank != fileRank.cend())
            ranked.emplace_back(*rank, index);
    }
    std::sort(ranked.begin(), ranked.end());
    QStringList ordered;
    ordered.reserve(qsizetype(ranked.size()));
    for (const auto &[rank, index] : ranked)
        ordered.append(cards.at(index).id);
    const qint64 navIndex = focused ? ordered.indexOf(*focused) : -1;
    showSearchState(true, ordered, navIndex);
    if (ordered.isEmpty())
        return KitLocalization::text(searchNoHitsText);
    return KitLocalization::formatPlural(searchHitsText, ordered.size(), {qint64(ordered.size())});
}

void Navigation::focusMatch(qint64 step)
{
    assertGuiThread();
    const qint64 count = m_searchOrderedCardIds.size();
    if (count == 0)
        return;
    // The step is reduced first: any qint64 may come, and the index plus it must not overflow.
    const qint64 index = m_searchNavIndex < 0 ? (step >= 1 ? 0 : count - 1)
                                              : (((m_searchNavIndex + step % count) % count) + count) % count;
    setSearchNavIndex(index);
    const QString cardId = m_searchOrderedCardIds.at(index);

    if (m_host.focusCardInStackBrowse(cardId))
        return;
    revealCalendarPlacement(cardId, std::nullopt);
    m_host.revealCardIfHidden(cardId);
    if (const std::optional<QString> stack = m_host.thumbnailStackHiding(cardId)) {
        m_host.adoptGroupSelection(*stack);
        revealGroup(*stack);
        return;
    }
    // The selection stays; only the viewport moves to the card.
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    CanvasViewPort *view = m_host.canvasView();
    if (!view)
        return;
    if (const std::optional<QRectF> frame = view->renderedCardFrame(cardId, snapshot))
        centreOn(*view, frame->topLeft());
}

} // namespace zelvo
