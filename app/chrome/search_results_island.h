#pragma once

#include "app/chrome/search_results_list_layout.h"
#include "kit/search/cross_space_search_result.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <map>
#include <optional>

class QAbstractButton;
class QLabel;
class QScrollArea;

namespace zelvo {

/// What the search results island reads of the application's search and what it asks of it. The shell adapts its
/// search session and application model to this and calls `SearchResultsIsland::refresh` when they change.
class SearchResultsIslandModel
{
public:
    struct State
    {
        bool otherResultsExpanded = false;
        bool canToggleOtherResults = false;
        bool queryFailed = false;
        bool isSearching = false;
        CrossSpaceSearchResult results;
        QSet<QString> expandedSections;
        std::optional<QString> focusedResultID;
        /// The open space's search text; empty when no space is open.
        QString query;
    };

    virtual ~SearchResultsIslandModel() = default;

    virtual State searchState() const = 0;
    virtual void toggleOtherResults() = 0;
    /// The show-all row: the section lists all its hits.
    virtual void expandSection(const QString &spaceId) = 0;
    virtual void moveFocus(int step) = 0;
    /// Escape in the list: the focus goes back to the search field.
    virtual void returnFocusToField() = 0;
    /// Goes to a hit: its space opens with the search carried over and the file revealed.
    virtual void goTo(const QString &spaceId, const QString &hitId) = 0;
    /// Return in the list: goes to the focused hit, if it is still listed.
    virtual void goToFocused() = 0;
};

/// The island under the control island that lists the other spaces' hits of the open space's search: a top row
/// (the count as a toggle, or a status text), and while unfolded the list grouped by space with a key hint. The list
/// takes the keyboard when the session focuses a hit and moves the focus with the arrow keys. Row positions are
/// arithmetic, so only the rows in and near the visible part of the list exist as widgets.
class SearchResultsIsland final : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *identifier = "search.results";

    explicit SearchResultsIsland(SearchResultsIslandModel &model, QWidget *parent = nullptr);
    ~SearchResultsIsland() override;

    /// Reads the model again.
    void refresh();

    /// The scrolling list (it holds the keyboard focus while a hit is focused); hidden while folded.
    QScrollArea *list() const { return m_scroll; }
    bool listFocused() const;
    /// The top row's status text and toggle: exactly one of them shows.
    QLabel *statusText() const { return m_status; }
    QAbstractButton *toggle() const { return m_toggle; }
    QLabel *keyHint() const { return m_keyHint; }
    /// The height the island wants: the top row, and while the list shows, list, dividers and key hint.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuildRows();
    /// Builds the rows that meet the visible part of the list and its margin, and drops the others.
    void updateVisibleRows();
    QWidget *buildRow(qsizetype index);
    void placeRow(qsizetype index, QWidget *row) const;
    void dropRow(QWidget *row);
    void applyFocus(bool initial);
    QString rowsKey() const;

    SearchResultsIslandModel &m_model;
    SearchResultsIslandModel::State m_state;
    QAbstractButton *m_toggle = nullptr;
    QLabel *m_status = nullptr;
    QWidget *m_topDivider = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_rows = nullptr;
    QList<SearchResultsListLayout::Row> m_layoutRows;
    /// Per row its top in the list's content, and the content's height after the last.
    QList<qreal> m_rowTops;
    std::map<qsizetype, QWidget *> m_builtRows;
    QWidget *m_bottomDivider = nullptr;
    QLabel *m_keyHint = nullptr;
    bool m_listShown = false;
    QString m_builtKey;
    std::optional<QString> m_shownFocus;
};

/// The parts of the island's texts and painting that tests read without a widget.
class SearchResultsIslandText final
{
public:
    SearchResultsIslandText() = delete;
    /// The top row's text: failure, searching, the count, or none.
    static QString countLabel(const SearchResultsIslandModel::State &state);
    /// Where the count's digits sit in the label (first occurrence), or none.
    static std::optional<std::pair<qsizetype, qsizetype>> emphasizedDigits(const QString &label, qint64 count);
};

} // namespace zelvo
