// The card over the command bar's field, one per state of the model: running work, a confirmation (with the slot
// list of a block proposal), an offer to understand files first, an understanding batch, a message, an error. Every
// text that comes from files or a model is shown as plain text.

#include "app/command_bar/command_bar_view.h"

#include "app/chrome/island_progress_indicator.h"
#include "app/command_bar/command_bar_localization.h"
#include "app/command_bar/command_bar_motion.h"
#include "app/command_bar/command_bar_pill.h"
#include "app/organize/organize_row_list.h"
#include "app/widgets/panel_widgets.h"
#include "app/window/audit_dock_localization.h"
#include "app/window/design_button.h"
#include "kit/ai_providers/client/reporting_provider.h"
#include "kit/tools/canvas_mutation.h"
#include "kit/vocabulary/appearance.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/view_style.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvo {
namespace {

using CardText = CommandBarLocalization;
using CardState = CommandBarModel::State;

constexpr int kCardPadding = 12;
constexpr int kCardRowSpacing = 8;
constexpr int kCardColumnSpacing = 12;
// Line limit of the message card's detail and the error card's reason. A longer text ends in an
// ellipsis there and is whole in the tool tip.
constexpr int kCardDetailLines = 3;
constexpr qreal kCardButtonHeight = 30;

/// A text of at most a few lines, cut at the tail with an ellipsis; the whole text is its tool tip.
class CommandBarClampedLabel final : public QLabel
{
public:
    // m_text keeps the whole text while text() holds the version cut for the current width, so a
    // wider label can show more again. The Ignored horizontal policy keeps a long text from
    // widening the card.
    CommandBarClampedLabel(const QString &text, int lines, QWidget *parent)
        : QLabel(parent), m_text(text), m_lines(lines)
    {
        setTextFormat(Qt::PlainText);
        setFont(DesignTokens::Fonts::caption());
        setAuditLabelColor(this, DesignTokens::Colors::textTertiary());
        setToolTip(commandBarPlainToolTip(m_text));
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The uncut text is set first because no width is known yet; the first resize event cuts
        // it.
        setText(m_text);
        setWordWrap(true);
    }

    // Counts the line breaks in the text shown now. A cut text of three lines holds two breaks, so
    // the height is three times lineSpacing().
    QSize sizeHint() const override
    {
        const int lines = std::max(1, int(text().count(u'\n')) + 1);
        return {QLabel::sizeHint().width(), fontMetrics().lineSpacing() * lines};
    }
    // A minimum width of zero lets the layout make the label narrower than its text, which is then
    // cut to fit.
    QSize minimumSizeHint() const override { return {0, fontMetrics().lineSpacing()}; }

protected:
    // Cuts again from m_text, not from text(), or lines lost at a narrow width would never come
    // back. The comparison ends the cycle: setText and updateGeometry can lead to another resize,
    // which changes nothing once the cut text is the same.
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        const QString clamped = clampedText(event->size().width());
        if (clamped != text()) {
            setText(clamped);
            updateGeometry();
        }
    }

private:
    // Lays m_text out at `width`, collects up to m_lines lines and then asks for one more to learn
    // whether anything is left over. With a limit of 3 and a text that needs five lines, the
    // fourth createLine is valid, so the third line gets the ellipsis.
    QString clampedText(int width) const
    {
        // Without a width there is nothing to cut against, so the whole text stays until a real
        // size arrives.
        if (width <= 0)
            return m_text;
        QTextLayout layout(m_text, font());
        QTextOption option;
        // Breaks at words where it can, and inside a word that is wider than the line by itself,
        // such as a long path.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList shown;
        for (int line = 0; line < m_lines; ++line) {
            QTextLine textLine = layout.createLine();
            if (!textLine.isValid())
                break;
            // The width decides where the line ends, so it has to be set before textStart and
            // textLength are read.
            textLine.setLineWidth(width);
            shown.append(m_text.mid(textLine.textStart(), textLine.textLength()));
        }
        // Has to be asked before endLayout, since lines can only be created while the layout is
        // open. An invalid line means the text is used up.
        const bool more = layout.createLine().isValid();
        layout.endLayout();
        // Everything fits. If the pieces add up to the original, m_text itself is returned and
        // QLabel wraps it; otherwise the pieces stay on lines of their own.
        if (!more)
            return shown.join(QString()).trimmed() == m_text.trimmed() ? m_text : shown.join(u'\n');
        // The ellipsis is added before eliding. A last line with room to spare keeps it as it is;
        // a full one becomes too wide, and elidedText shortens it until an ellipsis fits. takeLast
        // needs a collected line, so m_lines must be at least 1.
        QString last = shown.takeLast() + QStringLiteral("…");
        shown.append(fontMetrics().elidedText(last, Qt::ElideRight, width));
        // A laid-out line can include the spaces at its wrap point; they would show as odd gaps
        // next to the explicit line breaks.
        for (QString &line : shown)
            line = line.trimmed();
        return shown.join(u'\n');
    }

    QString m_text;
    int m_lines;
};

/// The scroll view of a slot list: as high as its rows, up to its maximum height.
class CommandBarSlotScroll final : public QScrollArea
{
public:
    explicit CommandBarSlotScroll(QWidget *parent) : QScrollArea(parent) {}

    // Hides QScrollArea::setWidget, which is not virtual. The filter below is installed only by a
    // call through this type, so makeSlotList has to keep its pointer as a CommandBarSlotScroll.
    void setWidget(QWidget *rows)
    {
        QScrollArea::setWidget(rows);
        // The rows' height follows the width they get; the view follows the rows.
        rows->installEventFilter(this);
    }
    // The smaller of the rows' current height and the maximum height. With a maximum of 200, rows
    // of 90 ask for 90 and rows of 500 ask for 200. Without a widget the height is 0.
    QSize sizeHint() const override
    {
        const QWidget *rows = widget();
        const int height = rows ? rows->height() : 0;
        return {QScrollArea::sizeHint().width(), std::min(maximumHeight(), height)};
    }
    // The minimum height equals the hint, so a tight layout cannot squeeze the list below the
    // height it asks for.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only a new height changes the size hint; a resize in width alone needs no new layout
        // from here.
        if (watched == widget() && event->type() == QEvent::Resize
            && static_cast<QResizeEvent *>(event)->oldSize().height() != widget()->height())
            updateGeometry();
        // QScrollArea watches its widget as well, to keep the scroll bars in step, so the event
        // goes on to it in either case.
        return QScrollArea::eventFilter(watched, event);
    }
};

/// The island every card is drawn on.
QWidget *makeCardFrame(QWidget *parent)
{
    auto *card = new CommandBarSurface(ViewStyle::islandContainer(), parent);
    card->setObjectName(QString::fromLatin1(CommandBarView::cardIdentifier));
    return card;
}

// `wrap` is false for the stage name in makeSlotRow, because the row key in makeSlotList counts on
// that text taking a single line.
QLabel *cardLabel(const QString &text, const QFont &font, const DynamicColor &color, QWidget *parent,
                  bool wrap = true)
{
    QLabel *label = makeAuditLabel(text, font, color, parent, wrap);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QHBoxLayout *cardRow(QWidget *card)
{
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    row->setSpacing(kCardRowSpacing);
    return row;
}

IslandProgressIndicator *cardSpinner(QWidget *parent)
{
    auto *spinner = new IslandProgressIndicator(parent);
    spinner->setFixedSize(28, 28);
    return spinner;
}

// The buttons refuse focus, so that clicking one does not take the keyboard away from the field.
DesignButton *cardDesignButton(DesignButton::Kind kind, const QString &title, const char *identifier,
                               QWidget *parent)
{
    auto *button = new DesignButton(kind, title, kCardButtonHeight, parent);
    button->setObjectName(QString::fromLatin1(identifier));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

// Joins these values into one string that rebuildCard compares, since they are read from the model
// and not from the state it also compares. All five parts are appended, empty where unset, so a
// value keeps its place: a detail "x" gives x and four separators, an utterance "x" gives four
// separators and x.
QString CommandBarView::cardExtras() const
{
    // What the message and error cards show besides the state's text.
    QStringList parts;
    parts << m_model->messageDetail().value_or(QString());
    parts << (m_model->errorFailureReason() ? ReportingProvider::describe(*m_model->errorFailureReason()) : QString());
    // The number is enough, as this text serves to notice a change; makeErrorColumn builds the
    // visible part from the reason itself.
    parts << (m_model->errorBuiltinRecoveryReason() ? QString::number(int(*m_model->errorBuiltinRecoveryReason()))
                                                    : QString());
    parts << (m_model->errorShowsHelpLink() ? QStringLiteral("help") : QString());
    parts << m_model->errorUnsupportedUtterance().value_or(QString());
    // U+001F is the ASCII unit separator, a control character that readable text does not normally
    // contain, so the borders between the parts stay clear.
    return parts.join(QChar(0x1F));
}

// Brings the card in line with the model in one of three ways: nothing when state and extras are
// as last shown, a new text in the current card for a progress step, or a new card in place of the
// old one. m_shownState and m_shownExtras describe the card on show and must change together with
// it.
void CommandBarView::rebuildCard()
{
    const CardState &state = m_model->state();
    const QString extras = cardExtras();
    if (m_shownState == state && m_shownExtras == extras)
        return;
    // A new progress line of running work only changes the card's text.
    const bool progressOnly = m_card && m_shownState && m_shownExtras == extras
                              && m_shownState->stateCase() == state.stateCase()
                              && (state.stateCase() == CardState::Case::Thinking
                                  || state.stateCase() == CardState::Case::Understanding);
    // Keeping the card also keeps its spinner and its cancel button, which would otherwise be made
    // anew and animated in at each step. If the label is not found, the code goes on to a full
    // rebuild.
    if (progressOnly) {
        if (auto *label = m_card->findChild<QLabel *>(QString::fromLatin1(cardTextIdentifier))) {
            // One of these two pointers is set, because progressOnly admits no other state. That
            // is why `understanding` can be used without a test when `thinking` is null.
            const auto *thinking = std::get_if<CardState::Thinking>(&state.value);
            const auto *understanding = std::get_if<CardState::Understanding>(&state.value);
            label->setText(thinking ? thinking->progress.value_or(CardText::text(CardText::Key::Thinking))
                                    : CardText::understandingProgress(understanding->done, understanding->total));
            m_shownState = state;
            return;
        }
    }
    m_shownState = state;
    m_shownExtras = extras;
    if (m_card) {
        // The card that goes moves down and fades while the next comes in.
        if (m_expanded->isVisible())
            letGo(m_card, CommandBarTransitionKind::MoveFromBottom, DesignTokens::Motion::microCurve(),
                  commandBarFadeDurationMs);
        // The card leaves the layout and is hidden now, but is deleted only once control is back
        // in the event loop. The rebuild may come from a click on one of this card's own buttons,
        // which must live until its handler has returned.
        m_cardHost->removeWidget(m_card);
        m_card->hide();
        m_card->deleteLater();
    }
    // Both pointers lead into the old card. They are cleared before makeCard, which sets them
    // again only for a slot proposal, and refreshCardControls tests them for null.
    m_primaryButton = nullptr;
    m_slotList = nullptr;
    m_card = makeCard(state);
    // makeCard gives null for a state without a card; the host then stays empty.
    if (m_card) {
        m_cardHost->addWidget(m_card);
        // A card coming up from below passes behind the field.
        m_card->stackUnder(m_inputCapsule);
        if (m_services.animated)
            commandBarTransitionIn(m_card, CommandBarTransitionKind::MoveFromBottom, DesignTokens::Motion::microCurve(),
                                   commandBarFadeDurationMs);
    }
    // The card may have come, gone or changed its height, so the layout around the view has to ask
    // for its size again.
    updateGeometry();
}

// Chooses the builder by the type the state's variant holds. A type not named here falls through
// to the last branch and shows no card, without a compile error, so a new state that needs a card
// has to be added to this chain.
QWidget *CommandBarView::makeCard(const CommandBarModel::State &state)
{
    return std::visit(
        [this](const auto &value) -> QWidget * {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, CardState::Thinking>)
                return makeThinkingCard(value);
            else if constexpr (std::is_same_v<T, CommandBarModel::Confirmation>)
                return makeConfirmCard(value);
            else if constexpr (std::is_same_v<T, CommandBarModel::UnderstandOffer>)
                return makeOfferCard(value);
            else if constexpr (std::is_same_v<T, CardState::Understanding>)
                return makeUnderstandingCard(value);
            else if constexpr (std::is_same_v<T, CardState::Message>)
                return makeMessageCard(value);
            else if constexpr (std::is_same_v<T, CardState::Error>)
                return makeErrorCard(value);
            else
                return nullptr;
        },
        state.value);
}

// Used by the thinking, confirmation and understanding cards. Each passes its own model call as
// `action`, while the object name and the return of the focus are the same for all three.
QAbstractButton *CommandBarView::makeCancelButton(std::function<void()> action, QWidget *parent)
{
    auto *button = new QPushButton(CardText::text(CardText::Key::Cancel), parent);
    button->setObjectName(QString::fromLatin1(cancelIdentifier));
    button->setFocusPolicy(Qt::NoFocus);
    // Cancelling hands the field its focus back.
    connect(button, &QAbstractButton::clicked, this, [this, action = std::move(action)] {
        action();
        focusField();
    });
    return button;
}

// Closes the offer, message and error cards through the model. Unlike the cancel button, its
// handler does not call focusField.
QAbstractButton *CommandBarView::makeDismissButton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(dismissIdentifier));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    auto *glyph = new CommandBarSymbol(11, QSize(14, 14), button);
    glyph->setSymbol(QStringLiteral("xmark"), DesignTokens::Colors::textTertiary().resolved());
    button->setFixedSize(18, 18);
    // Centres the glyph by hand, as the button has no layout: 18 minus 14 leaves 4, so 2 on each
    // side.
    glyph->move(2, 2);
    connect(button, &QAbstractButton::clicked, this, [this] { m_model->dismiss(); });
    return button;
}

// Shows the progress line, or the general thinking text while there is none. rebuildCard uses the
// same fallback when it only swaps the text, so the two have to stay alike.
QWidget *CommandBarView::makeThinkingCard(const CardState::Thinking &thinking)
{
    auto *card = makeCardFrame(this);
    QHBoxLayout *row = cardRow(card);
    row->addWidget(cardSpinner(card));
    QLabel *text = cardLabel(thinking.progress.value_or(CardText::text(CardText::Key::Thinking)),
                             DesignTokens::Fonts::body(), DesignTokens::Colors::textSecondary(), card);
    // rebuildCard finds the label by this name to put in the next progress line. Without the name,
    // each line would replace the whole card.
    text->setObjectName(QString::fromLatin1(cardTextIdentifier));
    row->addWidget(text, 1);
    row->addWidget(makeCancelButton([this] { m_model->cancelThinking(); }, card));
    return card;
}

// Stacks the preview, the slot list if there is one, and the buttons. `slots` points into
// `confirmation` and is used only during this call; makeSlotList takes its own copy for the rows
// built later.
QWidget *CommandBarView::makeConfirmCard(const CommandBarModel::Confirmation &confirmation)
{
    auto *card = makeCardFrame(this);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    column->setSpacing(kCardColumnSpacing);
    QLabel *preview = cardLabel(confirmation.previewText, DesignTokens::Fonts::body(), DesignTokens::Colors::textPrimary(), card);
    preview->setObjectName(QString::fromLatin1(cardTextIdentifier));
    column->addWidget(preview);

    const BlockSlotProposal *slots = nullptr;
    // Both variants have to match: the result must be a CanvasMutation, and that must hold
    // ReviewSlots. Otherwise `slots` stays null and the card is a plain confirmation. A proposal
    // without items gets no list, but its primary button still shows a count.
    if (const auto *canvas = std::get_if<CanvasMutation>(&confirmation.produced.result.value)) {
        if (const auto *review = std::get_if<CanvasMutation::ReviewSlots>(&canvas->value))
            slots = &review->proposal;
    }
    if (slots && !slots->items.isEmpty())
        column->addWidget(makeSlotList(*slots, card));

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(kCardRowSpacing);
    buttons->addWidget(makeCancelButton([this] { m_model->cancel(); }, card));
    buttons->addStretch(1);
    // A second way forward, offered only when the confirmation carries a plan. The number in the
    // title is the size of the plan's batch.
    if (confirmation.understandPlan) {
        DesignButton *understand = cardDesignButton(
            DesignButton::Kind::Secondary,
            CardText::format(CardText::Key::UnderstandThenRecalculate, {qint64(confirmation.understandPlan->batch.size())}),
            understandIdentifier, card);
        connect(understand, &QAbstractButton::clicked, this, [this] {
            m_model->startUnderstanding();
            focusField();
        });
        buttons->addWidget(understand);
    }
    // The 0 is a starting value. refreshCardControls puts in the real count and the enabled state,
    // so it has to run after a card with slots is built.
    DesignButton *primary = cardDesignButton(DesignButton::Kind::Primary,
                                             slots ? CardText::applySelected(0) : CardText::text(CardText::Key::Execute),
                                             primaryIdentifier, card);
    connect(primary, &QAbstractButton::clicked, this, [this] { m_model->confirm(); });
    buttons->addWidget(primary);
    column->addLayout(buttons);
    // The slot count and the button's state follow the ticks (`refreshCardControls`).
    if (slots)
        m_primaryButton = primary;
    return card;
}

// Null unless the current card shows a slot list. The list belongs to that card, so callers should
// not keep the pointer past the next rebuildCard.
LazyRowList *CommandBarView::slotList() const { return m_slotList; }

// Puts the rows into a scroll view that grows with them up to its maximum. The proposal is copied
// into a shared pointer held by the row functions, because they can run long after this call, when
// the confirmation it came from may be gone.
QWidget *CommandBarView::makeSlotList(const BlockSlotProposal &proposal, QWidget *parent)
{
    auto *scroll = new CommandBarSlotScroll(parent);
    scroll->setObjectName(QString::fromLatin1(slotListIdentifier));
    scroll->setFrameShape(QFrame::NoFrame);
    // The rows take the width of the view. With the horizontal bar switched off, names have to be
    // elided and reasons wrapped to fit.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    // CommandBarSlotScroll::sizeHint reads this limit; rows beyond it are reached with the
    // vertical scroll bar.
    scroll->setMaximumHeight(slotListMaximumHeight);
    // Only the rows in (or near) view are built: a proposal of hundreds of files shows as fast as one of a few.
    const auto shown = std::make_shared<const BlockSlotProposal>(proposal);
    // The second function's string tells apart rows whose heights can differ. The first row has no
    // top margin and so gets its own prefix; after the prefix comes the reason, the one text that
    // wraps. A third row with the reason "invoice" gives "1:invoice". A change in makeSlotRow that
    // affects the height has to be reflected here.
    auto *list = new OrganizeRowList([this, shown](int row, QWidget *rowParent) { return makeSlotRow(*shown, row, rowParent); },
                                     [shown](int row) {
                                         // The reason wraps; the name and the stage take one line each.
                                         return (row == 0 ? QStringLiteral("0:") : QStringLiteral("1:"))
                                                + shown->items.at(row).reason;
                                     },
                                     scroll);
    list->setRows(int(shown->items.size()), [shown](int row) { return shown->items.at(row).fileName; });
    scroll->setWidget(list);
    followEnclosingScroll(list);
    m_slotList = list;
    return scroll;
}

// Builds one row, with a tick box beside the file name, the stage and the reason. `item` is a
// reference used only while building; the handler keeps its own copy of the id.
QWidget *CommandBarView::makeSlotRow(const BlockSlotProposal &proposal, int index, QWidget *parent)
{
    const BlockSlotProposal::Item &item = proposal.items.at(index);
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    // The rows keep 12 points between them.
    row->setContentsMargins(0, index == 0 ? 0 : kCardColumnSpacing, 0, 0);
    row->setSpacing(kCardRowSpacing);
    auto *toggle = new QCheckBox(box);
    // The object name carries the file's id: for "a1" it is "commandBar.slot.a1".
    // refreshCardControls cuts off the prefix to get the id back, so both places must use the same
    // one.
    toggle->setObjectName(QStringLiteral("commandBar.slot.") + item.fileRefId);
    toggle->setFocusPolicy(Qt::NoFocus);
    // The model stores what is left out, so a file that is not in the set starts ticked.
    toggle->setChecked(!m_model->excludedSlotSuggestionIDs().contains(item.fileRefId));
    // Connected after setChecked, so that the starting tick is not reported to the model as a
    // change by the user.
    connect(toggle, &QCheckBox::toggled, this, [this, id = item.fileRefId](bool on) {
        m_model->setSlotSuggestionIncluded(id, on);
    });
    row->addWidget(toggle, 0, Qt::AlignTop);
    auto *label = new QVBoxLayout;
    label->setSpacing(4);
    // Cut in the middle, so that the start of the name and its extension both stay visible.
    auto *name = new ElidedLabel(item.fileName, Qt::ElideMiddle, box);
    name->setTextFormat(Qt::PlainText);
    name->setFont(DesignTokens::Fonts::body());
    setAuditLabelColor(name, DesignTokens::Colors::textPrimary());
    name->setToolTip(commandBarPlainToolTip(item.fileName));
    label->addWidget(name);
    // targetStage is an id, and the row shows the name of the stage that has it. If no stage of
    // the proposal does, the id itself is shown.
    QString stageName = item.targetStage;
    for (const BlockConfig::Stage &stage : proposal.stages) {
        if (stage.id == item.targetStage) {
            stageName = stage.name;
            break;
        }
    }
    label->addWidget(cardLabel(stageName, DesignTokens::Fonts::body(), DesignTokens::Colors::accent(), box, false));
    label->addWidget(cardLabel(item.reason, DesignTokens::Fonts::caption(), DesignTokens::Colors::textSecondary(), box));
    row->addLayout(label, 1);
    return box;
}

// Carries the model's exclusions over to the widgets of the current card: first the ticks, then
// the count and the state of the primary button. It alters widgets in place, so a tick does not
// cost a rebuild of the list.
void CommandBarView::refreshCardControls()
{
    const QSet<QString> &excluded = m_model->excludedSlotSuggestionIDs();
    // The ticks of the rows built now; a row built later reads them itself.
    if (m_slotList) {
        const QString prefix = QStringLiteral("commandBar.slot.");
        for (QCheckBox *toggle : m_slotList->findChildren<QCheckBox *>()) {
            const QString id = toggle->objectName().mid(prefix.size());
            // "Checked" and "excluded" are opposites, so equal values mean the box is out of step:
            // a ticked box whose id is excluded compares true with true and is corrected. The
            // prefix test passes over other check boxes.
            if (toggle->objectName().startsWith(prefix) && toggle->isChecked() == excluded.contains(id)) {
                // Without the blocker, setChecked would emit toggled, and the handler from
                // makeSlotRow would write the value back to the model in the middle of this
                // update.
                const QSignalBlocker blocker(toggle);
                toggle->setChecked(!excluded.contains(id));
            }
        }
    }
    // Null for a card without a slot proposal, so a plain confirmation keeps its title and stays
    // enabled.
    if (!m_primaryButton)
        return;
    // Counts over the proposal's items instead of subtracting the size of the set, so an excluded
    // id that is not in this proposal has no effect. Five items with two of them excluded give 3.
    qint64 included = 0;
    if (const CommandBarModel::Confirmation *confirmation = m_model->state().confirmation()) {
        if (const auto *canvas = std::get_if<CanvasMutation>(&confirmation->produced.result.value)) {
            if (const auto *review = std::get_if<CanvasMutation::ReviewSlots>(&canvas->value)) {
                for (const BlockSlotProposal::Item &item : review->proposal.items)
                    included += excluded.contains(item.fileRefId) ? 0 : 1;
            }
        }
    }
    const QString title = CardText::applySelected(included);
    // A longer number can need a wider button, so the layout is told, but only when the title
    // really changes.
    if (m_primaryButton->text() != title) {
        m_primaryButton->setText(title);
        m_primaryButton->updateGeometry();
    }
    // Whether the selection can be applied is decided by the model, not derived from the count
    // above.
    m_primaryButton->setEnabled(m_model->canConfirmSlotSuggestions());
}

// Understanding is the only action here, so its button is the primary one; on the confirmation
// card it stands as a secondary button beside the one that executes. Declining is left to the
// dismiss button.
QWidget *CommandBarView::makeOfferCard(const CommandBarModel::UnderstandOffer &offer)
{
    auto *card = makeCardFrame(this);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    column->setSpacing(kCardColumnSpacing);
    auto *top = new QHBoxLayout;
    top->setSpacing(kCardRowSpacing);
    QLabel *text = cardLabel(offer.text, DesignTokens::Fonts::body(), DesignTokens::Colors::textPrimary(), card);
    text->setObjectName(QString::fromLatin1(cardTextIdentifier));
    top->addWidget(text, 1);
    top->addWidget(makeDismissButton(card), 0, Qt::AlignTop);
    column->addLayout(top);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    DesignButton *understand = cardDesignButton(
        DesignButton::Kind::Primary, CardText::format(CardText::Key::UnderstandThese, {qint64(offer.plan.batch.size())}),
        understandIdentifier, card);
    connect(understand, &QAbstractButton::clicked, this, [this] {
        m_model->startUnderstanding();
        focusField();
    });
    bottom->addWidget(understand);
    column->addLayout(bottom);
    return card;
}

QWidget *CommandBarView::makeUnderstandingCard(const CardState::Understanding &understanding)
{
    auto *card = makeCardFrame(this);
    QHBoxLayout *row = cardRow(card);
    row->addWidget(cardSpinner(card));
    QLabel *text = cardLabel(CardText::understandingProgress(understanding.done, understanding.total),
                             DesignTokens::Fonts::body(), DesignTokens::Colors::textSecondary(), card);
    // As on the thinking card, rebuildCard looks for this name, here to update the done and total
    // numbers in place.
    text->setObjectName(QString::fromLatin1(cardTextIdentifier));
    row->addWidget(text, 1);
    row->addWidget(makeCancelButton([this] { m_model->cancelUnderstanding(); }, card));
    return card;
}

// The detail is read from the model, not from `message`. cardExtras includes it for that reason: a
// new detail under the same text still replaces the card.
QWidget *CommandBarView::makeMessageCard(const CardState::Message &message)
{
    auto *card = makeCardFrame(this);
    QHBoxLayout *row = cardRow(card);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    QLabel *text = cardLabel(message.text, DesignTokens::Fonts::body(), DesignTokens::Colors::textPrimary(), card);
    text->setObjectName(QString::fromLatin1(cardTextIdentifier));
    column->addWidget(text);
    if (const std::optional<QString> &detail = m_model->messageDetail()) {
        auto *detailLabel = new CommandBarClampedLabel(*detail, kCardDetailLines, card);
        detailLabel->setObjectName(QString::fromLatin1(detailIdentifier));
        column->addWidget(detailLabel);
    }
    row->addLayout(column, 1);
    row->addWidget(makeDismissButton(card), 0, Qt::AlignTop);
    return card;
}

QWidget *CommandBarView::makeErrorCard(const CardState::Error &error)
{
    auto *card = makeCardFrame(this);
    QHBoxLayout *row = cardRow(card);
    // The glyph's box is about as high as one line of body text, for instance 19 for a font of 13
    // pixels. Aligned to the top, it stays beside the first line when the error wraps.
    auto *glyph = new CommandBarSymbol(13, QSize(16, DesignTokens::Fonts::body().pixelSize() + 6), card);
    glyph->setSymbol(QStringLiteral("exclamationmark.triangle.fill"), DesignTokens::Colors::danger().resolved());
    row->addWidget(glyph, 0, Qt::AlignTop);
    row->addWidget(makeErrorColumn(error.text, card), 1);
    row->addWidget(makeDismissButton(card), 0, Qt::AlignTop);
    return card;
}

// Stacks the error text and up to three further parts: the failure reason, the quota recovery view
// and the links. Each depends on its own value in the model, and several can show at once. A new
// part needs an entry in cardExtras too, or a change to it alone would not refresh the card.
QWidget *CommandBarView::makeErrorColumn(const QString &text, QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QLabel *label = cardLabel(text, DesignTokens::Fonts::body(), DesignTokens::Colors::textPrimary(), holder);
    label->setObjectName(QString::fromLatin1(cardTextIdentifier));
    column->addWidget(label);
    if (const std::optional<ModelProviderError> &reason = m_model->errorFailureReason()) {
        // The described reason is set into a localized sentence and then clamped, since such a
        // description can run long.
        const QString line = AuditDockLocalization::format(AuditDockLocalization::Key::ProposalFallbackReason,
                                                           {ReportingProvider::describe(*reason)});
        auto *reasonLabel = new CommandBarClampedLabel(line, kCardDetailLines, holder);
        reasonLabel->setObjectName(QString::fromLatin1(reasonIdentifier));
        column->addWidget(reasonLabel);
    }
    if (const std::optional<BuiltinQuotaRecoveryReason> &quota = m_model->errorBuiltinRecoveryReason())
        column->addWidget(new BuiltinQuotaRecoveryView(*quota, false, m_services.quota, holder));
    if (m_model->errorShowsHelpLink()) {
        auto *links = new QHBoxLayout;
        links->setSpacing(kCardRowSpacing);
        QAbstractButton *help = makeTextButton(CardText::helpCenterLink(), DesignTokens::Fonts::caption(), DesignTokens::Colors::accent(),
                                               holder);
        help->setObjectName(QString::fromLatin1(helpLinkIdentifier));
        help->setFocusPolicy(Qt::NoFocus);
        connect(help, &QAbstractButton::clicked, this, [this] {
            // The function may be unset, and the click then does nothing. It is called on the
            // click and not while building, so the link is the one valid at that moment.
            if (m_services.helpCenterURL)
                openLink(m_services.helpCenterURL());
        });
        QAbstractButton *mail = makeTextButton(CardText::featureRequestLink(), DesignTokens::Fonts::caption(),
                                               DesignTokens::Colors::accent(), holder);
        mail->setObjectName(QString::fromLatin1(mailLinkIdentifier));
        mail->setFocusPolicy(Qt::NoFocus);
        connect(mail, &QAbstractButton::clicked, this, [this] {
            // The utterance is also read on the click and handed over as an optional, so the
            // function has to accept a missing one.
            if (m_services.featureRequestMailURL)
                openLink(m_services.featureRequestMailURL(m_model->errorUnsupportedUtterance()));
        });
        links->addWidget(help);
        links->addWidget(mail);
        links->addStretch(1);
        column->addLayout(links);
    }
    return holder;
}

// An invalid URL, which includes an empty one, is dropped. The system picks the program by the
// URL's scheme, so web and mail links can share this path.
void CommandBarView::openLink(const QUrl &url)
{
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

} // namespace zelvo
