/*
 * Shows a pending proposal so that its groups can be renamed and the whole accepted or cancelled,
 * while Organize holds the state. Edits and clicks go to Organize; changes of Organize, the space
 * or the appearance schedule one shared refresh(), which reads everything again and either hides
 * the view or fills title, rows, notes and the accept button. Rows are built on demand through
 * buildRow() and later changed by updateRow(), which finds their widgets by object names carrying
 * the group id. While the view is shown it filters the application's events, so that Return
 * accepts from outside the button too.
 */
#include "app/organize/organize_proposal_view.h"

#include "app/organize/organize_proposal_rows.h"
#include "app/organize/organize_view_rules.h"
#include "app/widgets/panel_widgets.h"
#include "app/window/design_button.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/session_coordinator_organize.h"
#include "kit/vocabulary/appearance_monitor.h"
#include "kit/vocabulary/design_tokens.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QPixmapCache>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>

namespace zelvo {

namespace {

using ProposalKey = AuditDockLocalization::Key;

/// A name field's fill and hairline at this size, drawn once per size, state and colours and then reused: every
/// field of a proposal has the same, and an antialiased path filled and stroked anew in each field's paint hands its
/// spans to the raster engine's threads, which cost more than the drawing itself on a busy machine.
QPixmap proposalFieldBackground(QSize size, qreal devicePixelRatio, bool focused)
{
    const QColor fill = DesignTokens::Colors::regionFill().resolved();
    const QColor line = DesignTokens::Colors::hairlineSoft().resolved();
    // Everything that alters the pixels is part of the key, so a change of theme or screen leads
    // to a new entry and not to an outdated picture.
    const QString key = QStringLiteral("organize.proposal.field %1x%2 @%3 %4 %5 %6")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(devicePixelRatio)
                            .arg(focused ? 1 : 0)
                            .arg(fill.rgba())
                            .arg(line.rgba());
    QPixmap background;
    if (QPixmapCache::find(key, &background))
        return background;
    // The pixmap is allocated in device pixels, 400 by 48 for a field of 200 by 24 at ratio 2.
    // With the ratio set on it, the painter below still works in logical units.
    background = QPixmap((QSizeF(size) * devicePixelRatio).toSize());
    background.setDevicePixelRatio(devicePixelRatio);
    background.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is copied into the cache and
        // returned.
        QPainter painter(&background);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath field;
        // A stroke lies half on each side of its path. Inset by 0.5, the 1.0 wide line of a
        // focused field just reaches the edge and is not clipped.
        field.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.fillPath(field, fill);
        painter.setPen(QPen(line, focused ? 1.0 : 0.5));
        painter.drawPath(field);
    }
    QPixmapCache::insert(key, background);
    return background;
}

/// A group's name field: one line on the field fill. It takes a republished name only when it differs from what it
/// shows and no input-method composition is open, so typing (Chinese included) is never disturbed.
class ProposalNameField final : public QLineEdit
{
public:
    explicit ProposalNameField(QWidget *parent) : QLineEdit(parent)
    {
        setFrame(false);
        setFont(DesignTokens::Fonts::body());
        setTextMargins(6, 3, 6, 3);
        setPlaceholderText(AuditDockLocalization::text(ProposalKey::ProposalGroupName));
        applyColors();
    }

    bool isComposing() const { return m_composing; }

    // Setting a text moves the cursor to the end, so the user's own edit coming back through
    // refresh() must stop at the comparison. During a composition the republished name is dropped,
    // and a later refresh brings the current one.
    void showPublished(const QString &name)
    {
        if (m_composing || text() == name)
            return;
        setText(name);
    }

    void applyColors()
    {
        QPalette colors = palette();
        // The base is transparent so that the background drawn beneath by paintEvent() shows
        // through.
        colors.setColor(QPalette::Base, Qt::transparent);
        colors.setColor(QPalette::Text, DesignTokens::Colors::textPrimary().resolved());
        colors.setColor(QPalette::PlaceholderText, DesignTokens::Colors::textTertiary().resolved());
        setPalette(colors);
        update();
    }

protected:
    void inputMethodEvent(QInputMethodEvent *event) override
    {
        // The flag changes before the base class handles the event, because that may emit
        // textEdited and whatever follows should see the new state. An event with an empty
        // preedit, such as a plain commit, ends the composition.
        m_composing = !event->preeditString().isEmpty();
        QLineEdit::inputMethodEvent(event);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QLineEdit::focusOutEvent(event);
        // A composition broken off by losing the focus must not leave the flag set, or the field
        // would go on refusing published names.
        m_composing = false;
    }
    void paintEvent(QPaintEvent *event) override
    {
        {
            // This painter is closed before the base class opens its own on the same widget.
            QPainter painter(this);
            painter.drawPixmap(0, 0, proposalFieldBackground(size(), devicePixelRatioF(), hasFocus()));
        }
        QLineEdit::paintEvent(event);
    }

private:
    bool m_composing = false;
};

/// A wrapping text of at most a few lines, its last line cut at the tail; the whole text is the tool tip.
class ProposalClampedLabel final : public QLabel
{
public:
    ProposalClampedLabel(int maximumLines, QWidget *parent) : QLabel(parent), m_lines(maximumLines)
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    }

    void setFullText(const QString &text)
    {
        // The same text returns at once, which spares a new text layout on each refresh.
        if (text == m_full)
            return;
        m_full = text;
        setToolTip(text.toHtmlEscaped());
        clamp();
    }
    QString fullText() const { return m_full; }

protected:
    // Another width breaks the lines elsewhere. The cut is made again from m_full, since the
    // label's own text may already be shortened.
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        clamp();
    }

private:
    // Lays the whole text out at the label's width to find where the last permitted line starts,
    // then keeps everything before that point and elides the rest into one line.
    void clamp()
    {
        const int width = contentsRect().width();
        // Without a width there is nothing to wrap to; the whole text stands until resizeEvent()
        // brings one.
        if (width <= 0) {
            setText(m_full);
            return;
        }
        QTextLayout layout(m_full, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int lines = 0;
        int lastStart = 0;
        bool more = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // One line beyond the limit is enough to know. With a limit of 3, the fourth line
            // finds lines at 3 and stops the loop while lastStart still points at the third.
            if (lines == m_lines) {
                more = true;
                break;
            }
            lastStart = line.textStart();
            ++lines;
        }
        layout.endLayout();
        if (!more) {
            setText(m_full);
            return;
        }
        // The remainder from the last line on is cut to one width: if the third line starts at
        // character 80, the first 80 stay as they are and the elided text follows them.
        const QString tail = fontMetrics().elidedText(m_full.mid(lastStart), Qt::ElideRight, width);
        setText(m_full.left(lastStart) + tail);
    }

    int m_lines;
    QString m_full;
};

// A note starts hidden and empty; showProposalNote() fills and shows it once there is something to
// say.
QLabel *proposalNote(const QString &name, const DynamicColor &color, QWidget *parent)
{
    QLabel *label = makeAuditLabel(QString(), DesignTokens::Fonts::caption(), color, parent, true);
    label->setObjectName(name);
    label->hide();
    return label;
}

void showProposalNote(QLabel *label, const std::optional<QString> &text)
{
    label->setVisible(text.has_value());
    label->setText(text.value_or(QString()));
}

// Tells whether a widget takes typed text, so that Return there belongs to it. Read-only editors
// and combo boxes that cannot be edited do not count, while a spin box counts in every state.
bool proposalIsOtherTextInput(const QWidget *widget)
{
    if (!widget)
        return false;
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (const auto *edit = qobject_cast<const QTextEdit *>(widget))
        return !edit->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    if (const auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->isEditable();
    return qobject_cast<const QAbstractSpinBox *>(widget) != nullptr;
}

} // namespace

OrganizeProposalView::OrganizeProposalView(SpaceParts space, QuotaPanelFactory makeQuotaPanel, QWidget *parent)
    : QWidget(parent), m_space(std::move(space)), m_makeQuotaPanel(std::move(makeQuotaPanel))
{
    Q_ASSERT(m_space);
    setObjectName(QStringLiteral("organize.proposal"));
    m_organize = &organize(*m_space.coordinator());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    // The quota area is an empty container at the top of the column, so refreshQuota() can
    // exchange the panel inside without disturbing the layout around it.
    m_quota = new QWidget(this);
    m_quota->setObjectName(QStringLiteral("organize.proposal.quota"));
    m_quotaLayout = new QVBoxLayout(m_quota);
    m_quotaLayout->setContentsMargins(0, 0, 0, 0);
    m_quota->hide();
    column->addWidget(m_quota);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    const QFont &headerFont = DesignTokens::Fonts::bodyEmphasis();
    header->addWidget(new SymbolGlyph(OrganizeProposalPresentation::starSymbol(),
                                      headerFont.pixelSize() > 0 ? headerFont.pixelSize() : 13,
                                      DesignTokens::Colors::textPrimary(), QSize(16, 16), this));
    m_title = makeAuditLabel(QString(), headerFont, DesignTokens::Colors::textPrimary(), this, true);
    m_title->setObjectName(QStringLiteral("organize.proposal.title"));
    header->addWidget(m_title, 1);
    column->addLayout(header);

    m_fallback = proposalNote(QStringLiteral("organize.proposal.fallback"), DesignTokens::Colors::textSecondary(), this);
    column->addWidget(m_fallback);
    // The member holds this as a plain label and refreshNotes() casts it back, so it has to remain
    // a ProposalClampedLabel.
    auto *reason = new ProposalClampedLabel(3, this);
    reason->setFont(DesignTokens::Fonts::caption());
    reason->setObjectName(QStringLiteral("organize.proposal.fallbackReason"));
    reason->hide();
    m_fallbackReason = reason;
    column->addWidget(m_fallbackReason);

    // The callbacks capture this view, which is also the parent of the list and so outlives it.
    m_rows = new OrganizeProposalRowList(
        [this](const OrganizeProposalRow &row, QWidget *rowParent) { return buildRow(row, rowParent); },
        [this](QWidget *widget, const OrganizeProposalRow &row) { updateRow(widget, row); }, this);
    m_rows->setObjectName(QStringLiteral("organize.proposal.rows"));
    // A row is a name field: a screenful of them comes over a few turns, the first ones with the view.
    m_rows->setRowsPerTurn(8);
    column->addWidget(m_rows);

    m_unsorted = proposalNote(QStringLiteral("organize.proposal.unsorted"), DesignTokens::Colors::textTertiary(), this);
    m_dissolve = proposalNote(QStringLiteral("organize.proposal.dissolve"), DesignTokens::Colors::textSecondary(), this);
    m_truncated = proposalNote(QStringLiteral("organize.proposal.truncated"), DesignTokens::Colors::textTertiary(), this);
    m_multiCard = proposalNote(QStringLiteral("organize.proposal.multiCard"), DesignTokens::Colors::textTertiary(), this);
    for (QLabel *note : {m_unsorted, m_dissolve, m_truncated, m_multiCard})
        column->addWidget(note);

    auto *footer = new QHBoxLayout;
    m_cancel = new QPushButton(AuditDockLocalization::text(ProposalKey::ProposalCancel), this);
    m_cancel->setObjectName(QStringLiteral("organize.proposal.cancel"));
    m_cancel->setFont(DesignTokens::Fonts::body());
    // In a dialog an auto-default button can be pressed by Return, which here must accept and not
    // cancel.
    m_cancel->setAutoDefault(false);
    footer->addWidget(m_cancel);
    footer->addStretch(1);
    m_accept = new DesignButton(DesignButton::Kind::Primary, AuditDockLocalization::text(ProposalKey::ProposalAcceptAll),
                                30, this);
    m_accept->setObjectName(QStringLiteral("organize.proposal.accept"));
    m_accept->setFullWidth(false);
    footer->addWidget(m_accept);
    column->addLayout(footer);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (m_organize)
            m_organize->cancelProposal();
    });
    connect(m_accept, &QAbstractButton::clicked, this, &OrganizeProposalView::accept);

    // One closure serves each source of change, so they share m_refreshPending and a burst from
    // several of them ends in one refresh.
    const auto schedule = [this] { scheduleCoalescedRefresh(this, m_refreshPending, [this] { refresh(); }); };
    connect(m_organize, &Organize::changed, this, schedule);
    // The edit gate (accepting) and the canvas (what accepting dissolves) are the space's.
    m_space.onChanged(this, schedule);
    if (AppearanceMonitor *monitor = AppearanceMonitor::instance())
        connect(monitor, &AppearanceMonitor::appearanceChanged, this, schedule);
    // A proposal may already be pending when the view is built, and no signal would announce it.
    refresh();
}

// When the base destructor hides the widget, this class's hideEvent() can no longer run, so a view
// destroyed while shown takes its filter off here.
OrganizeProposalView::~OrganizeProposalView()
{
    if (m_filtering)
        qApp->removeEventFilter(this);
}

qint64 OrganizeProposalView::memberCount(const OrganizeProposal::Group &group,
                                         const QList<OrganizeProposal::Group> &groups)
{
    return OrganizeProposalPresentation::memberCount(group, groups);
}

QWidget *OrganizeProposalView::buildRow(const OrganizeProposalRow &row, QWidget *parent)
{
    auto *box = new QWidget(parent);
    // The id in the object names ties a widget to its group; updateRow() relies on the same
    // prefixes for the field and the count.
    box->setObjectName(QStringLiteral("organize.proposal.row.") + row.id);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(8);
    const QFont &body = DesignTokens::Fonts::body();
    line->addWidget(new SymbolGlyph(QStringLiteral("folder"), body.pixelSize() > 0 ? body.pixelSize() : 13,
                                    DesignTokens::Colors::textSecondary(), QSize(16, 16), box));
    auto *field = new ProposalNameField(box);
    field->setObjectName(QStringLiteral("organize.proposal.name.") + row.id);
    field->setText(row.name);
    line->addWidget(field, 1);
    // textEdited reports the user's typing but not setText(), so a published name is not sent back
    // as a rename. The id is copied into the closure because the row reference may not outlive
    // this call.
    connect(field, &QLineEdit::textEdited, this, [this, id = row.id](const QString &text) {
        if (m_organize)
            m_organize->renameProposalGroup(id, text);
    });
    QLabel *count = makeAuditLabel(QString::number(row.memberCount), DesignTokens::Fonts::captionDigits(),
                                   DesignTokens::Colors::textTertiary(), box);
    count->setObjectName(QStringLiteral("organize.proposal.count.") + row.id);
    line->addWidget(count);
    column->addLayout(line);
    column->addWidget(makeHairline(DesignTokens::Colors::hairlineSoft(), box));
    return box;
}

// The field class declares no meta-object of its own, so it is looked up as a line edit and then
// cast. The object name is what vouches for the type. The field itself decides whether to take the
// name, while the count is replaced each time.
void OrganizeProposalView::updateRow(QWidget *widget, const OrganizeProposalRow &row)
{
    if (auto *field = widget->findChild<QLineEdit *>(QStringLiteral("organize.proposal.name.") + row.id))
        static_cast<ProposalNameField *>(field)->showPublished(row.name);
    if (auto *count = widget->findChild<QLabel *>(QStringLiteral("organize.proposal.count.") + row.id))
        count->setText(QString::number(row.memberCount));
}

void OrganizeProposalView::refresh()
{
    m_refreshPending = false;
    // The conditional yields a temporary whose life the reference extends, so the proposal stays
    // valid to the end of the method even if Organize is changed by a call below.
    const OptOrganizeProposal &pending = m_organize ? m_organize->organizeProposal() : OptOrganizeProposal{};
    if (!pending) {
        hide();
        // Emptying the list drops the old row widgets, so the next proposal starts without
        // leftovers.
        m_rows->setRows({});
        return;
    }
    const OrganizeProposal &proposal = *pending;
    const auto mode = OrganizeProposalPresentation::mode(m_organize->organizeSubdivideTarget(),
                                                         m_organize->organizePartitionCardIds());
    const std::optional<BuiltinQuotaRecoveryReason> quota = m_organize->organizeQuotaRecoveryReason();
    // The quota area is settled before the notes, since refreshNotes() is told whether it shows.
    refreshQuota(quota);
    const std::optional<SubdivideTarget> target = m_organize->organizeSubdivideTarget();
    m_title->setText(OrganizeProposalPresentation::title(mode, target ? target->groupName : QString(),
                                                         proposal.groups.size()));

    QList<OrganizeProposalRow> rows;
    rows.reserve(proposal.groups.size());
    // The counts come back in the order of the groups, and the loop pairs both lists by index.
    const QList<qint64> counts = OrganizeProposalPresentation::memberCounts(proposal.groups);
    for (qsizetype index = 0; index < proposal.groups.size(); ++index) {
        const OrganizeProposal::Group &group = proposal.groups.at(index);
        rows.append({group.id, group.name, counts.at(index)});
    }
    m_rows->setRows(std::move(rows));
    // isVisibleTo() asks whether the area would show if this view did. On the first refresh the
    // view is still hidden until show() below, and isVisible() would answer false even with a
    // quota reason.
    refreshNotes(proposal, m_quota->isVisibleTo(this));

    // The gate governs both ways of accepting: accept() and returnApplies() read the button's
    // enabled state. When the gate is closed, its reason becomes the tool tip.
    const ActionAvailability gate = m_space.editGate().orderChangeAvailability();
    m_accept->setEnabled(gate.isAvailable());
    m_accept->setToolTip(gate.reason().value_or(QString()).toHtmlEscaped());
    // Colours are set on each refresh because an appearance change arrives through this same path.
    applyColors();
    show();
}

// An unchanged reason keeps the present panel, so ordinary refreshes neither rebuild it nor lose
// what it is showing.
void OrganizeProposalView::refreshQuota(std::optional<BuiltinQuotaRecoveryReason> reason)
{
    if (reason == m_quotaReason)
        return;
    m_quotaReason = reason;
    // The layout is emptied first, so the panel of an earlier reason does not stay above the new
    // one.
    clearAuditLayout(m_quotaLayout);
    QWidget *panel = reason && m_makeQuotaPanel ? m_makeQuotaPanel(*reason, true, m_quota) : nullptr;
    if (panel)
        m_quotaLayout->addWidget(panel);
    // The panel counts as shown when the reason is there, even while no panel can be made: the reason line would
    // only repeat the refusal it explains.
    m_quota->setVisible(reason.has_value());
}

// Runs only from refresh() with a proposal at hand, so m_organize is used without a test. Each
// note shows or hides by its own optional text, independent of the others.
void OrganizeProposalView::refreshNotes(const OrganizeProposal &proposal, bool quotaShown)
{
    const auto mode = OrganizeProposalPresentation::mode(m_organize->organizeSubdivideTarget(),
                                                         m_organize->organizePartitionCardIds());
    const std::optional<ProposalKey> fallback = OrganizeProposalPresentation::fallbackKey(proposal);
    showProposalNote(m_fallback, fallback ? std::optional(AuditDockLocalization::text(*fallback)) : std::nullopt);
    // The reason explains the fallback line above it, so without a fallback it is not even asked
    // for.
    const std::optional<QString> reason =
        fallback ? OrganizeProposalPresentation::fallbackReason(proposal, quotaShown) : std::nullopt;
    static_cast<ProposalClampedLabel *>(m_fallbackReason)->setFullText(reason.value_or(QString()));
    m_fallbackReason->setVisible(reason.has_value());

    showProposalNote(m_unsorted, OrganizeProposalPresentation::unsortedNote(mode, proposal.unsorted.size()));
    showProposalNote(m_dissolve,
                     OrganizeProposalPresentation::dissolveNote(mode, m_organize->proposalDissolveGroupCount(),
                                                                m_organize->proposalDissolveGroupNames()));
    showProposalNote(m_truncated, OrganizeProposalPresentation::truncatedNote(m_organize->organizeTruncatedCount()));
    showProposalNote(m_multiCard,
                     OrganizeProposalPresentation::multiCardNote(mode, m_organize->organizeMultiReferenceSkippedCount()));
}

// Reaches only rows that are built; a later one takes its colours in the field's constructor. The
// last loop casts each line edit found below the view, so a line edit of another class must not be
// placed there.
void OrganizeProposalView::applyColors()
{
    setAuditLabelColor(m_title, DesignTokens::Colors::textPrimary());
    setAuditLabelColor(m_fallback, DesignTokens::Colors::textSecondary());
    setAuditLabelColor(m_fallbackReason, DesignTokens::Colors::textTertiary());
    setAuditLabelColor(m_dissolve, DesignTokens::Colors::textSecondary());
    for (QLabel *note : {m_unsorted, m_truncated, m_multiCard})
        setAuditLabelColor(note, DesignTokens::Colors::textTertiary());
    // The name fields are the only line edits of the view.
    for (QLineEdit *field : findChildren<QLineEdit *>())
        static_cast<ProposalNameField *>(field)->applyColors();
}

// The click cannot come from a disabled button, but eventFilter() calls this as well, so the state
// is tested here for both.
void OrganizeProposalView::accept()
{
    if (m_organize && m_accept->isEnabled())
        m_organize->acceptProposal();
}

// Decides whether Return may accept. With no focus, or with the focus on a button of the same
// window, it may. With the focus in another window, or in a text input outside this view, it may
// not.
bool OrganizeProposalView::returnApplies() const
{
    if (!isVisible() || !m_accept->isEnabled())
        return false;
    const QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return true;
    if (focus->window() != window())
        return false;
    // The group name fields are this view's own: Return there applies too.
    return !proposalIsOtherTextInput(focus) || isAncestorOf(focus);
}

// Sees each event of the application while installed, so the type is tested before anything else.
// Events it does not use go on unchanged.
bool OrganizeProposalView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Enter on the keypad carries its own modifier, which is masked out so that it counts as
        // plain; Shift or Ctrl with Return still fails the test below.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        auto *target = qobject_cast<QWidget *>(watched);
        // A key press also passes through window objects that are not widgets; target is null for
        // these, and the press is taken when it reaches a widget. Repeats are left out so that a
        // key held down from earlier does not accept a proposal that has just appeared.
        if (isReturn && modifiers == Qt::NoModifier && !key->isAutoRepeat() && target && target->window() == window()
            && returnApplies()) {
            accept();
            // Returning true ends the delivery, so the focused widget does not act on the same
            // Return.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The filter is tied to being shown, which keeps a hidden view from answering Return. m_filtering
// pairs each installation with one removal, here, in hideEvent() or in the destructor. The scroll
// area is looked up now because the view may have been placed in a page after it was built.
void OrganizeProposalView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_filtering) {
        qApp->installEventFilter(this);
        m_filtering = true;
    }
    followPageScroll();
}

void OrganizeProposalView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
}

// Walks up to the nearest scroll area and ties its vertical bar to the row list. It runs at every
// show, so it has to cope with the same page, a new page or none; without a page the loop ends and
// changes nothing.
void OrganizeProposalView::followPageScroll()
{
    // The rows are built as the page around the view scrolls them into view.
    for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto *page = qobject_cast<QScrollArea *>(ancestor)) {
            QScrollBar *bar = page->verticalScrollBar();
            // A bar already followed is left alone. Connecting it again at each show would run
            // realizeVisibleRows() several times for one scroll step.
            if (bar != m_pageScroll) {
                if (m_pageScroll)
                    disconnect(m_pageScroll, nullptr, m_rows, nullptr);
                // Once the view has moved to another page, the old bar has been disconnected
                // above, so scrolling there no longer reaches these rows.
                m_pageScroll = bar;
                connect(bar, &QScrollBar::valueChanged, m_rows, &OrganizeProposalRowList::realizeVisibleRows);
            }
            return;
        }
    }
}

} // namespace zelvo
