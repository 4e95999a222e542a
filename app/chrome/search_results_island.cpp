// The island that lists the other spaces' hits of the open space's search.

#include "app/chrome/search_results_island.h"

#include "app/chrome/search_results_list_layout.h"
#include "app/chrome/search_results_localization.h"
#include "app/chrome/search_text_folding.h"
#include "kit/vocabulary/appearance.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/file_type_symbol.h"
#include "kit/vocabulary/hex_color.h"
#include "kit/vocabulary/symbol_icons.h"
#include "kit/vocabulary/view_style.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zelvo {
namespace {

namespace Colors = DesignTokens::Colors;
namespace Fonts = DesignTokens::Fonts;
using Layout = SearchResultsListLayout;

// Resolved at each call and not cached, so code that calls it while painting follows an appearance
// change at its next repaint.
QColor searchResultsColor(const DynamicColor &color)
{
    return color.resolve(currentAppearance());
}

void searchResultsDrawSymbol(QPainter &painter, const QString &name, const QRectF &square, const QColor &color,
                             qreal devicePixelRatio)
{
    // Only the width sets the rendered size; a target that is not square would stretch the image.
    const QImage image = SymbolIcons::render(name, square.width(), color, devicePixelRatio);
    painter.drawImage(square, image);
}

/// A one-colour divider in the hairline colour.
class SearchResultsDivider final : public QWidget
{
public:
    explicit SearchResultsDivider(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), searchResultsColor(Colors::hairline()));
    }
};

/// The top row as a toggle: the chevron and the count, its digits emphasised.
class SearchResultsToggle final : public QAbstractButton
{
public:
    explicit SearchResultsToggle(QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("search.others.toggle"));
        setAccessibleName(objectName());
        setFixedHeight(int(Layout::topRowHeight));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    void setState(bool expanded, const QString &label, qint64 count)
    {
        m_expanded = expanded;
        m_count = count;
        setText(label);
        // setText does nothing when the label is unchanged, so this repaint covers a change of
        // only the chevron or the count.
        update();
    }
    bool expanded() const { return m_expanded; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF chevron(8, (height() - 16) / 2.0, 16, 16);
        searchResultsDrawSymbol(painter, m_expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                                chevron.adjusted(3, 3, -3, -3), searchResultsColor(Colors::textTertiary()),
                                devicePixelRatioF());
        // The chevron's box spans 8 to 24 and its symbol is inset by 3 to 10 wide; the label
        // starts at 24 + 4 = 28.
        qreal x = chevron.right() + 4;
        const QString label = text();
        const auto digits = SearchResultsIslandText::emphasizedDigits(label, m_count);
        QFont emphasized = Fonts::captionDigits();
        emphasized.setWeight(QFont::DemiBold);
        struct Piece
        {
            QString text;
            bool emphasized;
        };
        QList<Piece> pieces;
        // For the label "12 elsewhere" and a count of 12 the range is (0, 2), which gives the
        // pieces "", "12" and " elsewhere". An empty piece draws nothing and advances x by 0.
        if (digits) {
            pieces = {{label.left(digits->first), false},
                      {label.mid(digits->first, digits->second), true},
                      {label.mid(digits->first + digits->second), false}};
        } else {
            pieces = {{label, false}};
        }
        // One baseline, taken from the plain font, serves all pieces so that the heavier digits
        // sit on the same line.
        const qreal baseline = height() / 2.0 + QFontMetricsF(Fonts::captionDigits()).ascent() / 2.0 - 1;
        for (const Piece &piece : pieces) {
            const QFont &font = piece.emphasized ? emphasized : Fonts::captionDigits();
            painter.setFont(font);
            painter.setPen(searchResultsColor(piece.emphasized ? Colors::textPrimary() : Colors::textSecondary()));
            painter.drawText(QPointF(x, baseline), piece.text);
            // Measured in the font the piece was drawn with; the plain font's metrics would
            // misplace the text after the emphasised digits.
            x += QFontMetricsF(font).horizontalAdvance(piece.text);
        }
    }

private:
    bool m_expanded = false;
    qint64 m_count = 0;
};

/// A section's header: colour bar, space name, the archived mark and the section's total.
class SearchResultsHeaderRow final : public QWidget
{
public:
    SearchResultsHeaderRow(const CrossSpaceSearchResult::Section &section, QWidget *parent)
        : QWidget(parent), m_section(section)
    {
        setFixedHeight(int(Layout::headerRowHeight));
        setObjectName(QStringLiteral("search.section.") + section.space.id);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const std::optional<QColor> parsed = m_section.space.color ? colorFromHexString(*m_section.space.color)
                                                                    : std::nullopt;
        // A space without a colour and one whose colour does not parse both get the tertiary text
        // colour.
        const QColor bar = parsed.value_or(searchResultsColor(Colors::textTertiary()));
        QPainterPath path;
        path.addRoundedRect(QRectF(8, (height() - 12) / 2.0, 4, 12), 2, 2);
        painter.fillPath(path, bar);

        const QString count = QString::number(m_section.hits.size());
        painter.setFont(Fonts::captionDigits());
        const QFontMetricsF digits(Fonts::captionDigits());
        const qreal countWidth = digits.horizontalAdvance(count);
        const qreal right = width() - 8;
        painter.setPen(searchResultsColor(Colors::textTertiary()));
        painter.drawText(QRectF(right - countWidth, 0, countWidth, height()), Qt::AlignVCenter | Qt::AlignRight, count);

        qreal x = 8 + 4 + 8;
        // In a row 300 wide with a count 14 wide, right is 292 and limit is 292 - 14 - 4 = 274.
        // The name starts at 20, which leaves it 254 without the archived mark.
        const qreal limit = right - countWidth - 4;
        QString archived;
        qreal archivedWidth = 0;
        const QFontMetricsF caption(Fonts::caption());
        // The mark's width and its gap are reserved before the name is elided, so a long name
        // gives way to the mark.
        if (m_section.space.isArchived) {
            archived = SearchResultsLocalization::text(SearchResultsLocalization::Key::Archived);
            archivedWidth = caption.horizontalAdvance(archived) + 8;
        }
        painter.setFont(Fonts::caption());
        painter.setPen(searchResultsColor(Colors::textSecondary()));
        const QString name = caption.elidedText(m_section.space.name, Qt::ElideRight,
                                                std::max<qreal>(limit - x - archivedWidth, 0));
        painter.drawText(QRectF(x, 0, limit - x, height()), Qt::AlignVCenter | Qt::AlignLeft, name);
        if (!archived.isEmpty()) {
            // Advances by the width of the elided name, not the full one, so the mark follows
            // directly on what was drawn.
            x += caption.horizontalAdvance(name) + 8;
            painter.setPen(searchResultsColor(Colors::textTertiary()));
            painter.drawText(QRectF(x, 0, std::max<qreal>(limit - x, 0), height()), Qt::AlignVCenter | Qt::AlignLeft,
                             archived);
        }
    }

private:
    // Held by value, since refresh assigns the island's state anew while a row may live on.
    CrossSpaceSearchResult::Section m_section;
};

/// A hit: the go-to button with icon, highlighted title and subtitle, and the also-in badge when other spaces hold
/// the file. The focused hit is drawn on the state fill.
class SearchResultsHitRow final : public QAbstractButton
{
public:
    // The ranges and the subtitle are worked out once for this query. A row has no way to take
    // another query, which is why the query is part of rowsKey and a new one leads to new rows.
    SearchResultsHitRow(const CrossSpaceSearchResult::Space &space, const CrossSpaceSearchResult::Hit &hit,
                        const QString &query, QWidget *parent)
        : QAbstractButton(parent), m_hit(hit), m_ranges(highlightRanges(hit.name, query)),
          m_subtitle(SearchResultsLocalization::subtitle(hit, query))
    {
        setObjectName(QStringLiteral("search.hit.") + hit.id);
        setAccessibleName(hit.name);
        setAccessibleDescription(SearchResultsLocalization::text(SearchResultsLocalization::Key::GoHint));
        setToolTip(SearchResultsLocalization::goTo(space.name));
        setFixedHeight(int(Layout::hitRowHeight));
        setFocusPolicy(Qt::NoFocus);
        if (!hit.otherSpaces.isEmpty()) {
            auto *badge = new QToolButton(this);
            badge->setObjectName(QStringLiteral("search.badge.") + hit.id);
            badge->setAutoRaise(true);
            badge->setFocusPolicy(Qt::NoFocus);
            badge->setCursor(Qt::PointingHandCursor);
            QStringList names;
            for (const CrossSpaceSearchResult::Space &other : hit.otherSpaces)
                names.append(other.name);
            badge->setToolTip(SearchResultsLocalization::alsoIn(names));
            badge->setFixedSize(24, 24);
            badge->setIcon(QIcon(QPixmap::fromImage(SymbolIcons::render(
                QStringLiteral("square.on.square"), 12, searchResultsColor(Colors::textTertiary()), 2.0))));
            // The badge is a child widget and takes the clicks that land on it; passing them on
            // makes it act like the rest of the row.
            connect(badge, &QToolButton::clicked, this, &QAbstractButton::click);
            m_badge = badge;
        }
    }
    // updateVisibleRows calls this for the built hit rows on each scroll step, so an unchanged
    // flag must not cause a repaint.
    void setFocused(bool focused)
    {
        if (m_focused == focused)
            return;
        m_focused = focused;
        update();
    }
    const CrossSpaceSearchResult::Hit &hit() const { return m_hit; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // The badge is in no layout and has to be moved by hand. In a row 300 wide its left edge
        // is at 300 - 8 - 24 = 268.
        if (m_badge)
            m_badge->move(width() - 8 - m_badge->width(), (height() - m_badge->height()) / 2);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_focused) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 9, 9);
            painter.fillPath(path, searchResultsColor(Colors::stateFill()));
        }
        const QString symbol = m_hit.isDirectory ? QStringLiteral("folder")
                                                 : FileTypeSymbol::name(m_hit.name, m_hit.fileType);
        searchResultsDrawSymbol(painter, symbol, QRectF(8, (height() - 16) / 2.0, 16, 16),
                                searchResultsColor(Colors::textSecondary()), devicePixelRatioF());
        const qreal left = 8 + 16 + 8;
        // At width 300 the text ends at 292 without a badge and at 300 - 8 - 32 = 260 with one, 8
        // before the badge.
        const qreal right = width() - 8 - (m_badge ? m_badge->width() + 8 : 0);
        paintTitle(painter, QRectF(left, 4, right - left, 18));
        const QFontMetricsF caption(Fonts::caption());
        painter.setFont(Fonts::caption());
        painter.setPen(searchResultsColor(Colors::textTertiary()));
        painter.drawText(QRectF(left, 22, right - left, 14), Qt::AlignLeft | Qt::AlignVCenter,
                         caption.elidedText(m_subtitle, Qt::ElideRight, right - left));
    }

private:
    /// The name from its matched ranges: emphasised pieces in the emphasis font, drawn as plain text (a name is
    /// never markup). A name too wide is elided in the middle with its first match kept in view.
    void paintTitle(QPainter &painter, const QRectF &box)
    {
        painter.setPen(searchResultsColor(Colors::textPrimary()));
        const QFontMetricsF plain(Fonts::body());
        const QFontMetricsF emphasis(Fonts::bodyEmphasis());
        // The measuring callback has to use the same two fonts as the drawing loop below, or the
        // elided pieces would not fit the box they were cut for.
        const QList<TitlePiece> pieces
            = elideTitle(m_hit.name, m_ranges, box.width(), [&](const QString &text, bool emphasized) {
                  return (emphasized ? emphasis : plain).horizontalAdvance(text);
              });
        // With the box at 4, 18 high, and an ascent of 14 the baseline is 4 + 32 / 2 - 2 = 18.
        // Both fonts share it.
        const qreal baseline = box.top() + (box.height() + plain.ascent()) / 2.0 - 2;
        qreal x = box.left();
        for (const TitlePiece &piece : pieces) {
            painter.setFont(piece.emphasized ? Fonts::bodyEmphasis() : Fonts::body());
            painter.drawText(QPointF(x, baseline), piece.text);
            x += (piece.emphasized ? emphasis : plain).horizontalAdvance(piece.text);
        }
    }

    CrossSpaceSearchResult::Hit m_hit;
    QList<TextRange> m_ranges;
    QString m_subtitle;
    // Stays null when no other space holds the file; otherwise the row owns it as its Qt parent.
    QToolButton *m_badge = nullptr;
    bool m_focused = false;
};

/// The show-all row of a folded section.
class SearchResultsShowAllRow final : public QAbstractButton
{
public:
    SearchResultsShowAllRow(const CrossSpaceSearchResult::Section &section, QWidget *parent) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("search.expand.") + section.space.id);
        // The total is fixed into the text here, so a changed total needs a new row, which refresh
        // provides by rebuilding when the results differ.
        setText(SearchResultsLocalization::showAll(section.hits.size()));
        setAccessibleName(text());
        setFixedHeight(int(Layout::showAllRowHeight));
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(Fonts::captionDigits());
        painter.setPen(searchResultsColor(Colors::accent()));
        painter.drawText(QRectF(rect()).adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

QLabel *searchResultsCaptionLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Without this QLabel would guess the format and could read a text as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(Fonts::caption());
    label->setContentsMargins(12, 0, 12, 0);
    return label;
}

} // namespace

// Texts ---------------------------------------------------------------------------------------------------------

QString SearchResultsIslandText::countLabel(const SearchResultsIslandModel::State &state)
{
    using Key = SearchResultsLocalization::Key;
    // The order decides which text wins: a failure hides a running search, and a running search
    // hides any count already known. A count of 0 falls through to the last text.
    if (state.queryFailed)
        return SearchResultsLocalization::text(Key::SearchUnavailable);
    if (state.isSearching)
        return SearchResultsLocalization::text(Key::Searching);
    if (const qint64 count = state.results.count(); count > 0)
        return SearchResultsLocalization::otherCount(count);
    return SearchResultsLocalization::text(Key::NoneInOtherSpaces);
}

// Returns the start and length of the count's first occurrence in the label. For 1234 in an
// English locale "1,234" is looked for first, giving (0, 5) in "1,234 elsewhere"; a label with
// "1234" is matched by the second form as (0, 4).
std::optional<std::pair<qsizetype, qsizetype>> SearchResultsIslandText::emphasizedDigits(const QString &label,
                                                                                         qint64 count)
{
    // The digits as the locale writes them, or plain when the label's format writes them so.
    for (const QString &digits : {KitTextContext::current().locale.toString(count), QString::number(count)}) {
        const qsizetype at = label.indexOf(digits);
        if (at >= 0 && !digits.isEmpty())
            return std::make_pair(at, digits.size());
    }
    // A label without the number, such as the one shown during a search, has nothing to emphasise
    // and is drawn in one piece.
    return std::nullopt;
}

// The island ----------------------------------------------------------------------------------------------------

SearchResultsIsland::SearchResultsIsland(SearchResultsIslandModel &model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QString::fromLatin1(identifier));
    setAccessibleName(objectName());
    setFixedWidth(int(Layout::width));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *toggle = new SearchResultsToggle(this);
    m_toggle = toggle;
    // The click only tells the model; what the island shows is read back from the model in
    // refresh.
    connect(m_toggle, &QAbstractButton::clicked, this, [this] { m_model.toggleOtherResults(); });
    // Shares the top row's place with the toggle: refresh shows exactly one of the two, depending
    // on whether the results can be toggled.
    m_status = searchResultsCaptionLabel(this);
    m_status->setObjectName(QStringLiteral("search.otherCount"));
    m_status->setFixedHeight(int(Layout::topRowHeight));
    m_topDivider = new SearchResultsDivider(this);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("search.list"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Lets the rows' container follow the viewport's width. Its height is fixed by rebuildRows,
    // and eventFilter places the built rows again on each resize.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows, toggle and badges refuse focus, so the scroll area holds it for the whole list and
    // its key presses reach eventFilter.
    m_scroll->setFocusPolicy(Qt::StrongFocus);
    m_scroll->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The list lies on the island's own material.
    QPalette clear = m_scroll->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    clear.setColor(QPalette::Window, Qt::transparent);
    m_scroll->setPalette(clear);
    m_scroll->viewport()->setPalette(clear);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->viewport()->setAttribute(Qt::WA_NoSystemBackground);
    m_scroll->setAutoFillBackground(false);
    m_scroll->installEventFilter(this);
    m_rows = new QWidget;
    m_rows->setObjectName(QStringLiteral("search.rows"));
    m_rows->installEventFilter(this);
    // Takes ownership of m_rows, which was made without a parent. The call also switches on the
    // widget's background fill, so the reset below has to come after it.
    m_scroll->setWidget(m_rows);
    // The scroll area fills its content's background; the rows lie on the island instead.
    m_rows->setAutoFillBackground(false);
    // Only rows near the visible part exist as widgets, so each scroll step has to build those
    // that come near and drop those left behind.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateVisibleRows(); });

    m_bottomDivider = new SearchResultsDivider(this);
    m_keyHint = searchResultsCaptionLabel(this);
    m_keyHint->setObjectName(QStringLiteral("search.keyHint"));
    m_keyHint->setFixedHeight(int(Layout::keyHintHeight));
    m_keyHint->setText(SearchResultsLocalization::text(SearchResultsLocalization::Key::KeyHint));

    for (QWidget *part : {static_cast<QWidget *>(m_toggle), static_cast<QWidget *>(m_status), m_topDivider,
                          static_cast<QWidget *>(m_scroll), m_bottomDivider, static_cast<QWidget *>(m_keyHint)})
        layout->addWidget(part);
    // Has to come last, since it reads and sets the parts made above, and gives the island its
    // first height and visibility.
    refresh();
}

SearchResultsIsland::~SearchResultsIsland() = default;

bool SearchResultsIsland::listFocused() const
{
    return m_scroll->hasFocus();
}

QSize SearchResultsIsland::sizeHint() const
{
    qreal height = Layout::topRowHeight;
    // The two 1s are the dividers' fixed heights. The result depends on m_listShown, so refresh
    // sets that flag before it asks for the height.
    if (m_listShown)
        height += 1 + Layout::listHeight(m_state.results, m_state.expandedSections) + 1 + Layout::keyHintHeight;
    return QSize(int(Layout::width), int(height));
}

QString SearchResultsIsland::rowsKey() const
{
    // The rows are rebuilt only when what they show changed: the result, the unfolded sections or the query.
    QStringList sections(m_state.expandedSections.cbegin(), m_state.expandedSections.cend());
    // Sorted so that the same unfolded sections give the same key whatever order the container
    // yields them in.
    sections.sort();
    // The separators keep the parts apart: sections "ab" and "c" must not give the same key as "a"
    // and "bc". The results are not in the key; refresh compares them on its own.
    return m_state.query + QChar(0) + sections.join(QChar(1));
}

// Reads the model's state and brings the whole island in line with it: top row, visibility, rows,
// height and then focus. The steps build on each other, so their order matters.
void SearchResultsIsland::refresh()
{
    // Kept because the results shown until now are compared with the new ones further down.
    const SearchResultsIslandModel::State previous = m_state;
    m_state = m_model.searchState();
    const bool toggleable = m_state.canToggleOtherResults;
    const QString label = SearchResultsIslandText::countLabel(m_state);
    static_cast<SearchResultsToggle *>(m_toggle)->setState(m_state.otherResultsExpanded, label,
                                                           m_state.results.count());
    m_toggle->setVisible(toggleable);
    m_status->setText(label);
    m_status->setVisible(!toggleable);
    QPalette palette = m_status->palette();
    palette.setColor(QPalette::WindowText, searchResultsColor(Colors::textTertiary()));
    m_status->setPalette(palette);
    m_keyHint->setPalette(palette);

    // An expanded flag alone is not enough: when the results cannot be toggled the list stays
    // hidden.
    const bool listShown = m_state.otherResultsExpanded && toggleable;
    const bool wasShown = m_listShown;
    m_listShown = listShown;
    for (QWidget *part : {m_topDivider, static_cast<QWidget *>(m_scroll), m_bottomDivider,
                          static_cast<QWidget *>(m_keyHint)})
        part->setVisible(listShown);
    if (listShown) {
        const QString key = rowsKey();
        // A list that was hidden is rebuilt without comparing, because previous reaches back only
        // one refresh and the results may have changed several refreshes ago.
        if (!wasShown || key != m_builtKey || !CrossSpaceSearchResult::knownEqual(previous.results, m_state.results))
            rebuildRows();
        m_scroll->setFixedHeight(int(Layout::listHeight(m_state.results, m_state.expandedSections)));
    } else {
        if (m_scroll->hasFocus())
            m_scroll->clearFocus();
        // Forgotten so that the next time the list opens, its focus counts as new.
        m_shownFocus.reset();
    }
    setFixedHeight(sizeHint().height());
    updateGeometry();
    if (listShown) {
        // The scroll range follows the list's height before a focused row is scrolled to.
        layout()->activate();
        // Passing true when the list has just appeared makes applyFocus take focus and scroll even
        // if the focused hit is the same as before.
        applyFocus(!wasShown);
    }
    update();
}

// Drops the built widgets, lays the rows out anew from m_state and builds those near the visible
// part. m_state must already hold the new results.
void SearchResultsIsland::rebuildRows()
{
    for (const auto &[index, row] : m_builtRows)
        dropRow(row);
    // Emptied before the container's height changes below, since that resize reaches eventFilter,
    // which places each row in this map by m_rowTops.
    m_builtRows.clear();
    m_layoutRows = Layout::rows(m_state.results, m_state.expandedSections);
    m_rowTops.clear();
    m_rowTops.reserve(m_layoutRows.size() + 1);
    // With a padding of 4 and rows 20, 40 and 40 high the tops become 4, 24, 64 and a closing 104,
    // and the container is 108 high. The extra entry lets row i span from entry i to entry i + 1
    // without a special case for the last row.
    qreal top = Layout::padding;
    for (const Layout::Row &row : m_layoutRows) {
        m_rowTops.append(top);
        top += row.kind == Layout::Row::Kind::Hit ? Layout::hitRowHeight
               : row.kind == Layout::Row::Kind::Header ? Layout::headerRowHeight
                                                       : Layout::showAllRowHeight;
    }
    m_rowTops.append(top);
    m_rows->setFixedHeight(int(top + Layout::padding));
    m_builtKey = rowsKey();
    // Makes applyFocus treat the focused hit as new, so it is scrolled to in the new layout.
    m_shownFocus.reset();
    updateVisibleRows();
}

// The caller also has to remove the row from m_builtRows, as the pointer is no longer valid once
// the deferred deletion has run.
void SearchResultsIsland::dropRow(QWidget *row)
{
    // A row may be dropped from inside its own click: out of the tree now, deleted once the click returns.
    row->hide();
    row->setObjectName(QString());
    row->setParent(nullptr);
    row->deleteLater();
}

// The index refers to m_layoutRows, whose section and hit numbers are used unchecked on
// m_state.results, so the layout has to have been made from those results.
QWidget *SearchResultsIsland::buildRow(qsizetype index)
{
    const Layout::Row &row = m_layoutRows[index];
    const CrossSpaceSearchResult::Section &section = m_state.results.sections[row.section];
    switch (row.kind) {
    case Layout::Row::Kind::Header:
        return new SearchResultsHeaderRow(section, m_rows);
    case Layout::Row::Kind::Hit: {
        const CrossSpaceSearchResult::Hit &hit = section.hits[row.hit];
        auto *widget = new SearchResultsHitRow(section.space, hit, m_state.query, m_rows);
        // The ids are captured by value: a reference to the hit could dangle, because m_state may
        // be replaced before the click.
        connect(widget, &QAbstractButton::clicked, this,
                [this, spaceId = section.space.id, hitId = hit.id] { m_model.goTo(spaceId, hitId); });
        return widget;
    }
    case Layout::Row::Kind::ShowAll: {
        auto *widget = new SearchResultsShowAllRow(section, m_rows);
        connect(widget, &QAbstractButton::clicked, this,
                [this, spaceId = section.space.id] { m_model.expandSection(spaceId); });
        return widget;
    }
    }
    Q_UNREACHABLE();
    return nullptr;
}

// Takes the height from the next entry of m_rowTops. In a container 300 wide with a padding of 4
// the row is 292 wide; a container narrower than both paddings gives 0.
void SearchResultsIsland::placeRow(qsizetype index, QWidget *row) const
{
    const qreal top = m_rowTops[index];
    row->setGeometry(int(Layout::padding), int(top), std::max(m_rows->width() - 2 * int(Layout::padding), 0),
                     int(m_rowTops[index + 1] - top));
}

// Keeps widgets only for the rows near the visible part, then places them and marks the focused
// one. It can be called repeatedly, as rows already built are reused.
void SearchResultsIsland::updateVisibleRows()
{
    // Before the first rebuild m_rowTops is empty too, and cend() - 1 below would then step in
    // front of its start.
    if (m_layoutRows.isEmpty() && m_builtRows.empty())
        return;
    // The visible part and one list height above and below it, so that scrolling and arrow keys meet built rows.
    const qreal visible = Layout::listHeight(m_state.results, m_state.expandedSections);
    const qreal offset = m_scroll->verticalScrollBar()->value();
    const qreal from = offset - visible;
    const qreal to = offset + 2 * visible;
    // Finds the row that contains from: the one before the first top beyond it. With tops 4, 24,
    // 64 and the closing 104, a list height of 40 and an offset of 70, from is 30, the first
    // larger top is at index 2, and the result is row 1. Above the first row the result is -1,
    // raised to 0 below.
    const auto first = std::upper_bound(m_rowTops.cbegin(), m_rowTops.cend() - 1, from) - m_rowTops.cbegin() - 1;
    const qsizetype begin = std::max<qsizetype>(first, 0);
    qsizetype end = begin;
    while (end < m_layoutRows.size() && m_rowTops[end] < to)
        ++end;
    for (auto it = m_builtRows.begin(); it != m_builtRows.end();) {
        if (it->first < begin || it->first >= end) {
            dropRow(it->second);
            it = m_builtRows.erase(it);
        } else {
            ++it;
        }
    }
    const std::optional<QString> &focused = m_state.focusedResultID;
    for (qsizetype index = begin; index < end; ++index) {
        // An index already in the map keeps its widget; only a missing one is built.
        auto [it, inserted] = m_builtRows.try_emplace(index, nullptr);
        if (inserted) {
            it->second = buildRow(index);
            // A child added to a parent that is already visible stays hidden until it is shown.
            it->second->show();
        }
        placeRow(index, it->second);
    }
    // The first row of the focused file carries the focus.
    bool marked = false;
    // Searches the whole layout, not just the built rows: a file may be listed under several
    // sections, and when its first row lies outside the built range a later one must not be marked
    // instead.
    for (qsizetype index = 0; index < m_layoutRows.size() && focused && !marked; ++index) {
        const Layout::Row &row = m_layoutRows[index];
        if (row.kind != Layout::Row::Kind::Hit || m_state.results.sections[row.section].hits.idAt(row.hit) != *focused)
            continue;
        marked = true;
        for (const auto &[built, widget] : m_builtRows)
            if (auto *hitRow = dynamic_cast<SearchResultsHitRow *>(widget))
                hitRow->setFocused(built == index);
    }
    // Reached when nothing is focused or the focused file has no row in the layout; any earlier
    // mark is cleared.
    if (!marked)
        for (const auto &[built, widget] : m_builtRows)
            if (auto *hitRow = dynamic_cast<SearchResultsHitRow *>(widget))
                hitRow->setFocused(false);
}

// Gives the list keyboard focus and scrolls to the focused hit, or gives the focus up when there
// is none. Needs the scroll range to be current, since the bar would cut off a value beyond it.
void SearchResultsIsland::applyFocus(bool initial)
{
    const std::optional<QString> &focused = m_state.focusedResultID;
    updateVisibleRows();
    // With an unchanged focus the method stops here, so a refresh does not undo the user's own
    // scrolling or take the keyboard focus back.
    if (!initial && focused == m_shownFocus)
        return;
    m_shownFocus = focused;
    if (!focused) {
        if (m_scroll->hasFocus())
            m_scroll->clearFocus();
        return;
    }
    m_scroll->setFocus(Qt::OtherFocusReason);
    // Scroll the focused row into view, no further than needed.
    for (qsizetype index = 0; index < m_layoutRows.size(); ++index) {
        const Layout::Row &row = m_layoutRows[index];
        // The same first-match rule as in updateVisibleRows; the two have to agree, or the list
        // would scroll to a row other than the marked one.
        if (row.kind != Layout::Row::Kind::Hit || m_state.results.sections[row.section].hits.idAt(row.hit) != *focused)
            continue;
        QScrollBar *bar = m_scroll->verticalScrollBar();
        const qreal visible = Layout::listHeight(m_state.results, m_state.expandedSections);
        const int top = int(m_rowTops[index]);
        const int bottom = int(m_rowTops[index + 1]);
        // With 200 visible and the bar at 0, a row from 220 to 260 moves the bar to 260 - 200 =
        // 60, which puts it at the lower edge. With the bar at 100, a row starting at 30 moves it
        // to 30. Changing the bar runs updateVisibleRows, which builds and marks the row there.
        if (top < bar->value())
            bar->setValue(top);
        else if (bottom > bar->value() + int(visible))
            bar->setValue(bottom - int(visible));
        break;
    }
}

// Handles two watched objects: resizes of the rows' container and key presses on the scroll area.
bool SearchResultsIsland::eventFilter(QObject *watched, QEvent *event)
{
    // Not consumed, so the container still gets its own resize event.
    if (watched == m_rows && event->type() == QEvent::Resize) {
        for (const auto &[index, row] : m_builtRows)
            placeRow(index, row);
    }
    if (watched == m_scroll && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Returning true keeps these keys from the scroll area, which would otherwise scroll on
        // the arrows itself. Other keys, such as Page Down, still reach it.
        switch (key->key()) {
        case Qt::Key_Down:
            m_model.moveFocus(1);
            return true;
        case Qt::Key_Up:
            m_model.moveFocus(-1);
            return true;
        case Qt::Key_Escape:
            m_model.returnFocusToField();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            m_model.goToFocused();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SearchResultsIsland::changeEvent(QEvent *event)
{
    // The fill is resolved in paintEvent, so a repaint is enough to pick up the new look.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
    QWidget::changeEvent(event);
}

// Qt paints a parent before its children, so this fill shows through the list's transparent
// background.
void SearchResultsIsland::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ViewStyle::paintIsland(painter, QRectF(rect()), ViewStyle::islandContainer(), currentAppearance());
}

} // namespace zelvo
