// The cross-space search of the main window: debounced queries, polling, generations and the focus among hits.

#include "app/shell/search_session.h"

#include "app/shell/app_menu_log.h"
#include "kit/base/caught_exception.h"
#include "kit/coordinator/core/later_turn.h"
#include "kit/search/cross_space_searching.h"

#include <QFuture>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <exception>

namespace zelvo {

/// One running query: its generation and what it carries, the armed debounce and the engine call it waits for.
struct SearchSession::QueryTask
{
    // Compared with the session's generation to tell whether this task may still publish.
    qint64 generation = 0;
    QString query;
    QString spaceID;
    // True when the text or the space differed from the previous request, which makes the task
    // debounce and skip the database check.
    bool changed = false;
    // Marks a refresh by the poll timer, which may be throttled unless a user's repeat overrides
    // it.
    bool fromPolling = false;
    // Set once by cancelTask and never cleared; callbacks that still hold the task read it through
    // isCurrent.
    bool cancelled = false;
    // Zero means no timer is armed, so cancelTask has nothing to take back from the clock.
    Clock::TimerId debounceTimer = 0;
    /// The engine call awaited; cancelled with the task.
    QFuture<void> awaited;
};

namespace {

/// What the engine threw, if it did.
struct SearchSessionSettled
{
    // Null when the call ended without throwing, which includes a call that was cancelled without
    // an exception.
    std::exception_ptr failure;
};

/// Awaits `answer` from a later turn of the event loop, also when it is there already, and yields what it threw.
QCoro::Task<SearchSessionSettled> searchSessionSettled(QFuture<void> answer)
{
    // Named before it is awaited: GCC 12 destroys a temporary inside `co_await` twice.
    LaterTurn settled{std::move(answer)};
    try {
        co_await settled;
    } catch (...) {
        // Handed back: the answer's reader logs it while the task it answers is still current.
        co_return SearchSessionSettled{std::current_exception()};
    }
    co_return SearchSessionSettled{};
}

} // namespace

SearchSession::SearchSession(std::shared_ptr<CrossSpaceSearching> engine, std::shared_ptr<Clock> clock,
                             QObject *parent)
    : QObject(parent), m_engine(std::move(engine)), m_clock(std::move(clock))
{
    // Both are used later without a null check, so the caller must pass real objects.
    Q_ASSERT(m_engine);
    Q_ASSERT(m_clock);
}

// The generation does not move here, so the cancelled flag alone marks the task as stale for
// callbacks that outlive the session.
SearchSession::~SearchSession()
{
    cancelTask();
}

// Sends fieldChanged synchronously for this field and folds all changes of one turn into a single
// changed. Opening a closed session, for example, emits fieldChanged for isExpanded and
// focusRequest at once, but changed only once afterwards.
void SearchSession::notify(Field field)
{
    Q_EMIT fieldChanged(field);
    if (m_changedScheduled)
        return;
    m_changedScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the emit, so a slot that changes the session again schedules a further
        // changed signal instead of losing it.
        m_changedScheduled = false;
        Q_EMIT changed();
    });
}

// The request is a counter because setObserved stays silent on equal values; asking twice in a row
// for the search field must notify twice.
void SearchSession::bumpFocusRequest()
{
    ++m_focusRequest;
    notify(Field::focusRequest);
}

bool SearchSession::isCurrent(const std::shared_ptr<QueryTask> &task) const
{
    // Generation and flag are both needed: a newer refresh or a close moves the generation, while
    // the destructor only sets the flag.
    return task && !task->cancelled && task->generation == m_generation;
}

void SearchSession::cancelTask()
{
    if (!m_task)
        return;
    // The session lets go of the task and marks it cancelled before touching timer or future, so
    // whatever the cancellation triggers already finds the task stale.
    const std::shared_ptr<QueryTask> task = std::exchange(m_task, nullptr);
    task->cancelled = true;
    if (task->debounceTimer)
        m_clock->cancel(task->debounceTimer);
    // The awaited future is cancelled with it, and its answer dropped; a search already running ends at its next
    // checkpoint.
    std::exchange(task->awaited, QFuture<void>()).cancel();
}

// Opening and closing -------------------------------------------------------------------------------------------

void SearchSession::open(bool expandOtherResults)
{
    // Only a closed session folds the list; calling open(false) on an open one leaves an unfolded
    // list as it is.
    if (!m_isExpanded)
        setObserved(m_isOtherResultsExpanded, false, Field::isOtherResultsExpanded);
    if (expandOtherResults)
        setObserved(m_isOtherResultsExpanded, true, Field::isOtherResultsExpanded);
    setObserved(m_isExpanded, true, Field::isExpanded);
    setFocused(std::nullopt);
    bumpFocusRequest();
}

void SearchSession::close()
{
    // Moved before the task is cancelled, so an answer already on its way can no longer refill the
    // state cleared below.
    ++m_generation;
    cancelTask();
    setObserved(m_isExpanded, false, Field::isExpanded);
    setObserved(m_isOtherResultsExpanded, false, Field::isOtherResultsExpanded);
    setObserved(m_results, CrossSpaceSearchResult::empty(), Field::results);
    setObserved(m_expandedSections, QSet<QString>(), Field::expandedSections);
    setFocused(std::nullopt);
    // With the request forgotten, the same text after reopening counts as changed and is searched
    // afresh rather than taken for a repeat.
    m_requestedQuery.clear();
    m_requestedSpaceID.clear();
    setObserved(m_queryFailed, false, Field::queryFailed);
    setObserved(m_isSearching, false, Field::isSearching);
    m_hasPublishedResult = false;
    // The first poll after reopening is then not held back by a poll from the previous opening.
    m_lastPollingRefresh.reset();
}

// Refreshing ----------------------------------------------------------------------------------------------------

void SearchSession::refresh(const QString &query, const QString &spaceID, bool fromPolling)
{
    if (!m_isExpanded)
        return;
    bool changed = false;
    // The raw text is compared, so "ab" and "ab " are different requests although only the blank
    // test below trims.
    if (query == m_requestedQuery && spaceID == m_requestedSpaceID) {
        if (m_task) {
            // The running task serves a user's repeat once more; a poll is dropped.
            if (!fromPolling)
                m_immediateRefreshRequested = true;
            return;
        }
    } else {
        // A new text starts with every section folded; a new space alone keeps them.
        if (query != m_requestedQuery)
            setObserved(m_expandedSections, QSet<QString>(), Field::expandedSections);
        // The old hits belong to another request, so they go at once instead of staying visible
        // through the debounce.
        setObserved(m_results, CrossSpaceSearchResult::empty(), Field::results);
        m_hasPublishedResult = false;
        setFocused(std::nullopt);
        changed = true;
    }

    m_requestedQuery = query;
    m_requestedSpaceID = spaceID;
    // Every request that gets this far takes a new number, even a blank one, so a search for the
    // earlier text cannot publish over it.
    const qint64 generation = ++m_generation;
    cancelTask();
    setObserved(m_queryFailed, false, Field::queryFailed);

    // A blank text ends here without a task; the engine is not asked, and the searching flag is
    // taken down in case a search was running.
    if (query.trimmed().isEmpty()) {
        setObserved(m_results, CrossSpaceSearchResult::empty(), Field::results);
        setObserved(m_isSearching, false, Field::isSearching);
        return;
    }
    // Only a changed request shows as searching; a poll or a repeat works quietly behind the hits
    // already listed.
    if (changed)
        setObserved(m_isSearching, true, Field::isSearching);
    // A repeat noted for the superseded task must not cause an extra evaluation of the new one.
    m_immediateRefreshRequested = false;

    auto task = std::make_shared<QueryTask>();
    task->generation = generation;
    task->query = query;
    task->spaceID = spaceID;
    task->changed = changed;
    task->fromPolling = fromPolling;
    m_task = task;
    const QPointer<SearchSession> self(this);
    // With the 200 ms delay, keystrokes at 0, 100 and 250 ms lead to one search, at about 450 ms.
    if (changed) {
        // Typing: every keystroke supersedes the previous task, so only the last text of a burst is searched.
        task->debounceTimer = m_clock->schedule(debounce, [self, task] {
            // The timer has fired, so its id is dropped and a later cancelTask does not hand a
            // spent id to the clock.
            task->debounceTimer = 0;
            if (self)
                self->runTask(task);
        });
    } else {
        // Queued so that refresh returns before the engine is asked; a repeat arriving before the
        // queued call runs joins this task.
        QMetaObject::invokeMethod(
            this,
            [self, task] {
                if (self)
                    self->runTask(task);
            },
            Qt::QueuedConnection);
    }
}

void SearchSession::runTask(const std::shared_ptr<QueryTask> &task)
{
    if (!isCurrent(task))
        return;
    // A user's repeat that came while a polling task was waiting turns it into a user refresh,
    // which the polling interval does not hold back.
    const bool polling = task->fromPolling && !m_immediateRefreshRequested;
    // The repeat is served by the evaluation about to start; left set, it would cause a second one
    // in evaluationDone.
    m_immediateRefreshRequested = false;
    evaluate(task, task->changed, polling);
}

// Decides whether the engine must search at all. A changed request, or one with nothing published,
// goes straight to the search; otherwise the database check comes first.
void SearchSession::evaluate(const std::shared_ptr<QueryTask> &task, bool changed, bool fromPolling)
{
    if (changed || !m_hasPublishedResult) {
        evaluateAfterCheck(task, changed, fromPolling);
        return;
    }
    // A published result stays valid while the database is unchanged.
    ++m_counters.databaseChecks;
    QFuture<bool> asking = m_engine->databaseHasChanged();
    task->awaited = QFuture<void>(asking);
    // Everything is passed as a parameter, not captured: parameters are kept in the coroutine's
    // own frame, while captures would die with the temporary closure at the first suspension.
    QCoro::Task<void> answering = [](QPointer<SearchSession> self, std::shared_ptr<QueryTask> task,
                                     QFuture<bool> asking, bool changed, bool fromPolling) -> QCoro::Task<void> {
        // A failed check is a cancelled future too: read below as no answer.
        QCoro::Task<SearchSessionSettled> settled = searchSessionSettled(QFuture<void>(asking));
        co_await settled;
        // While this was suspended the session may have been destroyed or the request replaced, so
        // both are checked before any member is touched.
        if (!self || !self->isCurrent(task))
            co_return;
        task->awaited = QFuture<void>();
        bool dbChanged = true;
        try {
            if (asking.isCanceled() || asking.resultCount() == 0)
                co_return;
            dbChanged = asking.result();
        } catch (...) {
            // Not knowing counts as changed.
            logCaughtException(lcAppModel(), "SearchSession", QStringLiteral("asking whether the database changed"));
        }
        // The published hits still hold, so the task ends without a search, unless a user's repeat
        // is waiting.
        if (!dbChanged) {
            self->evaluationDone(task);
            co_return;
        }
        self->evaluateAfterCheck(task, changed, fromPolling);
    }(QPointer<SearchSession>(this), task, std::move(asking), changed, fromPolling);
    QCoro::connect(std::move(answering), this, [] {});
}

void SearchSession::evaluateAfterCheck(const std::shared_ptr<QueryTask> &task, bool changed, bool fromPolling)
{
    if (!isCurrent(task))
        return;
    // Throttles polls only; a user's repeat neither reads nor moves the time mark. After a polled
    // search at 10.0 s, polls at 11.0 and 12.0 s end here, and one at 13.0 s searches, since 3.0
    // is not below 3.0.
    if (fromPolling && !changed) {
        const double now = double(m_clock->monotonicMilliseconds()) / 1000.0;
        if (m_lastPollingRefresh && now - *m_lastPollingRefresh < pollingInterval) {
            evaluationDone(task);
            return;
        }
        m_lastPollingRefresh = now;
    }
    // Until this search answers nothing counts as published, so if it is superseded or fails, the
    // next refresh searches without asking about the database.
    m_hasPublishedResult = false;
    ++m_counters.searches;
    QFuture<CrossSpaceSearchResult> searching = m_engine->search(task->query, task->spaceID);
    task->awaited = QFuture<void>(searching);
    QCoro::Task<void> answering = [](QPointer<SearchSession> self, std::shared_ptr<QueryTask> task,
                                     QFuture<CrossSpaceSearchResult> searching) -> QCoro::Task<void> {
        QCoro::Task<SearchSessionSettled> settled = searchSessionSettled(QFuture<void>(searching));
        const SearchSessionSettled answered = co_await settled;
        if (!self || !self->isCurrent(task))
            co_return;
        task->awaited = QFuture<void>();
        // Read only after the currency check, so the failure of a superseded search is neither
        // logged nor shown.
        if (answered.failure) {
            try {
                // Thrown again so that logCaughtException runs inside a handler, with the
                // exception as the current one.
                std::rethrow_exception(answered.failure); // the engine's failure
            } catch (...) {
                logCaughtException(lcAppModel(), "SearchSession", QStringLiteral("searching the other spaces"));
            }
            self->fail(task);
            co_return;
        }
        if (searching.isCanceled() || searching.resultCount() == 0) {
            // Given up without an answer: nothing is published, and the task is over.
            self->m_task.reset();
            co_return;
        }
        self->publish(task, searching.result());
    }(QPointer<SearchSession>(this), task, std::move(searching));
    QCoro::connect(std::move(answering), this, [] {});
}

// Takes in the answer of the current task; callers have checked that it is current. An answer
// known to equal the shown one leaves the results untouched and sends no results signal.
void SearchSession::publish(const std::shared_ptr<QueryTask> &task, const CrossSpaceSearchResult &result)
{
    // An answer of a newer load of the index is shown again rather than compared hit by hit on this thread.
    if (!CrossSpaceSearchResult::knownEqual(m_results, result)) {
        m_results = result;
        notify(Field::results);
    }
    m_hasPublishedResult = true;
    setObserved(m_isSearching, false, Field::isSearching);
    // A focused hit that left the list gives the focus back to the search field.
    if (m_focusedResultID) {
        // Searched in the new list, which is why the results are set first. A hit pushed past the
        // fold limit of its section counts as gone too.
        if (visibleIndexOf(*m_focusedResultID) < 0) {
            setFocused(std::nullopt);
            bumpFocusRequest();
        }
    }
    evaluationDone(task);
}

// Ends a task or runs it once more. However many repeats arrived, they share one flag and cost one
// further evaluation.
void SearchSession::evaluationDone(const std::shared_ptr<QueryTask> &task)
{
    if (!isCurrent(task))
        return;
    if (m_immediateRefreshRequested) {
        // A user's repeat arrived meanwhile: one more evaluation, never throttled as a poll.
        m_immediateRefreshRequested = false;
        // The same task is reused and stays in m_task, so further repeats still join it; as
        // changed is false, a published result gets the database check first.
        evaluate(task, false, false);
        return;
    }
    m_task.reset();
}

// Empties the list and leaves queryFailed set until close or a later refresh that does not merely
// join a running task.
void SearchSession::fail(const std::shared_ptr<QueryTask> &task)
{
    if (!isCurrent(task))
        return;
    setObserved(m_results, CrossSpaceSearchResult::empty(), Field::results);
    // With nothing published, the next refresh of the same text searches again instead of trusting
    // an unchanged database.
    m_hasPublishedResult = false;
    setObserved(m_isSearching, false, Field::isSearching);
    setObserved(m_queryFailed, true, Field::queryFailed);
    m_task.reset();
}

// The list and its focus ----------------------------------------------------------------------------------------

qsizetype SearchSession::shownIn(const CrossSpaceSearchResult::Section &section) const
{
    if (m_expandedSections.contains(section.space.id))
        return section.hits.size();
    // A folded section of 12 hits shows 5, one of 3 shows all 3.
    return std::min<qsizetype>(section.hits.size(), collapsedSectionLimit);
}

qsizetype SearchSession::visibleHitCount() const
{
    if (!m_isOtherResultsExpanded)
        return 0;
    qsizetype count = 0;
    for (const CrossSpaceSearchResult::Section &section : m_results.sections)
        count += shownIn(section);
    return count;
}

// Positions run on across sections: after a folded section of 8 hits, which takes places 0 to 4,
// the next section's first hit is 5. If an id occurs twice, the first place wins.
qsizetype SearchSession::visibleIndexOf(const QString &id) const
{
    if (!m_isOtherResultsExpanded)
        return -1;
    qsizetype before = 0;
    for (const CrossSpaceSearchResult::Section &section : m_results.sections) {
        const qsizetype shown = shownIn(section);
        for (qsizetype i = 0; i < shown; ++i) {
            // Compares ids alone, so no hit is built while searching.
            if (section.hits.idAt(i) == id)
                return before + i;
        }
        before += shown;
    }
    return -1;
}

// The index must be within visibleHitCount, so callers check the count or take it from
// visibleIndexOf. With sections showing 5 and 3 hits, index 6 becomes 6 - 5 = 1, the second hit of
// the second section.
SearchSession::VisibleHit SearchSession::visibleHitAt(qsizetype index) const
{
    Q_ASSERT(index >= 0 && index < visibleHitCount());
    for (const CrossSpaceSearchResult::Section &section : m_results.sections) {
        const qsizetype shown = shownIn(section);
        if (index < shown)
            return VisibleHit{section.space.id, section.hits.at(index)};
        index -= shown;
    }
    Q_UNREACHABLE();
    return VisibleHit{};
}

QList<SearchSession::VisibleHit> SearchSession::visibleHits() const
{
    QList<VisibleHit> hits;
    if (!m_isOtherResultsExpanded)
        return hits;
    for (const CrossSpaceSearchResult::Section &section : m_results.sections) {
        const qsizetype shown = shownIn(section);
        for (qsizetype i = 0; i < shown; ++i)
            hits.append(VisibleHit{section.space.id, section.hits.at(i)});
    }
    return hits;
}

std::optional<SearchSession::VisibleHit> SearchSession::focusedVisibleHit() const
{
    if (!m_focusedResultID)
        return std::nullopt;
    const qsizetype index = visibleIndexOf(*m_focusedResultID);
    if (index < 0)
        return std::nullopt;
    return visibleHitAt(index);
}

bool SearchSession::focusFirstOtherResult()
{
    if (m_results.count() < 1)
        return false;
    // Must come before the focus is set: while the list is folded the visible count is 0 and no
    // hit could be chosen.
    setObserved(m_isOtherResultsExpanded, true, Field::isOtherResultsExpanded);
    setFocused(visibleHitCount() == 0 ? std::nullopt : std::optional<QString>(visibleHitAt(0).hit.id));
    return m_focusedResultID.has_value();
}

bool SearchSession::canToggleOtherResults() const
{
    return m_results.count() > 0 && !m_isSearching && !m_queryFailed;
}

void SearchSession::toggleOtherResults()
{
    if (!canToggleOtherResults())
        return;
    // Folding or unfolding changes which hits are visible, so the focus always returns to the
    // search field afterwards.
    setObserved(m_isOtherResultsExpanded, !m_isOtherResultsExpanded, Field::isOtherResultsExpanded);
    setFocused(std::nullopt);
    bumpFocusRequest();
}

void SearchSession::moveFocus(int step)
{
    const qsizetype count = visibleHitCount();
    if (count == 0)
        return;
    // No focus and a focused hit that is no longer visible both give -1 and are treated alike.
    const qsizetype index = m_focusedResultID ? visibleIndexOf(*m_focusedResultID) : -1;
    if (index < 0) {
        // From the search field any downward step lands on the first hit, whatever its size; an
        // upward step does nothing.
        if (step >= 1)
            setFocused(visibleHitAt(0).hit.id);
        return;
    }
    const qsizetype next = index + step;
    if (next < 0) {
        setFocused(std::nullopt);
        bumpFocusRequest();
        return;
    }
    // Steps past the end stop at the last hit: with 8 visible, place 6 and a step of 3 give min(9,
    // 7) = 7.
    setFocused(visibleHitAt(std::min(next, count - 1)).hit.id);
}

void SearchSession::expandSection(const QString &spaceId)
{
    if (m_expandedSections.contains(spaceId))
        return;
    // The set is changed in a copy because setObserved compares old and new; inserting into the
    // member directly would notify nobody.
    QSet<QString> sections = m_expandedSections;
    sections.insert(spaceId);
    setObserved(m_expandedSections, sections, Field::expandedSections);
}

void SearchSession::returnFocusToField()
{
    setFocused(std::nullopt);
    bumpFocusRequest();
}

} // namespace zelvo
