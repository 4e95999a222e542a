#pragma once

#include "kit/base/clock.h"
#include "kit/search/cross_space_search_result.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace zelvo {

class CrossSpaceSearching;

/// The search of the main window outside the open space: the open space's search text runs through the cross-space
/// engine with that space left out, and the session holds the other spaces' hits, whether their list and which of
/// its sections are unfolded, and the keyboard focus among the hits. The application model owns one for its life;
/// GUI thread only.
///
/// Every refresh that starts work, and `close`, moves the generation on; an answer of an older generation is dropped.
/// A changed query waits 200 ms (typing), an unchanged one asks the engine first whether the database changed, and
/// polling refreshes search at most every 3 s.
class SearchSession final : public QObject
{
    Q_OBJECT
public:
    enum class Field {
        isOtherResultsExpanded,
        isExpanded,
        results,
        expandedSections,
        focusedResultID,
        focusRequest,
        queryFailed,
        isSearching,
    };
    Q_ENUM(Field)

    /// A hit as the results list shows it, with the space of the section that holds it.
    struct VisibleHit
    {
        QString spaceId;
        CrossSpaceSearchResult::Hit hit;
        friend bool operator==(const VisibleHit &, const VisibleHit &) = default;
    };

    /// What the session asked of its engine, for diagnostics and tests.
    struct Counters
    {
        int searches = 0;
        int databaseChecks = 0;
    };

    static constexpr Clock::Duration debounce{200};
    static constexpr double pollingInterval = 3.0;
    /// Hits a folded section lists.
    static constexpr int collapsedSectionLimit = 5;

    SearchSession(std::shared_ptr<CrossSpaceSearching> engine, std::shared_ptr<Clock> clock,
                  QObject *parent = nullptr);
    ~SearchSession() override;

    // Observed state.
    bool isOtherResultsExpanded() const { return m_isOtherResultsExpanded; }
    bool isExpanded() const { return m_isExpanded; }
    const CrossSpaceSearchResult &results() const { return m_results; }
    const QSet<QString> &expandedSections() const { return m_expandedSections; }
    const std::optional<QString> &focusedResultID() const { return m_focusedResultID; }
    int focusRequest() const { return m_focusRequest; }
    bool queryFailed() const { return m_queryFailed; }
    bool isSearching() const { return m_isSearching; }

    // Inner state, read by diagnostics and tests.
    bool hasPublishedResult() const { return m_hasPublishedResult; }
    bool immediateRefreshRequested() const { return m_immediateRefreshRequested; }
    qint64 generation() const { return m_generation; }
    const QString &requestedQuery() const { return m_requestedQuery; }
    const QString &requestedSpaceID() const { return m_requestedSpaceID; }
    bool hasQueryTask() const { return m_task != nullptr; }
    const Counters &counters() const { return m_counters; }

    /// Opens the session: the other results fold when it was closed and unfold when asked; the focus goes to the
    /// search field. Starts no search.
    void open(bool expandOtherResults);
    /// Closes the session and forgets the current search.
    void close();
    /// Asks for the hits of `query` outside `spaceID`; returns at once. Nothing while closed.
    void refresh(const QString &query, const QString &spaceID, bool fromPolling);

    /// The hits the list shows, in order: none while the list is folded; a folded section gives its first five.
    QList<VisibleHit> visibleHits() const;
    /// The focused hit as the list shows it; nothing when no shown hit has the focus. Makes no other hit.
    std::optional<VisibleHit> focusedVisibleHit() const;
    /// Unfolds the list and focuses its first hit; whether a hit took the focus. Nothing without hits.
    bool focusFirstOtherResult();
    bool canToggleOtherResults() const;
    void toggleOtherResults();
    /// Moves the focus by `step` through the visible hits: it stops at the last one, and stepping up from the first
    /// gives the focus back to the search field.
    void moveFocus(int step);
    /// The show-all row of a section: the section lists all its hits.
    void expandSection(const QString &spaceId);
    /// The list gives the focus back to the search field (Escape).
    void returnFocusToField();

Q_SIGNALS:
    /// An observed field changed; emitted at once.
    void fieldChanged(zelvo::SearchSession::Field field);
    /// Something observed changed during this event-loop turn; emitted once per turn.
    void changed();

private:
    struct QueryTask;

    template<typename T>
    void setObserved(T &member, const T &value, Field field)
    {
        if (member == value)
            return;
        member = value;
        notify(field);
    }
    void notify(Field field);
    void setFocused(const std::optional<QString> &id) { setObserved(m_focusedResultID, id, Field::focusedResultID); }
    void bumpFocusRequest();
    void cancelTask();
    bool isCurrent(const std::shared_ptr<QueryTask> &task) const;
    /// The visible hits counted and found without making them: an unfolded section may hold tens of thousands.
    qsizetype shownIn(const CrossSpaceSearchResult::Section &section) const;
    qsizetype visibleHitCount() const;
    /// The place of the hit `id` among the visible hits; -1 when none has it.
    qsizetype visibleIndexOf(const QString &id) const;
    VisibleHit visibleHitAt(qsizetype index) const;

    // The query task's steps; each checks that its task is still the current one.
    void runTask(const std::shared_ptr<QueryTask> &task);
    void evaluate(const std::shared_ptr<QueryTask> &task, bool changed, bool fromPolling);
    void evaluateAfterCheck(const std::shared_ptr<QueryTask> &task, bool changed, bool fromPolling);
    void publish(const std::shared_ptr<QueryTask> &task, const CrossSpaceSearchResult &result);
    void evaluationDone(const std::shared_ptr<QueryTask> &task);
    void fail(const std::shared_ptr<QueryTask> &task);

    std::shared_ptr<CrossSpaceSearching> m_engine;
    std::shared_ptr<Clock> m_clock;

    bool m_isOtherResultsExpanded = false;
    bool m_isExpanded = false;
    CrossSpaceSearchResult m_results;
    QSet<QString> m_expandedSections;
    std::optional<QString> m_focusedResultID;
    int m_focusRequest = 0;
    bool m_queryFailed = false;
    bool m_isSearching = false;

    bool m_hasPublishedResult = false;
    bool m_immediateRefreshRequested = false;
    qint64 m_generation = 0;
    QString m_requestedQuery;
    QString m_requestedSpaceID;
    std::shared_ptr<QueryTask> m_task;
    std::optional<double> m_lastPollingRefresh;
    Counters m_counters;
    bool m_changedScheduled = false;
};

} // namespace zelvo
