// The views of the hand-off sheet: the heading, the four phases and the footer, rebuilt from the sheet's state on the
// turn after it changed (a control is never deleted inside its own click). Texts that come from data (names, paths,
// notes, failures) are plain text everywhere.

#include "app/dock/agent_context_sheet.h"

#include "app/dock/agent_context_copy.h"
#include "app/widgets/panel_widgets.h"
#include "kit/base/named_pools.h"
#include "kit/coordinator/core/run_off_gui_thread.h"
#include "kit/dock/app_dock_system_performing.h"
#include "kit/vocabulary/appearance_monitor.h"
#include "kit/vocabulary/design_tokens.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

namespace zelvo {

namespace {

namespace C = DesignTokens::Colors;
namespace F = DesignTokens::Fonts;
using Key = AgentContextCopy::Key;

// fitHeight measures the content at this width. With the 24-pixel margins that rebuild puts around
// the column, a phase view gets 464 - 48 = 416 pixels.
constexpr int kSheetWidth = 464;
// Caps the scroll area alone. The footer's height is added on top, so the whole sheet can be
// taller than 520.
constexpr int kMaximumScrollHeight = 520;
// The task list scrolls inside its own fixed height, so the picker does not grow as further pages
// of tasks are loaded.
constexpr int kTaskListHeight = 220;

QString agentSheetText(Key key)
{
    return AgentContextCopy::text(key);
}

/// A rounded panel drawn in one colour behind its children.
class AgentSheetRegion final : public QWidget
{
public:
    // Only the fill is drawn here. Margins and contents come from the layout or geometry the
    // caller sets on the region.
    AgentSheetRegion(const DynamicColor &fill, qreal radius, QWidget *parent = nullptr)
        : QWidget(parent), m_fill(fill), m_radius(radius)
    {
    }

protected:
    // The colour is resolved at each paint instead of being stored, so a repaint is enough to show
    // a changed value.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        painter.fillPath(shape, m_fill.resolved());
    }

private:
    DynamicColor m_fill;
    qreal m_radius;
};

/// The small spinner of work under way: an arc that turns while it is shown.
class AgentSheetSpinner final : public QWidget
{
public:
    // The interval and the step belong together: 360 / 30 = 12 steps of 80 ms make one turn in 960
    // ms. Changing either one changes the speed.
    explicit AgentSheetSpinner(QWidget *parent = nullptr) : QWidget(parent)
    {
        setFixedSize(16, 16);
        setObjectName(QStringLiteral("agentSheetSpinner"));
        m_timer.setInterval(80);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // The remainder keeps the angle between 0 and 330, so it does not grow however long
            // the work lasts.
            m_angle = (m_angle + 30) % 360;
            update();
        });
    }

protected:
    // The timer runs only between show and hide, so a hidden spinner causes no wake-ups. Nothing
    // else starts it.
    void showEvent(QShowEvent *) override { m_timer.start(); }
    void hideEvent(QHideEvent *) override { m_timer.stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(C::textSecondary().resolved(), 2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // drawArc counts in sixteenths of a degree, anticlockwise for positive values. The negated
        // start therefore turns the arc clockwise: at angle 30 it starts at -480. The span of 270
        // * 16 leaves a quarter open, and the inset of 2 keeps the 2-pixel pen with its round caps
        // inside the widget.
        painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
};

/// A stack of widgets without margins.
QVBoxLayout *agentSheetStack(QWidget *owner, int spacing)
{
    // Passing the owner to the constructor installs the layout on it, so the owner must not have a
    // layout yet.
    auto *stack = new QVBoxLayout(owner);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(spacing);
    return stack;
}

// The row is made without an owner. The caller has to hand it to another layout with addLayout,
// which takes ownership and gives the row's widgets their place.
QHBoxLayout *agentSheetRow(int spacing)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

// A label for text of unknown length, such as names, paths, notes and failures. Callers ask for
// selectable text where the user may want to copy it: folder paths and failure messages.
QLabel *agentSheetLabel(const QString &text, const QFont &font, const DynamicColor &color, QWidget *parent,
                        bool selectable = false)
{
    QLabel *label = makeAuditLabel(text, font, color, parent, true);
    // A wrapped line keeps the height its text needs: spare height goes to the end of the column.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag the layout would not ask the label how tall its text becomes at the width
    // it really gets, and fitHeight would measure the wrong height for wrapped lines.
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

/// A borderless button showing one symbol.
QToolButton *agentSheetSymbolButton(const QString &symbol, const QString &tooltip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    // Qt guesses whether a tooltip is rich text, so the text is escaped to keep any markup in it
    // from being interpreted. The accessible name below is taken literally and stays unescaped.
    button->setToolTip(tooltip.toHtmlEscaped());
    button->setAccessibleName(tooltip);
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(2, 2, 2, 2);
    row->addWidget(new SymbolGlyph(symbol, 14, C::textSecondary(), QSize(18, 18), button));
    // The 18-pixel symbol plus the margin of 2 on both sides gives 22.
    button->setFixedSize(22, 22);
    return button;
}

/// A footer button of the design look: the accent fill with its text for the primary, the soft fill for the other.
PlainRowButton *agentSheetFooterButton(const QString &title, bool primary, QWidget *parent)
{
    auto *button = new PlainRowButton(parent);
    button->setFill(primary ? C::accent() : C::accentSoft(), 9);
    button->setFixedHeight(30);
    button->row()->setContentsMargins(12, 0, 12, 0);
    QLabel *label = makeAuditLabel(title, F::bodyEmphasis(), primary ? C::onAccent() : C::accent(), button);
    label->setAlignment(Qt::AlignCenter);
    button->row()->addWidget(label);
    // The title is drawn by a child label and is not the button's own text, so the name has to be
    // set separately for assistive tools and must match the label.
    button->setAccessibleName(title);
    return button;
}

/// The title row of a section that opens and closes.
PlainRowButton *agentSheetDisclosure(bool expanded, QWidget *label, QWidget *parent)
{
    // The button only displays the state it is given. The caller connects the click, flips its own
    // flag and schedules a refresh, which builds a new button with the other chevron.
    auto *button = new PlainRowButton(parent);
    button->row()->setSpacing(6);
    button->row()->addWidget(
        new SymbolGlyph(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), 10,
                        C::textSecondary(), QSize(12, 12), button),
        0, Qt::AlignVCenter);
    // Adding the label to the row makes it a child of the button, so callers may create it without
    // a parent. The stretch of 1 gives it all the width beside the chevron.
    button->row()->addWidget(label, 1);
    return button;
}

} // namespace

// Several state changes in one turn lead to a single rebuild, with m_refreshPending marking that
// one is already queued.
void AgentContextSheet::scheduleRefresh()
{
    scheduleCoalescedRefresh(this, m_refreshPending, [this] {
        // Cleared before the rebuild, so that a change made while the views are being built can
        // queue another pass instead of being taken for one already pending.
        m_refreshPending = false;
        rebuild();
    });
}

void AgentContextSheet::loadApplicationIcon()
{
    // The unique connection keeps a repeated call of this method from connecting twice. Qt can
    // only check this for a member function, so the slot must not be turned into a lambda. A
    // change of appearance rebuilds the views.
    if (AppearanceMonitor *monitor = AppearanceMonitor::instance())
        connect(monitor, &AppearanceMonitor::appearanceChanged, this, &AgentContextSheet::scheduleRefresh,
                Qt::UniqueConnection);
    // The icon its entry names, read off the GUI thread; until then (and when it names none) a plain mark stands in.
    runOffGuiThread(
        this, NamedPools::userInitiated(),
        [system = m_environment.system, path = m_draft.applicationURL]() -> QString {
            // This part runs on a worker thread and therefore uses only the captured copies of the
            // system pointer and the path, never the sheet's members. The system is used without a
            // check, so the environment must hold one before this method is called.
            const std::optional<AppDockResolvedApplication> application
                = system->application(QUrl::fromLocalFile(path));
            return application ? application->iconName : QString();
        },
        [this](const QString &iconName) {
            // Leaving m_applicationIcon null keeps the letter tile that buildHeading draws in its
            // place.
            if (iconName.isEmpty())
                return;
            // An entry may name a file or a themed icon: "/opt/app/icon.png" is loaded from that
            // path, while "app-icon" is looked up in the current icon theme.
            const QIcon icon = QFileInfo(iconName).isAbsolute() ? QIcon(iconName) : QIcon::fromTheme(iconName);
            if (icon.isNull())
                return;
            // The size is in logical pixels and the ratio adds the detail the screen can show: at
            // a ratio of 2 the pixmap may have up to 72 by 72 device pixels. The ratio is read
            // once, when the icon arrives.
            m_applicationIcon = icon.pixmap(QSize(36, 36), devicePixelRatioF());
            scheduleRefresh();
        });
}

// Paints the one background behind everything. The scroll viewports and their contents have their
// own background filling switched off so that this colour shows through them.
void AgentContextSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), C::panelBackground().resolved());
}

// Replaces the whole content and the footer with new widgets made from the current state. Whatever
// must survive, such as the search field, the expanded flags and the icon, therefore lives in
// members and not in the views. Call it through scheduleRefresh, not directly from a control's
// handler.
void AgentContextSheet::rebuild()
{
    // The search field keeps its focus and text across rebuilds: it is taken out before the old content goes.
    const bool searchHadFocus = m_searchField && m_searchField->hasFocus();
    // Without a parent the field is not deleted along with the old content. This also takes its
    // focus away, which is why the focus was read one step earlier.
    if (m_searchField)
        m_searchField->setParent(nullptr);
    // The old rows layout goes with the old content. With null here, rebuildTaskRows does nothing
    // unless the new phase builds a picker and sets the pointer again.
    m_taskRows = nullptr;
    // The outer layout and the scroll area are made on the first pass only. Later passes exchange
    // what the scroll area holds and the footer below it.
    if (!layout()) {
        auto *outer = agentSheetStack(this, 0);
        m_scroll = new QScrollArea(this);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->viewport()->setAutoFillBackground(false);
        outer->addWidget(m_scroll);
        setFixedWidth(kSheetWidth);
    }
    // Deletion is deferred because the refresh may stem from one of the footer's own buttons. The
    // pointer has to become null at once: it stays null while the sheet is busy, and fitHeight
    // then counts no footer.
    if (m_footer) {
        layout()->removeWidget(m_footer);
        m_footer->deleteLater();
        m_footer = nullptr;
    }
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    m_column = agentSheetStack(m_content, 16);
    m_column->setContentsMargins(24, 24, 24, 24);
    QWidget *phaseView = nullptr;
    // There is no default case, so phaseView is set only because every Phase value is handled. A
    // new phase needs its own case here, or a null view would reach the layout.
    switch (phase()) {
    case Phase::Opening:
        phaseView = buildOpeningState();
        break;
    case Phase::Receipt:
        phaseView = buildReceipt();
        break;
    case Phase::TaskPicker:
        phaseView = buildTaskPicker();
        break;
    case Phase::Confirmation:
        phaseView = buildConfirmation();
        break;
    }
    m_column->addWidget(phaseView);
    m_column->addStretch(1);
    // The old content is taken out first because setWidget would otherwise delete it immediately,
    // together with a control that may still be in use. Once taken, it belongs to this method,
    // which deletes it later.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    m_scroll->setWidget(m_content);
    // The scroll area fills what it holds with the window colour; the sheet's own panel colour shows through instead.
    m_content->setAutoFillBackground(false);
    // While the sheet is preparing or opening there is no footer, and so no button to cancel,
    // finish or start a second time.
    if (!m_busy) {
        m_footer = buildFooter();
        layout()->addWidget(m_footer);
    }
    // Has to come after the footer is in place, since the footer's height is part of the sheet's.
    fitHeight();
    // The field has a parent again only when the new phase is the task picker. In the other phases
    // it is kept but not shown, and must not receive the keyboard focus.
    if (searchHadFocus && m_searchField && m_searchField->parent())
        m_searchField->setFocus();
}

void AgentContextSheet::fitHeight()
{
    // The sheet grows with its content and scrolls only past the cap, where the scroll bar takes its width.
    m_content->layout()->activate();
    // Wrapped text makes the height depend on the width, so the content is measured for a given
    // width where its layout supports that. The minimum height is the lower limit, so that no
    // child is squeezed.
    const auto heightAt = [this](int width) {
        const int wrapped
            = m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : m_content->sizeHint().height();
        return std::max(wrapped, m_content->minimumSizeHint().height());
    };
    int contentHeight = heightAt(kSheetWidth);
    const bool scrolls = contentHeight > kMaximumScrollHeight;
    // The bar narrows the content, so it is measured again. For example, 600 pixels at width 464
    // exceeds the cap, and with a bar 14 wide the second measurement is made at 450.
    if (scrolls)
        contentHeight = heightAt(kSheetWidth - m_scroll->verticalScrollBar()->sizeHint().width());
    // The bar is forced on or off instead of appearing as needed, so that the width the content
    // gets is the width it was measured for.
    m_scroll->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    m_scroll->setFixedHeight(std::min(contentHeight, kMaximumScrollHeight));
    // The footer has just been created and has no final size yet, so its size hint is used.
    // Content of 700 with a footer of 63 gives a sheet of 520 + 63 = 583.
    const int footerHeight = m_footer ? m_footer->sizeHint().height() : 0;
    setFixedHeight(m_scroll->height() + footerHeight);
}

// Heading and confirmation -----------------------------------------------------------------------------------------

QWidget *AgentContextSheet::buildHeading()
{
    // The icon area is 36 by 36 in both variants, so the titles do not move when the real icon
    // replaces the letter tile.
    auto *heading = new QWidget;
    auto *row = new QHBoxLayout(heading);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *icon = new QLabel(heading);
    icon->setFixedSize(36, 36);
    icon->setObjectName(QStringLiteral("applicationIcon"));
    icon->setTextFormat(Qt::PlainText);
    if (!m_applicationIcon.isNull()) {
        icon->setPixmap(m_applicationIcon);
        // Stretches a pixmap of any other size to the label, since a theme may only offer a
        // smaller icon than the one asked for.
        icon->setScaledContents(true);
    } else {
        // The first letter of the application on a soft tile.
        auto *tile = new AgentSheetRegion(C::accentSoft(), 9, icon);
        // The label has no layout, so the tile and the letter are placed by hand and have to cover
        // the same 36 by 36 area.
        tile->setGeometry(0, 0, 36, 36);
        QLabel *letter = makeAuditLabel(applicationName(m_draft.client).left(1), F::panelTitle(), C::accent(), tile);
        letter->setAlignment(Qt::AlignCenter);
        letter->setGeometry(0, 0, 36, 36);
    }
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto *titles = new QWidget(heading);
    QVBoxLayout *stack = agentSheetStack(titles, 4);
    stack->addWidget(makeAuditLabel(AgentContextCopy::format(Key::continueIn, {applicationName(m_draft.client)}),
                                    F::panelTitle(), C::textPrimary(), titles));
    stack->addWidget(makeAuditLabel(agentSheetText(m_draft.client == AgentContextClient::Codex ? Key::codexSubtitle
                                                                                               : Key::coworkSubtitle),
                                    F::caption(), C::textSecondary(), titles));
    row->addWidget(titles, 1);
    return heading;
}

QWidget *AgentContextSheet::buildSummary()
{
    // Made without a parent, like the other views here. The layout it is added to gives it one.
    auto *region = new AgentSheetRegion(C::regionFill(), 9);
    region->setObjectName(QStringLiteral("materialsSummary"));
    QVBoxLayout *stack = agentSheetStack(region, 12);
    stack->setContentsMargins(12, 12, 12, 12);

    auto *labelContent = new QWidget;
    auto *labelRow = new QHBoxLayout(labelContent);
    labelRow->setContentsMargins(0, 0, 0, 0);
    labelRow->setSpacing(12);
    labelRow->addWidget(
        new SymbolGlyph(QStringLiteral("doc.text"), 18, C::textSecondary(), QSize(22, 22), labelContent), 0,
        Qt::AlignVCenter);
    auto *texts = new QWidget(labelContent);
    QVBoxLayout *textStack = agentSheetStack(texts, 4);
    QLabel *title = agentSheetLabel(summaryTitle(), F::bodyEmphasis(), C::textPrimary(), texts);
    title->setObjectName(QStringLiteral("summaryTitle"));
    textStack->addWidget(title);
    textStack->addWidget(makeAuditLabel(countText(), F::caption(), C::textSecondary(), texts));
    // The count depends on the client and the chosen target, so choosing another task can make
    // this line appear or vanish on the next rebuild. At zero it is left out.
    if (const int repeated = repeatedCount(); repeated > 0) {
        QLabel *line = makeAuditLabel(AgentContextCopy::format(Key::repeatedFiles, {qint64(repeated)}), F::caption(),
                                      C::textSecondary(), texts);
        line->setObjectName(QStringLiteral("repeatedLine"));
        line->setToolTip(agentSheetText(Key::repeatedFilesHelp).toHtmlEscaped());
        textStack->addWidget(line);
    }
    labelRow->addWidget(texts, 1);
    PlainRowButton *toggle = agentSheetDisclosure(m_summaryExpanded, labelContent, region);
    toggle->setObjectName(QStringLiteral("summaryToggle"));
    // Only the flag changes here. The toggle is part of the content to be replaced, so the rebuild
    // has to wait for the next turn.
    connect(toggle, &QAbstractButton::clicked, this, [this] {
        m_summaryExpanded = !m_summaryExpanded;
        scheduleRefresh();
    });
    stack->addWidget(toggle);
    if (!m_summaryExpanded)
        return region;

    // Iterating over a const view keeps the loop from detaching, and so copying, a shared Qt
    // container.
    for (const AgentContextDraft::File &file : std::as_const(m_draft.files)) {
        auto *entry = new QWidget(region);
        QVBoxLayout *entryStack = agentSheetStack(entry, 4);
        // Splits the path into two lines: "/home/u/a.txt" shows "a.txt" above "/home/u". Only the
        // folder is selectable.
        const QFileInfo info(file.reference.currentPath);
        entryStack->addWidget(agentSheetLabel(info.fileName(), F::bodyEmphasis(), C::textPrimary(), entry));
        entryStack->addWidget(agentSheetLabel(info.path(), F::caption(), C::textSecondary(), entry, true));
        // An empty note is treated like a missing one, so no blank line appears. Groups below
        // follow the same rule.
        if (file.note && !file.note->isEmpty())
            entryStack->addWidget(agentSheetLabel(*file.note, F::caption(), C::textPrimary(), entry));
        stack->addWidget(entry);
    }
    // A group contributes only its name and note. Its entry lists no files.
    for (const AgentContextDraft::Group &group : std::as_const(m_draft.groups)) {
        auto *entry = new QWidget(region);
        QVBoxLayout *entryStack = agentSheetStack(entry, 4);
        entryStack->addWidget(agentSheetLabel(group.name, F::bodyEmphasis(), C::textPrimary(), entry));
        if (group.note && !group.note->isEmpty())
            entryStack->addWidget(agentSheetLabel(*group.note, F::caption(), C::textPrimary(), entry));
        stack->addWidget(entry);
    }
    return region;
}

QWidget *AgentContextSheet::buildTargetRow()
{
    auto *targetRow = new QWidget;
    auto *row = new QHBoxLayout(targetRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addWidget(makeAuditLabel(agentSheetText(Key::targetLabel), F::caption(), C::textSecondary(), targetRow), 0,
                   Qt::AlignVCenter);
    auto *titles = new QWidget(targetRow);
    QVBoxLayout *stack = agentSheetStack(titles, 4);
    // No selected task means that a new one will be created. The hint in buildConfirmation and the
    // primary button's title read the same optional, so all three agree.
    QLabel *title = agentSheetLabel(m_selectedTask ? taskTitle(*m_selectedTask) : agentSheetText(Key::newTask),
                                    F::bodyEmphasis(), C::textPrimary(), titles);
    title->setObjectName(QStringLiteral("targetTitle"));
    stack->addWidget(title);
    if (m_selectedTask) {
        QLabel *location = makeAuditLabel(taskLocation(*m_selectedTask), F::caption(), C::textSecondary(), titles);
        location->setToolTip(taskLocationTooltip(*m_selectedTask).toHtmlEscaped());
        stack->addWidget(location);
    }
    row->addWidget(titles, 1);
    // Other clients get no button here, and so no way from this view into the task picker.
    if (m_draft.client == AgentContextClient::Codex) {
        QAbstractButton *change = makeTextButton(agentSheetText(Key::changeTarget), F::body(), C::accent(), targetRow);
        change->setObjectName(QStringLiteral("changeTarget"));
        connect(change, &QAbstractButton::clicked, this, &AgentContextSheet::changeTarget);
        row->addWidget(change, 0, Qt::AlignVCenter);
    }
    return targetRow;
}

QWidget *AgentContextSheet::buildStorageNote()
{
    auto *note = new QWidget;
    QVBoxLayout *stack = agentSheetStack(note, 8);
    stack->addWidget(agentSheetLabel(agentSheetText(Key::storageNote), F::caption(), C::textSecondary(), note));
    // Created without a parent because agentSheetDisclosure puts it into its button's row, which
    // adopts it.
    QLabel *title = makeAuditLabel(agentSheetText(Key::storageDisclosure), F::caption(), C::textSecondary(), nullptr);
    PlainRowButton *toggle = agentSheetDisclosure(m_storageExpanded, title, note);
    toggle->setObjectName(QStringLiteral("storageToggle"));
    connect(toggle, &QAbstractButton::clicked, this, [this] {
        m_storageExpanded = !m_storageExpanded;
        scheduleRefresh();
    });
    stack->addWidget(toggle);
    if (m_storageExpanded)
        stack->addWidget(agentSheetLabel(agentSheetText(Key::storageDetail), F::caption(), C::textSecondary(), note));
    return note;
}

// Brings together the parts the user checks before anything is written. Each is built anew from
// the state, so a change of target shows at once in the title, the hint and the count of repeated
// files.
QWidget *AgentContextSheet::buildConfirmation()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("confirmation"));
    QVBoxLayout *stack = agentSheetStack(view, 16);
    stack->addWidget(buildHeading());
    stack->addWidget(buildSummary());
    stack->addWidget(buildTargetRow());
    stack->addWidget(makeHairline(C::hairline(), view));
    QLabel *hint = agentSheetLabel(agentSheetText(m_selectedTask ? Key::existingTaskHint : Key::newTaskHint),
                                   F::caption(), C::textSecondary(), view);
    hint->setObjectName(QStringLiteral("hint"));
    stack->addWidget(hint);
    stack->addWidget(buildStorageNote());
    // Shows the failure without leaving the confirmation, so the user can correct the choice or
    // press the primary button again. The receipt shows the same m_error in its own layout.
    if (m_error) {
        QLabel *failure = agentSheetLabel(*m_error, F::caption(), C::danger(), view, true);
        failure->setObjectName(QStringLiteral("errorText"));
        stack->addWidget(failure);
    }
    return view;
}

// Task picker ------------------------------------------------------------------------------------------------------

QWidget *AgentContextSheet::buildTaskRow(const AgentContextTask &task)
{
    // Tasks are compared by id, so the choice stays marked when a reload brings the same task with
    // another name or folder.
    const bool selected = m_selectedTask && m_selectedTask->id == task.id;
    auto *button = new PlainRowButton;
    button->setObjectName(QStringLiteral("taskRow"));
    button->setFill(selected ? std::optional(C::accentSoft()) : std::nullopt, 9);
    button->row()->setContentsMargins(8, 8, 8, 8);
    button->row()->setSpacing(8);
    button->row()->addWidget(
        new SymbolGlyph(selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), 14,
                        selected ? C::accent() : C::textSecondary(), QSize(18, 18), button),
        0, Qt::AlignTop);
    auto *texts = new QWidget(button);
    // The attribute also covers the labels inside, so clicks on the texts reach the button beneath
    // them.
    texts->setAttribute(Qt::WA_TransparentForMouseEvents);
    QVBoxLayout *stack = agentSheetStack(texts, 4);
    stack->addWidget(agentSheetLabel(taskTitle(task), F::body(), C::textPrimary(), texts));
    QLabel *location = makeAuditLabel(taskLocation(task), F::caption(), C::textSecondary(), texts);
    stack->addWidget(location);
    // Set on the button because the texts do not receive the mouse and could not show a tooltip of
    // their own.
    button->setToolTip(taskLocationTooltip(task).toHtmlEscaped());
    button->row()->addWidget(texts, 1);
    button->setAccessibleName(taskTitle(task));
    // The task is captured by value: the row must still hold its own task if m_tasks is replaced
    // before the click.
    connect(button, &QAbstractButton::clicked, this, [this, task] { chooseTask(task); });
    return button;
}

void AgentContextSheet::rebuildTaskRows()
{
    // Null whenever no picker is on show, in which case there is nothing to fill.
    if (!m_taskRows)
        return;
    clearAuditLayout(m_taskRows);
    const QList<AgentContextTask> shown = filteredTasks();
    for (const AgentContextTask &task : shown)
        m_taskRows->addWidget(buildTaskRow(task));
    // An empty list means "no match" only when its contents are known. While a page is loading or
    // after a failure, the spinner or the error text speaks instead.
    if (shown.isEmpty() && !m_loading && !m_listError) {
        QLabel *empty = makeAuditLabel(agentSheetText(Key::noMatchingTasks), F::caption(), C::textSecondary(), nullptr);
        empty->setObjectName(QStringLiteral("noMatchingTasks"));
        m_taskRows->addWidget(empty);
    }
    // Clearing the layout removed the stretch as well, so it is added anew. It keeps a few rows at
    // the top instead of spreading them over the height.
    m_taskRows->addStretch(1);
}

QWidget *AgentContextSheet::buildTaskPicker()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("taskPicker"));
    QVBoxLayout *stack = agentSheetStack(view, 12);

    QHBoxLayout *header = agentSheetRow(8);
    QToolButton *back = agentSheetSymbolButton(QStringLiteral("chevron.left"), agentSheetText(Key::back), view);
    back->setObjectName(QStringLiteral("pickerBack"));
    connect(back, &QAbstractButton::clicked, this, &AgentContextSheet::leaveTaskPicker);
    header->addWidget(back);
    header->addWidget(makeAuditLabel(agentSheetText(Key::chooseTask), F::panelTitle(), C::textPrimary(), view));
    header->addStretch(1);
    QToolButton *refresh =
        agentSheetSymbolButton(QStringLiteral("arrow.clockwise"), agentSheetText(Key::refreshTasks), view);
    refresh->setObjectName(QStringLiteral("refreshTasks"));
    refresh->setEnabled(!m_loading);
    // Without a cursor the list starts again from the first page, unlike the button for more
    // tasks, which passes the next cursor.
    connect(refresh, &QAbstractButton::clicked, this, [this] { loadTasks(std::nullopt); });
    header->addWidget(refresh);
    stack->addLayout(header);

    // The field is made only when none exists, so the change signal is connected once even though
    // the picker is rebuilt many times. Its text stays in the field itself and need not be
    // restored from m_search.
    if (!m_searchField) {
        m_searchField = new QLineEdit;
        m_searchField->setObjectName(QStringLiteral("taskSearch"));
        m_searchField->setPlaceholderText(agentSheetText(Key::searchPlaceholder));
        m_searchField->setFont(F::body());
        connect(m_searchField, &QLineEdit::textChanged, this, &AgentContextSheet::setSearch);
    }
    // Having a parent again is also what rebuild checks before it returns the focus to the field.
    m_searchField->setParent(view);
    stack->addWidget(m_searchField);

    auto *newTaskRow = new PlainRowButton(view);
    newTaskRow->setObjectName(QStringLiteral("newTaskRow"));
    newTaskRow->row()->setContentsMargins(8, 8, 8, 8);
    // Marked when no task is selected, otherwise the mark belongs to a task row. If the search
    // hides the selected task, or its page is not loaded, no mark is visible, yet the choice still
    // stands.
    newTaskRow->row()->addWidget(new SymbolGlyph(m_selectedTask ? QStringLiteral("circle")
                                                                : QStringLiteral("checkmark.circle.fill"),
                                                 14, m_selectedTask ? C::textSecondary() : C::accent(), QSize(18, 18),
                                                 newTaskRow));
    newTaskRow->row()->addWidget(makeAuditLabel(agentSheetText(Key::newTask), F::body(), C::textPrimary(), newTaskRow),
                                 1);
    connect(newTaskRow, &QAbstractButton::clicked, this, &AgentContextSheet::chooseNewTask);
    stack->addWidget(newTaskRow);

    stack->addWidget(makeAuditLabel(agentSheetText(Key::localTasks), F::caption(), C::textSecondary(), view));

    auto *list = new QScrollArea(view);
    list->setObjectName(QStringLiteral("taskList"));
    list->setFrameShape(QFrame::NoFrame);
    list->setWidgetResizable(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always visible, so the rows keep their width and their line breaks when further tasks make
    // the list longer than its area.
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setFixedHeight(kTaskListHeight);
    list->viewport()->setAutoFillBackground(false);
    auto *rows = new QWidget;
    rows->setAutoFillBackground(false);
    m_taskRows = agentSheetStack(rows, 4);
    // Needs m_taskRows, which is set just above. Called any earlier it would return without adding
    // a row.
    rebuildTaskRows();
    list->setWidget(rows);
    // Repeated on purpose: setWidget switches background filling on, which would cover the panel
    // colour.
    rows->setAutoFillBackground(false);
    stack->addWidget(list);

    QHBoxLayout *bottom = agentSheetRow(8);
    // A missing cursor means there is no further page to ask for, so the button is left out
    // instead of being disabled.
    if (m_nextCursor) {
        QAbstractButton *more = makeTextButton(agentSheetText(Key::loadMore), F::body(), C::accent(), view);
        more->setObjectName(QStringLiteral("loadMore"));
        more->setEnabled(!m_loading);
        connect(more, &QAbstractButton::clicked, this, [this] {
            // Checked again at the click, because the views follow the state one turn later and
            // the button may still show an older one.
            if (m_nextCursor && !m_loading)
                loadTasks(m_nextCursor);
        });
        bottom->addWidget(more);
    }
    if (m_loading)
        bottom->addWidget(new AgentSheetSpinner(view));
    bottom->addStretch(1);
    bottom->addWidget(makeAuditLabel(agentSheetText(Key::draftKept), F::caption(), C::textSecondary(), view));
    stack->addLayout(bottom);

    // A failed list has its own error, separate from m_error. The rows above are built either way,
    // so tasks that are still held remain selectable.
    if (m_listError) {
        QLabel *failure = agentSheetLabel(*m_listError, F::caption(), C::danger(), view, true);
        failure->setObjectName(QStringLiteral("listError"));
        stack->addWidget(failure);
    }
    return view;
}

// Opening and receipt ----------------------------------------------------------------------------------------------

QWidget *AgentContextSheet::buildOpeningState()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("openingState"));
    // Together with the column's margins of 24 this makes the busy sheet at least 64 + 48 = 112
    // pixels high, as it has no footer.
    view->setMinimumHeight(64);
    auto *row = new QHBoxLayout(view);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addStretch(1);
    row->addWidget(new AgentSheetSpinner(view), 0, Qt::AlignVCenter);
    row->addWidget(makeAuditLabel(AgentContextCopy::format(Key::preparingAndOpening, {applicationName(m_draft.client)}),
                                  F::body(), C::textPrimary(), view),
                   0, Qt::AlignVCenter);
    row->addStretch(1);
    return view;
}

QWidget *AgentContextSheet::buildReceipt()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("receipt"));
    auto *row = new QHBoxLayout(view);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // m_error alone decides between the two looks of the receipt: symbol, colour, title and the
    // text below all follow it.
    row->addWidget(
        new SymbolGlyph(m_error ? QStringLiteral("exclamationmark.circle") : QStringLiteral("checkmark.circle"), 18,
                        m_error ? C::danger() : C::accent(), QSize(22, 22), view),
        0, Qt::AlignTop);
    auto *texts = new QWidget(view);
    QVBoxLayout *stack = agentSheetStack(texts, 8);
    QLabel *title = makeAuditLabel(agentSheetText(m_error ? Key::openIncomplete : Key::filesReady), F::panelTitle(),
                                   C::textPrimary(), texts);
    title->setObjectName(QStringLiteral("receiptTitle"));
    stack->addWidget(title);
    stack->addWidget(
        agentSheetLabel(summaryTitle() + QStringLiteral(" · ") + countText(), F::caption(), C::textSecondary(), texts));
    if (!m_error) {
        const QString instruction
            = m_promptCopied && m_selectedTask
                  ? agentSheetText(Key::promptCopiedInstruction)
                  : AgentContextCopy::format(Key::checkInstruction, {applicationName(m_draft.client)});
        QLabel *line = agentSheetLabel(instruction, F::body(), C::textSecondary(), texts);
        line->setObjectName(QStringLiteral("instruction"));
        stack->addWidget(line);
    } else {
        QLabel *failure = agentSheetLabel(*m_error, F::caption(), C::textSecondary(), texts, true);
        failure->setObjectName(QStringLiteral("errorText"));
        stack->addWidget(failure);
    }
    row->addWidget(texts, 1);
    return view;
}

// Footer -----------------------------------------------------------------------------------------------------------

QWidget *AgentContextSheet::buildFooter()
{
    // The footer is a child of the sheet and not of the scrolled content, so its buttons stay in
    // reach when the content scrolls.
    auto *footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("footer"));
    QVBoxLayout *stack = agentSheetStack(footer, 0);
    stack->addWidget(makeHairline(C::hairline(), footer));
    QHBoxLayout *row = agentSheetRow(8);
    row->setContentsMargins(16, 16, 16, 16);
    // The prompt and the manifest exist only once the materials do, so the menu is offered from
    // then on, after a failed opening too.
    if (m_materials) {
        auto *menuButton = agentSheetSymbolButton(QStringLiteral("ellipsis"), agentSheetText(Key::more), footer);
        menuButton->setObjectName(QStringLiteral("moreMenu"));
        // The button has no action of its own, so a press opens the menu directly. The style sheet
        // removes Qt's menu arrow, which would be drawn beside the symbol.
        menuButton->setPopupMode(QToolButton::InstantPopup);
        menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
        // setMenu does not take ownership, so the menu gets the button as its parent and is
        // deleted with it on the next rebuild.
        auto *menu = new QMenu(menuButton);
        menu->addAction(agentSheetText(Key::copyPrompt), this, &AgentContextSheet::copyPromptShowingFailure);
        menu->addAction(agentSheetText(Key::showManifest), this, &AgentContextSheet::revealMaterials);
        menuButton->setMenu(menu);
        row->addWidget(menuButton, 0, Qt::AlignVCenter);
        if (m_error) {
            QAbstractButton *check =
                makeTextButton(agentSheetText(Key::checkApplication), F::body(), C::accent(), footer);
            check->setObjectName(QStringLiteral("checkApplication"));
            connect(check, &QAbstractButton::clicked, this, &AgentContextSheet::checkApplication);
            row->addWidget(check, 0, Qt::AlignVCenter);
        }
    }
    row->addStretch(1);
    // Both titles lead to reject. Only the wording changes, from cancelling to being done, once
    // the materials have been written.
    PlainRowButton *secondary =
        agentSheetFooterButton(agentSheetText(m_materials ? Key::done : Key::cancel), false, footer);
    secondary->setObjectName(QStringLiteral("secondaryButton"));
    connect(secondary, &QAbstractButton::clicked, this, &AgentContextSheet::reject);
    row->addWidget(secondary);
    // While a task is being picked and nothing is prepared there is no primary button: the user
    // first chooses a row or goes back.
    if (m_materials || !m_choosingTask) {
        // With materials the title is the retry text after an error, otherwise the way back to the
        // application. Without them it tells whether the prompt is copied for the selected task or
        // a new task is started.
        const QString title = m_materials
            ? (m_error ? agentSheetText(Key::retry)
                       : AgentContextCopy::format(Key::backTo, {applicationName(m_draft.client)}))
            : agentSheetText(m_selectedTask ? Key::copyAndOpen : Key::prepareAndOpen);
        PlainRowButton *primary = agentSheetFooterButton(title, true, footer);
        primary->setObjectName(QStringLiteral("primaryButton"));
        connect(primary, &QAbstractButton::clicked, this, [this] {
            // Decided at the click and not when the button was built. Once materials exist they
            // are opened again as they are, so a retry does not write a second set.
            if (m_materials)
                startOpen();
            else
                prepare();
        });
        row->addWidget(primary);
    }
    stack->addLayout(row);
    return footer;
}

} // namespace zelvo
