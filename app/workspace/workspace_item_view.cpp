/*
 * Draws one space as a card in a list and turns clicks, menu choices and reorder drags into calls
 * of the callbacks in its inputs. Each setInputs rebuilds the child widgets, while hover, press
 * and dialog state live in members and survive. An event filter on the main area tells a click
 * from a drag: startDrag fills the shared WorkspaceListDragState, and the row under the pointer
 * checks and updates it. Removal goes from a confirmation through an awaited callback to an alert
 * on failure, and onEditingPinned tells the list when such a dialog phase begins and ends.
 */
#include "app/workspace/workspace_item_view.h"

#include "app/widgets/panel_widgets.h"
#include "app/window/confirmation_dialog.h"
#include "app/window/dialog_localization.h"
#include "app/window/workspace_presentation_localization.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/hex_color.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvo {
namespace {

namespace RowColors = DesignTokens::Colors;
namespace RowFonts = DesignTokens::Fonts;
using RowTexts = WorkspacePresentationLocalization;
using RowKey = WorkspacePresentationLocalization::Key;
using RowPhrase = WorkspacePresentationLocalization::Phrase;

/// The colour bar at the start of the row.
class SpaceColorBar final : public QWidget
{
public:
    SpaceColorBar(const QColor &color, QWidget *parent) : QWidget(parent), m_color(color) { setFixedWidth(3); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        // Stops 2 points short of the top and bottom: at height 40 the bar runs from 2 to 38. The
        // radius of 1.5 is half the width, which makes the ends round.
        const QRectF bar = QRectF(rect()).adjusted(0, 2, 0, -2);
        painter.drawRoundedRect(bar, 1.5, 1.5);
    }

private:
    QColor m_color;
};

/// The default drag: a `QDrag` that may only move, within the application.
void runRowDrag(WorkspaceItemView *source, QMimeData *payload)
{
    auto *drag = new QDrag(source);
    // The QDrag owns the payload from here on, so startDrag does not delete it.
    drag->setMimeData(payload);
    // Sized in device pixels and then given the ratio, so the image stays sharp: a main area of
    // 200 by 50 at ratio 2 makes a pixmap of 400 by 100 that is still painted in coordinates of
    // 200 by 50.
    QPixmap image(source->mainArea()->size() * source->devicePixelRatioF());
    image.setDevicePixelRatio(source->devicePixelRatioF());
    // A new pixmap has undefined content; clearing it keeps the corners outside the rounded card
    // see-through.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the drag.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(RowColors::panelBackground().resolved());
        painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(source->mainArea()->size())), 9, 9);
        painter.setFont(RowFonts::bodyEmphasis());
        painter.setPen(RowColors::textPrimary().resolved());
        painter.drawText(QRectF(QPointF(0, 0), QSizeF(source->mainArea()->size())).adjusted(8, 8, -8, -8),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, source->inputs().summary.name);
    }
    drag->setPixmap(image);
    // Read before exec, which handles events until the drag is over. The row may be gone by then,
    // so nothing after exec touches `source`, and the guarded pointer covers a drag state that has
    // gone too.
    const QPointer<WorkspaceListDragState> state = source->inputs().listDrag;
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    // The drag is over (dropped or not): where the pointer is now decides whether it ended inside.
    if (state)
        state->end();
}

} // namespace

// Drags go through m_startDrag, a replaceable starter called with the row and the payload;
// runRowDrag is the one set at first.
WorkspaceItemView::WorkspaceItemView(WorkspaceItemInputs inputs, QWidget *parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_startDrag(&runRowDrag)
{
    setObjectName(QStringLiteral("workspaceItem.") + m_inputs.summary.id);
    setAttribute(Qt::WA_Hover);
    // rebuild() casts layout() back to QHBoxLayout, so this layout has to be in place before the
    // first call and keep its type.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    rebuild();
}

WorkspaceItemView::~WorkspaceItemView()
{
    // A row that goes while one of its dialogs is up lets the list go.
    if ((m_confirming || m_failed) && m_inputs.onEditingPinned)
        m_inputs.onEditingPinned(false);
}

// Takes the inputs as a whole and makes the contents anew. Callbacks already connected read
// m_inputs when they fire, so an open menu or dialog calls the new ones.
void WorkspaceItemView::setInputs(WorkspaceItemInputs inputs)
{
    m_inputs = std::move(inputs);
    rebuild();
}

// Makes the main area, the chip and the pencil from the current inputs and repoints the members to
// them. Widget pointers taken before a rebuild must not be kept across it. The looks are applied
// last, because the new pencil starts without its opacity effect.
void WorkspaceItemView::rebuild()
{
    auto *row = static_cast<QHBoxLayout *>(layout());
    clearAuditLayout(row);
    m_chip = nullptr;
    const WorkspaceSummary &summary = m_inputs.summary;
    const RowTexts::Context context = RowTexts::Context::current();

    // The main area: opens the space, and with a drag state starts and takes reorder drags.
    m_mainArea = new QWidget(this);
    m_mainArea->setObjectName(QStringLiteral("workspaceItem.main"));
    // Escaped because Qt shows a tool tip that looks like HTML as rich text, and the name is free
    // text.
    m_mainArea->setToolTip(summary.name.toHtmlEscaped());
    m_mainArea->setCursor(Qt::PointingHandCursor);
    m_mainArea->installEventFilter(this);
    // Without both a drag state and a reorder callback the area gets no drag events, so the drag
    // cases of the event filter stay idle.
    m_mainArea->setAcceptDrops(m_inputs.listDrag && m_inputs.onReorder);
    auto *main = new QHBoxLayout(m_mainArea);
    main->setContentsMargins(11, 8, 4, 8);
    main->setSpacing(0);
    if (summary.color) {
        // A colour text that does not parse leaves out both the bar and its gap, as if no colour
        // were set.
        if (const std::optional<QColor> color = colorFromHexString(*summary.color)) {
            auto *bar = new SpaceColorBar(*color, m_mainArea);
            bar->setObjectName(QStringLiteral("workspaceItem.colorBar"));
            main->addWidget(bar);
            main->addSpacing(7);
        }
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    // Adds one elided line to the text column. The label lets mouse events through, so a press on
    // the text reaches the main area, whose filter handles clicks and drags.
    const auto line = [&](const QString &text, const QFont &font, const DynamicColor &color, const char *name,
                          Qt::TextElideMode mode) {
        auto *label = new ElidedLabel(text, mode, m_mainArea);
        label->setObjectName(QString::fromLatin1(name));
        label->setFont(font);
        setAuditLabelColor(label, color);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
        return label;
    };
    line(summary.name, RowFonts::bodyEmphasis(), RowColors::textPrimary(), "workspaceItem.name", Qt::ElideRight);
    if (summary.spaceDescription && !summary.spaceDescription->isEmpty())
        line(*summary.spaceDescription, RowFonts::caption(), RowColors::textSecondary(), "workspaceItem.description",
             Qt::ElideRight);
    line(RowTexts::format(RowKey::workspaceItemSummary, {summary.source, summary.count}, context), RowFonts::caption(),
         RowColors::textSecondary(), "workspaceItem.summary", Qt::ElideRight);
    // Reading *summary.baseDir below relies on cardBaseDirLine giving a line only when a folder is
    // set.
    if (const std::optional<QString> base = RowTexts::cardBaseDirLine(summary.baseDir, context)) {
        auto *label = line(*base, RowFonts::caption(), RowColors::textSecondary(), "workspaceItem.baseDir",
                           Qt::ElideMiddle);
        // The help names the full folder.
        label->setToolTip(RowTexts::format(RowKey::baseDirectoryHelp, {*summary.baseDir}, context).toHtmlEscaped());
        // Undoes what `line` set: a label that lets mouse events through would never be asked for
        // its own tool tip.
        label->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }
    main->addLayout(texts, 1);
    row->addWidget(m_mainArea, 1);

    // The chip of the pending moves.
    if (summary.pendingCount >= 1) {
        auto *chip = new QPushButton(RowTexts::format(RowKey::pendingChip, {summary.pendingCount}, context), this);
        chip->setObjectName(QStringLiteral("workspaceItem.pending"));
        chip->setFont(RowFonts::sectionLabel());
        chip->setFlat(true);
        chip->setEnabled(!m_inputs.pendingReviewDisabled);
        chip->setToolTip(m_inputs.pendingReviewHelp.toHtmlEscaped());
        const QColor text = (m_inputs.pendingReviewDisabled ? RowColors::textTertiary() : RowColors::warn()).resolved();
        // An enabled chip has the warning colour as text and, at 14 % opacity, as fill. A disabled
        // one takes the region fill as it is.
        QColor fill = (m_inputs.pendingReviewDisabled ? RowColors::regionFill() : RowColors::warn()).resolved();
        if (!m_inputs.pendingReviewDisabled)
            fill.setAlphaF(0.14);
        // HexArgb keeps the alpha in the style sheet; the default name() would drop it and paint
        // the fill solid.
        chip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 8px;"
                                           " padding: 2px 8px; }")
                                .arg(text.name(QColor::HexArgb), fill.name(QColor::HexArgb)));
        connect(chip, &QAbstractButton::clicked, this, [this] {
            if (m_inputs.onReviewPending)
                m_inputs.onReviewPending();
        });
        row->addWidget(chip, 0, Qt::AlignTop);
        m_chip = chip;
    }

    // The pencil of the settings.
    auto *pencil = new PlainRowButton(this);
    pencil->setObjectName(QStringLiteral("workspaceItem.edit"));
    pencil->setFixedSize(24, 24);
    pencil->row()->addWidget(new SymbolGlyph(QStringLiteral("pencil"), 13, RowColors::textSecondary(), QSize(24, 24),
                                             pencil));
    pencil->setFocusPolicy(Qt::StrongFocus);
    pencil->setEnabled(m_inputs.canEdit);
    pencil->setAccessibleName(RowTexts::text(RowPhrase::spaceSettingsEntry, context));
    // The accessible name is the same in each row, so the description says which space the button
    // belongs to.
    pencil->setAccessibleDescription(summary.name);
    pencil->setToolTip((m_inputs.canEdit ? RowTexts::text(RowPhrase::spaceSettingsEntry, context)
                                         : m_inputs.editUnavailableReason.value_or(QString()))
                           .toHtmlEscaped());
    // The filter watches for focus changes, which restyle the pencil through applyDragLooks.
    pencil->installEventFilter(this);
    connect(pencil, &QAbstractButton::clicked, this, [this] {
        if (m_inputs.onEdit)
            m_inputs.onEdit();
    });
    auto *pencilHolder = new QVBoxLayout;
    pencilHolder->setContentsMargins(0, 8, 10, 0);
    pencilHolder->addWidget(pencil);
    pencilHolder->addStretch(1);
    row->addLayout(pencilHolder);
    m_pencil = pencil;

    // Dropped first, since otherwise each rebuild would add one more connection and a replaced
    // drag state would go on restyling this row.
    if (m_dragWatch)
        disconnect(m_dragWatch);
    if (m_inputs.listDrag)
        m_dragWatch = connect(m_inputs.listDrag.data(), &WorkspaceListDragState::changed, this,
                              &WorkspaceItemView::applyDragLooks);
    applyDragLooks();
}

// Brings the row's looks in line with the drag state, the hover flag and the pencil's focus. It
// runs on every change of any of them, so it reuses an existing effect and may be called at any
// time after the first rebuild.
void WorkspaceItemView::applyDragLooks()
{
    // With no drag under way sourceID() is empty, and an empty optional equals no id.
    const bool dragged = m_inputs.listDrag && m_inputs.listDrag->sourceID() == m_inputs.summary.id;
    // The row of the dragged space is drawn at 35 %.
    if (dragged) {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(effect);
        }
        effect->setOpacity(0.35);
    } else if (graphicsEffect()) {
        // Deletes the effect, since a widget owns the one it is given.
        setGraphicsEffect(nullptr);
    }
    // The pencil is half transparent until the pointer is over the row or it has the focus.
    if (m_pencil) {
        const bool full = m_hovering || m_pencil->hasFocus();
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_pencil->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(m_pencil);
            m_pencil->setGraphicsEffect(effect);
        }
        effect->setOpacity(full ? 1.0 : 0.5);
    }
    // The hover fill and the insertion line are drawn in paintEvent and need a repaint of their
    // own.
    update();
}

void WorkspaceItemView::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    applyDragLooks();
    QWidget::enterEvent(event);
}

void WorkspaceItemView::leaveEvent(QEvent *event)
{
    m_hovering = false;
    applyDragLooks();
    QWidget::leaveEvent(event);
}

void WorkspaceItemView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a point inward puts the 1-point outline fully inside the widget: at width 300 it is
    // centred on 0.5 and 299.5 and covers 0 to 1 and 299 to 300.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor stroke = RowColors::hairline().resolved();
    // An open space keeps its accent fill under the pointer; the hover fill is for the others.
    if (m_inputs.isOpen) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(RowColors::accentSoft().resolved());
        painter.drawRoundedRect(shape, 9, 9);
        stroke = RowColors::accent().resolved();
        stroke.setAlphaF(0.55);
    } else if (m_hovering) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(RowColors::regionHoverFill().resolved());
        painter.drawRoundedRect(shape, 9, 9);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(stroke, 1));
    painter.drawRoundedRect(shape, 9, 9);

    // The insertion line of a drag over this row, at the edge the placement names.
    if (m_inputs.listDrag && m_inputs.listDrag->targetID() == m_inputs.summary.id) {
        const bool after = m_inputs.listDrag->placement() == WorkspaceListPlacement::after;
        // At height 60 the line covers y 58 to 60 for `after` and 0 to 2 otherwise.
        painter.fillRect(QRectF(0, after ? height() - 2 : 0, width(), 2), RowColors::accent().resolved());
    }
}

// Builds the menu for the current status; the caller shows it and sees to its deletion. An active
// space can be archived; an archived one can be reactivated and, if there is an onRemove, removed.
// Any other status leaves the settings entry alone. The actions look up their callback when
// triggered, so a callback that is missing by then does nothing.
QMenu *WorkspaceItemView::buildMenu(QWidget *parent)
{
    const RowTexts::Context context = RowTexts::Context::current();
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("workspaceItem.menu"));
    const QString unavailable = m_inputs.canEdit ? QString() : m_inputs.editUnavailableReason.value_or(QString());
    QAction *settings = menu->addAction(RowTexts::text(RowPhrase::spaceSettingsEntry, context));
    settings->setEnabled(m_inputs.canEdit);
    settings->setToolTip(unavailable);
    connect(settings, &QAction::triggered, this, [this] {
        if (m_inputs.onEdit)
            m_inputs.onEdit();
    });
    menu->addSeparator();
    const SessionRecord::Status status = m_inputs.summary.status;
    if (status == SessionRecord::Status::Active) {
        QAction *archive = menu->addAction(RowTexts::text(RowPhrase::archive, context));
        connect(archive, &QAction::triggered, this, [this] {
            if (m_inputs.onArchive)
                m_inputs.onArchive();
        });
    } else if (status == SessionRecord::Status::Archived) {
        QAction *reactivate = menu->addAction(RowTexts::text(RowKey::reactivate, context));
        reactivate->setEnabled(m_inputs.canEdit);
        reactivate->setToolTip(unavailable);
        connect(reactivate, &QAction::triggered, this, [this] {
            if (m_inputs.onReactivate)
                m_inputs.onReactivate();
        });
        if (m_inputs.onRemove) {
            menu->addSeparator();
            QAction *remove = menu->addAction(RowTexts::text(RowPhrase::removeSpaceEntry, context));
            remove->setObjectName(QStringLiteral("workspaceItem.menu.remove"));
            remove->setProperty("destructive", true);
            connect(remove, &QAction::triggered, this, &WorkspaceItemView::requestRemoval);
        }
    }
    return menu;
}

void WorkspaceItemView::contextMenuEvent(QContextMenuEvent *event)
{
    // Built when opened, from the inputs of now.
    QMenu *menu = buildMenu(this);
    // Each opening builds a new menu, which would otherwise pile up as children of the row.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

// Stores both flags and tells the list only when "any dialog up" flips. Going from (true, false)
// to (true, true) says nothing; from (false, true) to (false, false) it reports false. Calls with
// unchanged flags are therefore harmless.
void WorkspaceItemView::setDialogState(bool confirming, bool failed)
{
    const bool before = m_confirming || m_failed;
    m_confirming = confirming;
    m_failed = failed;
    const bool after = m_confirming || m_failed;
    if (before != after && m_inputs.onEditingPinned)
        m_inputs.onEditingPinned(after);
}

void WorkspaceItemView::requestRemoval()
{
    // One removal at a time: a second request is dropped while a confirmation is up or its text is
    // still being read.
    if (m_confirmation || m_readingRemovalMessage)
        return;
    // Without a source for the text the dialog opens at once with an empty message.
    if (!m_inputs.removalMessage) {
        openRemovalConfirmation(QString());
        return;
    }
    // The row hears of the text only while it is still there.
    m_readingRemovalMessage = true;
    QCoro::connect(m_inputs.removalMessage(), this, [this](const QString &message) {
        m_readingRemovalMessage = false;
        openRemovalConfirmation(message);
    });
}

void WorkspaceItemView::openRemovalConfirmation(const QString &message)
{
    // Checked again because the text may arrive some time after requestRemoval looked.
    if (m_confirmation)
        return;
    auto *confirmation = new ConfirmationDialog(QStringLiteral("workspaceItem.removal"), true, this);
    confirmation->setTexts(DialogLocalization::WorkspaceRemoval::title(m_inputs.summary.name), message,
                           RowTexts::text(RowPhrase::removeSpace), RowTexts::text(RowPhrase::cancel));
    // finished is emitted by the dialog itself, so it is deleted later and not on the spot. The
    // comparison keeps a newer dialog from being forgotten when an older one ends.
    connect(confirmation, &QDialog::finished, this, [this, confirmation] {
        confirmation->deleteLater();
        if (m_confirmation == confirmation)
            m_confirmation = nullptr;
    });
    connect(confirmation, &ConfirmationDialog::cancelled, this, [this] { setDialogState(false, m_failed); });
    // Confirming leaves m_confirming set, so the list stays pinned while the removal runs;
    // confirmRemoval clears it.
    connect(confirmation, &ConfirmationDialog::confirmed, this, [this] { confirmRemoval(); });
    m_confirmation = confirmation;
    setDialogState(true, m_failed);
    // open() returns at once; the answer comes through the signals connected above, which is why
    // they are connected first.
    confirmation->open();
}

// Awaits the removal, then either lets the list go or shows the failure alert. Without an onRemove
// callback `removed` stays false and the alert is shown.
QCoro::Task<void> WorkspaceItemView::confirmRemoval()
{
    // Both are taken before the wait: the row may be deleted during it, and setInputs may put
    // another callback in m_inputs.
    const QPointer<WorkspaceItemView> self(this);
    const std::function<void(bool)> pinned = m_inputs.onEditingPinned;
    bool removed = false;
    if (m_inputs.onRemove) {
        QCoro::Task<bool> removing = m_inputs.onRemove();
        removed = co_await removing;
    }
    // Must come before any use of a member, since `this` may dangle after the co_await.
    if (!self) {
        // The row went with its space; its destructor already let the list go.
        co_return;
    }
    // The space is removed but the row is still there. setDialogState tells the current callback,
    // and the one copied at the start is told as well, so the same one may hear false twice.
    if (removed) {
        setDialogState(false, false);
        if (pinned)
            pinned(false);
        co_return;
    }
    setDialogState(true, true);
    // From here m_failed alone keeps the list pinned. The flag can be cleared directly because the
    // pinned state does not change, so there is nothing to report.
    m_confirming = false;
    auto *alert = new QMessageBox(QMessageBox::NoIcon, RowTexts::text(RowPhrase::removalFailedTitle),
                                  RowTexts::text(RowPhrase::removalFailedTitle), QMessageBox::NoButton, this);
    alert->setObjectName(QStringLiteral("workspaceItem.removalFailed"));
    alert->setInformativeText(RowTexts::text(RowPhrase::nothingChanged));
    alert->addButton(RowTexts::text(RowPhrase::ok), QMessageBox::RejectRole);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    // Runs however the alert is closed, by its button or by Escape, and lets the list go.
    connect(alert, &QDialog::finished, this, [this] { setDialogState(false, false); });
    m_failedAlert = alert;
    alert->open();
}

// Clicks and reorder drags ---------------------------------------------------------------------------------------

bool WorkspaceItemView::acceptsDrag(const QMimeData *payload, Qt::DropActions actions) const
{
    // The payload must be the very object startDrag registered, compared by address, so a drag
    // from elsewhere fails even if it carries the same MIME type.
    WorkspaceListDragState *drag = m_inputs.listDrag;
    if (!drag || !m_inputs.onReorder || !payload || payload != drag->activePayload())
        return false;
    if (!drag->accepts(m_inputs.summary) || !(actions & Qt::MoveAction))
        return false;
    // Last, the id in the payload has to match the drag's source, read as the UTF-8 that startDrag
    // wrote.
    const QString carried = QString::fromUtf8(payload->data(QString::fromLatin1(WorkspaceListDragState::mimeType)));
    return drag->sourceID() && carried == *drag->sourceID();
}

// Call only with a drag state in the inputs; the event filter checks that. The state is filled
// before the starter runs, because rows get drag events while the starter is still running and
// acceptsDrag would turn down a payload not yet registered.
void WorkspaceItemView::startDrag()
{
    auto *payload = new QMimeData;
    payload->setData(QString::fromLatin1(WorkspaceListDragState::mimeType), m_inputs.summary.id.toUtf8());
    m_inputs.listDrag->begin(m_inputs.summary);
    m_inputs.listDrag->setActivePayload(payload);
    // The starter ends the drag state when the drag is over.
    m_startDrag(this, payload);
}

// Both parameters are values, so they outlive the event that started the drop. Everything needed
// from the row is read before the wait and nothing after it, so the row may go meanwhile. The
// result is not used.
QCoro::Task<void> WorkspaceItemView::drop(QString source, WorkspaceListPlacement placement)
{
    const auto reorder = m_inputs.onReorder;
    QCoro::Task<bool> moving = reorder(source, m_inputs.summary.id, placement);
    co_await moving;
}

// Handles the main area's mouse and drag events; returning true keeps them from the widget and its
// parents. The pencil's focus events only trigger a restyle and then go on to the pencil.
bool WorkspaceItemView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pencil && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        applyDragLooks();
    if (watched != m_mainArea)
        return QWidget::eventFilter(watched, event);
    const bool reorders = m_inputs.listDrag && m_inputs.onReorder;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Only the left button records a press. Without one, later moves start no drag and the
        // release is no click.
        if (mouse->button() == Qt::LeftButton)
            m_downLocation = mouse->position().toPoint();
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_downLocation || !reorders)
            return true;
        if ((mouse->position().toPoint() - *m_downLocation).manhattanLength() < WorkspaceListDragState::dragThreshold
            && QLineF(mouse->position(), QPointF(*m_downLocation)).length() < WorkspaceListDragState::dragThreshold)
            return true;
        // A drag started: the release that follows is no click.
        m_downLocation.reset();
        // Last use of the row here: with runRowDrag this returns only when the drag is over, and
        // the row may have been replaced by then.
        startDrag();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A press that is released outside the main area is no click, which lets the user back
        // out.
        const bool click = m_downLocation && m_mainArea->rect().contains(mouse->position().toPoint());
        // Cleared before onTap, which may change or remove the row.
        m_downLocation.reset();
        if (click && m_inputs.onTap)
            m_inputs.onTap();
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // A drag enter event is a kind of drag move event, so one cast serves both cases.
        auto *move = static_cast<QDragMoveEvent *>(event);
        if (!acceptsDrag(move->mimeData(), move->possibleActions())) {
            move->ignore();
            return true;
        }
        // Makes this row the target; paintEvent draws the insertion line from the target and the
        // placement.
        m_inputs.listDrag->setTargetID(m_inputs.summary.id);
        m_inputs.listDrag->setPlacement(
            WorkspaceListDragState::placementAt(move->position().y(), m_mainArea->height()));
        move->setDropAction(Qt::MoveAction);
        move->accept();
        return true;
    }
    case QEvent::DragLeave:
        // Another row may have become the target already, so only this row's own claim is
        // withdrawn.
        if (m_inputs.listDrag && m_inputs.listDrag->targetID() == m_inputs.summary.id)
            m_inputs.listDrag->setTargetID(std::nullopt);
        return true;
    case QEvent::Drop: {
        auto *dropEvent = static_cast<QDropEvent *>(event);
        if (!acceptsDrag(dropEvent->mimeData(), dropEvent->possibleActions())) {
            dropEvent->ignore();
            return true;
        }
        // acceptsDrag has made sure there is a source id. It is copied here, while the drag is
        // still in progress, because the state ends once the starter returns.
        const QString source = *m_inputs.listDrag->sourceID();
        m_inputs.listDrag->setTargetID(std::nullopt);
        // The placement of the drop point, whatever the last move computed.
        drop(source, WorkspaceListDragState::placementAt(dropEvent->position().y(), m_mainArea->height()));
        // The drop is accepted without waiting for the reorder, which may still be running.
        dropEvent->setDropAction(Qt::MoveAction);
        dropEvent->accept();
        return true;
    }
    // Everything else reaches the main area as usual, including the context menu event, which
    // passes on to the row's contextMenuEvent.
    default:
        return QWidget::eventFilter(watched, event);
    }
}

} // namespace zelvo
