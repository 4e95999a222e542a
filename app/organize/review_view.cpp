/*
 * Shows the review as one flat list of rows: a header and a block per folder for new files, then a
 * header and a row per placement suggestion. Changes in the coordinator, the suggestions or the
 * appearance lead to `refresh`, which takes a snapshot of the data, stops if nothing differs from
 * the last one, and otherwise rewrites `m_items` and hands the list its new rows. The list then
 * calls back into `shapeOf` and `makeItem`, which read that snapshot and not the live data. Row
 * actions go the other way, to the coordinator, and then check whether the review is finished.
 */
#include "app/organize/review_view.h"

#include "app/details/details_localization.h"
#include "app/organize/directory_group_view.h"
#include "app/organize/organize_row_list.h"
#include "app/organize/review_row.h"
#include "app/widgets/panel_widgets.h"
#include "kit/base/named_pools.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/run_off_gui_thread.h"
#include "kit/coordinator/session_coordinator_relocation.h"
#include "kit/coordinator/watching/watch_and_ingest.h"
#include "kit/skills/relocate_service.h"
#include "kit/vocabulary/appearance_monitor.h"
#include "kit/vocabulary/design_tokens.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QThread>
#include <QVBoxLayout>

namespace zelvo {
namespace {

namespace ReviewColors = DesignTokens::Colors;
namespace ReviewFonts = DesignTokens::Fonts;

// Callers wrap their literals in QT_TRANSLATE_NOOP, because the translation tools collect literals
// and cannot see through the `source` variable.
QString reviewPhrase(const char *source)
{
    return InspectorLocalization::phrase(source);
}

constexpr qreal reviewIngestOpacity = 0.4;

/// From this many new files a review's first grouping runs on a worker: the scene shows at once, its folders a few
/// turns later. Fewer are grouped at once, in well under a millisecond.
constexpr qsizetype reviewGroupingOffThreadFrom = 4000;

/// The folders of the last set of new files grouped, shared by the reviews shown on it (the scene left and entered
/// again, another window's inspector): the watching publishes a set and keeps it, so telling that it is the same is
/// one comparison of the sets' shared data. Used on the GUI thread only.
struct ReviewGroupingMemo
{
    QSet<QString> paths;
    QList<DirectoryGroup> groups;
    // Tells a memo that was never filled from one filled for an empty set, as `paths` is empty in
    // both.
    bool known = false;
};

ReviewGroupingMemo &reviewGroupingMemo()
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    static ReviewGroupingMemo memo;
    return memo;
}

// The pointer leads into the memo, and the next `reviewRememberGroups` overwrites what it points
// at, so a caller must copy the groups at once, as `refresh` does. Null means these paths are not
// the remembered ones.
const QList<DirectoryGroup> *reviewRememberedGroups(const QSet<QString> &paths)
{
    const ReviewGroupingMemo &memo = reviewGroupingMemo();
    // Sets of other sizes differ at once; a set of the same size and other data is compared path by path.
    return memo.known && memo.paths == paths ? &memo.groups : nullptr;
}

void reviewRememberGroups(const QSet<QString> &paths, const QList<DirectoryGroup> &groups)
{
    ReviewGroupingMemo &memo = reviewGroupingMemo();
    memo.paths = paths;
    memo.groups = groups;
    memo.known = true;
}

} // namespace

ReviewView::ReviewView(std::shared_ptr<SessionCoordinator> coordinator, std::function<void()> onDone,
                       QWidget *parent)
    : QWidget(parent), m_space(std::move(coordinator)), m_onDone(std::move(onDone))
{
    // Both are used later without a check: `refresh` goes through the coordinator, and
    // `doneIfBothEmpty` calls `m_onDone` directly.
    Q_ASSERT(m_space && m_onDone);
    setObjectName(QString::fromLatin1(identifier));
    auto *column = new QVBoxLayout(this);
    // The inset; the items keep 9 between them.
    column->setContentsMargins(14, 14, 14, 14);
    // The gap between items is part of each row, as the top margin set in `makeItem`, so the
    // layout adds none.
    column->setSpacing(0);
    m_list = new OrganizeRowList([this](int row, QWidget *rowParent) { return makeItem(row, rowParent); },
                                 [this](int row) { return shapeOf(row); }, this);
    m_list->setObjectName(QStringLiteral("inspector.review.list"));
    // A folder is a header and a row per file: they come one a turn.
    m_list->setRowsPerTurn(1);
    column->addWidget(m_list);
    m_space.onChanged(this, [this] { scheduleRefresh(); });
    connect(&relocationSuggestions(*m_space.coordinator()), &RelocationSuggestions::changed, this,
            &ReviewView::scheduleRefresh);
    if (AppearanceMonitor *monitor = AppearanceMonitor::instance()) {
        connect(monitor, &AppearanceMonitor::appearanceChanged, this, [this] {
            // A new appearance leaves the data equal, and `refresh` would stop at its comparison.
            // Clearing the flag takes it past that point, so the rows are handed over again; the
            // groups can still come from the memo.
            m_built = false;
            scheduleRefresh();
        });
    }
    // Called directly and not scheduled, so the list has its rows by the time the constructor
    // returns.
    refresh();
}

ReviewView::~ReviewView() = default;

void ReviewView::scheduleRefresh()
{
    scheduleCoalescedRefresh(this, m_refreshPending, [this] { refresh(); });
}

// Run after a row's action. `refresh` does not call it, so a review emptied by a change from
// elsewhere only hides its list. Callers make it their last step, since the owner decides what
// `m_onDone` does with the view.
void ReviewView::doneIfBothEmpty()
{
    if (m_space.watching().pendingNewFilePaths().isEmpty()
        && relocationSuggestions(*m_space.coordinator()).pendingSuggestions().isEmpty())
        m_onDone();
}

void ReviewView::refresh()
{
    // Cleared before the work, so that a change signalled during the refresh is not taken for one
    // already covered.
    m_refreshPending = false;
    WatchAndIngest &watching = m_space.watching();
    const RelocationSuggestions &relocation = relocationSuggestions(*m_space.coordinator());
    const QSet<QString> &pending = watching.pendingNewFilePaths();
    // Grouping thousands of paths is the costly part of a refresh, and most refreshes come from other changes.
    QList<DirectoryGroup> groups;
    // `m_groups` answers for `pending` only while `m_groupedPaths` is the set it was made from.
    if (m_built && pending == m_groupedPaths) {
        groups = m_groups;
    } else if (const QList<DirectoryGroup> *remembered = reviewRememberedGroups(pending)) {
        groups = *remembered;
    } else if (!m_groups.isEmpty() || pending.size() < reviewGroupingOffThreadFrom) {
        // Once folders are on screen even a large set is grouped here: going from 5000 files to
        // 5001 on a worker would leave the header alone until it finished.
        groups = ReviewRules::newFileGroups(pending);
        reviewRememberGroups(pending, groups);
    } else {
        // A first show of thousands: the header now, the folders once the worker has grouped them.
        groupOffThread(pending);
    }
    // A non-empty set has at least one folder, so no groups here means that a worker still owes
    // them. Recording `pending` then would make the next refresh reuse the empty `m_groups` as its
    // answer, and the folders would never appear.
    m_groupedPaths = groups.isEmpty() && !pending.isEmpty() ? QSet<QString>() : pending;
    const QList<AggregationSuggestion> &suggestions = relocation.pendingSuggestions();
    // Holds what the rows depend on besides the two lists. Anything else that a row comes to read
    // must be added here, or a change in it will not get past the comparison below.
    const State state{watching.newFileScanTruncated(), watching.ingestProgress().has_value(),
                      watching.canBeginIngest(), m_space.editGate().orderChangeAvailability().reason(),
                      relocation.relocateUnmatchedCount()};
    // The count is compared on its own because the groups stay empty while a worker runs: from
    // 5000 to 5001 files only the number in the header changes.
    if (m_built && groups == m_groups && pending.size() == m_newFileCount && suggestions == m_suggestions
        && state == m_state)
        return;
    m_built = true;
    m_groups = std::move(groups);
    m_newFileCount = pending.size();
    m_suggestions = suggestions;
    m_state = state;

    // Two folders and one suggestion make five rows: header, folder 0, folder 1, header,
    // suggestion 0. A header's index is not used.
    m_items.clear();
    // While a worker groups them the new files have their header alone.
    if (m_newFileCount > 0) {
        m_items.append({Item::Kind::NewFilesHeader, 0});
        for (int i = 0; i < m_groups.size(); ++i)
            m_items.append({Item::Kind::Directory, i});
    }
    if (!m_suggestions.isEmpty()) {
        m_items.append({Item::Kind::PlacementHeader, 0});
        for (int i = 0; i < m_suggestions.size(); ++i)
            m_items.append({Item::Kind::Suggestion, i});
    }
    // Rows are looked up by index in `m_items`, `m_groups` and `m_suggestions`, so all three must
    // already hold the new data when the list gets its new count.
    m_list->setRows(int(m_items.size()), [this](int row) {
        const Item &item = m_items.at(row);
        switch (item.kind) {
        case Item::Kind::Directory:
            return m_groups.at(item.index).dir;
        case Item::Kind::Suggestion:
            return m_suggestions.at(item.index).displayName;
        case Item::Kind::NewFilesHeader:
        case Item::Kind::PlacementHeader:
            break;
        }
        return QString();
    });
    m_list->setVisible(!m_items.isEmpty());
    m_list->realizeVisibleRows();
}

void ReviewView::groupOffThread(const QSet<QString> &paths)
{
    // One worker at a time. A set that arrives meanwhile is not lost, because the refresh after
    // the hand-back reads the pending files afresh.
    if (m_groupingOffThread)
        return;
    m_groupingOffThread = true;
    // A named function type: the hand-back keeps it in a frame of a template of a header.
    const std::function<void(const QList<DirectoryGroup> &)> grouped = [this, paths](const QList<DirectoryGroup> &groups) {
        // Lowered before `refresh`, which may need to start another worker for a set that has
        // changed.
        m_groupingOffThread = false;
        // This is how the result reaches the view: `refresh` finds the groups in the memo if the
        // pending files are still these.
        reviewRememberGroups(paths, groups);
        // The set may have changed meanwhile: the refresh groups the new one, on the worker again if it must.
        refresh();
    };
    // The worker gets its own copy of the set and does not touch the view or the memo; both are
    // left to `grouped`.
    runOffGuiThread(this, NamedPools::userInitiated(), [paths] { return ReviewRules::newFileGroups(paths); }, grouped);
}

// Sums up what sets a row's layout apart: its gap, its kind and the parts that vary. A folder of
// three files below the first row is "9d3"; a new-files header at the top with a truncated scan is
// "0n1". Whatever adds or removes a part of a row in the make functions belongs here too.
QString ReviewView::shapeOf(int row) const
{
    const Item &item = m_items.at(row);
    const QString gap = row == 0 ? QStringLiteral("0") : QStringLiteral("9");
    switch (item.kind) {
    case Item::Kind::NewFilesHeader:
        return gap + QStringLiteral("n") + QString::number(int(m_state.scanTruncated));
    case Item::Kind::Directory: {
        const DirectoryGroup &group = m_groups.at(item.index);
        return gap + QStringLiteral("d") + QString::number(group.files.size());
    }
    case Item::Kind::PlacementHeader:
        return gap + QStringLiteral("p") + QString::number(int(m_state.unmatched > 0));
    case Item::Kind::Suggestion:
        return gap + QStringLiteral("s");
    }
    return gap;
}

QWidget *ReviewView::makeItem(int row, QWidget *parent)
{
    const Item &item = m_items.at(row);
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    // Must match the gap that `shapeOf` writes: 0 for the first row, 9 for the others.
    column->setContentsMargins(0, row == 0 ? 0 : 9, 0, 0);
    column->setSpacing(0);
    QWidget *content = nullptr;
    switch (item.kind) {
    case Item::Kind::NewFilesHeader:
        content = makeNewFilesHeader(box);
        break;
    case Item::Kind::Directory: {
        const DirectoryGroup &group = m_groups.at(item.index);
        // The callbacks are kept by the row's widget, so they hold a guarded pointer, which turns
        // null if the view is destroyed first.
        const QPointer<ReviewView> view(this);
        // Copied, because a refresh replaces `m_groups` and a reference into it would dangle in
        // the callback.
        const QString dir = group.dir;
        content = new DirectoryGroupView(
            m_space.coordinator(), group.dir, group.files,
            [view, dir] {
                if (!view)
                    return;
                view->m_space.watching().ignoreDirectory(dir);
                view->doneIfBothEmpty();
            },
            [view] {
                if (view)
                    view->doneIfBothEmpty();
            },
            box);
        break;
    }
    case Item::Kind::PlacementHeader:
        content = makePlacementHeader(box);
        break;
    case Item::Kind::Suggestion:
        content = makeSuggestionRow(m_suggestions.at(item.index), box);
        break;
    }
    column->addWidget(content);
    // The new files wait, dimmed, while an ingest runs.
    const bool newFiles = item.kind == Item::Kind::NewFilesHeader || item.kind == Item::Kind::Directory;
    // The dimming is fixed when the row is made. `ingestRuns` is part of the state that `refresh`
    // compares, so the start and the end of an ingest each send the rows to the list again.
    if (newFiles && m_state.ingestRuns) {
        auto *dim = new QGraphicsOpacityEffect(box);
        dim->setOpacity(reviewIngestOpacity);
        box->setGraphicsEffect(dim);
    }
    return box;
}

QWidget *ReviewView::makeNewFilesHeader(QWidget *parent)
{
    auto *header = new QWidget(parent);
    header->setObjectName(QStringLiteral("inspector.review.newFiles"));
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);
    QFont titleFont = ReviewFonts::sectionLabel();
    // The number is that of the pending files, not a sum over the folders, so it is right even
    // while a worker is still grouping.
    QLabel *title = makeAuditLabel(
        InspectorLocalization::text(InspectorLocalization::Key::NewFilesSectionTitle, {qint64(m_newFileCount)}),
        titleFont, ReviewColors::textSecondary(), header);
    title->setObjectName(QStringLiteral("inspector.review.newFiles.title"));
    column->addWidget(title);
    if (m_state.scanTruncated) {
        QLabel *note = makeAuditLabel(reviewPhrase(QT_TRANSLATE_NOOP("Kit", "文件夹太大，只扫了一部分")),
                                      ReviewFonts::caption(), ReviewColors::textSecondary(), header, true);
        note->setObjectName(QStringLiteral("inspector.review.newFiles.truncated"));
        column->addWidget(note);
    }
    return header;
}

QWidget *ReviewView::makePlacementHeader(QWidget *parent)
{
    auto *header = new QWidget(parent);
    header->setObjectName(QStringLiteral("inspector.review.placement"));
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);
    QLabel *title = makeAuditLabel(
        InspectorLocalization::text(InspectorLocalization::Key::PlacementReviewTitle, {qint64(m_suggestions.size())}),
        ReviewFonts::sectionLabel(), ReviewColors::textSecondary(), header);
    title->setObjectName(QStringLiteral("inspector.review.placement.title"));
    column->addWidget(title);
    // The same condition as the "p1" shape in `shapeOf`; the two must change together.
    if (m_state.unmatched >= 1) {
        QLabel *note = makeAuditLabel(
            InspectorLocalization::text(InspectorLocalization::Key::RelocationUnmatched, {qint64(m_state.unmatched)}),
            ReviewFonts::caption(), ReviewColors::textSecondary(), header, true);
        note->setObjectName(QStringLiteral("inspector.review.placement.unmatched"));
        column->addWidget(note);
    }
    return header;
}

QWidget *ReviewView::makeSuggestionRow(const AggregationSuggestion &suggestion, QWidget *parent)
{
    // Taken when the row is made and kept by its button. A changed refusal alters the state in
    // `refresh`, which then hands the rows over again.
    const std::optional<QString> refusal = m_state.refusal;
    // A missing placement counts as one into a group.
    const bool primary = !suggestion.placesLoose();
    const QPointer<ReviewView> view(this);
    // The id outlives the row's data: `suggestion` refers into `m_suggestions`, which a refresh
    // may replace before the click.
    const QString id = suggestion.id;
    return new ReviewRow(
        suggestion.filePath, suggestion.displayName, RelocateService::relocationLabel(suggestion), primary,
        [view, id, refusal](QWidget *actionParent) {
            const QString acceptTitle = reviewPhrase(QT_TRANSLATE_NOOP("Kit", "确认·应用"));
            QAbstractButton *accept = makeReviewTextButton(acceptTitle, actionParent);
            accept->setObjectName(QStringLiteral("inspector.review.suggestion.accept"));
            accept->setEnabled(!refusal);
            accept->setToolTip(refusal.value_or(acceptTitle).toHtmlEscaped());
            // With `actionParent` as the context, the connection ends with that widget even if the
            // lambda is still held.
            QObject::connect(accept, &QAbstractButton::clicked, actionParent, [view, id] {
                if (!view)
                    return;
                relocationSuggestions(*view->m_space.coordinator()).acceptSuggestion(id);
                view->doneIfBothEmpty();
            });
            QAbstractButton *ignore = makeReviewSymbolButton(QStringLiteral("eye.slash"),
                                                             reviewPhrase(QT_TRANSLATE_NOOP("Kit", "忽略")), actionParent);
            ignore->setObjectName(QStringLiteral("inspector.review.suggestion.ignore"));
            ignore->setToolTip(reviewPhrase(QT_TRANSLATE_NOOP("Kit", "忽略这条建议")).toHtmlEscaped());
            QObject::connect(ignore, &QAbstractButton::clicked, actionParent, [view, id] {
                if (!view)
                    return;
                relocationSuggestions(*view->m_space.coordinator()).ignoreSuggestion(id);
                view->doneIfBothEmpty();
            });
            return QList<QAbstractButton *>{accept, ignore};
        },
        parent);
}

void ReviewView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Done at each show and not in the constructor, where the view may not yet have been placed
    // inside its scroll area.
    followEnclosingScroll(m_list);
}

} // namespace zelvo
