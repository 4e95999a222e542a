/*
 * Shows a group's members as a folding list, split between a flat row model, a delegate that
 * paints it and the section widget that owns both. A presentation handed to the section is kept,
 * turned into display rows with the set of expanded section ids, measured, and then given whole to
 * the model the delegate reads. A click on a show-all row adds its section to that set and builds
 * the rows again from the kept presentation; a click on a card goes to the navigation. One static
 * height function serves both the list's fixed height and the delegate's size hints, so painting
 * insets and heights must be changed together.
 */
#include "app/details/group_details_members.h"

#include "app/details/detail_section_expansion.h"
#include "app/details/detail_small_views.h"
#include "app/details/details_localization.h"
#include "kit/coordinator/navigation/navigation.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/file_type_symbol.h"
#include "kit/vocabulary/hex_color.h"
#include "kit/vocabulary/kit_text_context.h"
#include "kit/vocabulary/symbol_icons.h"

#include <QAbstractListModel>
#include <QBoxLayout>
#include <QFontMetricsF>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace zelvo {

namespace {

namespace Colors = DesignTokens::Colors;
namespace Fonts = DesignTokens::Fonts;

using MemberRow = GroupMembersPresentation::DisplayRow;

// Left shift of subgroup headings and cards whose row is marked as indented; the other row kinds
// ignore the mark.
constexpr int memberIndent = 14;
constexpr int memberRowSpacing = 6;
/// A long list scrolls inside its section past this height.
constexpr int membersListMaxHeight = 420;

// The count goes in twice: as the number that selects the plural form, and, widened to 64 bits to
// suit %lld, as the argument to print.
QString membersShowAllText(int count)
{
    return KitTextContext::current().formatPlural(QT_TRANSLATE_N_NOOP("Kit", "显示全部 %lld 项"), count,
                                                  {qint64(count)});
}

QString membersPlaceholderText()
{
    return InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "还没有文件。把卡片拖进来即可。"));
}

QString membersUnsortedText()
{
    return InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "未分阶段"));
}

} // namespace

/// The display rows of the members list as a flat model; replaced whole on every redraw.
class GroupMembersRows final : public QAbstractListModel
{
public:
    enum Role { RowRole = Qt::UserRole + 1, IdentityRole, ShowAllCountRole };
    using QAbstractListModel::QAbstractListModel;

    // The model keeps no presentation, so the item totals its show-all labels need are looked up
    // here while the presentation is at hand. Rows and totals are replaced together and must come
    // from the same presentation.
    void setRows(QList<MemberRow> rows, const GroupMembersPresentation &presentation)
    {
        // The reset brackets the swap so that the view drops its indexes and cached layout and
        // asks for row sizes again, even when the number of rows stays the same.
        beginResetModel();
        m_rows = std::move(rows);
        m_showAllCounts.clear();
        for (const MemberRow &row : m_rows) {
            // The total covers the whole section, not just the hidden part: with 40 items of which
            // a few are shown, the label says 40.
            if (row.kind == MemberRow::Case::ShowAll)
                m_showAllCounts.insert(row.sectionId,
                                       GroupMembersSection::sectionItemCount(presentation, row.sectionId));
        }
        endResetModel();
    }
    // The index is not checked here, so callers must pass 0 to rowCount() - 1. The reference is
    // good only until the next setRows, which replaces the list behind it.
    const MemberRow &row(int index) const { return m_rows.at(index); }
    // Gives 0 for a section without a show-all row, since no other sections are entered in the
    // hash.
    int showAllCount(const QString &sectionId) const { return m_showAllCounts.value(sectionId); }
    // A flat list has no children, so a valid parent answers 0, as Qt requires of list models.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const MemberRow &row = m_rows.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
            return displayText(row);
        // Names are escaped because Qt shows tooltip text that looks like markup as rich text.
        // Headings, show-all rows and the placeholder get no tooltip.
        case Qt::ToolTipRole:
            // The subgroup's full name, since its line cuts it in the middle.
            if (row.kind == MemberRow::Case::SubgroupHead)
                return row.groupName.toHtmlEscaped();
            if (row.kind == MemberRow::Case::Card)
                return row.row.name.toHtmlEscaped();
            return {};
        case IdentityRole:
            return row.identity();
        default:
            return {};
        }
    }

    // Used by the display role and by the painter, so both give the same words. A flat section's
    // subhead would also fall to the unsorted text here, but that row has no height and is not
    // painted.
    QString displayText(const MemberRow &row) const
    {
        switch (row.kind) {
        case MemberRow::Case::Subhead:
            return row.sectionKind.kind == GroupMembersPresentation::SectionKind::Case::Stage
                       ? row.sectionKind.stageName
                       : membersUnsortedText();
        case MemberRow::Case::SubgroupHead:
            return row.groupName;
        case MemberRow::Case::Card:
            return row.row.name;
        case MemberRow::Case::ShowAll:
            return membersShowAllText(showAllCount(row.sectionId));
        case MemberRow::Case::Placeholder:
            return membersPlaceholderText();
        }
        return {};
    }

private:
    QList<MemberRow> m_rows;
    // Item totals by section id, matching m_rows; both are refilled by setRows.
    QHash<QString, int> m_showAllCounts;
};

namespace {

/// Draws each kind of members row as the group details show it.
class GroupMembersRowPainter final : public QStyledItemDelegate
{
public:
    // The view is the parent as well as the source of the row width. The model is borrowed; the
    // section makes it a child of the same view, so it does not go before the view does.
    GroupMembersRowPainter(GroupMembersRows *rows, QListView *view) : QStyledItemDelegate(view), m_rows(rows), m_view(view)
    {
    }

    // Measures with the viewport's width rather than the option's, the same source showRows uses,
    // so the placeholder wraps alike in both.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        return QSize(m_view->viewport()->width(), rowHeight(m_rows->row(index.row()), m_view->viewport()->width()));
    }

    // Wraps the text in a box tall enough not to limit it, at the row width less 10 on either
    // side, then adds 10 above and below, matching the insets in paint. At width 200 the text
    // wraps at 180; if it comes out 34 high, the row is 54. Below width 60 the wrap width stays at
    // 40.
    static int placeholderHeight(int width)
    {
        const QFontMetrics metrics(Fonts::body());
        const QRect text = metrics.boundingRect(QRect(0, 0, std::max(40, width - 20), 10000),
                                                Qt::TextWordWrap | Qt::AlignLeft, membersPlaceholderText());
        return text.height() + 20;
    }

    // Static so that showRows can measure rows before the model has them. Only the placeholder
    // depends on the width. The 12 added to a heading is the 8 above and 4 below that paint takes
    // off again: a caption 14 high makes a row of 26 and leaves 14 for the text.
    static int rowHeight(const MemberRow &row, int width)
    {
        const int caption = QFontMetrics(Fonts::caption()).height();
        switch (row.kind) {
        case MemberRow::Case::Subhead:
            // A flat section has no heading; its row takes no room.
            return row.sectionKind.kind == GroupMembersPresentation::SectionKind::Case::Flat ? 0 : caption + 12;
        case MemberRow::Case::SubgroupHead:
            return caption + 12;
        case MemberRow::Case::Card:
            // Fixed rather than taken from the font. Paint insets a card by 1 at top and bottom,
            // so the hover fill is 24 high and two neighbouring cards stay 2 apart.
            return 26;
        case MemberRow::Case::ShowAll:
            return caption + 10;
        case MemberRow::Case::Placeholder:
            return placeholderHeight(width);
        }
        return 0;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const MemberRow &row = m_rows->row(index.row());
        // The view paints its other rows with the same painter, so font, pen, brush and hints are
        // put back at the end. The cases leave by break, not return, so that restore() is reached.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Symbols are rendered for the device's pixel ratio so that they stay sharp on dense
        // screens; without a device the ratio is 1.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
        QRectF rect = QRectF(option.rect);
        switch (row.kind) {
        case MemberRow::Case::Subhead:
            if (row.sectionKind.kind != GroupMembersPresentation::SectionKind::Case::Flat)
                paintHeading(painter, rect.adjusted(0, 8, 0, -4), row, dpr);
            break;
        case MemberRow::Case::SubgroupHead:
            paintHeading(painter, rect.adjusted(row.indent ? memberIndent : 0, 8, 0, -4), row, dpr);
            break;
        case MemberRow::Case::Card:
            paintCard(painter, rect.adjusted(row.indent ? memberIndent : 0, 1, 0, -1), row, hovered, dpr);
            break;
        case MemberRow::Case::ShowAll:
            painter->setFont(Fonts::caption());
            painter->setPen(Colors::accent().resolved());
            painter->drawText(rect, Qt::AlignCenter, m_rows->displayText(row));
            break;
        case MemberRow::Case::Placeholder: {
            QPainterPath box;
            box.addRoundedRect(rect.adjusted(0, 0, 0, -1), 10, 10);
            painter->fillPath(box, Colors::regionFill().resolved());
            painter->setFont(Fonts::body());
            painter->setPen(Colors::textTertiary().resolved());
            painter->drawText(rect.adjusted(10, 10, -10, -10), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                              membersPlaceholderText());
            break;
        }
        }
        painter->restore();
    }

private:
    // Lays the line out from both ends: the mark pushes x to the right, the count is measured and
    // set at the right edge, and the name gets what is left, cut in its middle. In a stage heading
    // 300 wide with a count 18 wide, x is 14 and the name gets 300 - 18 - 8 - 14 = 260. An
    // unsorted heading has no mark, so its name starts at the left edge.
    void paintHeading(QPainter *painter, QRectF rect, const MemberRow &row, qreal dpr) const
    {
        painter->setFont(Fonts::caption());
        const QColor tertiary = Colors::textTertiary().resolved();
        const QFontMetricsF metrics(Fonts::caption());
        qreal x = rect.left();
        const qreal middle = rect.center().y();
        if (row.kind == MemberRow::Case::SubgroupHead) {
            const QImage symbol = SymbolIcons::render(QStringLiteral("rectangle.3.group"), 12, tertiary, dpr);
            painter->drawImage(QRectF(x, middle - 6, 12, 12), symbol);
            x += 12 + 8;
        } else if (row.sectionKind.kind == GroupMembersPresentation::SectionKind::Case::Stage) {
            // A stage colour that is no readable hex colour draws the tertiary dot.
            const std::optional<QColor> color =
                row.sectionKind.stageColor ? colorFromHexString(*row.sectionKind.stageColor) : std::nullopt;
            painter->setPen(Qt::NoPen);
            painter->setBrush(color.value_or(tertiary));
            painter->drawEllipse(QRectF(x, middle - 3, 6, 6));
            x += 6 + 8;
        }
        const QString count = QString::number(row.count);
        const qreal countWidth = metrics.horizontalAdvance(count);
        // Text is drawn with the pen, which the stage dot has switched off, so it has to be set
        // again before the count and the name.
        painter->setPen(tertiary);
        painter->drawText(QRectF(rect.right() - countWidth, rect.top(), countWidth, rect.height()),
                          Qt::AlignRight | Qt::AlignVCenter, count);
        // Held at 0 because in a very narrow row the mark, gap and count can take more than the
        // whole width.
        const qreal nameWidth = std::max<qreal>(0, rect.right() - countWidth - 8 - x);
        const QString name = m_rows->displayText(row);
        painter->drawText(QRectF(x, rect.top(), nameWidth, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(name, Qt::ElideMiddle, nameWidth));
    }

    void paintCard(QPainter *painter, QRectF rect, const MemberRow &row, bool hovered, qreal dpr) const
    {
        // Filled first so that the symbol and the name lie on top of it.
        if (hovered) {
            QPainterPath box;
            box.addRoundedRect(rect, 6, 6);
            painter->fillPath(box, Colors::regionHoverFill().resolved());
        }
        const QImage symbol = SymbolIcons::render(FileTypeSymbol::name(row.row.name, row.row.fileType), 13,
                                                  Colors::textSecondary().resolved(), dpr);
        const qreal middle = rect.center().y();
        painter->drawImage(QRectF(rect.left() + 6, middle - 6.5, 13, 13), symbol);
        painter->setFont(Fonts::body());
        painter->setPen(Colors::textPrimary().resolved());
        const QFontMetricsF metrics(Fonts::body());
        // The name starts after the 6 inset, the 13 symbol and an 8 gap, and ends 6 before the
        // edge: a card 200 wide leaves it 167.
        const QRectF text = rect.adjusted(6 + 13 + 8, 0, -6, 0);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(row.row.name, Qt::ElideMiddle, text.width()));
    }

    GroupMembersRows *m_rows;
    QListView *m_view;
};

} // namespace

// The navigation must not be null, since activateRow calls it without a check. The list is set up
// first because the folding section takes it as its content.
GroupMembersSection::GroupMembersSection(std::shared_ptr<Navigation> navigation, QWidget *parent)
    : QWidget(parent), m_navigation(std::move(navigation))
{
    Q_ASSERT(m_navigation);
    setObjectName(QStringLiteral("inspector.group.members"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_list = new QListView();
    m_list->setObjectName(QStringLiteral("inspector.group.memberRows"));
    // A Qt view does not own its model, so the list is made the model's parent to tie their
    // lifetimes together.
    m_rows = new GroupMembersRows(m_list);
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new GroupMembersRowPainter(m_rows, m_list));
    // With no selection and no focus, a click acts on a row without leaving it highlighted or
    // moving the keyboard focus into the list.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    // Row heights differ, down to 0 for a flat section's subhead, so scrolling goes by pixels
    // instead of whole rows.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSpacing(0);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { activateRow(index.row()); });

    m_section = new InspectorCollapsibleSection(InspectorDetailSection::GroupMembers, InspectorSectionExpansionStore(),
                                                m_list, this);
    m_count = new QLabel(QStringLiteral("0"), this);
    m_count->setObjectName(QStringLiteral("inspector.group.memberCount"));
    m_count->setFont(Fonts::caption());
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette palette = m_count->palette();
    palette.setColor(QPalette::WindowText, Colors::textTertiary().resolved());
    m_count->setPalette(palette);
    m_section->setAccessory(m_count);
    // The count takes the rest of the header row and sits at its trailing edge.
    m_count->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A box layout sets a stretch factor only for a widget it already holds, so this has to come
    // after setAccessory. A header with another kind of layout is left as it is.
    if (auto *headerRow = qobject_cast<QBoxLayout *>(m_section->header()->layout()))
        headerRow->setStretchFactor(m_count, 1000);
    column->addWidget(m_section);
}

GroupMembersSection::~GroupMembersSection() = default;

int GroupMembersSection::sectionItemCount(const GroupMembersPresentation &presentation, const QString &sectionId)
{
    for (const GroupMembersPresentation::Section &section : presentation.sections) {
        if (section.id == sectionId)
            return int(section.items.size());
    }
    return 0;
}

// The presentation is kept because expanding or collapsing later rebuilds the rows from it without
// asking the caller again.
void GroupMembersSection::showPresentation(GroupMembersPresentation presentation)
{
    m_presentation = std::move(presentation);
    showRows();
}

// Rebuilds from the presentation still held, so a caller changing groups must follow with
// showPresentation for the new one. With nothing expanded, the model reset is spared.
void GroupMembersSection::collapseSections()
{
    if (m_expanded.isEmpty())
        return;
    m_expanded.clear();
    showRows();
}

QStringList GroupMembersSection::rowIdentities() const
{
    QStringList identities;
    for (int i = 0; i < m_rows->rowCount(); ++i)
        identities.append(m_rows->row(i).identity());
    return identities;
}

// Headings and the placeholder are clickable like other rows but do nothing here. A row outside
// the list, such as the -1 of an invalid index, is ignored.
void GroupMembersSection::activateRow(int row)
{
    if (row < 0 || row >= m_rows->rowCount())
        return;
    const MemberRow &shown = m_rows->row(row);
    switch (shown.kind) {
    case MemberRow::Case::Card:
        // A card no longer in the space is left alone by the navigation.
        m_navigation->revealCardOnCanvas(shown.row.id);
        break;
    case MemberRow::Case::ShowAll: {
        // Copied because showRows replaces the model's rows, after which `shown` refers to nothing
        // valid.
        const QString sectionId = shown.sectionId;
        m_expanded.insert(sectionId);
        showRows();
        break;
    }
    default:
        break;
    }
}

void GroupMembersSection::showRows()
{
    m_count->setText(QString::number(m_presentation.memberCount));
    QList<MemberRow> rows = m_presentation.displayRows(m_expanded);
    // The list is as tall as its rows up to a limit, past which it scrolls: the inspector's own column stays short.
    const int width = std::max(m_list->viewport()->width(), 200);
    // The width above is at least 200, so a viewport not yet laid out does not turn the
    // placeholder into a tall, narrow column.
    int height = 0;
    for (const MemberRow &row : rows) {
        height += GroupMembersRowPainter::rowHeight(row, width);
        // Once the limit is passed the exact height no longer matters, so a long group is not
        // measured to its end: with cards alone the loop stops at the 17th, at 442.
        if (height > membersListMaxHeight)
            break;
    }
    // The rows are moved away here, so their heights must be summed before this.
    m_rows->setRows(std::move(rows), m_presentation);
    // Five cards under a flat subhead give 0 + 130 + 2 = 132; a list past the limit is 422 high.
    m_list->setFixedHeight(std::min(height, membersListMaxHeight) + 2);
}

} // namespace zelvo
