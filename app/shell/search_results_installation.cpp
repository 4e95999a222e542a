// The search results island and the idle fading of the chrome, installed in the session window.

#include "app/shell/search_results_installation.h"

#include "app/chrome/idle_quiescence_monitor.h"
#include "app/chrome/search_results_island.h"
#include "app/shell/app_model.h"
#include "app/shell/search_session.h"
#include "app/window/canvas_area.h"
#include "app/window/session_window.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/navigation/navigation.h"
#include "kit/coordinator/space_parts.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvo {
namespace {

/// The application's search as the results island reads it.
class AppSearchResultsModel final : public SearchResultsIslandModel
{
public:
    explicit AppSearchResultsModel(std::weak_ptr<AppModel> model) : m_model(std::move(model)) {}

    State searchState() const override
    {
        State state;
        const std::shared_ptr<AppModel> model = m_model.lock();
        // Once the application model is gone, the island reads a default-constructed state.
        if (!model)
            return state;
        const SearchSession &session = *model->searchSession();
        state.otherResultsExpanded = session.isOtherResultsExpanded();
        state.canToggleOtherResults = session.canToggleOtherResults();
        state.queryFailed = session.queryFailed();
        state.isSearching = session.isSearching();
        state.results = session.results();
        state.expandedSections = session.expandedSections();
        state.focusedResultID = session.focusedResultID();
        // The query belongs to the open space, not to the search session, so it keeps its default
        // while no space is open.
        if (model->coordinator())
            state.query = SpaceParts(model->coordinator()).navigation().searchQuery();
        return state;
    }
    void toggleOtherResults() override
    {
        if (const auto model = m_model.lock())
            model->searchSession()->toggleOtherResults();
    }
    void expandSection(const QString &spaceId) override
    {
        if (const auto model = m_model.lock())
            model->searchSession()->expandSection(spaceId);
    }
    void moveFocus(int step) override
    {
        if (const auto model = m_model.lock())
            model->searchSession()->moveFocus(step);
    }
    void returnFocusToField() override
    {
        const auto model = m_model.lock();
        if (!model)
            return;
        model->searchSession()->returnFocusToField();
        // The search field answers the session's request through the open space's focus request.
        if (model->coordinator())
            SpaceParts(model->coordinator()).navigation().requestSearchFocus();
    }
    void goTo(const QString &spaceId, const QString &hitId) override
    {
        if (const auto model = m_model.lock())
            model->goToSearchResult(spaceId, hitId);
    }
    void goToFocused() override
    {
        if (const auto model = m_model.lock())
            model->goToFocusedSearchResult();
    }

private:
    // Weak, so the island never keeps the application model alive; each method locks it for its
    // own call and does nothing once it is gone.
    std::weak_ptr<AppModel> m_model;
};

/// Keeps the island of the shown canvas area in step with the session.
class SearchResultsSlotFiller final : public QObject
{
public:
    // The window owns the filler as its QObject parent. The pointer is copied into `m_model` first
    // and moved into `m_adapter` last, which relies on `m_model` being declared before it.
    SearchResultsSlotFiller(SessionWindow &window, std::weak_ptr<AppModel> model)
        : QObject(&window), m_window(window), m_model(model), m_adapter(std::move(model))
    {
        m_poll.setInterval(1000);
        connect(&m_poll, &QTimer::timeout, this, &SearchResultsSlotFiller::poll);
        connect(&window, &SessionWindow::spaceShown, this, &SearchResultsSlotFiller::fill);
        if (const std::shared_ptr<AppModel> app = m_model.lock()) {
            connect(app->searchSession(), &SearchSession::changed, this, &SearchResultsSlotFiller::sync);
            connect(app.get(), &AppModel::changed, this, &SearchResultsSlotFiller::sync);
        }
        // A space may already be on show at installation, so its area is filled without waiting
        // for the next `spaceShown`.
        fill();
    }

private:
    void fill()
    {
        CanvasArea *area = m_window.canvasArea();
        // A repeated signal for the same area must not put a second island into its slot.
        if (area == m_area)
            return;
        m_area = area;
        m_island = nullptr;
        // Without this, changes in the space shown before would go on calling `sync`.
        QObject::disconnect(m_coordinatorWatch);
        if (area) {
            QWidget *slot = area->island(CanvasArea::Island::SearchResults);
            // A widget can hold only one layout, so one already in the slot is reused.
            auto *layout = slot->layout() ? slot->layout() : new QVBoxLayout(slot);
            layout->setContentsMargins(0, 0, 0, 0);
            m_island = new SearchResultsIsland(m_adapter, slot);
            layout->addWidget(m_island);
            // The open space's search text decides whether the island shows.
            m_coordinatorWatch = SpaceParts(area->coordinator()).onChanged(this, [this] { sync(); });
        }
        // Also needed when there is no area: `sync` then stops the poll timer.
        sync();
    }

    void sync()
    {
        const std::shared_ptr<AppModel> app = m_model.lock();
        // The area and the island can be destroyed by their parents at any time; their QPointers
        // then read null and polling ends here.
        if (!app || !m_area || !m_island) {
            m_poll.stop();
            return;
        }
        const SearchSession &session = *app->searchSession();
        const std::shared_ptr<SessionCoordinator> &open = app->coordinator();
        // The island shows only for an expanded search with text in the space this area displays.
        // While the model's open space and the area's differ, as may happen during a switch, it
        // stays hidden. A query of three blanks trims to empty and hides it too.
        const bool shown = session.isExpanded() && open && open == m_area->coordinator()
                           && !SpaceParts(open).navigation().searchQuery().trimmed().isEmpty();
        // The area learns the search state even when the island stays hidden, for instance with an
        // expanded search and an empty query.
        m_area->setSearchState(session.isExpanded(), session.isOtherResultsExpanded());
        QWidget *slot = m_area->island(CanvasArea::Island::SearchResults);
        // Refreshed before the slot is made visible, so that it does not appear with outdated
        // results.
        if (shown)
            m_island->refresh();
        // Acts only when the slot's own flag disagrees: hidden and wanted gives true == true and
        // shows it, visible and wanted gives false == true and leaves it. `isHidden` is used
        // because `isVisible` is also false while a parent is hidden.
        if (slot->isHidden() == shown)
            slot->setVisible(shown);
        // Starting a running QTimer restarts its interval, so frequent changes would keep pushing
        // the next poll back.
        if (shown && !m_poll.isActive())
            m_poll.start();
        else if (!shown)
            m_poll.stop();
    }

    // Runs every 1000 ms while the island is shown and repeats the search with the open space's
    // current query; changes the session signals come back through `sync`.
    void poll()
    {
        const std::shared_ptr<AppModel> app = m_model.lock();
        if (!app || !app->coordinator())
            return;
        const SpaceParts open(app->coordinator());
        app->searchSession()->refresh(open.navigation().searchQuery(), open.context().sessionId(), true);
    }

    SessionWindow &m_window;
    std::weak_ptr<AppModel> m_model;
    AppSearchResultsModel m_adapter;
    QPointer<CanvasArea> m_area;
    QPointer<SearchResultsIsland> m_island;
    QMetaObject::Connection m_coordinatorWatch;
    QTimer m_poll;
};

/// Starts the monitor while the window shows and puts the faders on the chrome of each shown space.
class ChromeQuiescenceInstaller final : public QObject
{
public:
    ChromeQuiescenceInstaller(SessionWindow &window, std::weak_ptr<AppModel> model)
        : QObject(&window), m_window(window), m_windowObject(&window), m_model(std::move(model)),
          m_monitor(new IdleQuiescenceMonitor(Clock::system(), this))
    {
        window.installEventFilter(this);
        connect(&window, &SessionWindow::spaceShown, this, &ChromeQuiescenceInstaller::fadeArea);
        // Either view may be null, and is then left without a fader.
        for (QWidget *view : {window.identityIsland(), window.rail()}) {
            if (view)
                new ChromeQuiescence(view, m_monitor);
        }
        if (const std::shared_ptr<AppModel> app = m_model.lock()) {
            connect(app->searchSession(), &SearchSession::fieldChanged, this, [this](SearchSession::Field field) {
                // The controls' fader depends on whether the search is expanded, so only that
                // field matters here. `m_controls` is null until an area has been fitted.
                if (field == SearchSession::Field::isExpanded && m_controls)
                    m_controls->update();
            });
        }
        fadeArea();
        // A window that is already visible sends no Show event for the filter to catch.
        if (window.isVisible())
            m_monitor->start();
    }

    IdleQuiescenceMonitor *monitor() const { return m_monitor; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Compared as an object: the hide also comes while the window is being torn down.
        if (watched == m_windowObject) {
            if (event->type() == QEvent::Show)
                m_monitor->start();
            else if (event->type() == QEvent::Hide)
                m_monitor->stop();
        }
        // The event is only observed; the window still handles it.
        return QObject::eventFilter(watched, event);
    }

private:
    void fadeArea()
    {
        CanvasArea *area = m_window.canvasArea();
        // Each newly shown area gets its faders once. When no area is shown, `m_area` is kept, so
        // going from an area to none and back to it adds no second set.
        if (!area || area == m_area)
            return;
        m_area = area;
        // The control island stays while the search is open.
        m_controls = new ChromeQuiescence(area->island(CanvasArea::Island::Controls), m_monitor, [model = m_model] {
            // Holds its own weak copy of the model, so it neither uses the installer nor extends
            // the model's life; with the model gone it answers false.
            const std::shared_ptr<AppModel> app = model.lock();
            return app && app->searchSession()->isExpanded();
        });
        for (const CanvasArea::Island island : {CanvasArea::Island::Zoom, CanvasArea::Island::AppDock})
            new ChromeQuiescence(area->island(island), m_monitor);
    }

    SessionWindow &m_window;
    // Taken as a QObject pointer at construction, so `eventFilter` can compare addresses without
    // touching the SessionWindow.
    QObject *m_windowObject;
    std::weak_ptr<AppModel> m_model;
    IdleQuiescenceMonitor *m_monitor;
    // Becomes null when the area is destroyed, so a new area at the same address is not mistaken
    // for the old one.
    QPointer<CanvasArea> m_area;
    QPointer<ChromeQuiescence> m_controls;
};

} // namespace

// Call once per window: a second filler would add another island to the same slot. The window
// deletes the filler.
void installSearchResults(SessionWindow &window, std::weak_ptr<AppModel> model)
{
    new SearchResultsSlotFiller(window, std::move(model));
}

// The monitor belongs to the installer and the installer to the window, so the returned pointer is
// valid only as long as the window and the caller must not delete it.
IdleQuiescenceMonitor *installChromeQuiescence(SessionWindow &window, std::weak_ptr<AppModel> model)
{
    return (new ChromeQuiescenceInstaller(window, std::move(model)))->monitor();
}

} // namespace zelvo
