/*
 * Draws the inspector's idle page from the coordinator's current snapshot. The constructor builds
 * the fixed parts once and runs the first refresh; later changes of the space or of the appearance
 * only schedule another. A refresh rewrites the labels and button states each time, but hands the
 * list new rows only when they differ from those shown. The list calls back for its row widgets
 * when it needs them, so each is built from m_rows and the hovered id as they stand at that
 * moment.
 */
#include "app/organize/overview_view.h"

#include "app/organize/organize_row_list.h"
#include "app/organize/symbol_design_button.h"
#include "app/widgets/panel_widgets.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/navigation/navigation.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/vocabulary/appearance_monitor.h"
#include "kit/vocabulary/design_tokens.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zelvo {
namespace {

namespace OverviewColors = DesignTokens::Colors;
namespace OverviewFonts = DesignTokens::Fonts;

// Carries the group's id on the row's button, so that the event filter and the hover fill can tell
// rows apart without keeping pointers to widgets that exist only for a while.
const char *const overviewGroupIdProperty = "zelvoOverviewGroupId";
/// How many group rows ahead of the view one turn builds.
constexpr int overviewRowsAheadPerTurn = 6;

QString overviewPhrase(const char *source)
{
    return InspectorLocalization::phrase(source);
}

/// A colour at a fraction of its own opacity, in both looks.
DynamicColor overviewFaded(const DynamicColor &color, qreal factor)
{
    // Scales the alpha instead of replacing it: an alpha of 0.08 with a factor of 0.5 ends at
    // about 0.04, the hue unchanged.
    QColor light = color.light();
    QColor dark = color.dark();
    light.setAlphaF(light.alphaF() * factor);
    dark.setAlphaF(dark.alphaF() * factor);
    return DynamicColor(light, dark);
}

/// The summary as rich text we wrote ourselves: the body text with the file count in the hero figures.
QString overviewSummaryHtml(const OverviewSummary &summary)
{
    const QFont &hero = OverviewFonts::numHero();
    // The label is set to rich text, so even a summary without an emphasised range has to be
    // escaped.
    if (summary.emphasisStart < 0)
        return summary.text.toHtmlEscaped();
    const QString before = summary.text.left(summary.emphasisStart);
    const QString figure = summary.text.mid(summary.emphasisStart, summary.emphasisLength);
    const QString after = summary.text.mid(summary.emphasisStart + summary.emphasisLength);
    // pixelSize() is -1 for a font that was set in points; the point size then stands in, its
    // fraction dropped.
    const int pixels = hero.pixelSize() > 0 ? hero.pixelSize() : int(hero.pointSizeF());
    // The three pieces are escaped one by one, which leaves the span as the only markup. Its
    // colour is resolved into the text here, so a change of appearance shows only once the text is
    // written again.
    return before.toHtmlEscaped()
           + QStringLiteral("<span style=\"font-size:%1px; font-weight:%2; color:%3;\">%4</span>")
                 .arg(pixels)
                 .arg(hero.weight() >= QFont::DemiBold ? 600 : 400)
                 .arg(OverviewColors::textPrimary().resolved().name(QColor::HexArgb), figure.toHtmlEscaped())
           + after.toHtmlEscaped();
}

// Gives `content` side margins of its own, because the page's column has none: labels stand at 14
// while the list starts at 10. The box becomes the content's parent, so hiding the box hides both.
QWidget *overviewInset(QWidget *content, int left, int right, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(left, 0, right, 0);
    row->setSpacing(0);
    content->setParent(box);
    row->addWidget(content);
    return box;
}

} // namespace

OverviewView::OverviewView(std::shared_ptr<SessionCoordinator> coordinator, QWidget *parent)
    : QWidget(parent), m_space(std::move(coordinator))
{
    Q_ASSERT(m_space);
    setObjectName(QString::fromLatin1(identifier));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 14, 0, 14);
    column->setSpacing(12);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("inspector.overview.summary"));
    m_summary->setTextFormat(Qt::RichText);
    m_summary->setFont(OverviewFonts::body());
    setAuditLabelColor(m_summary, OverviewColors::textSecondary());
    column->addWidget(overviewInset(m_summary, 14, 14, this));

    m_ungrouped = makeAuditLabel(QString(), OverviewFonts::captionDigits(), OverviewColors::textTertiary(), this);
    m_ungrouped->setObjectName(QStringLiteral("inspector.overview.ungrouped"));
    column->addWidget(overviewInset(m_ungrouped, 14, 14, this));

    // The group rows: only those in view exist as widgets. Their hover fill reaches 4 beyond the name on the left.
    m_list = new OrganizeRowList(
        [this](int row, QWidget *rowParent) { return groupRow(m_rows.at(row), row == 0, rowParent); },
        [](int row) { return row == 0 ? QStringLiteral("first") : QStringLiteral("next"); }, this);
    m_list->setObjectName(QStringLiteral("inspector.overview.rows"));
    // The page shows as a space opens, in the turn that paints the space's first frame: the rows in view come at once,
    // those ahead of the view a few a turn after it.
    m_list->setRowsAheadPerTurn(overviewRowsAheadPerTurn);
    // 10 here plus the left margin of 4 inside each row's button puts the names at 14, in line
    // with the labels above.
    m_rowsBox = overviewInset(m_list, 10, 14, this);
    column->addWidget(m_rowsBox);

    // The footer: the start of smart organize, the move review, and what this page becomes while organizing.
    auto *footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("inspector.overview.footer"));
    auto *footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(14, 0, 14, 0);
    footerColumn->setSpacing(8);
    footerColumn->addWidget(makeHairline(OverviewColors::hairlineSoft(), footer));
    m_start = new SymbolDesignButton(QStringLiteral("wand.and.stars"), overviewPhrase(QT_TRANSLATE_NOOP("Kit", "开始整理")),
                                     34, footer);
    m_start->setObjectName(QStringLiteral("inspector.overview.start"));
    connect(m_start, &QAbstractButton::clicked, this, [this] { m_space.coordinator()->runSmartOrganizeTool(); });
    footerColumn->addWidget(m_start);
    auto *review = new PlainRowButton(footer);
    review->setObjectName(QStringLiteral("inspector.overview.review"));
    review->setFixedHeight(28);
    review->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    review->row()->setSpacing(4);
    // This stretch and the one after the text keep the glyph and the words centred together,
    // however wide the button grows.
    review->row()->addStretch(1);
    review->row()->addWidget(
        new SymbolGlyph(QStringLiteral("shippingbox"), 12, OverviewColors::textSecondary(), QSize(14, 14), review));
    m_reviewText = makeAuditLabel(overviewPhrase(QT_TRANSLATE_NOOP("Kit", "审阅并移动…")), OverviewFonts::body(),
                                  OverviewColors::textSecondary(), review);
    // The label lies over the button; with mouse events passing through it, a click on the words
    // reaches the button.
    m_reviewText->setAttribute(Qt::WA_TransparentForMouseEvents);
    review->row()->addWidget(m_reviewText);
    review->row()->addStretch(1);
    // The words are in a child label, so the button is given them as its own accessible name.
    review->setAccessibleName(m_reviewText->text());
    connect(review, &QAbstractButton::clicked, this, [this] { m_space.audit().openAuditSession(); });
    m_review = review;
    footerColumn->addWidget(review);
    QLabel *note = makeAuditLabel(overviewPhrase(QT_TRANSLATE_NOOP("Kit", "整理时这里变成审阅栏")),
                                  OverviewFonts::caption(), OverviewColors::textTertiary(), footer);
    note->setObjectName(QStringLiteral("inspector.overview.note"));
    note->setAlignment(Qt::AlignHCenter);
    footerColumn->addWidget(note, 0, Qt::AlignHCenter);
    column->addWidget(footer);

    m_space.onChanged(this, [this] { scheduleRefresh(); });
    if (AppearanceMonitor *monitor = AppearanceMonitor::instance()) {
        connect(monitor, &AppearanceMonitor::appearanceChanged, this, [this] {
            // The rows' and labels' colours are resolved when they are made: make them again.
            m_rows.clear();
            scheduleRefresh();
        });
    }
    // Run directly and not scheduled, so the page has its texts, rows and button states by the
    // time the constructor returns.
    refresh();
}

OverviewView::~OverviewView() = default;

void OverviewView::scheduleRefresh()
{
    scheduleCoalescedRefresh(this, m_refreshPending, [this] { refresh(); });
}

void OverviewView::refresh()
{
    // Reset before anything is read, so that a change arriving during the rest of this method can
    // schedule a refresh of its own.
    m_refreshPending = false;
    using Key = InspectorLocalization::Key;
    const CanvasSnapshot &snapshot = m_space.publisher().snapshot();
    // Worked out once per publication (on a worker, for a space that opened prepared): a refresh for any other
    // change of the space does not go over every card again. Held shared, so that a publication made while the
    // view refreshes cannot free the sections under it.
    const std::shared_ptr<const GroupHierarchy::OverviewSections> shared = m_space.publisher().sharedOverviewSections();
    const GroupHierarchy::OverviewSections &sections = *shared;

    // The group count is taken from the snapshot's whole list, while the rows leave out the
    // children of containers, so it can be larger than the number of rows.
    const OverviewSummary summary =
        OverviewRows::attributedOverviewSummary(snapshot.cards.size(), snapshot.groups.size());
    m_summary->setText(overviewSummaryHtml(summary));
    m_summary->setAccessibleName(summary.text);
    // Set again on each refresh because the label holds a resolved colour, which goes stale when
    // the appearance changes.
    setAuditLabelColor(m_summary, OverviewColors::textSecondary());
    m_ungrouped->setVisible(sections.ungroupedCount >= 1);
    m_ungrouped->setText(InspectorLocalization::text(Key::UngroupedSummary, {qint64(sections.ungroupedCount)}));

    QList<OverviewRow> rows = OverviewRows::rows(sections);
    // The count is compared as well because the appearance handler empties m_rows but not the
    // list. If the space has no groups by then, both row lists are empty and equal, and only 0
    // against, say, 5 rows still in the list brings the update.
    if (rows != m_rows || m_list->count() != rows.size()) {
        // Replaced before setRows(), since the list's callbacks read m_rows by index: the names
        // here, the whole row when a widget is built.
        m_rows = std::move(rows);
        m_list->setRows(int(m_rows.size()), [this](int row) { return m_rows.at(row).name; });
        // The hovered id outlives the row widgets. It is kept while its group is still listed, so
        // that a rebuilt row comes up with its fill, and dropped once the group is gone.
        if (m_hoveredGroupId && std::none_of(m_rows.cbegin(), m_rows.cend(), [this](const OverviewRow &row) {
                return row.id == *m_hoveredGroupId;
            }))
            m_hoveredGroupId.reset();
    }
    // Hides the box and not just the list, so that the column leaves no spacing of 12 for an empty
    // section.
    m_rowsBox->setVisible(!m_rows.isEmpty());

    // Starting waits for an action in flight and for a space that takes changes; the refusal says why.
    const ActionAvailability order = m_space.editGate().orderChangeAvailability();
    m_start->setEnabled(!m_space.hasActionInFlight() && order.isAvailable());
    // The tooltip looks at the order check alone: when only an action in flight blocks the button
    // and there is no reason to give, it shows the button's own text.
    m_start->setToolTip(order.reason().value_or(m_start->text()).toHtmlEscaped());

    const bool canReview = m_space.audit().canOpenAuditSession();
    // Without groups the review button disappears; when there are groups but the audit cannot
    // open, it stays in place, disabled and paler.
    m_review->setVisible(!m_rows.isEmpty());
    m_review->setEnabled(canReview);
    m_review->setToolTip(
        order.reason()
            .value_or(overviewPhrase(QT_TRANSLATE_NOOP("Kit", "给各组选文件夹并移动文件（先预览再执行）")))
            .toHtmlEscaped());
    setAuditLabelColor(m_reviewText, canReview ? OverviewColors::textSecondary() : OverviewColors::textTertiary());
    // m_review is declared as a plain QAbstractButton. The cast holds because the constructor is
    // the only place that assigns it, with a PlainRowButton; another kind of button there would
    // break this line.
    static_cast<PlainRowButton *>(m_review)
        ->setFill(canReview ? OverviewColors::regionFill() : overviewFaded(OverviewColors::regionFill(), 0.5), 9);
}

// Builds the widget of one row when the list asks for it. All rows but the first carry a hairline
// on top and so differ in height from it, a difference the constructor passes to the list as
// "first" and "next".
QWidget *OverviewView::groupRow(const OverviewRow &row, bool first, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    widget->setObjectName(QStringLiteral("inspector.overview.row"));
    auto *column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!first)
        column->addWidget(makeHairline(OverviewColors::hairlineSoft(), widget));
    auto *line = new QHBoxLayout();
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);

    auto *locate = new PlainRowButton(widget);
    locate->setObjectName(QStringLiteral("inspector.overview.group"));
    locate->setProperty(overviewGroupIdProperty, row.id);
    locate->row()->setContentsMargins(4, 8, 4, 8);
    locate->row()->setSpacing(8);
    auto *name = new ElidedLabel(row.name, Qt::ElideRight, locate);
    name->setObjectName(QStringLiteral("inspector.overview.group.name"));
    name->setFont(OverviewFonts::body());
    setAuditLabelColor(name, OverviewColors::textPrimary());
    // Name and count both let the mouse through, so the button beneath them gets the click
    // wherever the pointer stands on it.
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    locate->row()->addWidget(name, 1);
    QLabel *count = makeAuditLabel(QString::number(row.count), OverviewFonts::captionDigits(),
                                   OverviewColors::textTertiary(), locate);
    count->setObjectName(QStringLiteral("inspector.overview.group.count"));
    count->setAttribute(Qt::WA_TransparentForMouseEvents);
    locate->row()->addWidget(count);
    locate->setToolTip(overviewPhrase(QT_TRANSLATE_NOOP("Kit", "在画布上找到此组")).toHtmlEscaped());
    locate->setAccessibleName(InspectorLocalization::text(InspectorLocalization::Key::LocateGroupAccessibilityLabel,
                                                          {row.name, qint64(row.count)}));
    locate->setAccessibleDescription(overviewPhrase(QT_TRANSLATE_NOOP("Kit", "把此组移到画布中央")));
    // setHoveredGroupId() reaches only buttons that exist, so a row built while its group is
    // already marked takes its fill here. Without a hovered id the comparison is false.
    if (m_hoveredGroupId == row.id)
        locate->setFill(OverviewColors::regionHoverFill(), 6);
    locate->installEventFilter(this);
    // The lambda copies the id, because `row` refers to an element of m_rows, which a later
    // refresh replaces.
    connect(locate, &QAbstractButton::clicked, this, [this, id = row.id] { m_space.navigation().revealGroup(id); });
    line->addWidget(locate, 0);
    // The stretch takes the spare width: the button stays as wide as its name and count need, and
    // the destination moves to the trailing edge.
    line->addStretch(1);

    if (const std::optional<QString> dest = OverviewRows::destinationText(row)) {
        auto *destination = new ElidedLabel(*dest, Qt::ElideMiddle, widget);
        destination->setObjectName(QStringLiteral("inspector.overview.group.dest"));
        destination->setFont(OverviewFonts::caption());
        setAuditLabelColor(destination, OverviewColors::textSecondary());
        line->addWidget(destination, 0);
    }
    // The line was made without a parent; adding it to the column gives it its owner.
    column->addLayout(line);
    return widget;
}

// Moves the hover mark to another group, or removes it for nullopt. It goes over the row buttons
// that exist now, filling the one whose id matches and clearing the others; rows made later take
// the mark in groupRow().
void OverviewView::setHoveredGroupId(std::optional<QString> id)
{
    if (id == m_hoveredGroupId)
        return;
    m_hoveredGroupId = std::move(id);
    for (PlainRowButton *button : m_list->findChildren<PlainRowButton *>(QStringLiteral("inspector.overview.group"))) {
        const bool hovered = m_hoveredGroupId && button->property(overviewGroupIdProperty).toString() == *m_hoveredGroupId;
        button->setFill(hovered ? std::optional(OverviewColors::regionHoverFill()) : std::nullopt, 6);
    }
}

// Follows the pointer over the row buttons, which groupRow() puts under this filter. Objects
// without the id property are ignored, and the event is passed on, so the button still handles it
// itself.
bool OverviewView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        const QVariant id = watched->property(overviewGroupIdProperty);
        if (id.isValid()) {
            if (event->type() == QEvent::Enter)
                setHoveredGroupId(id.toString());
            // Leaving clears only this row's mark: moving straight onto the next row keeps that one's.
            else if (m_hoveredGroupId == id.toString())
                setHoveredGroupId(std::nullopt);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void OverviewView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Done on showing and not in the constructor, because the page may be placed inside its scroll
    // area only after it was made. It runs again each time the page is shown.
    followEnclosingScroll(m_list);
}

} // namespace zelvo
