/*
 * Builds a fixed-size sheet of archived spaces whose rows are thrown away and built anew whenever
 * the list, a failure or the colours change. Control runs in a loop: showing the sheet or calling
 * reload takes the last read list, rebuilds the rows, starts a background read and rebuilds again
 * when it returns. Clicks on a row start tasks through the bindings, and their results either
 * close the sheet or record a failure and reload. The rows hold no state that outlives them; the
 * list, the one failure and the removal confirmation are kept in the sheet.
 */
#include "app/window/archived_spaces_sheet.h"

#include "app/window/workspace_presentation_localization.h"
#include "app/window/confirmation_dialog.h"
#include "app/window/dialog_localization.h"
#include "app/window/island_header.h"
#include "kit/base/caught_exception.h"
#include "kit/vocabulary/appearance_monitor.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/symbol_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace zelvo {

namespace {

Q_LOGGING_CATEGORY(lcArchivedSpaces, "window.archivedSpaces")

using Texts = WorkspacePresentationLocalization;
using SheetKey = WorkspacePresentationLocalization::Key;
using SheetPhrase = WorkspacePresentationLocalization::Phrase;
namespace C = DesignTokens::Colors;

// Prefix of the object names below. The constructor and refreshColors both build the names of the
// empty-state labels from it, so the suffixes in the two places must stay equal or the labels keep
// their old colours.
const QString sheetId = QStringLiteral("archivedSpaces");

// The colour is resolved here once and stored in the palette as a plain value, so it does not
// follow a later appearance change. Whoever uses this has to run it again then, which
// refreshColors does.
void setTextColor(QWidget *widget, const DynamicColor &color, QPalette::ColorRole role = QPalette::WindowText)
{
    QPalette palette = widget->palette();
    palette.setColor(role, color.resolved());
    widget->setPalette(palette);
}

/// One line of user text, elided in the middle to the width it gets.
class MiddleElidedLabel final : public QLabel
{
public:
    MiddleElidedLabel(const QString &text, QWidget *parent) : QLabel(parent), m_full(text)
    {
        setTextFormat(Qt::PlainText);
        // With the width ignored, the layout does not size the label by its text, so replacing the
        // text with a shorter elided one in resizeEvent does not change the width it was elided
        // for.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(text);
    }
    QString fullText() const { return m_full; }
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // Elides from the full text and not from the text shown, so characters come back when the
        // label widens. This runs on a resize only, so the font has to be set before the label is
        // laid out, as rebuild does.
        setText(fontMetrics().elidedText(m_full, Qt::ElideMiddle, width()));
    }

private:
    QString m_full;
};

/// The rounded panel behind the list: panel background, hairline edge.
class ListPanel final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The inset is half the 0.5 pen width, which keeps the whole edge inside the widget. The
        // panel is 408 wide (440 less margins of 16 and 16): the path runs from 0.25 to 407.75 and
        // the stroke covers 0 to 408.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 10, 10);
        painter.fillPath(shape, C::panelBackground().resolved());
        painter.setPen(QPen(C::hairline().resolved(), 0.5));
        painter.drawPath(shape);
    }
};

QPushButton *rowButton(const QString &identifier, const QString &title, const DynamicColor &tint, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setObjectName(identifier);
    button->setAccessibleName(title);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then
    // trigger the undo or removal of some row.
    button->setAutoDefault(false);
    button->setFont(DesignTokens::Fonts::caption());
    setTextColor(button, tint, QPalette::ButtonText);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

} // namespace

/// One archived space: name and archive time, the undo, restore and remove buttons, and the failure under them.
class ArchivedSpacesSheet::Row final : public QWidget
{
public:
    Row(const QString &identifier, QWidget *parent) : QWidget(parent)
    {
        setObjectName(identifier);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        m_hovering = true;
        update();
        QWidget::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        m_hovering = false;
        update();
        QWidget::leaveEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        // Without the pointer over it a row paints nothing, and the list panel's background shows
        // through.
        if (!m_hovering)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(4, 0, -4, 0), 6, 6);
        painter.fillPath(shape, C::regionHoverFill().resolved());
    }

private:
    bool m_hovering = false;
};

ArchivedSpacesSheet::ArchivedSpacesSheet(ArchivedSpacesSheetBindings bindings, QWidget *parent)
    : QDialog(parent), m_bindings(std::move(bindings))
{
    // These bindings are called later without a test, and an empty std::function throws when
    // called. archivedSpaces and refresh are left out because they may be empty and are tested
    // before use. The assertion does nothing in builds where Qt's assertions are off.
    Q_ASSERT(m_bindings.canUndo && m_bindings.onUndo && m_bindings.onReactivate && m_bindings.onRemove
             && m_bindings.removalMessage && m_bindings.canModify && m_bindings.modifyUnavailableReason);
    setObjectName(sheetId);
    setAccessibleName(sheetId);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(Texts::text(SheetKey::archivedSpacesTitle));
    setFixedSize(440, 460);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header =
        new IslandHeader(Texts::text(SheetKey::archivedSpacesTitle), Texts::text(SheetKey::close), [this] { reject(); }, this);
    header->setObjectName(sheetId + QStringLiteral(".header"));
    column->addWidget(header);

    // The order in which pages are added matters: empty state 0, list 1, waiting 2. rebuild picks
    // the list by index 1 and the other two by pointer.
    m_content = new QStackedLayout;
    column->addLayout(m_content, 1);

    // Empty state: the symbol, then the two lines, centred.
    m_empty = new QWidget(this);
    m_empty->setObjectName(sheetId + QStringLiteral(".empty"));
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(16, 0, 16, 0);
    emptyColumn->setSpacing(12);
    emptyColumn->addStretch(1);
    m_emptySymbol = new QLabel(m_empty);
    m_emptySymbol->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_emptySymbol);
    auto *emptyTexts = new QVBoxLayout;
    emptyTexts->setSpacing(4);
    auto *emptyTitle = new QLabel(Texts::text(SheetKey::noArchivedSpaces), m_empty);
    emptyTitle->setObjectName(sheetId + QStringLiteral(".empty.title"));
    emptyTitle->setFont(DesignTokens::Fonts::bodyEmphasis());
    auto *emptyDetail = new QLabel(Texts::text(SheetKey::noArchivedSpacesDetail), m_empty);
    emptyDetail->setObjectName(sheetId + QStringLiteral(".empty.detail"));
    emptyDetail->setFont(DesignTokens::Fonts::caption());
    emptyDetail->setWordWrap(true);
    for (QLabel *label : {emptyTitle, emptyDetail}) {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        emptyTexts->addWidget(label);
    }
    emptyColumn->addLayout(emptyTexts);
    emptyColumn->addStretch(1);
    m_content->addWidget(m_empty);

    // The list panel: a rounded panel around a scroll area of rows.
    auto *listPage = new QWidget(this);
    auto *listMargins = new QVBoxLayout(listPage);
    listMargins->setContentsMargins(16, 12, 16, 16);
    m_listPanel = new ListPanel(listPage);
    m_listPanel->setObjectName(sheetId + QStringLiteral(".list"));
    listMargins->addWidget(m_listPanel);
    auto *panelLayout = new QVBoxLayout(m_listPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(m_listPanel);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panelLayout->addWidget(m_scroll);
    auto *rowsHolder = new QWidget;
    m_rows = new QVBoxLayout(rowsHolder);
    m_rows->setContentsMargins(0, 4, 0, 4);
    m_rows->setSpacing(0);
    // The scroll area takes ownership of the holder, which has no parent until now. The call also
    // turns on the holder's background fill, so switching it off has to come afterwards.
    m_scroll->setWidget(rowsHolder);
    // The scroll area fills its content with the window colour; the rounded panel behind it shows through instead.
    rowsHolder->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content->addWidget(listPage);
    // Until the first read comes back the sheet shows neither rows nor the empty state, which could be wrong.
    m_waiting = new QWidget(this);
    m_waiting->setObjectName(sheetId + QStringLiteral(".waiting"));
    m_content->addWidget(m_waiting);

    if (AppearanceMonitor *monitor = AppearanceMonitor::instance())
        connect(monitor, &AppearanceMonitor::appearanceChanged, this, &ArchivedSpacesSheet::refreshColors);
    // Has to come last, since it rebuilds the rows and touches the widgets made above. No space
    // has been read yet, so rebuild ends early, on the waiting page when a refresh is bound and on
    // the empty state otherwise.
    refreshColors();
}

ArchivedSpacesSheet::~ArchivedSpacesSheet() = default;

ConfirmationDialog *ArchivedSpacesSheet::removalConfirmation() const
{
    return m_confirmation;
}

void ArchivedSpacesSheet::reload()
{
    showLastRead();
    if (!m_bindings.refresh)
        return;
    // The sheet hears of the read only while it is still there.
    ++m_refreshesRunning;
    // Reads can overlap, hence a count and not a flag. If the window calls reload while the read
    // from showEvent is running, the count goes 1, 2, 1, 0 and isRefreshing stays true until the
    // last one is back. It is raised before the task is created, so a task that ends at once
    // cannot take it below zero.
    QCoro::connect(m_bindings.refresh(), this, [this] {
        --m_refreshesRunning;
        m_readOnce = true;
        showLastRead();
    });
}

void ArchivedSpacesSheet::showLastRead()
{
    // The sheet shows its empty state when the list cannot be read; the read is tried again at the next reload.
    m_spaces.clear();
    // The list was cleared beforehand, so a throwing binding leaves it empty instead of showing
    // the earlier spaces, and rebuild still runs.
    try {
        if (m_bindings.archivedSpaces)
            m_spaces = m_bindings.archivedSpaces();
    } catch (...) {
        qCWarning(lcArchivedSpaces).noquote() << "[ArchivedSpacesSheet] list not readable:" << describeCaughtException();
    }
    rebuild();
}

void ArchivedSpacesSheet::showEvent(QShowEvent *event)
{
    reload();
    QDialog::showEvent(event);
}

void ArchivedSpacesSheet::rebuild()
{
    // takeAt hands the item over and returns null once the layout is empty, which ends the loop.
    // Deleting an item does not delete its widget, so the two are disposed of separately; the
    // closing stretch has no widget and only its item goes.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        // Out of the tree at once, so lookups see only the new rows; deleted later because a button of the old row
        // may be the one whose click led here.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    if (m_spaces.empty()) {
        // An empty list counts as unknown only while a refresh is bound and none has come back.
        // Without a refresh the bindings are always current, so the empty state shows at once.
        m_content->setCurrentWidget(m_bindings.refresh && !m_readOnce ? m_waiting : m_empty);
        return;
    }
    m_content->setCurrentIndex(1);

    // Asked once for the whole pass, so the rows agree with each other. The buttons keep this
    // answer until the next rebuild; a change in between needs a reload.
    const bool canModify = m_bindings.canModify();
    const QString unavailableHelp = m_bindings.modifyUnavailableReason().value_or(QString());
    QWidget *holder = m_scroll->widget();
    for (std::size_t index = 0; index < m_spaces.size(); ++index) {
        const SessionRecord &record = m_spaces[index];
        // Names within a row extend this one: a space with the id "a1" gives
        // "archivedSpaces.row.a1" and its undo button "archivedSpaces.row.a1.undo".
        const QString rowId = sheetId + QStringLiteral(".row.") + record.id;
        auto *row = new Row(rowId, holder);
        auto *rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(12, 8, 12, 8);
        rowColumn->setSpacing(4);
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        auto *name = new MiddleElidedLabel(record.name, row);
        name->setObjectName(rowId + QStringLiteral(".name"));
        name->setFont(DesignTokens::Fonts::body());
        setTextColor(name, C::textPrimary());
        texts->addWidget(name);
        if (record.archivedAt) {
            auto *time = new QLabel(Texts::archivedAt(*record.archivedAt), row);
            time->setObjectName(rowId + QStringLiteral(".time"));
            time->setTextFormat(Qt::PlainText);
            time->setFont(DesignTokens::Fonts::caption());
            setTextColor(time, C::textTertiary());
            texts->addWidget(time);
        }
        line->addLayout(texts, 1);

        // The handlers need a copy: `record` refers into m_spaces, which the next reload clears
        // while a click or a task may still use the id.
        const QString id = record.id;
        if (m_bindings.canUndo(id)) {
            QPushButton *undo =
                rowButton(rowId + QStringLiteral(".undo"), Texts::text(SheetKey::undoApply), C::accent(), row);
            undo->setEnabled(canModify);
            // Qt shows a tool tip as rich text when it looks like markup, so angle brackets in the
            // text are escaped to stay visible as characters.
            undo->setToolTip((canModify ? Texts::text(SheetKey::undoApplyHelp) : unavailableHelp).toHtmlEscaped());
            connect(undo, &QPushButton::clicked, this, [this, id] { this->undo(id); });
            line->addWidget(undo);
        }
        QPushButton *restore =
            rowButton(rowId + QStringLiteral(".reactivate"), Texts::text(SheetKey::reactivate), C::accent(), row);
        restore->setEnabled(canModify);
        restore->setToolTip((canModify ? Texts::text(SheetKey::reactivateHelp) : unavailableHelp).toHtmlEscaped());
        connect(restore, &QPushButton::clicked, this, [this, id] { reactivate(id); });
        line->addWidget(restore);
        QPushButton *remove =
            rowButton(rowId + QStringLiteral(".remove"), Texts::text(SheetPhrase::archivedRemove), C::danger(), row);
        // Unlike undo and restore, removal does not depend on canModify, so this button stays
        // enabled.
        remove->setToolTip(Texts::text(SheetPhrase::archivedRemoveHelp).toHtmlEscaped());
        // Captures the whole record by value because the confirmation needs the name as well, and
        // opens after a read during which the rows may have been rebuilt.
        connect(remove, &QPushButton::clicked, this, [this, record] { requestRemoval(record); });
        line->addWidget(remove);
        rowColumn->addLayout(line);

        // Matched by id and not by position, so the message follows its space when the order
        // changes. There is room for one failure: if A fails and then B, the next rebuild shows
        // only B's.
        if (m_failure && m_failure->id == id) {
            auto *failure = new QLabel(m_failure->message, row);
            failure->setObjectName(rowId + QStringLiteral(".failure"));
            failure->setTextFormat(Qt::PlainText);
            failure->setWordWrap(true);
            failure->setFont(DesignTokens::Fonts::caption());
            setTextColor(failure, C::danger());
            rowColumn->addWidget(failure);
        }
        m_rows->addWidget(row);

        // Separators go between rows only: three spaces get two, after index 0 and index 1.
        if (index + 1 < m_spaces.size()) {
            auto *separator = new QWidget(holder);
            separator->setObjectName(sheetId + QStringLiteral(".separator"));
            separator->setFixedHeight(1);
            separator->setAutoFillBackground(true);
            // The automatic background fill uses the Window role, so that role carries the line's
            // colour.
            setTextColor(separator, C::hairlineSoft(), QPalette::Window);
            auto *indent = new QHBoxLayout;
            indent->setContentsMargins(12, 0, 0, 0);
            indent->addWidget(separator);
            auto *holderRow = new QWidget(holder);
            holderRow->setObjectName(sheetId + QStringLiteral(".separatorRow"));
            holderRow->setLayout(indent);
            m_rows->addWidget(holderRow);
        }
    }
    // Takes up the spare height, so a few rows stay at the top instead of spreading over the
    // panel.
    m_rows->addStretch(1);
}

void ArchivedSpacesSheet::undo(const QString &id)
{
    // The sheet hears of the end only while it is still there.
    QCoro::connect(m_bindings.onUndo(id), this, [this, id](bool undone) {
        if (undone) {
            accept();
            return;
        }
        // Set before reload, which rebuilds the rows at once and so shows the message without
        // waiting for the new read.
        m_failure = RowFailure{id, Texts::text(SheetKey::undoFailed)};
        reload();
    });
}

void ArchivedSpacesSheet::reactivate(const QString &id)
{
    // The sheet hears of the end only while it is still there.
    QCoro::connect(m_bindings.onReactivate(id), this, [this, id](bool reactivated) {
        // As with undo, success closes the sheet without a reload, and a failure keeps it open
        // with the message under the row.
        if (reactivated) {
            accept();
            return;
        }
        m_failure = RowFailure{id, Texts::text(SheetKey::reactivateFailed)};
        reload();
    });
}

void ArchivedSpacesSheet::requestRemoval(const SessionRecord &record)
{
    // The two tests cover successive stretches of time: the flag from the click until the message
    // arrives, the pointer while the dialog is open. A click on another row's remove button in
    // either stretch is dropped, not queued.
    if (m_confirmation || m_readingRemovalMessage)
        return;
    // The message is read once, when the removal is asked for; the sheet hears of it only while it is still there.
    m_readingRemovalMessage = true;
    QCoro::connect(m_bindings.removalMessage(record.id), this, [this, record](const QString &message) {
        m_readingRemovalMessage = false;
        openRemovalConfirmation(record, message);
    });
}

void ArchivedSpacesSheet::openRemovalConfirmation(const SessionRecord &record, const QString &message)
{
    if (m_confirmation)
        return;
    m_pendingRemovalMessage = message;
    auto *confirmation = new ConfirmationDialog(sheetId + QStringLiteral(".removal"), true, this);
    // Whichever way it closes, the removal is no longer pending.
    connect(confirmation, &QDialog::finished, this, [this, confirmation] {
        // Cleared by hand because the dialog is deleted only later, and the QPointer would block
        // new removals until then. The comparison keeps an older dialog from clearing a newer one.
        if (m_confirmation == confirmation)
            m_confirmation = nullptr;
        // Deferred, since the dialog is still emitting its own signal here.
        confirmation->deleteLater();
    });
    confirmation->setTexts(DialogLocalization::WorkspaceRemoval::title(record.name), m_pendingRemovalMessage,
                           Texts::text(SheetPhrase::removeSpace), Texts::text(SheetPhrase::cancel));
    const QString id = record.id;
    connect(confirmation, &ConfirmationDialog::confirmed, this, [this, id] {
        // The sheet stays open after a removal, so both outcomes end in a reload: it shows the
        // message after a failure and takes up the changed list after a success.
        QCoro::connect(m_bindings.onRemove(id), this, [this, id](bool removed) {
            if (!removed)
                m_failure = RowFailure{id, DialogLocalization::WorkspaceRemoval::failureInline()};
            reload();
        });
    });
    m_confirmation = confirmation;
    // open() returns at once instead of waiting for an answer, so the outcome arrives through the
    // signals connected above.
    confirmation->open();
}

void ArchivedSpacesSheet::refreshColors()
{
    const qreal ratio = devicePixelRatioF();
    QPixmap symbol = QPixmap::fromImage(SymbolIcons::render(QStringLiteral("archivebox"), 34,
                                                            C::textTertiary().resolved(), ratio));
    // Tells Qt how many image pixels make one layout unit: at a ratio of 2, a pixmap 68 pixels
    // wide takes up 34.
    symbol.setDevicePixelRatio(ratio);
    m_emptySymbol->setPixmap(symbol);
    if (auto *title = m_empty->findChild<QLabel *>(sheetId + QStringLiteral(".empty.title")))
        setTextColor(title, C::textPrimary());
    if (auto *detail = m_empty->findChild<QLabel *>(sheetId + QStringLiteral(".empty.detail")))
        setTextColor(detail, C::textSecondary());
    // The rows hold resolved colours in their palettes, so they are made anew from the spaces
    // already held, without a new read. The update after it repaints the sheet's own background.
    rebuild();
    update();
}

void ArchivedSpacesSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Fills the whole sheet, including what shows at the rounded corners of the list panel.
    painter.fillRect(rect(), C::canvasBackground().resolved());
}

} // namespace zelvo
