/*
 * Shows the space's outline and keeps it in step with the canvas in both directions. Changes of
 * the space or the selection are gathered into one `refresh` on the next turn of the event loop,
 * which rebuilds the tree only if the snapshot changed, then opens the way to the selection and
 * repaints. Clicks go out through navigation, and the highlight is read from the shared selection
 * while painting, so the tree holds no selection of its own. `m_collapsed` decides which groups
 * are open: rebuilding reapplies it, the user's toggles edit it, and following the selection takes
 * ids out of it.
 */
#include "app/outline/outline_panel.h"

#include "app/outline/outline_model.h"
#include "app/outline/outline_rows.h"
#include "app/window/island_close_button.h"
#include "app/window/workspace_presentation_localization.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/navigation/navigation.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/plan/pending_semantics.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/dynamic_color.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <vector>

namespace zelvo {

namespace {

using PresentationKey = WorkspacePresentationLocalization::Key;

QString outlineText(PresentationKey key)
{
    return WorkspacePresentationLocalization::text(key);
}

QColor outlineColor(const DynamicColor &color)
{
    return color.resolved();
}

} // namespace

OutlinePanel::OutlinePanel(std::shared_ptr<SessionCoordinator> coordinator, QWidget *parent)
    : QWidget(parent), m_space(std::move(coordinator))
{
    Q_ASSERT(m_space);
    setObjectName(QStringLiteral("outlinePanel"));
    setFixedWidth(panelWidth);
    setAttribute(Qt::WA_StyledBackground, false);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("outlinePanel.header"));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 66, 14, 11);
    headerRow->setSpacing(8);
    m_title = new QLabel(outlineText(PresentationKey::outlineTitle), header);
    m_title->setObjectName(QStringLiteral("outlinePanel.title"));
    m_title->setFont(DesignTokens::Fonts::bodyEmphasis());
    headerRow->addWidget(m_title);
    headerRow->addStretch(1);
    m_close = new IslandCloseButton(IslandCloseButton::Shape::RoundedSquare,
                                    outlineText(PresentationKey::collapseOutline), header);
    m_close->setObjectName(QStringLiteral("outlinePanel.close"));
    headerRow->addWidget(m_close);
    column->addWidget(header);
    connect(m_close, &QAbstractButton::clicked, this, [this] { m_space.viewRequests().closeRightDock(); });

    m_content = new QStackedWidget(this);
    m_empty = new QLabel(outlineText(PresentationKey::outlineEmpty));
    m_empty->setObjectName(QStringLiteral("outlinePanel.empty"));
    m_empty->setFont(DesignTokens::Fonts::caption());
    m_empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_empty->setContentsMargins(0, 16, 0, 0);
    m_content->addWidget(m_empty);

    m_model = new OutlineItemModel(this);
    m_tree = new QTreeView;
    m_tree->setObjectName(QStringLiteral("outlinePanel.tree"));
    m_tree->setModel(m_model);
    m_tree->setHeaderHidden(true);
    // The highlight comes from `rowIsSelected` through the delegate; a selection kept by the view
    // would be a second one.
    m_tree->setSelectionMode(QAbstractItemView::NoSelection);
    m_tree->setFocusPolicy(Qt::NoFocus);
    m_tree->setMouseTracking(true);
    // Lets the view measure one row for all, so the delegate must give every row the same height.
    m_tree->setUniformRowHeights(true);
    m_tree->setIndentation(14);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setExpandsOnDoubleClick(false);
    m_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without a fill of its own the tree lets the background drawn in `paintEvent` show through.
    m_tree->viewport()->setAutoFillBackground(false);
    m_tree->setAutoFillBackground(false);
    m_tree->setItemDelegate(
        new OutlineRowDelegate([this](const QModelIndex &index) { return rowIsSelected(index); }, m_tree));
    m_content->addWidget(m_tree);
    column->addWidget(m_content, 1);

    connect(m_tree, &QTreeView::clicked, this, &OutlinePanel::activate);
    // The guard keeps collapses made by `expandRowsNotCollapsed` from counting as the user's.
    connect(m_tree, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        if (!m_expanding)
            m_collapsed.insert(index.data(OutlineItemModel::IdRole).toString());
    });
    // This needs no guard: the panel's own code expands a row only when its id is not in the set
    // or has just been taken out.
    connect(m_tree, &QTreeView::expanded, this,
            [this](const QModelIndex &index) { m_collapsed.remove(index.data(OutlineItemModel::IdRole).toString()); });

    m_scrollAnimation = new QVariantAnimation(this);
    m_scrollAnimation->setDuration(200);
    m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_tree->verticalScrollBar()->setValue(value.toInt()); });

    // Only marks the tree as stale; the handlers below schedule the refresh. A change of the
    // selection alone thus costs no rebuild.
    connect(&m_space.publisher(), &SnapshotPublisher::fieldChanged, this,
            [this](SnapshotPublisher::Field field) {
                if (field == SnapshotPublisher::Field::snapshot)
                    m_snapshotDirty = true;
            });
    m_space.onChanged(this, [this] { scheduleRefresh(); });
    connect(&m_space.selection(), &Selection::changed, this, &OutlinePanel::scheduleRefresh);
    // Runs at once, so the panel has its rows when the constructor returns; `m_snapshotDirty`
    // starts out true for this.
    refresh();
}

OutlinePanel::~OutlinePanel() = default;

void OutlinePanel::scheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    // A direct `refresh` clears the flag, and the timer then finds nothing to do. With the panel
    // as its context, the timer does not fire after the panel is gone.
    QTimer::singleShot(0, this, [this] {
        if (m_refreshPending)
            refresh();
    });
}

void OutlinePanel::refresh()
{
    m_refreshPending = false;
    if (m_snapshotDirty)
        rebuildTree();
    // Leaving before `m_followedOnce` is set saves the first-time treatment for the first tree
    // that has rows.
    if (m_treeEmpty)
        return;
    followSelection(!m_followedOnce);
    m_followedOnce = true;
    // A change of selection alters nothing in the model, so the view would not repaint its
    // highlight by itself.
    m_tree->viewport()->update();
}

// Makes the rows from the current snapshot. The expanding comes last, as it needs the rows that
// `apply` inserted.
void OutlinePanel::rebuildTree()
{
    m_snapshotDirty = false;
    ++m_rebuildCount;
    const CanvasSnapshot &snapshot = m_space.publisher().snapshot();
    const std::vector<CardRecord> cards(snapshot.cards.cbegin(), snapshot.cards.cend());
    const std::vector<GroupRecord> groups(snapshot.groups.cbegin(), snapshot.groups.cend());
    const QSet<QString> pending = PendingSemantics::pendingCardIds(cards, groups, snapshot.refsById);
    const OutlineTree::Snapshot tree = OutlineTree::build(snapshot.groups, snapshot.cards, snapshot.refsById, pending);
    m_model->apply(tree);
    m_treeEmpty = tree.isEmpty();
    m_content->setCurrentWidget(m_treeEmpty ? static_cast<QWidget *>(m_empty) : m_tree);
    expandRowsNotCollapsed();
}

void OutlinePanel::expandRowsNotCollapsed()
{
    // Every group row shows expanded unless the user collapsed it; new rows come in collapsed from the view.
    m_expanding = true;
    for (const QModelIndex &index : m_model->groupIndexes()) {
        const bool open = !m_collapsed.contains(index.data(OutlineItemModel::IdRole).toString());
        if (m_tree->isExpanded(index) != open)
            m_tree->setExpanded(index, open);
    }
    m_expanding = false;
}

// Describes where the selected cards and groups sit in the tree, so that `followSelection` notices
// when they move while the selection stays the same.
QStringList OutlinePanel::currentFingerprint() const
{
    const Selection &selection = m_space.selection();
    const CanvasSnapshot &snapshot = m_space.publisher().snapshot();
    QStringList fingerprint = OutlineTree::placementFingerprint(selection.selectedCardIds(), selection.selectedGroupId(),
                                                                snapshot.groups, snapshot.cards);
    QStringList spatial(selection.spatialSelectionGroupIds().cbegin(), selection.spatialSelectionGroupIds().cend());
    // A set has no fixed order; sorted, the same groups always give the same fingerprint.
    std::sort(spatial.begin(), spatial.end());
    for (const QString &groupId : std::as_const(spatial))
        fingerprint += OutlineTree::placementFingerprint({}, groupId, snapshot.groups, snapshot.cards);
    return fingerprint;
}

// Reacts to differences from the last call, not to the selection as it stands. A user can
// therefore collapse the group around a selected card, and it stays collapsed through unrelated
// refreshes until the selection or its placement changes.
void OutlinePanel::followSelection(bool firstTime)
{
    const Selection &selection = m_space.selection();
    const QSet<QString> cards = selection.selectedCardIds();
    const std::optional<QString> group = selection.selectedGroupId();
    const QSet<QString> spatial = selection.spatialSelectionGroupIds();
    const QStringList fingerprint = currentFingerprint();

    if (firstTime || cards != m_lastCards) {
        if (!cards.isEmpty()) {
            expandAncestorsOfCards(cards);
            // Several cards have no single row to go to, so their groups open without a scroll.
            if (cards.size() == 1 && spatial.isEmpty())
                requestScroll(m_model->cardIndex(*cards.cbegin()));
        }
    }
    if (firstTime || group != m_lastGroup) {
        if (group) {
            expandAncestorsOfGroup(*group);
            // Runs after the card's request and replaces it: when both changed, the group's row
            // wins.
            requestScroll(m_model->groupIndex(*group));
        }
    }
    if (firstTime || spatial != m_lastSpatial) {
        for (const QString &id : spatial)
            expandAncestorsOfGroup(id);
    }
    // The selected items may have moved under a collapsed group. This opens the way to them but
    // does not scroll; on the first call the checks above have already done so.
    if (!firstTime && fingerprint != m_lastFingerprint) {
        if (!cards.isEmpty())
            expandAncestorsOfCards(cards);
        if (group)
            expandAncestorsOfGroup(*group);
        for (const QString &id : spatial)
            expandAncestorsOfGroup(id);
    }
    m_lastCards = cards;
    m_lastGroup = group;
    m_lastSpatial = spatial;
    m_lastFingerprint = fingerprint;
}

// Maps each group to its parent, with an empty value for a group at the root. The first record of
// a repeated id counts.
QHash<QString, std::optional<QString>> OutlinePanel::parentMap() const
{
    const CanvasSnapshot &snapshot = m_space.publisher().snapshot();
    QHash<QString, std::optional<QString>> parents;
    parents.reserve(snapshot.groups.size());
    for (const GroupRecord &group : snapshot.groups) {
        if (!parents.contains(group.id))
            parents.insert(group.id, group.parentId);
    }
    return parents;
}

// Walks from `start` up to the root and opens the collapsed groups on the way. `collected` ends
// the walk at a group already visited, which shares work between cards and stops a loop of
// parents: with c1 in G2 and c2 in G3, both inside G1, the second walk opens G3 and ends at G1. An
// id missing from `parents` ends it too.
void OutlinePanel::expandChain(std::optional<QString> start, QSet<QString> &collected,
                               const QHash<QString, std::optional<QString>> &parents)
{
    while (start && !collected.contains(*start)) {
        collected.insert(*start);
        // Removing reports whether the id was there, so rows that are already open are not
        // touched.
        if (m_collapsed.remove(*start)) {
            const QModelIndex row = m_model->groupIndex(*start);
            if (row.isValid())
                m_tree->setExpanded(row, true);
        }
        const auto parent = parents.constFind(*start);
        start = parent == parents.constEnd() ? std::nullopt : *parent;
    }
}

void OutlinePanel::expandAncestorsOfCards(const QSet<QString> &cardIds)
{
    // With no group collapsed every row is already open, and the parent map need not be built.
    if (m_collapsed.isEmpty())
        return;
    const QHash<QString, std::optional<QString>> parents = parentMap();
    QSet<QString> collected;
    for (const CardRecord &card : m_space.publisher().snapshot().cards) {
        // A loose card has no group, so its walk ends before it starts.
        if (cardIds.contains(card.id))
            expandChain(card.groupId, collected, parents);
    }
}

// For G3 inside G2 inside G1 this opens G2 and G1. An unknown id does nothing.
void OutlinePanel::expandAncestorsOfGroup(const QString &groupId)
{
    if (m_collapsed.isEmpty())
        return;
    const QHash<QString, std::optional<QString>> parents = parentMap();
    const auto self = parents.constFind(groupId);
    if (self == parents.constEnd())
        return;
    // The group's own row keeps its state; only the rows above it open.
    QSet<QString> collected;
    expandChain(*self, collected, parents);
}

// Remembers the row by kind and id, as an index could be outdated by the next turn. Several
// requests in one turn share one timer, and the last target is used.
void OutlinePanel::requestScroll(const QModelIndex &row)
{
    if (!row.isValid())
        return;
    const bool group = row.data(OutlineItemModel::IsGroupRole).toBool();
    m_scrollTarget = std::make_pair(group, row.data(OutlineItemModel::IdRole).toString());
    if (m_scrollScheduled)
        return;
    m_scrollScheduled = true;
    // After the handlers that asked for it, so the rows above it are open.
    QTimer::singleShot(0, this, &OutlinePanel::runScroll);
}

void OutlinePanel::runScroll()
{
    m_scrollScheduled = false;
    if (!m_scrollTarget)
        return;
    const auto [group, id] = *m_scrollTarget;
    m_scrollTarget.reset();
    // Looked up again, because a rebuild may have moved or removed the row since the request.
    const QModelIndex row = group ? m_model->groupIndex(id) : m_model->cardIndex(id);
    if (!row.isValid())
        return;
    ++m_scrollCount;
    QScrollBar *bar = m_tree->verticalScrollBar();
    // A glide still running would go on setting the bar; stopped first, it leaves `from` at the
    // position now on screen.
    m_scrollAnimation->stop();
    const int from = bar->value();
    // The least movement that shows the row: the view works it out, then the change is played back.
    m_tree->scrollTo(row, QAbstractItemView::EnsureVisible);
    // If the bar went from 0 to 12, it is put back to 0 and glides to 12. Equal values mean the
    // row was already in view, and with reduced motion the jump simply stands.
    const int to = bar->value();
    if (m_reduceMotion || from == to)
        return;
    bar->setValue(from);
    m_scrollAnimation->setStartValue(from);
    m_scrollAnimation->setEndValue(to);
    m_scrollAnimation->start();
}

// The delegate asks this for the rows it paints. An absent selected group compares unequal to any
// id.
bool OutlinePanel::rowIsSelected(const QModelIndex &index) const
{
    const Selection &selection = m_space.selection();
    const QString id = index.data(OutlineItemModel::IdRole).toString();
    if (index.data(OutlineItemModel::IsGroupRole).toBool())
        return selection.selectedGroupId() == id || selection.spatialSelectionGroupIds().contains(id);
    return selection.selectedCardIds().contains(id);
}

// Changes nothing in the tree itself: the highlight follows once the shared selection changes.
void OutlinePanel::activate(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const QString id = index.data(OutlineItemModel::IdRole).toString();
    if (index.data(OutlineItemModel::IsGroupRole).toBool())
        m_space.navigation().selectGroupOnCanvas(id);
    else
        m_space.navigation().revealCardOnCanvas(id);
}

void OutlinePanel::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.fillRect(rect(), outlineColor(DesignTokens::Colors::panelBackground()));
    painter.fillRect(QRectF(0, 0, 0.5, height()), outlineColor(DesignTokens::Colors::hairline()));
    // Found by the object name given in the constructor; the two must stay the same or the line
    // under the header disappears.
    const QWidget *header = findChild<QWidget *>(QStringLiteral("outlinePanel.header"));
    if (header)
        painter.fillRect(QRectF(0, header->geometry().bottom() + 0.5, width(), 0.5),
                         outlineColor(DesignTokens::Colors::hairlineSoft()));
}

} // namespace zelvo
