// The cross-space search and the idle fading as `kitctl app play` drives and prints them.

#include "tools/kitctl/app_player_search.h"

#include "app/chrome/idle_quiescence_monitor.h"
#include "app/shell/app_model.h"
#include "app/shell/search_session.h"
#include "kit/base/clock.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/navigation/navigation.h"
#include "kit/coordinator/space_parts.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/search/cross_space_search_engine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QWidget>

namespace zelvo::kitctl {
namespace {

using nlohmann::json;

// toStdString() yields UTF-8, the encoding nlohmann::json expects of its strings.
std::string searchPlayText(const QString &value)
{
    return value.toStdString();
}

// A space without a colour keeps the "color" key with null, so a reader can count on the same four
// keys.
json searchPlaySpace(const CrossSpaceSearchResult::Space &space)
{
    return json{{"id", searchPlayText(space.id)},
                {"name", searchPlayText(space.name)},
                {"color", space.color ? json(searchPlayText(*space.color)) : json(nullptr)},
                {"archived", space.isArchived}};
}

// Builds the printed state purely from what the session holds at this moment: it neither runs
// events nor moves the clock, so callers settle first. The session is dereferenced unchecked, so
// the model must have one.
json searchPlayState(const AppModel &model)
{
    const SearchSession &session = *model.searchSession();
    json sections = json::array();
    for (const CrossSpaceSearchResult::Section &section : session.results().sections) {
        json hits = json::array();
        for (const CrossSpaceSearchResult::Hit &hit : section.hits) {
            json others = json::array();
            for (const CrossSpaceSearchResult::Space &other : hit.otherSpaces)
                others.push_back(searchPlayText(other.id));
            hits.push_back(json{{"id", searchPlayText(hit.id)},
                                {"name", searchPlayText(hit.name)},
                                {"directory", searchPlayText(hit.directory)},
                                {"isDirectory", hit.isDirectory},
                                {"otherSpaces", others},
                                {"match", hit.match ? json{{"field", searchPlayText(crossSpaceSearchFieldName(hit.match->field))},
                                                           {"text", searchPlayText(hit.match->text)}}
                                                    : json(nullptr)}});
        }
        sections.push_back(json{{"space", searchPlaySpace(section.space)}, {"count", section.hits.size()}, {"hits", hits}});
    }
    // Only pairs of ids are listed here; names and matches stand under "sections". The list shows
    // which hits the session counts as visible, in its order.
    json visible = json::array();
    for (const SearchSession::VisibleHit &hit : session.visibleHits())
        visible.push_back(json{{"space", searchPlayText(hit.spaceId)}, {"hit", searchPlayText(hit.hit.id)}});
    // Copied and sorted so that the printed order doesn't depend on how the session's container
    // iterates.
    QStringList expandedSections(session.expandedSections().cbegin(), session.expandedSections().cend());
    expandedSections.sort();
    json expanded = json::array();
    for (const QString &id : expandedSections)
        expanded.push_back(searchPlayText(id));
    json engine{{"searches", session.counters().searches}, {"databaseChecks", session.counters().databaseChecks}};
    // The two work counters belong to CrossSpaceSearchEngine. With another engine, or none, the
    // cast gives null and the keys are left out rather than printed as zero.
    if (const auto *real = dynamic_cast<const CrossSpaceSearchEngine *>(model.searchEngine().get())) {
        engine["indexBuilds"] = real->indexBuildCount();
        engine["evaluations"] = real->evaluationCount();
    }
    return json{{"expanded", session.isExpanded()},
                {"otherResultsExpanded", session.isOtherResultsExpanded()},
                {"searching", session.isSearching()},
                {"failed", session.queryFailed()},
                {"query", searchPlayText(session.requestedQuery())},
                {"excluding", searchPlayText(session.requestedSpaceID())},
                {"count", session.results().count()},
                {"sections", sections},
                {"expandedSections", expanded},
                {"visibleHits", visible},
                {"focused", session.focusedResultID() ? json(searchPlayText(*session.focusedResultID())) : json(nullptr)},
                {"focusRequest", session.focusRequest()},
                {"generation", session.generation()},
                {"engine", engine}};
}

/// Lets the debounce pass on the manual clock and waits (ten seconds at most) for the engine's answer.
void searchPlayFinish(AppModel &model, ManualClock &clock, const std::function<void()> &settle)
{
    // Queued events run before the clock moves, so a debounce they start is already waiting when
    // the time passes.
    settle();
    clock.advance(SearchSession::debounce);
    // This limit counts real time, because nothing in the loop moves the manual clock. Running out
    // raises no error: the loop just ends, and the state printed afterwards can still show a query
    // under way.
    QDeadlineTimer deadline(10000);
    while (model.searchSession()->hasQueryTask() && !deadline.hasExpired()) {
        // Each round handles pending events for at most 5 ms, then yields so that other threads
        // get a turn.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::yieldCurrentThread();
    }
    // Runs once more so that events posted by the answer are handled before the state is read.
    settle();
}

// Gives a refusal as an ordinary result, such as {"error": {"case": "noOpenSpace", "message": "no
// space is open"}}, so that nothing is thrown for it.
json searchPlayRefusal(const char *errorCase, const QString &message)
{
    return json{{"error", {{"case", errorCase}, {"message", searchPlayText(message)}}}};
}

} // namespace

std::optional<json> searchPlayStep(AppModel &model, ManualClock &clock, QWidget *window,
                                   const std::function<void()> &settle, const QString &op, const json &step)
{
    SearchSession &session = *model.searchSession();
    // Prints the state as it stands, without settling or advancing the clock.
    if (op == u"search")
        return json{{"search", searchPlayState(model)}};
    if (op == u"searchOpen") {
        if (!model.coordinator())
            return searchPlayRefusal("noOpenSpace", QStringLiteral("no space is open"));
        model.openSearch(step.value("expand", false));
        searchPlayFinish(model, clock, settle);
        return json{{"search", searchPlayState(model)}};
    }
    if (op == u"searchRefresh") {
        if (!model.coordinator())
            return searchPlayRefusal("noOpenSpace", QStringLiteral("no space is open"));
        // `step` must be a JSON object, since value() throws on other types; a missing "polling"
        // counts as false.
        const bool polling = step.value("polling", false);
        // A query given is typed into the open space's search first, as the search field does.
        if (const auto query = step.find("query"); query != step.end()) {
            // Checked before get<std::string>(), which would throw on a number or null, and before
            // the search text is touched.
            if (!query->is_string())
                return searchPlayRefusal("invalidArgument", QStringLiteral("\"query\" must be a text"));
            SpaceParts(model.coordinator())
                .navigation()
                .seedSearchQuery(QString::fromStdString(query->get<std::string>()));
        }
        // A poll goes straight to the session with its last argument true, while a plain refresh
        // goes through the model. The text comes from the space's navigation, not from the step,
        // so a poll without "query" still has the space's own text to send.
        if (polling) {
            const SpaceParts open(model.coordinator());
            session.refresh(open.navigation().searchQuery(), open.context().sessionId(), true);
        } else {
            model.refreshSearchResults();
        }
        searchPlayFinish(model, clock, settle);
        return json{{"search", searchPlayState(model)}};
    }
    if (op == u"searchMoveFocus") {
        // This "step" is a key inside the step object: the distance to move. 1 and -1 pass, while
        // 1.5, "1" or a missing key is refused.
        const auto found = step.find("step");
        if (found == step.end() || !found->is_number_integer())
            return searchPlayRefusal("invalidArgument", QStringLiteral("\"step\" must be a whole number"));
        session.moveFocus(found->get<int>());
        // Settling is enough to show the new focus; unlike the search steps, this branch leaves
        // the manual clock where it is.
        settle();
        return json{{"search", searchPlayState(model)}};
    }
    if (op == u"goToFocusedSearchResult") {
        model.goToFocusedSearchResult();
        searchPlayFinish(model, clock, settle);
        // Looked up only after the step has finished, because going to a hit can change which
        // space is open. With none open, the three fields that depend on it are null.
        const SpaceParts open(model.coordinator());
        return json{{"open", open ? json(searchPlayText(open.context().sessionId())) : json(nullptr)},
                    {"searchQuery", open ? json(searchPlayText(open.navigation().searchQuery())) : json(nullptr)},
                    {"pendingReveal", open && open.viewRequests().pendingFileReveal()
                                          ? json(searchPlayText(*open.viewRequests().pendingFileReveal()))
                                          : json(nullptr)},
                    {"search", searchPlayState(model)}};
    }
    if (op == u"idle") {
        // The monitor is searched for among all descendants of the window. Without a window or a
        // monitor the step still answers, with "monitor", "started" and "quiescent" all false;
        // "monitor" tells a missing one from one that is not started.
        const IdleQuiescenceMonitor *monitor = window ? window->findChild<IdleQuiescenceMonitor *>() : nullptr;
        return json{{"idle",
                     {{"monitor", monitor != nullptr},
                      {"started", monitor && monitor->isStarted()},
                      {"quiescent", monitor && monitor->quiescent()},
                      {"leaseHolders", MouseMovedDeliveryLease::holders()},
                      {"leasedWindows", MouseMovedDeliveryLease::touchedWindows()}}}};
    }
    // An unknown operation yields no value, which keeps it apart from a refusal, which is a value
    // with "error".
    return std::nullopt;
}

} // namespace zelvo::kitctl
