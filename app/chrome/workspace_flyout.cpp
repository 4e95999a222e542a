/*
 * Shows the spaces as rows in a scrolling column of fixed width, the archived ones in a section
 * that folds. refresh compares the model's answers with those of the last build and starts a
 * rebuild only on a difference. rebuild empties both columns and queues copies of the summaries,
 * and buildRows turns the queue into rows, a few per turn of the event loop. Each batch and each
 * fold ends in contentChanged, which announces the new size; sizeHint then gives the content's
 * height up to the set maximum.
 */
#include "app/chrome/workspace_flyout.h"

#include "app/chrome/workspace_chrome_model.h"
#include "app/chrome/workspace_rail_metrics.h"
#include "app/widgets/panel_widgets.h"
#include "app/window/workspace_presentation_localization.h"
#include "app/workspace/workspace_list_drag_state.h"
#include "app/workspace/workspace_section_disclosure.h"
#include "kit/vocabulary/appearance.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/view_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

namespace zelvo {

namespace {

using PresentationKey = WorkspacePresentationLocalization::Key;

/// The divider between the spaces in use and the archived ones: a hairline across the width.
class WorkspaceFlyoutDivider final : public QWidget
{
public:
    explicit WorkspaceFlyoutDivider(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(17);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The line takes y 8 to 8.5 of the 17, leaving 8 above and 8.5 below. Its colour is
        // resolved at each paint and so follows the palette.
        painter.fillRect(QRectF(0, 8, width(), 0.5),
                         DesignTokens::Colors::hairline().resolve(appearanceForPalette(palette())));
    }
};

QLabel *workspaceFlyoutLabel(const QString &text, const QFont &font, const DynamicColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text keeps QLabel from reading markup into a string that happens to look like it.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    // The colour is resolved once, from the parent's palette at this moment, and stays fixed for
    // the life of the label.
    palette.setColor(QPalette::WindowText, color.resolve(appearanceForPalette(parent->palette())));
    label->setPalette(palette);
    return label;
}

/// A reorder: the move through the model, the refusal reported to the rail; the answer is the drop's success.
QCoro::Task<bool> workspaceFlyoutReorder(WorkspaceChromeModel *model, std::function<void()> onFailed, QString source,
                                         QString target, WorkspaceListPlacement placement)
{
    // The coroutine takes its strings and callback by value, so they live in its frame while it is
    // suspended. The model is held by a bare pointer and must outlive the move.
    QCoro::Task<bool> moving = model->moveWorkspace(std::move(source), std::move(target), placement);
    const bool moved = co_await moving;
    if (!moved && onFailed)
        onFailed();
    co_return moved;
}

void clearWorkspaceFlyoutColumn(QVBoxLayout *column)
{
    // takeAt returns null once the column is empty, which ends the loop. The widgets are deleted
    // on the spot, so pointers to them must go at the same time; rebuild clears both row lists
    // right after.
    while (QLayoutItem *item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace

WorkspaceFlyout::WorkspaceFlyout(WorkspaceChromeModel &model, Bindings bindings, QWidget *parent)
    : QWidget(parent), m_model(model), m_bindings(std::move(bindings))
{
    // buildRows and rebuildDisclosure call these two without a check, and the constructor reaches
    // both through refresh. The drag state and the failure callback are tested before use and may
    // be empty.
    Q_ASSERT(m_bindings.archivedExpanded && m_bindings.setArchivedExpanded);
    setObjectName(QString::fromLatin1(identifier));
    setAccessibleName(QString::fromLatin1(identifier));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(int(WorkspaceRailMetrics::flyoutWidth));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("rail.flyout.scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAttribute(Qt::WA_TranslucentBackground);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);

    m_content = new QWidget(m_scroll);
    m_content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(m_content);
    const int padding = int(WorkspaceRailMetrics::flyoutPadding);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(4);
    QLabel *header = workspaceFlyoutLabel(
        WorkspacePresentationLocalization::text(PresentationKey::openSpaces).toUpper(),
        [] {
            QFont font = DesignTokens::Fonts::sectionLabel();
            font.setLetterSpacing(QFont::AbsoluteSpacing, DesignTokens::Fonts::sectionLabelTracking);
            return font;
        }(),
        DesignTokens::Colors::textTertiary(), m_content);
    header->setObjectName(QStringLiteral("rail.flyout.header"));
    header->setContentsMargins(0, 0, 0, 4);
    column->addWidget(header);
    m_activeColumn = new QVBoxLayout;
    m_activeColumn->setSpacing(4);
    column->addLayout(m_activeColumn);
    column->addWidget(new WorkspaceFlyoutDivider(m_content));
    // The archived section is a widget of its own, so its rows can be created with it as parent.
    // The disclosure goes above the column at index 0.
    m_archivedBox = new QWidget(m_content);
    auto *archivedLayout = new QVBoxLayout(m_archivedBox);
    archivedLayout->setContentsMargins(0, 0, 0, 0);
    archivedLayout->setSpacing(4);
    m_archivedColumn = new QVBoxLayout;
    m_archivedColumn->setSpacing(4);
    m_archivedColumn->setContentsMargins(0, 4, 0, 0);
    archivedLayout->addLayout(m_archivedColumn);
    column->addWidget(m_archivedBox);
    column->addStretch(1);
    m_scroll->setWidget(m_content);
    // A scroll area fills its widget's background; the island shows through here.
    m_content->setAutoFillBackground(false);
    // The first build needs both columns and the archived box, so it comes last. m_built is still
    // false, which lets it past the comparison even when the list is empty.
    refresh();
}

WorkspaceFlyout::~WorkspaceFlyout() = default;

// The callbacks capture the model pointer and copies of the id or summary, not the flyout or the
// caller's reference, so they do not depend on the list they were made from. The open and busy
// states are read now and stay fixed in the row until it is rebuilt.
WorkspaceItemInputs WorkspaceFlyout::inputsFor(const WorkspaceSummary &summary) const
{
    WorkspaceChromeModel *model = &m_model;
    const QString id = summary.id;
    WorkspaceItemInputs inputs;
    inputs.summary = summary;
    inputs.isOpen = m_model.openSessionID() == summary.id;
    inputs.canEdit = !m_model.isOpenSpacePlacing();
    inputs.editUnavailableReason = m_model.orderChangeUnavailableReason();
    inputs.onTap = [model, id] { model->browseWorkspace(id); };
    inputs.onArchive = [model, id] { model->archiveWorkspace(id); };
    inputs.onReactivate = [model, id] { model->reactivateWorkspace(id); };
    inputs.onEdit = [model, id] { model->presentWorkspaceEditor(id); };
    inputs.onReviewPending = [model, summary] { model->reviewPendingMoves(summary); };
    const WorkspacePendingReview outcome = m_model.pendingMoveReviewOutcome(summary);
    // Archived and busy both disable the review; the help text tells them apart and carries the
    // pending count.
    inputs.pendingReviewDisabled = outcome != WorkspacePendingReview::available;
    const PresentationKey helpKey = outcome == WorkspacePendingReview::available ? PresentationKey::reviewPending
                                    : outcome == WorkspacePendingReview::archived
                                        ? PresentationKey::reviewPendingArchived
                                        : PresentationKey::reviewPendingBusy;
    inputs.pendingReviewHelp = WorkspacePresentationLocalization::format(helpKey, {summary.pendingCount});
    inputs.onEditingPinned = m_bindings.onEditingPinned;
    inputs.onRemove = [model, id] { return model->removeWorkspace(id); };
    inputs.removalMessage = [model, id] { return model->removalMessage(id); };
    inputs.listDrag = m_bindings.listDrag;
    inputs.onReorder = [model, failed = m_bindings.onReorderFailed](const QString &source, const QString &target,
                                                                    WorkspaceListPlacement placement) {
        return workspaceFlyoutReorder(model, failed, source, target, placement);
    };
    return inputs;
}

// A refresh during a drag returns without touching the remembered state, so the next one still
// sees the difference and rebuilds. The summaries are moved into m_builtFrom only after rebuild
// has read them.
void WorkspaceFlyout::refresh()
{
    std::vector<WorkspaceSummary> summaries = m_model.workspaceSummaries();
    const std::optional<QString> open = m_model.openSessionID();
    const bool placing = m_model.isOpenSpacePlacing();
    if (m_built && summaries == m_builtFrom && open == m_builtOpen && placing == m_builtPlacing)
        return;
    // A drag in progress keeps its rows: the source row runs the drag. The rail refreshes when it ends.
    if (m_built && m_bindings.listDrag && m_bindings.listDrag->sourceID())
        return;
    m_builtOpen = open;
    m_builtPlacing = placing;
    rebuild(summaries);
    m_builtFrom = std::move(summaries);
    m_built = true;
}

void WorkspaceFlyout::rebuild(const std::vector<WorkspaceSummary> &summaries)
{
    {
        const LayoutPassHold hold({m_archivedBox->layout(), m_content->layout()});
        clearWorkspaceFlyoutColumn(m_activeColumn);
        clearWorkspaceFlyoutColumn(m_archivedColumn);
        m_activeRows.clear();
        m_archivedRows.clear();
        m_pending.assign(summaries.begin(), summaries.end());
        // A new number makes a batch still waiting from the previous list do nothing when its
        // timer fires.
        ++m_buildGeneration;
        m_archivedTotal = 0;
        // The total is counted from the whole list, because the disclosure shows it before the
        // archived rows exist.
        for (const WorkspaceSummary &summary : summaries)
            m_archivedTotal += summary.status == SessionRecord::Status::Archived ? 1 : 0;
        rebuildDisclosure();
    }
    buildRows();
}

// Takes spaces from the front of m_pending, so each column keeps the list order across batches.
// With rowsPerTurn + 1 spaces, the first call makes rowsPerTurn rows within rebuild, and a zero
// timer brings the last one on a later turn.
void WorkspaceFlyout::buildRows()
{
    // A long list is made a few rows per turn of the event loop, so no turn waits for all of them.
    const bool expanded = m_bindings.archivedExpanded();
    // Shown at once, laid out once for the turn: see LayoutPassHold.
    std::optional<LayoutPassHold> hold;
    hold.emplace({m_archivedBox->layout(), m_content->layout()});
    for (int made = 0; made < rowsPerTurn && !m_pending.empty(); ++made) {
        const WorkspaceSummary summary = std::move(m_pending.front());
        m_pending.pop_front();
        const bool archived = summary.status == SessionRecord::Status::Archived;
        // Made in the box it stays in: a row moved to another parent is hidden until the layout's next turn.
        auto *row = new WorkspaceItemView(inputsFor(summary), archived ? m_archivedBox : m_content);
        row->setObjectName(QStringLiteral("rail.flyout.row.") + summary.id);
        if (archived) {
            row->setVisible(expanded);
            m_archivedColumn->addWidget(row);
            m_archivedRows.push_back(row);
        } else {
            // Shown now, not on the layout's next turn: a row the layout still takes for hidden counts for no
            // height, and a list rebuilt while the flyout shows (after a reorder) would keep the height of none.
            row->setVisible(true);
            m_activeColumn->addWidget(row);
            m_activeRows.push_back(row);
        }
    }
    hold.reset();
    if (!m_pending.empty()) {
        // With this as its context the timer is dropped when the flyout is destroyed. The
        // generation is captured by value, to be compared with the current one when the timer
        // fires.
        QTimer::singleShot(0, this, [this, generation = m_buildGeneration] {
            if (generation == m_buildGeneration)
                buildRows();
        });
    }
    contentChanged();
}

void WorkspaceFlyout::rebuildDisclosure()
{
    // The disclosure is made anew with its state: its chevron is fixed when it is made. Out of the layout first: a
    // held layout does not notice a child going.
    if (m_disclosure)
        m_archivedBox->layout()->removeWidget(m_disclosure);
    // On the first build there is nothing to delete, and deleting null does nothing.
    delete m_disclosure;
    const bool expanded = m_bindings.archivedExpanded();
    m_disclosure = new WorkspaceSectionDisclosure(QString(), expanded, m_archivedBox);
    m_disclosure->setObjectName(QStringLiteral("rail.flyout.archived"));
    auto *label = new QWidget(m_disclosure);
    auto *labelRow = new QHBoxLayout(label);
    labelRow->setContentsMargins(0, 0, 0, 0);
    labelRow->setSpacing(4);
    labelRow->addWidget(workspaceFlyoutLabel(WorkspacePresentationLocalization::text(PresentationKey::archived),
                                             DesignTokens::Fonts::body(), DesignTokens::Colors::textSecondary(),
                                             label));
    m_archivedCount = workspaceFlyoutLabel(QLocale(KitTextContext::current().locale).toString(m_archivedTotal),
                                           DesignTokens::Fonts::digits(), DesignTokens::Colors::textSecondary(),
                                           label);
    m_archivedCount->setObjectName(QStringLiteral("rail.flyout.archivedCount"));
    labelRow->addWidget(m_archivedCount);
    labelRow->addStretch(1);
    m_disclosure->setContent(label);
    // Index 0 keeps the new disclosure above the archived column, which is already in the layout.
    // The cast relies on the constructor having given the box a QVBoxLayout.
    static_cast<QVBoxLayout *>(m_archivedBox->layout())->insertWidget(0, m_disclosure);
    m_disclosure->show();
    connect(m_disclosure, &QAbstractButton::clicked, this, [this] {
        // The expanded state lives behind the bindings, not in the flyout, so the queued call
        // reads it again.
        m_bindings.setArchivedExpanded(!m_bindings.archivedExpanded());
        // Queued: the clicked disclosure is replaced.
        QMetaObject::invokeMethod(this, &WorkspaceFlyout::applyArchivedExpansion, Qt::QueuedConnection);
    });
}

// Existing rows are only shown or hidden, not made again. Rows still waiting in m_pending take the
// new state when buildRows makes them.
void WorkspaceFlyout::applyArchivedExpansion()
{
    // Shown at once, laid out once for the turn: see LayoutPassHold.
    std::optional<LayoutPassHold> hold;
    hold.emplace({m_archivedBox->layout(), m_content->layout()});
    rebuildDisclosure();
    const bool expanded = m_bindings.archivedExpanded();
    for (WorkspaceItemView *row : m_archivedRows)
        row->setVisible(expanded);
    hold.reset();
    contentChanged();
}

// The content takes its new size first, so whoever handles sizeChanged finds it and the size hint
// up to date.
void WorkspaceFlyout::contentChanged()
{
    m_content->adjustSize();
    updateGeometry();
    Q_EMIT sizeChanged();
}

// Asks the layout and not the widget for its height, because a resizable scroll area stretches the
// widget to fill the viewport.
qreal WorkspaceFlyout::contentHeight() const
{
    return m_content->layout()->sizeHint().height();
}

bool WorkspaceFlyout::scrolls() const
{
    return contentHeight() > m_maxHeight;
}

// Does not emit sizeChanged: the content is the same, and only the size hint is affected.
void WorkspaceFlyout::setMaxHeight(qreal maxHeight)
{
    if (m_maxHeight == maxHeight)
        return;
    m_maxHeight = maxHeight;
    updateGeometry();
}

// With content 500 high and a maximum of 400 the height is 400 and scrolls is true; content 300
// high gives 300. A fraction rounds up, so 300.5 becomes 301 and the last row is not cut.
QSize WorkspaceFlyout::sizeHint() const
{
    return {int(WorkspaceRailMetrics::flyoutWidth), int(std::ceil(std::min(contentHeight(), m_maxHeight)))};
}

// Paints the island behind the scroll area, whose viewport and content leave their backgrounds
// unfilled so that it shows through.
void WorkspaceFlyout::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ViewStyle::paintIsland(painter, QRectF(rect()), ViewStyle::islandContainer(), appearanceForPalette(palette()));
}

} // namespace zelvo
