#pragma once

#include "app/organize/review_rules.h"
#include "kit/coordinator/space_parts.h"
#include "kit/skills/aggregation_suggestion.h"

#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class OrganizeRowList;

/// The inspector's review scene: the new files the folder watch found, by folder, each added or ignored (or a whole
/// folder added as one group, or ignored for good), and the placement suggestions for loose cards, each accepted or
/// ignored. The bulk actions are the footer's. Only the folders and rows in view exist as widgets.
class ReviewView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *identifier = "inspector.review";

    /// `onDone` returns the inspector to its organize scene; it is called only right after an action of this view
    /// left both lists empty.
    ReviewView(std::shared_ptr<SessionCoordinator> coordinator, std::function<void()> onDone,
               QWidget *parent = nullptr);
    ~ReviewView() override;

    /// Calls `onDone` when neither new files nor suggestions wait.
    void doneIfBothEmpty();

    /// What the list shows, in order: the sections' headers, the folders and the suggestions.
    struct Item
    {
        enum class Kind { NewFilesHeader, Directory, PlacementHeader, Suggestion } kind = Kind::NewFilesHeader;
        /// The folder's or the suggestion's index; unused by the headers.
        int index = 0;
        friend bool operator==(const Item &, const Item &) = default;
    };
    const QList<Item> &items() const { return m_items; }
    const QList<DirectoryGroup> &directoryGroups() const { return m_groups; }
    const QList<AggregationSuggestion> &suggestions() const { return m_suggestions; }
    OrganizeRowList *rowList() const { return m_list; }

    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    /// What the rows depend on besides the lists: when it changes, they are made again.
    struct State
    {
        bool scanTruncated = false;
        bool ingestRuns = false;
        bool canBeginIngest = false;
        std::optional<QString> refusal;
        qsizetype unmatched = 0;
        friend bool operator==(const State &, const State &) = default;
    };
    QWidget *makeItem(int row, QWidget *parent);
    QWidget *makeNewFilesHeader(QWidget *parent);
    QWidget *makePlacementHeader(QWidget *parent);
    QWidget *makeSuggestionRow(const AggregationSuggestion &suggestion, QWidget *parent);
    QString shapeOf(int row) const;
    void scheduleRefresh();
    /// Groups the paths on a worker and refreshes once they are grouped; one grouping at a time.
    void groupOffThread(const QSet<QString> &paths);

    SpaceParts m_space;
    std::function<void()> m_onDone;
    QList<DirectoryGroup> m_groups;
    /// The new files `m_groups` were made from: while the watching keeps the same set, they are not sorted again.
    QSet<QString> m_groupedPaths;
    qsizetype m_newFileCount = 0;
    QList<AggregationSuggestion> m_suggestions;
    State m_state;
    QList<Item> m_items;
    OrganizeRowList *m_list = nullptr;
    bool m_built = false;
    bool m_refreshPending = false;
    bool m_groupingOffThread = false;
};

} // namespace zelvo
