// The command bar's faces, keys, focus and the requests of the space's menu commands. The cards over the field are
// built in command_bar_cards.cpp.

#include "app/command_bar/command_bar_view.h"

#include "app/chrome/island_progress_indicator.h"
#include "app/command_bar/command_bar_localization.h"
#include "app/command_bar/command_bar_motion.h"
#include "app/command_bar/command_bar_pill.h"
#include "app/command_bar/command_bar_space_operations.h"
#include "kit/base/clock.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/space_parts.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/vocabulary/appearance.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/view_style.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zelvo {
namespace {

using BarText = CommandBarLocalization;
using BarState = CommandBarModel::State;

constexpr int kBarColumnSpacing = 8;
constexpr int kInputPaddingX = 12;
constexpr int kInputPaddingY = 10;
constexpr int kInputSpacing = 8;

bool barIsBusy(const BarState &state)
{
    return state.stateCase() == BarState::Case::Thinking || state.stateCase() == BarState::Case::Understanding;
}

} // namespace

CommandBarView::CommandBarView(std::shared_ptr<SessionCoordinator> coordinator,
                               std::shared_ptr<CommandBarSpaceOperations> space, CommandBarViewServices services,
                               QWidget *parent)
    : QWidget(parent), m_coordinator(std::move(coordinator)), m_space(std::move(space)),
      m_services(std::move(services))
{
    Q_ASSERT(m_coordinator && m_space);
    setObjectName(QString::fromLatin1(identifier));
    setAttribute(Qt::WA_TranslucentBackground);
    if (!m_services.clock)
        m_services.clock = Clock::system();
    if (!m_services.aiStatus)
        m_services.aiStatus = AIStatusCenter::shared();
    m_model = std::make_unique<CommandBarModel>(makeCommandBarOperations(m_coordinator, m_space, m_services.wiring),
                                                m_services.clock);

    // The two faces stand at the bottom trailing corner, one over the other while one goes and the other comes
    // (`placeFaces`).
    m_pill = new CommandBarPill(m_services.animated, this);
    m_pill->setObjectName(QString::fromLatin1(pillIdentifier));
    m_pill->setAccessibleName(BarText::text(BarText::Key::ReadyHelp));
    connect(m_pill, &QAbstractButton::clicked, this, [this] { m_model->expand(); });

    m_expanded = new QWidget(this);
    m_expanded->setMaximumWidth(maximumWidth);
    auto *column = new QVBoxLayout(m_expanded);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kBarColumnSpacing);
    m_cardHost = new QVBoxLayout;
    m_cardHost->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_cardHost);
    buildInput();
    column->addWidget(m_inputCapsule);
    m_expanded->hide();

    // Ctrl+K anywhere in the window; the field keeps the key while it has focus (it deletes to the line's end).
    m_hotkey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), this);
    m_hotkey->setContext(Qt::WindowShortcut);
    connect(m_hotkey, &QShortcut::activated, this, &CommandBarView::focusHotkey);

    connect(m_model.get(), &CommandBarModel::changed, this, &CommandBarView::scheduleRefresh);
    // Every change of the text, whoever made it, is reported after the change has landed.
    connect(m_model.get(), &CommandBarModel::inputChanged, this, &CommandBarView::syncFieldFromModel);
    connect(m_model.get(), &CommandBarModel::inputChanged, this, [this] { m_model->userDidEditInput(); },
            Qt::QueuedConnection);
    connect(m_services.aiStatus, &AIStatusCenter::changed, this, &CommandBarView::refreshStatus);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            m_services.aiStatus->refreshAvailability();
    });
    // The space's slot for its menu commands, and the compare overlay, are observed fields of the space.
    SpaceParts(m_coordinator).onChanged(this, [this] { takePresentationRequest(); });
    m_space->observePresentationRequests(this, [this] { takePresentationRequest(); });
    refresh();
}

CommandBarView::~CommandBarView()
{
    // The model's callbacks may reach the view while it goes; it goes first.
    disconnect(m_model.get(), nullptr, this, nullptr);
    m_model.reset();
}

void CommandBarView::buildInput()
{
    m_inputCapsule = new CommandBarSurface(ViewStyle::islandCapsule(), m_expanded);
    auto *row = new QHBoxLayout(m_inputCapsule);
    row->setContentsMargins(kInputPaddingX, kInputPaddingY, kInputPaddingX, kInputPaddingY);
    row->setSpacing(kInputSpacing);
    m_inputGlyph = new CommandBarSymbol(13, QSize(16, 20), m_inputCapsule);
    row->addWidget(m_inputGlyph);
    m_field = new QLineEdit(m_inputCapsule);
    m_field->setObjectName(QString::fromLatin1(fieldIdentifier));
    m_field->setFrame(false);
    m_field->setFont(DesignTokens::Fonts::body());
    m_field->setPlaceholderText(BarText::text(BarText::Key::Placeholder));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(palette);
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (!m_syncingField)
            m_model->setInput(text);
    });
    connect(m_field, &QLineEdit::returnPressed, this, &CommandBarView::handleReturn);
    row->addWidget(m_field, 1);
    m_inputSpinner = new IslandProgressIndicator(m_inputCapsule);
    m_inputSpinner->setFixedSize(20, 20);
    m_inputSpinner->hide();
    row->addWidget(m_inputSpinner);
    m_inputHint = new CommandBarHint(BarText::shortcutHint(), m_inputCapsule);
    row->addWidget(m_inputHint);
}

int CommandBarView::expandedHeight(int width) const
{
    return m_expanded->hasHeightForWidth() ? m_expanded->heightForWidth(width) : m_expanded->sizeHint().height();
}

QSize CommandBarView::leavingExtent() const
{
    // A face or card on its way out keeps its place from the bottom trailing corner until it is gone.
    QSize extent(0, 0);
    for (const CommandBarGhost *ghost : findChildren<CommandBarGhost *>(Qt::FindDirectChildrenOnly)) {
        const QPoint distance = ghost->distanceFromBottomTrailing();
        extent = extent.expandedTo(ghost->size() + QSize(distance.x(), distance.y()));
    }
    return extent;
}

QSize CommandBarView::sizeHint() const
{
    const QSize face = m_model->isExpanded() ? QSize(maximumWidth, expandedHeight(maximumWidth)) : m_pill->sizeHint();
    return face.expandedTo(leavingExtent());
}

QSize CommandBarView::minimumSizeHint() const
{
    // Narrower than its width the open bar takes what it is offered, down to what its field and buttons need.
    if (!m_model->isExpanded())
        return m_pill->sizeHint();
    const QSize least = m_expanded->minimumSizeHint();
    return {std::min(least.width(), int(maximumWidth)), least.height()};
}

bool CommandBarView::hasHeightForWidth() const { return m_model->isExpanded() && m_expanded->hasHeightForWidth(); }

int CommandBarView::heightForWidth(int width) const
{
    if (!m_model->isExpanded())
        return sizeHint().height();
    return std::max(expandedHeight(std::min(width, int(maximumWidth))), leavingExtent().height());
}

void CommandBarView::placeFaces()
{
    const QSize area = size();
    if (!m_pill->isHidden()) {
        const QSize pill = m_pill->sizeHint();
        m_pill->setGeometry(area.width() - pill.width(), area.height() - pill.height(), pill.width(), pill.height());
    }
    if (!m_expanded->isHidden()) {
        // At most its width, centred in what the bar is offered, standing on the bar's bottom.
        const int width = std::min(area.width(), int(maximumWidth));
        const int height = std::min(expandedHeight(width), area.height());
        m_expanded->setGeometry((area.width() - width) / 2, area.height() - height, width, height);
    }
    for (CommandBarGhost *ghost : findChildren<CommandBarGhost *>(Qt::FindDirectChildrenOnly)) {
        const QPoint distance = ghost->distanceFromBottomTrailing();
        ghost->move(area.width() - distance.x() - ghost->width(), area.height() - distance.y() - ghost->height());
    }
}

void CommandBarView::letGo(QWidget *leaving, CommandBarTransitionKind kind, const QEasingCurve &curve, int durationMs)
{
    if (!m_services.animated || !leaving->isVisible() || leaving->size().isEmpty())
        return;
    auto *ghost = new CommandBarGhost(leaving, kind, this);
    // The bar keeps the room of what is going until it has gone.
    connect(
        ghost, &QObject::destroyed, this,
        [this] {
            updateGeometry();
            placeFaces();
        },
        Qt::QueuedConnection);
    ghost->leave(curve, durationMs);
}

bool CommandBarView::event(QEvent *event)
{
    // The open bar's column asks for a new size: the bar asks its island, and places the faces again.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        placeFaces();
    }
    return QWidget::event(event);
}

void CommandBarView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeFaces();
}

void CommandBarView::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshPending = false;
        refresh();
    });
}

void CommandBarView::refresh()
{
    refreshFaces();
    rebuildCard();
    refreshCardControls();
    refreshInput();
    refreshStatus();
}

void CommandBarView::refreshFaces()
{
    const bool expanded = m_model->isExpanded();
    if (expanded == m_shownExpanded && m_pill->isHidden() == expanded)
        return;
    const bool changed = expanded != m_shownExpanded;
    m_shownExpanded = expanded;
    // The face that goes shrinks away towards the bottom trailing corner while the other grows from it, along the
    // spring; a state change of the card moves it (the cards' own transitions).
    if (changed)
        letGo(expanded ? static_cast<QWidget *>(m_pill) : m_expanded, CommandBarTransitionKind::ScaleFromBottomTrailing,
              commandBarSpringCurve(), commandBarSpringDurationMs());
    m_pill->setVisible(!expanded);
    m_expanded->setVisible(expanded);
    updateGeometry();
    placeFaces();
    if (changed && m_services.animated)
        commandBarTransitionIn(expanded ? m_expanded : static_cast<QWidget *>(m_pill),
                               CommandBarTransitionKind::ScaleFromBottomTrailing, commandBarSpringCurve(),
                               commandBarSpringDurationMs());
    if (!changed)
        return;
    Q_EMIT needsTopChanged(expanded);
    // Every expansion, whoever caused it, puts the caret in the field once the bar is laid out; collapsing takes
    // the focus away at once.
    if (expanded) {
        QTimer::singleShot(0, this, [this] {
            if (m_model->isExpanded())
                focusField();
        });
    } else if (m_field->hasFocus()) {
        m_focused = false;
        m_field->clearFocus();
    }
}

void CommandBarView::refreshInput()
{
    const bool thinking = m_model->state().stateCase() == BarState::Case::Thinking;
    m_inputSpinner->setVisible(thinking);
    m_inputHint->setVisible(!thinking);
}

AIStatusCenter::Indicator CommandBarView::indicator() const { return m_services.aiStatus->indicator(); }

QColor CommandBarView::statusTint(const AIStatusCenter::Indicator &indicator)
{
    switch (indicator.kind) {
    case AIStatusCenter::Indicator::Kind::Ready:
        return DesignTokens::Colors::accent().resolved();
    case AIStatusCenter::Indicator::Kind::Unavailable:
        return DesignTokens::Colors::textTertiary().resolved();
    case AIStatusCenter::Indicator::Kind::RecentFailure:
        return DesignTokens::Colors::warn().resolved();
    }
    Q_UNREACHABLE();
    return QColor();
}

QString CommandBarView::pillHelp(const CommandBarModel &model, const AIStatusCenter::Indicator &indicator)
{
    const BarState &state = model.state();
    if (const auto *understanding = std::get_if<BarState::Understanding>(&state.value))
        return BarText::understandingProgress(understanding->done, understanding->total);
    if (const auto *thinking = std::get_if<BarState::Thinking>(&state.value); thinking && thinking->progress)
        return *thinking->progress;
    switch (indicator.kind) {
    case AIStatusCenter::Indicator::Kind::Ready:
        return BarText::text(BarText::Key::ReadyHelp);
    case AIStatusCenter::Indicator::Kind::Unavailable:
        return BarText::text(BarText::Key::UnavailableHelp);
    case AIStatusCenter::Indicator::Kind::RecentFailure:
        return BarText::recentFailureHelp(indicator.message);
    }
    Q_UNREACHABLE();
    return QString();
}

QString CommandBarView::pillAccessibilityValue(const CommandBarModel &model)
{
    const BarState &state = model.state();
    if (model.unread()) {
        return BarText::text(state.stateCase() == BarState::Case::Error ? BarText::Key::UnreadErrorValue
                                                                        : BarText::Key::UnreadResultValue);
    }
    if (const auto *thinking = std::get_if<BarState::Thinking>(&state.value))
        return thinking->progress.value_or(BarText::text(BarText::Key::Thinking));
    if (const auto *understanding = std::get_if<BarState::Understanding>(&state.value))
        return BarText::understandingProgress(understanding->done, understanding->total);
    return {};
}

void CommandBarView::refreshStatus()
{
    const AIStatusCenter::Indicator status = indicator();
    const BarState &state = m_model->state();
    const bool unreadError = m_model->unread() && state.stateCase() == BarState::Case::Error;
    const QString symbol = unreadError ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("sparkles");
    const QColor tint = unreadError ? DesignTokens::Colors::danger().resolved() : statusTint(status);
    m_pill->setContent(barIsBusy(state), symbol, tint, BarText::shortcutHint());
    if (!m_model->unread())
        m_pill->setDot(std::nullopt);
    else
        m_pill->setDot(state.stateCase() == BarState::Case::Error ? DesignTokens::Colors::danger().resolved()
                                                                  : DesignTokens::Colors::accent().resolved());
    // A progress line or a failure message may carry any text: the tip shows it as it is.
    const QString help = pillHelp(*m_model, status);
    m_pill->setToolTip(commandBarPlainToolTip(help));
    m_pill->setAccessibleDescription(pillAccessibilityValue(*m_model));
    m_inputGlyph->setSymbol(QStringLiteral("sparkles"), statusTint(status));
}

void CommandBarView::syncFieldFromModel()
{
    if (m_field->text() == m_model->input())
        return;
    m_syncingField = true;
    m_field->setText(m_model->input());
    m_syncingField = false;
}

void CommandBarView::handleReturn()
{
    // The field's text may still be ahead of the model by a keystroke the model has not heard of.
    if (m_field->text() != m_model->input())
        m_model->setInput(m_field->text());
    if (m_model->state().stateCase() == BarState::Case::Confirm)
        m_model->confirm();
    else
        m_model->submitNow();
}

void CommandBarView::handleEscape()
{
    switch (m_model->state().stateCase()) {
    case BarState::Case::Thinking:
    case BarState::Case::Understanding:
    case BarState::Case::Idle:
        m_model->collapse();
        return;
    case BarState::Case::Confirm:
        m_model->cancel();
        return;
    case BarState::Case::UnderstandOffer:
    case BarState::Case::Message:
    case BarState::Case::Error:
        m_model->dismiss();
        return;
    }
}

void CommandBarView::focusHotkey()
{
    if (!m_coordinator->viewRequests().compareRefs().isEmpty())
        return;
    m_model->expand();
    // The faces follow at once so that the field can take the focus now.
    refresh();
    focusField();
}

void CommandBarView::focusField()
{
    if (m_expanded->isHidden())
        return;
    m_focused = true;
    m_field->setFocus(Qt::ShortcutFocusReason);
}

void CommandBarView::fieldFocusChanged(bool focused)
{
    if (m_focused == focused)
        return;
    m_focused = focused;
    // Losing the focus closes the bar only when nothing is on the card or a batch runs (the pill shows it).
    if (!focused) {
        const BarState::Case state = m_model->state().stateCase();
        if (state == BarState::Case::Idle || state == BarState::Case::Understanding)
            m_model->collapse();
    }
}

bool CommandBarView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field) {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Escape belongs to the field while it has focus; no window shortcut takes it first.
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
                event->accept();
                return true;
            }
            break;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
                handleEscape();
                return true;
            }
            break;
        case QEvent::FocusIn:
            fieldFocusChanged(true);
            break;
        case QEvent::FocusOut: {
            // A menu of the field or the window going to the background keeps the field's focus.
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                fieldFocusChanged(false);
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CommandBarView::takePresentationRequest()
{
    const std::optional<CommandBarModel::PresentationRequest> request = m_space->commandBarPresentationRequest();
    if (!request)
        return;
    // Consumed before it is shown, so that it is shown once.
    m_space->consumeCommandBarPresentationRequest(request->id);
    m_model->receive(*request);
}

void CommandBarView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_appeared)
        return;
    m_appeared = true;
    // A request published before the bar existed is shown now.
    takePresentationRequest();
    m_services.aiStatus->refreshAvailability();
}

void CommandBarView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous() || !m_appeared)
        return;
    m_appeared = false;
    m_model->cancelUnderstanding();
    m_model->cancelThinking();
}

} // namespace zelvo
