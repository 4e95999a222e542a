/*
 * Builds the row of window controls (search, dock toggles, a menu, progress and the scene's
 * actions) and keeps it in step with the space. State flows one way: the coordinator and the
 * island's model signal a change, refresh() reads both again and hands each control its new look.
 * Clicks and keys go the other way, into the coordinator or the model, and show up through the
 * next refresh. The coordinator is held weakly, so callbacks lock it first and do nothing once it
 * is gone. The controls have to be built before the signals are connected, because a refresh uses
 * them without checking.
 */
#include "app/chrome/control_island.h"

#include "app/chrome/control_island_model.h"
#include "app/chrome/control_island_scene_layout.h"
#include "app/chrome/island_icon_button.h"
#include "app/chrome/island_menu_button.h"
#include "app/chrome/window_move_gesture.h"
#include "app/chrome/island_progress_indicator.h"
#include "app/chrome/scene_action_section.h"
#include "kit/coordinator/canvas_actions.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/docks/docks.h"
#include "kit/coordinator/navigation/navigation.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/transfers/file_transfers.h"
#include "kit/coordinator/watching/watch_and_ingest.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/symbol_icons.h"
#include "kit/vocabulary/view_style.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace zelvo {

namespace {

// QT_TRANSLATE_NOOP at the call sites only marks the literal for extraction and returns it
// unchanged; the translation is looked up here, at run time.
QString controlText(const char *source)
{
    return KitLocalization::text(source);
}

// A help text with the shortcut the menu binds for the same command.
QString controlHelpWithShortcut(const QString &help, const QKeySequence &shortcut)
{
    return help + QStringLiteral(" (") + shortcut.toString(QKeySequence::NativeText) + u')';
}

// The open search's outline: a soft hairline of radius 9 around the field and its controls.
class ControlSearchBox final : public QWidget
{
public:
    explicit ControlSearchBox(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        ViewStyle::paintHairlineBorder(painter, QRectF(rect()), 9, true, 1, currentAppearance());
    }
};

// The hairline between the controls and the scene's actions: 0.5 wide, 16 high, 4 clear on each side.
class ControlDivider final : public QWidget
{
public:
    explicit ControlDivider(QWidget *parent) : QWidget(parent)
    {
        // 4 + 0.5 + 4 makes 8.5, rounded up to the whole width of 9; the line itself starts at x =
        // 4.
        setFixedSize(9, 16);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(4, 0, 0.5, 16), DesignTokens::Colors::hairline().resolved());
    }
};

} // namespace

// Takes shared ownership of the model but only a weak hold on the coordinator, so an island that
// is still around does not keep a closed space alive.
ControlIsland::ControlIsland(std::shared_ptr<ControlIslandModel> model, std::shared_ptr<SessionCoordinator> coordinator,
                             QWidget *parent)
    : QWidget(parent), m_model(std::move(model)), m_coordinator(coordinator)
{
    // Checks m_model, not `model`: the parameter has already been moved from. The coordinator was
    // copied, so its parameter is still usable here and below.
    Q_ASSERT(m_model && coordinator);
    setObjectName(QString::fromLatin1(identifier));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(islandHeight);
    build();
    // Its background is chrome of the window's top edge: dragging it moves the window; its controls keep their presses.
    WindowMoveGesture::install(this);
    // Recorded before the first refresh(), so that observe() reacts only to focus requests and
    // queries that come after construction.
    m_lastFocusRequest = m_model->searchFocusRequest();
    m_lastQuery = coordinator->navigation().searchQuery();
    // Both sources lead to the same full refresh, so it does not matter which of them changed.
    // With `this` as the receiver, Qt drops the connections when the island is destroyed.
    connect(coordinator.get(), &SessionCoordinator::changed, this, &ControlIsland::refresh);
    connect(m_model.get(), &ControlIslandModel::changed, this, &ControlIsland::refresh);
    // The icon buttons have no symbol or help text until this first pass configures them.
    refresh();
}

ControlIsland::~ControlIsland() = default;

// Creates the controls and wires their actions, once. Symbols, help texts and enabled states of
// the icon buttons are left to refresh(), because they depend on the space.
void ControlIsland::build()
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(4);

    m_searchButton = new IslandIconButton(this);
    m_searchButton->setObjectName(QString::fromLatin1(searchButtonIdentifier));
    m_searchButton->setAction([this] { openSearch(); });

    m_searchBox = new ControlSearchBox(this);
    m_searchBox->setObjectName(QString::fromLatin1(searchBoxIdentifier));
    auto *box = new QHBoxLayout(m_searchBox);
    box->setContentsMargins(8, 0, 0, 0);
    box->setSpacing(4);
    m_searchGlyph = new QLabel(m_searchBox);
    m_searchGlyph->setFixedSize(16, 16);
    m_field = new QLineEdit(m_searchBox);
    m_field->setObjectName(QString::fromLatin1(searchFieldIdentifier));
    m_field->setAccessibleName(QString::fromLatin1(searchFieldIdentifier));
    m_field->setFrame(false);
    m_field->setFont(DesignTokens::Fonts::body());
    m_field->setFixedWidth(searchFieldWidth);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // Lets eventFilter() see the field's keys before the line edit handles them.
    m_field->installEventFilter(this);
    // textEdited fires for the user's typing only, not for setText(). So when refreshSearch()
    // copies the query into the field, that does not come back as a new search.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (const std::shared_ptr<SessionCoordinator> space = m_coordinator.lock())
            space->navigation().updateSearch(text);
    });
    m_matchCount = new QLabel(m_searchBox);
    m_matchCount->setObjectName(QString::fromLatin1(matchCountIdentifier));
    m_matchCount->setTextFormat(Qt::PlainText);
    m_matchCount->setFont(DesignTokens::Fonts::caption());
    m_previousMatch = new IslandIconButton(m_searchBox);
    m_previousMatch->setObjectName(QString::fromLatin1(previousMatchIdentifier));
    m_previousMatch->setAction([this] {
        if (const std::shared_ptr<SessionCoordinator> space = m_coordinator.lock())
            space->navigation().focusPrevMatch();
    });
    m_nextMatch = new IslandIconButton(m_searchBox);
    m_nextMatch->setObjectName(QString::fromLatin1(nextMatchIdentifier));
    m_nextMatch->setAction([this] {
        if (const std::shared_ptr<SessionCoordinator> space = m_coordinator.lock())
            space->navigation().focusNextMatch();
    });
    m_closeSearch = new IslandIconButton(m_searchBox);
    m_closeSearch->setObjectName(QString::fromLatin1(closeSearchIdentifier));
    m_closeSearch->setAction([this] { closeSearch(); });
    for (QWidget *child : {static_cast<QWidget *>(m_searchGlyph), static_cast<QWidget *>(m_field),
                           static_cast<QWidget *>(m_matchCount), static_cast<QWidget *>(m_previousMatch),
                           static_cast<QWidget *>(m_nextMatch), static_cast<QWidget *>(m_closeSearch)})
        box->addWidget(child, 0, Qt::AlignVCenter);

    // Makes one icon button whose press runs `operation` on the live coordinator. The press does
    // not touch the button's own look: refreshToggles() sets that from the state the operation
    // leaves behind, so a button cannot show a state the space is not in.
    const auto toggle = [this](const char *name, std::function<void(SessionCoordinator &)> operation) {
        auto *button = new IslandIconButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setAction([this, operation = std::move(operation)] {
            if (const std::shared_ptr<SessionCoordinator> space = m_coordinator.lock())
                operation(*space);
        });
        return button;
    };
    m_inspector = toggle(inspectorIdentifier, [](SessionCoordinator &space) { space.docks().toggleInspector(); });
    m_outline = toggle(outlineIdentifier, [](SessionCoordinator &space) { space.toggleOutline(); });
    m_history = toggle(historyIdentifier, [](SessionCoordinator &space) { space.toggleHistory(); });
    m_associations = toggle(associationsIdentifier,
                            [](SessionCoordinator &space) { space.selection().toggleShowAllAssociations(); });

    const QString more = controlText(QT_TRANSLATE_NOOP("Kit", "更多"));
    m_more = new IslandMenuButton(QStringLiteral("ellipsis"), more, more, false, {}, this);
    m_more->setObjectName(QString::fromLatin1(moreIdentifier));
    // Works out the entries and their availability from the space as it is when the callback runs.
    // Without a coordinator the list is empty.
    m_more->setItems([this] {
        QList<IslandMenuItem> items;
        const std::shared_ptr<SessionCoordinator> space = m_coordinator.lock();
        if (!space)
            return items;
        // The entries capture weak pointers and not `this`, so an entry that is chosen late
        // neither keeps the model or the space alive nor reaches into a destroyed island.
        const std::weak_ptr<ControlIslandModel> model = m_model;
        const std::weak_ptr<SessionCoordinator> weak = space;
        // One answer supplies both the enabled flag and the reason, so the two cannot disagree.
        const ActionAvailability adding = space->editGate().orderChangeAvailability();
        items.append({controlText(QT_TRANSLATE_NOOP("Kit", "添加文件…")), adding.isAvailable(), adding.reason(), {},
                      [model] {
                          if (const auto live = model.lock())
                              live->addFiles();
                      }});
        // The parent entry has no action of its own and stays enabled, since exporting everything
        // is offered in any case; the other two children carry their own conditions.
        IslandMenuItem exporting{controlText(QT_TRANSLATE_NOOP("Kit", "导出")), true, std::nullopt, {}, {}};
        exporting.children.append({controlText(QT_TRANSLATE_NOOP("Kit", "导出全部")), true, std::nullopt, {},
                                   [model] {
                                       if (const auto live = model.lock())
                                           live->exportCards(std::nullopt);
                                   }});
        // The selection is read when the entry is chosen, not when the menu opened.
        exporting.children.append({controlText(QT_TRANSLATE_NOOP("Kit", "导出所选")),
                                   space->transfers().canExportSelectedCards(), std::nullopt, {}, [model, weak] {
                                       const auto live = model.lock();
                                       const auto open = weak.lock();
                                       if (live && open)
                                           live->exportCards(open->selection().selectedCardIds());
                                   }});
        // Enabled only if the selection yields a group when the list is built. The selection can
        // change before the entry is chosen, so the action asks for the members again.
        exporting.children.append({controlText(QT_TRANSLATE_NOOP("Kit", "导出当前组")),
                                   space->selection().selectedGroupMemberCardIds().has_value(), std::nullopt, {},
                                   [model, weak] {
                                       const auto live = model.lock();
                                       const auto open = weak.lock();
                                       if (!live || !open)
                                           return;
                                       // The check must stay: exportCards(std::nullopt) is what
                                       // the entry for exporting everything calls. Passing an
                                       // empty optional straight on would export the whole space
                                       // instead of nothing.
                                       if (const std::optional<QSet<QString>> members =
                                               open->selection().selectedGroupMemberCardIds())
                                           live->exportCards(*members);
                                   }});
        items.append(exporting);
        return items;
    });

    m_relocateProgress = new IslandProgressIndicator(this);
    m_relocateProgress->setObjectName(QString::fromLatin1(relocateProgressIdentifier));
    m_relocateProgress->setToolTip(controlText(QT_TRANSLATE_NOOP("Kit", "正在给散卡找组…")).toHtmlEscaped());
    m_ingestProgress = new IslandProgressIndicator(this);
    m_ingestProgress->setObjectName(QString::fromLatin1(ingestProgressIdentifier));
    m_ingestProgress->setAccessibleName(QString::fromLatin1(ingestProgressIdentifier));
    m_scene = new SceneActionSection(this);

    // The order here is the order on screen, left to right. The magnifier and the search box stand
    // next to each other because they take turns in one place: refreshSearch() shows exactly one
    // of them. The divider needs no member, as nothing about it changes later.
    for (QWidget *child : {static_cast<QWidget *>(m_searchButton), m_searchBox,
                           static_cast<QWidget *>(m_inspector), static_cast<QWidget *>(m_outline),
                           static_cast<QWidget *>(m_history), static_cast<QWidget *>(m_associations),
                           static_cast<QWidget *>(m_more), m_relocateProgress, m_ingestProgress,
                           static_cast<QWidget *>(new ControlDivider(this)), static_cast<QWidget *>(m_scene)})
        row->addWidget(child, 0, Qt::AlignVCenter);
}

bool ControlIsland::isSearchOpen() const
{
    // isHidden() reads the box's own show or hide state. isVisible() would also be false while the
    // window is not on screen, and would report an open search as closed.
    return !m_searchBox->isHidden();
}

// Runs on every change signal and directly after the island's own search actions. The locked
// pointer keeps the coordinator alive for the whole pass. observe() comes last, when the search
// box already has its new visibility.
void ControlIsland::refresh()
{
    const std::shared_ptr<SessionCoordinator> space = m_coordinator.lock();
    if (!space || m_refreshing)
        return;
    // A refresh can set off another change signal, for instance through the model in observe();
    // the nested call then returns at once instead of recursing. Every path from here must reach
    // the reset below, or the island would stop updating.
    m_refreshing = true;
    refreshSearch(*space);
    refreshToggles(*space);
    refreshProgress(*space);
    refreshScene(space);
    observe(*space);
    m_refreshing = false;
}

// The box is open for either of two reasons: the model's search session is expanded, or the
// navigation has an active search. Only the first widens the island and takes the focus. With
// expanded false and an active search, the box shows, the minimum width is 0 and the keyboard
// stays where it was.
void ControlIsland::refreshSearch(const SessionCoordinator &space)
{
    const Navigation &navigation = space.navigation();
    const bool expanded = m_model->searchExpanded();
    const bool open = expanded || navigation.searchActive();
    m_searchButton->setConfig({QStringLiteral("magnifyingglass"),
                               controlText(QT_TRANSLATE_NOOP("Kit", "搜索此空间")), false, false, std::nullopt,
                               std::nullopt});
    // Must be read before setVisible() below; afterwards it would equal `open`, and the focus step
    // at the end would not run.
    const bool wasOpen = !m_searchBox->isHidden();
    m_searchButton->setVisible(!open);
    m_searchBox->setVisible(open);
    // Set before the early return, so that closing the search also gives the extra width back.
    setMinimumWidth(expanded ? expandedMinimumWidth : 0);
    if (!open)
        return;

    const QColor tertiary = DesignTokens::Colors::textTertiary().resolved();
    m_searchGlyph->setPixmap(QPixmap::fromImage(
        SymbolIcons::render(QStringLiteral("magnifyingglass"), 16, tertiary, devicePixelRatioF())));
    m_field->setPlaceholderText(m_model->otherResultsExpanded()
                                    ? controlText(QT_TRANSLATE_NOOP("Kit", "搜索所有空间"))
                                    : controlText(QT_TRANSLATE_NOOP("Kit", "搜索此空间")));
    // The text follows the space without moving the cursor of an edit that is already there.
    if (m_field->text() != navigation.searchQuery())
        m_field->setText(navigation.searchQuery());
    // An open box need not have an active search. Until one is active, the count and the arrows
    // stay hidden and only the glyph, the field and the close button show.
    const bool active = navigation.searchActive();
    const qint64 count = navigation.searchMatchCount();
    m_matchCount->setVisible(active);
    m_previousMatch->setVisible(active);
    m_nextMatch->setVisible(active);
    if (active) {
        m_matchCount->setText(QString::number(count));
        QPalette palette = m_matchCount->palette();
        palette.setColor(QPalette::WindowText, tertiary);
        m_matchCount->setPalette(palette);
        // With no matches the arrows stay in place but are disabled: count == 0 fills the slot in
        // which refreshToggles() passes !canToggleDocks().
        m_previousMatch->setConfig({QStringLiteral("chevron.up"), QString(), false, count == 0, std::nullopt,
                                    std::nullopt});
        m_nextMatch->setConfig({QStringLiteral("chevron.down"), QString(), false, count == 0, std::nullopt,
                                std::nullopt});
    }
    m_closeSearch->setConfig({QStringLiteral("xmark.circle.fill"), controlText(QT_TRANSLATE_NOOP("Kit", "关闭搜索")),
                              false, false, std::nullopt, std::nullopt});
    // A field that appears while the search session is open takes the keyboard focus.
    if (!wasOpen && expanded)
        focusFieldSoon();
}

// Reads each state from the space and never from the buttons, so a dock opened or closed elsewhere
// shows correctly here too.
void ControlIsland::refreshToggles(const SessionCoordinator &space)
{
    const bool inspectorOpen = space.docks().effectiveInspectorOpen();
    const QString inspectorHelp = inspectorOpen ? controlText(QT_TRANSLATE_NOOP("Kit", "隐藏详情"))
                                                : controlText(QT_TRANSLATE_NOOP("Kit", "显示详情"));
    // The key sequence only goes into the help text; nothing here binds it. If the menu's shortcut
    // changes, this text has to change with it.
    m_inspector->setConfig({QStringLiteral("rectangle.rightthird.inset.filled"),
                            controlHelpWithShortcut(inspectorHelp, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I)),
                            inspectorOpen, !space.docks().canToggleDocks(), space.docks().inspectorToggleDisabledReason(),
                            std::nullopt});
    // The right dock has a single value, so outline and history cannot both be lit: with
    // RightDock::History, `outline` is false and `history` is true. A docked audit disables both
    // buttons and gives both the same reason.
    const RightDock dock = space.effectiveRightDock();
    const bool docked = space.audit().isAuditDocked();
    const std::optional<QString> busy = docked ? std::optional(FlowGates::auditDockedBusyReason()) : std::nullopt;
    const bool outline = dock == RightDock::Outline;
    const QString outlineHelp = outline ? controlText(QT_TRANSLATE_NOOP("Kit", "隐藏大纲"))
                                        : controlText(QT_TRANSLATE_NOOP("Kit", "显示大纲"));
    m_outline->setConfig({QStringLiteral("list.bullet.indent"),
                          controlHelpWithShortcut(outlineHelp, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_0)), outline,
                          docked, busy, std::nullopt});
    const bool history = dock == RightDock::History;
    m_history->setConfig({QStringLiteral("clock.arrow.circlepath"),
                          history ? controlText(QT_TRANSLATE_NOOP("Kit", "隐藏历史"))
                                  : controlText(QT_TRANSLATE_NOOP("Kit", "显示历史")),
                          history, docked, busy, std::nullopt});
    const bool all = space.selection().showAllAssociations();
    // The text names what a click does.
    m_associations->setConfig({QStringLiteral("link"),
                               all ? controlText(QT_TRANSLATE_NOOP("Kit", "只显示所选的关联"))
                                   : controlText(QT_TRANSLATE_NOOP("Kit", "显示所有关联")),
                               all, false, std::nullopt, std::nullopt});
}

// The two indicators are independent and can show together. Ingest progress may exist without
// being shown here, because the space decides separately whether the island displays it.
void ControlIsland::refreshProgress(const SessionCoordinator &space)
{
    m_relocateProgress->setVisible(space.flowFacts().relocateInFlight);
    const std::optional<IngestProgress> &ingest = space.watching().ingestProgress();
    const bool ingesting = ingest.has_value() && space.showsIngestIslandIndicator();
    m_ingestProgress->setVisible(ingesting);
    // This condition also guards the access to `ingest`, which may be empty. With 3 of 12 files
    // done, the tip reads 正在纳入 3/12 个文件….
    if (ingesting)
        m_ingestProgress->setToolTip(
            KitLocalization::format(QT_TRANSLATE_NOOP("Kit", "正在纳入 %lld/%lld 个文件…"),
                                    {qint64(ingest->done), qint64(ingest->total)})
                .toHtmlEscaped());
}

// Takes the shared pointer, unlike the other refresh steps, because the scene section is handed it
// along with the actions.
void ControlIsland::refreshScene(const std::shared_ptr<SessionCoordinator> &space)
{
    // The targets walk the space's cards: they are worked out again only once the snapshot or the selection
    // changed. The actions follow the flows and gates at every evaluation. The width counts the loose cards, as the
    // whole space's target does.
    const CanvasActionScene scene(m_sceneTargets.sceneTarget(*space), CanvasActions::menuContext(*space));
    // The width is measured on the whole canvas target, while the actions belong to the scene
    // target above; the two targets are not interchangeable.
    const qreal width =
        ControlIslandSceneLayout::sectionWidth(m_sceneTargets.canvasTarget(*space), space->publisher().snapshot());
    m_scene->setScene(scene.target, scene.actions, width, space);
}

// Turns state into events by comparing it with the values seen last. If the request number goes
// from 4 to 6 between two refreshes, the field is focused once. A query changed from outside the
// field is noticed in the same way as typing.
void ControlIsland::observe(const SessionCoordinator &space)
{
    const qint64 request = m_model->searchFocusRequest();
    if (request != m_lastFocusRequest) {
        // Stored before acting, so that later refreshes with the same number do not take the focus
        // again. The query below follows the same rule.
        m_lastFocusRequest = request;
        focusFieldSoon();
    }
    const QString query = space.navigation().searchQuery();
    if (query != m_lastQuery) {
        m_lastQuery = query;
        m_model->refreshSearchResults();
    }
}

void ControlIsland::focusFieldSoon()
{
    // Next turn of the event loop, so the field that replaces the magnifier exists and shows.
    QTimer::singleShot(0, this, [field = QPointer<QLineEdit>(m_field)] {
        // Checked again because the search may have closed, or the field may have been destroyed,
        // before the timer fired. Opening a search can queue this twice; the second setFocus()
        // changes nothing.
        if (field && field->isVisible())
            field->setFocus(Qt::OtherFocusReason);
    });
}

// The session is opened first, so the field is on its way in when the focus is requested and the
// results are worked out. The final refresh() shows the new state even if no signal arrived in
// between.
void ControlIsland::openSearch()
{
    const std::shared_ptr<SessionCoordinator> open = m_model->coordinator();
    if (!open)
        return;
    m_model->openSearch(false);
    open->navigation().requestSearchFocus();
    m_model->refreshSearchResults();
    refresh();
}

// Both halves have to go: refreshSearch() keeps the box open while either the navigation's search
// is active or the model's session is expanded. The model is closed even if there is no
// coordinator left to clear.
void ControlIsland::closeSearch()
{
    if (const std::shared_ptr<SessionCoordinator> open = m_model->coordinator())
        open->navigation().clearSearch();
    m_model->closeSearch();
    refresh();
}

// Returns true if the key is used up, in which case eventFilter() keeps it from the field. Down is
// used up only if the model could move the focus to another result.
bool ControlIsland::handleFieldKey(int key)
{
    const std::shared_ptr<SessionCoordinator> space = m_coordinator.lock();
    if (!space)
        return false;
    if (key == Qt::Key_Down)
        return m_model->focusFirstOtherResult();
    if (key == Qt::Key_Escape) {
        // A first Escape clears a typed text; a second one, on an empty and inactive search, closes it.
        const Navigation &navigation = space->navigation();
        // Typing "abc" and pressing Escape takes the else branch: the text goes and an expanded
        // box stays open. The next Escape finds an empty, inactive search and closes it.
        if (navigation.searchQuery().isEmpty() && !navigation.searchActive())
            closeSearch();
        else
            space->navigation().clearSearch();
        refresh();
        return true;
    }
    return false;
}

bool ControlIsland::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Arrow keys carry KeypadModifier on macOS, so it has to count as unmodified. Combinations
        // with Shift, Ctrl or Alt go on to the field untouched.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            if (event->type() == QEvent::ShortcutOverride) {
                // The field keeps Escape and Down from the window's shortcuts.
                if (key->key() == Qt::Key_Escape) {
                    // Accepting tells Qt to deliver Escape as an ordinary key press instead of a
                    // shortcut. That press passes through this filter again and reaches
                    // handleFieldKey().
                    event->accept();
                    return true;
                }
                return QWidget::eventFilter(watched, event);
            }
            if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Escape)
                return handleFieldKey(key->key());
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Paints only the background; Qt draws the child widgets afterwards, on top of it.
void ControlIsland::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ViewStyle::paintIsland(painter, QRectF(rect()), ViewStyle::islandContainer(), currentAppearance());
}

} // namespace zelvo
