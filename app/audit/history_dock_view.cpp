/*
 * Shows the operation history of a space as a list and turns clicks on its rows into requests. A
 * change in the space schedules a refresh, which takes a new projection, hands its entries to the
 * model and works out where to scroll; the delegate then measures and paints rows straight from
 * the model's entries. Canvas steps and the baseline ask the canvas history to scrub, while landed
 * steps, which have changed files, offer commands through a menu or a double-click. Those commands
 * run as coroutines that the dock does not wait for.
 */
#include "app/audit/history_dock_view.h"

#include "app/audit/audit_widgets.h"
#include "app/window/island_close_button.h"
#include "kit/base/caught_exception.h"
#include "kit/commands/command_registry.h"
#include "kit/commands/command_space.h"
#include "kit/commands/command_unavailable_error.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/database/plan_record.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/vocabulary/appearance_monitor.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/symbol_icons.h"

#include <QHBoxLayout>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <nlohmann/json.hpp>

#include <qcoro/qcorotask.h>

#include <memory>

namespace zelvo {
namespace {

Q_LOGGING_CATEGORY(lcHistoryDock, "audit.historyDock")

using HistoryKey = HistoryDockLocalization::Key;

QString historyText(HistoryKey key)
{
    return HistoryDockLocalization::text(key);
}

// sizeHint and paint both work from these measures. A change made in one of them alone would
// reserve a different height from the one the text needs.
constexpr int rowPadding = 8;
constexpr int sidePadding = 12;
constexpr int symbolColumn = 24;

bool isLandedEntry(const OperationHistoryEntry &entry)
{
    return std::holds_alternative<LandedTimelineStep>(entry.source.value);
}

} // namespace

// Model -----------------------------------------------------------------------------------------------------------

void HistoryEntryModel::setEntries(const QList<OperationHistoryEntry> &entries)
{
    // A reset makes the view drop its row state and lay everything out again, so an equal list is
    // passed over. Refreshes come with every change of the space, including those that leave the
    // history as it was.
    if (entries == m_entries)
        return;
    beginResetModel();
    m_entries = entries;
    endResetModel();
}

// Searches by id because row numbers shift when entries are added or dropped. Gives -1 when the id
// is not in the list.
int HistoryEntryModel::rowOf(const OperationHistoryEntry::ID &id) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].id == id)
            return int(i);
    }
    return -1;
}

int HistoryEntryModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: rows exist under the invalid root index, and an entry has no children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

Qt::ItemFlags HistoryEntryModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Landed rows are not controls.
    return isLandedEntry(entry(index.row())) ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant HistoryEntryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const OperationHistoryEntry &e = entry(index.row());
    // At most one of the two pointers is set. When both are null the entry is the baseline, which
    // is why each role ends with the baseline's text.
    const auto *canvas = std::get_if<CanvasTimelineStep>(&e.source.value);
    const auto *landed = std::get_if<LandedTimelineStep>(&e.source.value);
    switch (role) {
    case Qt::DisplayRole:
        if (canvas)
            return canvas->label;
        if (landed)
            return landed->label;
        return historyText(HistoryKey::Baseline);
    case Qt::ToolTipRole:
        if (canvas)
            return historyText(HistoryDockPresentation::actionDescription(e.isCurrent, e.isRedoable));
        if (landed)
            return historyText(HistoryKey::LandedHelp);
        return historyText(HistoryKey::BaselineBeforeAll);
    case Qt::AccessibleTextRole:
        if (canvas)
            return HistoryDockLocalization::stepAccessibility(canvas->label, e.isCurrent, e.isRedoable);
        if (landed)
            return HistoryDockLocalization::format(HistoryKey::LandedAccessibility, {landed->label, landed->summary});
        return e.isCurrent ? HistoryDockLocalization::format(HistoryKey::BaselineCurrentAccessibility,
                                                             {historyText(HistoryKey::Baseline)})
                           : historyText(HistoryKey::Baseline);
    // A landed row gives no description here, since its accessible text already carries the label,
    // the summary and the note that files were changed.
    case Qt::AccessibleDescriptionRole:
        if (canvas)
            return historyText(HistoryDockPresentation::actionDescription(e.isCurrent, e.isRedoable));
        if (landed)
            return {};
        return historyText(HistoryKey::BaselineHint);
    default:
        return {};
    }
}

// Rows ------------------------------------------------------------------------------------------------------------

HistoryRowDelegate::HistoryRowDelegate(const HistoryEntryModel &model, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model)
{
}

// Gives the time of day in the way the text locale writes it. The formatter is kept and built anew
// when the locale's name changes, because paint needs a time for every canvas and landed row it
// draws and setting up ICU's pattern generator is slow. If ICU cannot serve the locale, Qt's short
// time format is used.
QString HistoryRowDelegate::timeText(const QDateTime &at)
{
    struct Formatter
    {
        QString localeName;
        std::unique_ptr<icu::SimpleDateFormat> format;
    };
    // One formatter for each thread, as an ICU SimpleDateFormat must not be used from several
    // threads at once.
    thread_local Formatter cached;
    const QLocale locale = HistoryDockLocalization::Context::current().locale;
    if (!cached.format || cached.localeName != locale.bcp47Name()) {
        cached.localeName = locale.bcp47Name();
        // ICU functions do nothing when they are given a status that already holds a failure, so a
        // single check after the two calls covers both.
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale icuLocale = icu::Locale::forLanguageTag(cached.localeName.toStdString(), status);
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(icuLocale, status));
        if (U_FAILURE(status) || !generator) {
            cached.format.reset();
            return QLocale(locale).toString(at.toLocalTime().time(), QLocale::ShortFormat);
        }
        // In a skeleton, j stands for the hour as the locale prefers it: five past two in the
        // afternoon comes out as 2:05 PM for American English and as 14:05 for German.
        const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString("jm"), status);
        auto format = std::make_unique<icu::SimpleDateFormat>(pattern, icuLocale, status);
        if (U_FAILURE(status))
            return QLocale(locale).toString(at.toLocalTime().time(), QLocale::ShortFormat);
        cached.format = std::move(format);
    }
    icu::UnicodeString text;
    // ICU counts time in milliseconds since the epoch, as toMSecsSinceEpoch does, and applies the
    // time zone while formatting. The value is therefore not converted to local time first, as it
    // is for the Qt fallback.
    cached.format->format(double(at.toMSecsSinceEpoch()), text);
    // Both classes hold UTF-16. The length is passed because the buffer need not end in a null
    // character.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// Measures the wrapped text and caps it at two lines, the most that paint shows. With a line
// spacing of 18, a text that wraps to three lines would measure about 54 and is cut to 36. Landed
// summaries are set in the caption font and canvas labels in the emphasised body font, whose width
// is the larger need when a step becomes current.
int HistoryRowDelegate::measuredTextHeight(bool landed, const QString &text, int textWidth)
{
    if (landed) {
        const QFontMetrics caption(DesignTokens::Fonts::caption());
        const QRect bound = caption.boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap, text);
        return std::min(bound.height(), 2 * caption.lineSpacing());
    }
    const QFontMetrics body(DesignTokens::Fonts::bodyEmphasis());
    const QRect bound = body.boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap, text);
    return std::min(bound.height(), 2 * body.lineSpacing());
}

// Remembers measured heights, because the view asks for the size of its rows again at each layout
// and wrapping text is the costly part. The key needs all three parts: the same text has another
// height in the other font or at another width.
int HistoryRowDelegate::textHeight(bool landed, const QString &text, int textWidth) const
{
    const HeightKey key{landed, textWidth, text};
    if (const auto kept = m_textHeights.constFind(key); kept != m_textHeights.constEnd())
        return *kept;
    const int height = measuredTextHeight(landed, text, textWidth);
    // A dock dragged wider and narrower measures at many widths: the heights of widths gone by are let go at once.
    if (m_textHeights.size() >= 8192)
        m_textHeights.clear();
    m_textHeights.insert(key, height);
    return height;
}

QSize HistoryRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const OperationHistoryEntry &e = m_model.entry(index.row());
    // A view that has no width yet is measured as 300, and anything narrower than 120 as 120. At
    // 120 the text width below is 120 - 24 - 24 - 8 - 56 = 8, so it stays above zero; at 300 it is
    // 188.
    const int width = std::max(120, option.rect.width() > 0 ? option.rect.width() : 300);
    const QFontMetrics body(DesignTokens::Fonts::bodyEmphasis());
    const QFontMetrics caption(DesignTokens::Fonts::caption());
    const int textWidth = width - 2 * sidePadding - symbolColumn - 8 - 56;
    // The baseline row keeps this single line; canvas and landed rows replace it with the measured
    // height.
    int height = body.lineSpacing();
    if (const auto *canvas = std::get_if<CanvasTimelineStep>(&e.source.value)) {
        height = textHeight(false, canvas->label, textWidth);
    } else if (const auto *landed = std::get_if<LandedTimelineStep>(&e.source.value)) {
        height = body.lineSpacing() + 4 + textHeight(true, landed->summary, textWidth);
        // Gives a landed row with a short summary a minimum height: a caption line, a gap of 4 and
        // the 16 that paint uses for the badge.
        height = std::max(height, caption.lineSpacing() + 4 + 16);
    }
    // One hairline below every row but the last.
    return QSize(width, height + 2 * rowPadding + 1);
}

// Draws the whole row itself without calling the base class, so nothing of the style's own
// selection or focus look appears. The geometry follows sizeHint: the same padding, the same
// symbol column and at most two lines for a canvas label or a landed summary.
void HistoryRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const OperationHistoryEntry &e = m_model.entry(index.row());
    const auto *canvas = std::get_if<CanvasTimelineStep>(&e.source.value);
    const auto *landed = std::get_if<LandedTimelineStep>(&e.source.value);
    // Landed rows do not light up under the pointer, in line with the model, which does not make
    // them selectable.
    const bool hovering = (option.state & QStyle::State_MouseOver) && !landed;
    // The view paints its rows with one painter, so the font, pen and render hint set here have to
    // be undone before the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Leaves out the pixel that sizeHint adds below the padding.
    const QRect rowRect = option.rect.adjusted(0, 0, 0, -1);

    // Background: the current row's soft accent with a bar at its leading edge, else the hover fill.
    const QRectF highlight = QRectF(rowRect).adjusted(8, 0, -8, 0);
    QPainterPath shape;
    shape.addRoundedRect(highlight, 6, 6);
    // A landed entry never gets the accent, even if it is marked current; the mark belongs to the
    // position in the canvas timeline.
    if (e.isCurrent && !landed) {
        painter->fillPath(shape, DesignTokens::Colors::accentSoft().resolved());
        // The clip makes the bar follow the rounded corners of the highlight. Its own save and
        // restore end the clip before the symbol and the text are drawn.
        painter->save();
        painter->setClipPath(shape);
        painter->fillRect(QRectF(highlight.left(), highlight.top(), 2, highlight.height()),
                          DesignTokens::Colors::accent().resolved());
        painter->restore();
    } else if (hovering) {
        painter->fillPath(shape, DesignTokens::Colors::regionHoverFill().resolved());
    }

    const QRect content = rowRect.adjusted(sidePadding, rowPadding, -sidePadding, -rowPadding);
    QString symbol;
    QColor symbolColor;
    if (canvas) {
        symbol = HistoryDockPresentation::symbol(canvas->kind);
        symbolColor = (e.isCurrent ? DesignTokens::Colors::accent()
                       : e.isRedoable ? DesignTokens::Colors::textTertiary()
                                      : DesignTokens::Colors::textSecondary())
                          .resolved();
    } else if (landed) {
        symbol = HistoryDockPresentation::landedSymbol(landed->kind);
        symbolColor = DesignTokens::Colors::warn().resolved();
    } else {
        symbol = QStringLiteral("circle.dashed");
        symbolColor = (e.isCurrent ? DesignTokens::Colors::accent() : DesignTokens::Colors::textSecondary()).resolved();
    }
    const QImage glyph = SymbolIcons::render(symbol, 11, symbolColor, painter->device()->devicePixelRatioF());
    // The image is sized in device pixels and the layout in logical ones: 22 pixels at a ratio of
    // 2 take up 11. The lower bound of 1 keeps the division sound for an unusual ratio.
    const QSizeF glyphSize = QSizeF(glyph.size()) / std::max<qreal>(1, glyph.devicePixelRatio());
    const QFontMetrics bodyMetrics(DesignTokens::Fonts::body());
    // Centred across the symbol column but, in height, on the first text line instead of the row,
    // so the symbol stays beside the start of a label that wraps.
    painter->drawImage(QPointF(content.left() + (symbolColumn - glyphSize.width()) / 2,
                               content.top() + (bodyMetrics.lineSpacing() - glyphSize.height()) / 2),
                       glyph);

    const int textLeft = content.left() + symbolColumn + 8;
    if (landed) {
        // Trailing column: time above the badge.
        const QString time = timeText(landed->performedAt);
        painter->setFont(DesignTokens::Fonts::captionDigits());
        const int timeWidth = QFontMetrics(painter->font()).horizontalAdvance(time);
        QFont badgeFont = DesignTokens::Fonts::chipLabel();
        badgeFont.setLetterSpacing(QFont::AbsoluteSpacing, DesignTokens::Fonts::chipLabelTracking);
        const QString badge = historyText(HistoryKey::LandedBadge);
        const int badgeWidth = QFontMetrics(badgeFont).horizontalAdvance(badge) + 8;
        // Time and badge are both set flush right, and the wider of them decides how much the text
        // gives up: a time of 34 and a badge of 52 reserve 52.
        const int trailing = std::max(timeWidth, badgeWidth);
        painter->setPen(DesignTokens::Colors::textTertiary().resolved());
        painter->drawText(QRect(content.right() - trailing, content.top(), trailing, bodyMetrics.lineSpacing()),
                          Qt::AlignRight | Qt::AlignVCenter, time);
        // QRect::right() is the last pixel inside the rectangle, one less than left plus width.
        // The 1 added here brings the badge to the true right edge of the content.
        const QRectF badgeRect(content.right() - badgeWidth + 1, content.top() + bodyMetrics.lineSpacing() + 4,
                               badgeWidth, 16);
        QPainterPath badgePath;
        badgePath.addRoundedRect(badgeRect, 6, 6);
        painter->fillPath(badgePath, DesignTokens::Colors::regionFill().resolved());
        painter->setPen(QPen(DesignTokens::Colors::hairlineSoft().resolved(), 0.5));
        painter->drawPath(badgePath);
        painter->setFont(badgeFont);
        painter->setPen(DesignTokens::Colors::warn().resolved());
        painter->drawText(badgeRect, Qt::AlignCenter, badge);

        const int textWidth = content.right() - trailing - 8 - textLeft;
        painter->setFont(DesignTokens::Fonts::bodyEmphasis());
        painter->setPen(DesignTokens::Colors::textPrimary().resolved());
        const QFontMetrics emphasis(painter->font());
        painter->drawText(QRect(textLeft, content.top(), textWidth, emphasis.lineSpacing()), Qt::AlignLeft,
                          emphasis.elidedText(landed->label, Qt::ElideRight, textWidth));
        painter->setFont(DesignTokens::Fonts::caption());
        painter->setPen(DesignTokens::Colors::textSecondary().resolved());
        const QFontMetrics caption(painter->font());
        QString summary = landed->summary;
        const QRect summaryBox(textLeft, content.top() + emphasis.lineSpacing() + 4, textWidth,
                               2 * caption.lineSpacing());
        // Two lines at most, cut at the end of the second.
        const QRect needed = caption.boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap, summary);
        if (needed.height() > summaryBox.height()) {
            // The ellipsis is measured together with the text, as it can itself push a word onto a
            // third line. One code unit is dropped per round until two lines are enough, and the
            // test for an empty string ends the loop when the column is too narrow for anything.
            while (!summary.isEmpty()
                   && caption.boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap, summary + QStringLiteral("…"))
                              .height()
                          > summaryBox.height())
                summary.chop(1);
            summary += QStringLiteral("…");
        }
        painter->drawText(summaryBox, Qt::AlignLeft | Qt::TextWordWrap, summary);
    } else {
        // The baseline has no time, so its text may use the full width. For a canvas step with a
        // time 34 wide, 34 + 8 = 42 are taken off.
        int trailing = 0;
        if (canvas) {
            const QString time = timeText(canvas->performedAt);
            painter->setFont(DesignTokens::Fonts::captionDigits());
            trailing = QFontMetrics(painter->font()).horizontalAdvance(time);
            painter->setPen(DesignTokens::Colors::textTertiary().resolved());
            painter->drawText(QRect(content.right() - trailing, content.top(), trailing, bodyMetrics.lineSpacing()),
                              Qt::AlignRight | Qt::AlignVCenter, time);
            trailing += 8;
        }
        // The current step is set in the heavier font, which is also the one sizeHint measures
        // with, so becoming current does not make a row need more height than it has.
        const QFont font = e.isCurrent ? DesignTokens::Fonts::bodyEmphasis() : DesignTokens::Fonts::body();
        const QColor color = (e.isCurrent ? DesignTokens::Colors::textPrimary()
                              : (canvas && e.isRedoable) ? DesignTokens::Colors::textTertiary()
                                                         : DesignTokens::Colors::textSecondary())
                                 .resolved();
        painter->setFont(font);
        painter->setPen(color);
        const QFontMetrics metrics(font);
        const int textWidth = content.right() - trailing - textLeft;
        const QString label = canvas ? canvas->label : historyText(HistoryKey::Baseline);
        // elidedText works on a single line, so it gets the width of two lines less two average
        // characters, as word wrap may leave the first line short. A width of 180 with characters
        // of 7 gives 360 - 14 = 346.
        QString shown = label;
        // Two lines at most; longer labels are cut in the middle.
        if (metrics.boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap, label).height()
            > 2 * metrics.lineSpacing())
            shown = metrics.elidedText(label, Qt::ElideMiddle, textWidth * 2 - metrics.averageCharWidth() * 2);
        painter->drawText(QRect(textLeft, content.top(), textWidth, 2 * metrics.lineSpacing()),
                          Qt::AlignLeft | Qt::TextWordWrap, shown);
    }

    if (index.row() < m_model.rowCount() - 1)
        painter->fillRect(QRectF(rowRect.left() + 12, rowRect.bottom() + 0.5, rowRect.width() - 12, 0.5),
                          DesignTokens::Colors::hairlineSoft().resolved());
    painter->restore();
}

// Dock ------------------------------------------------------------------------------------------------------------

HistoryDockView::HistoryDockView(std::shared_ptr<SessionCoordinator> coordinator, QWidget *parent)
    : QWidget(parent), m_space(std::move(coordinator))
{
    // The coordinator is required, and the rest of the constructor reads from it. The pages and
    // the model are built first, then the dock subscribes to changes, and the first refresh comes
    // last because it uses all of them.
    Q_ASSERT(m_space);
    setObjectName(QStringLiteral("historyDock"));
    setFixedWidth(dockWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 66, 14, 11);
    headerRow->setSpacing(8);
    QLabel *title = makeAuditLabel(historyText(HistoryKey::Title), DesignTokens::Fonts::bodyEmphasis(),
                                   DesignTokens::Colors::textPrimary(), header);
    title->setObjectName(QStringLiteral("historyDock.title"));
    headerRow->addWidget(title, 1);
    auto *close = new IslandCloseButton(IslandCloseButton::Shape::RoundedSquare, historyText(HistoryKey::CloseHelp),
                                        header);
    close->setObjectName(QStringLiteral("historyDock.close"));
    // The dock does not hide itself. It asks through the space's view requests, so the state of
    // the right dock is changed in one place.
    connect(close, &QAbstractButton::clicked, this, [this] { m_space.viewRequests().closeRightDock(); });
    headerRow->addWidget(close);
    column->addWidget(header);
    column->addWidget(makeHairline(DesignTokens::Colors::hairlineSoft(), this));

    auto *bodyHolder = new QWidget(this);
    // Holds the empty page and the list, one of which is visible at a time; refresh picks it.
    m_body = new QStackedLayout(bodyHolder);

    m_empty = new QWidget(bodyHolder);
    m_empty->setObjectName(QStringLiteral("historyDock.empty"));
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(16, 0, 16, 0);
    emptyColumn->setSpacing(12);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(new SymbolGlyph(QStringLiteral("clock.arrow.circlepath"), 34,
                                           DesignTokens::Colors::textTertiary(), QSize(40, 40), m_empty),
                           0, Qt::AlignHCenter);
    QLabel *emptyTitle = makeAuditLabel(historyText(HistoryKey::EmptyTitle), DesignTokens::Fonts::bodyEmphasis(),
                                        DesignTokens::Colors::textPrimary(), m_empty);
    emptyTitle->setAlignment(Qt::AlignHCenter);
    emptyColumn->addWidget(emptyTitle);
    QLabel *emptySubtitle = makeAuditLabel(historyText(HistoryKey::EmptySubtitle), DesignTokens::Fonts::caption(),
                                           DesignTokens::Colors::textSecondary(), m_empty, true);
    emptySubtitle->setAlignment(Qt::AlignHCenter);
    emptyColumn->addWidget(emptySubtitle);
    emptyColumn->addStretch(1);
    m_body->addWidget(m_empty);

    m_model = new HistoryEntryModel(this);
    m_list = new QListView(bodyHolder);
    m_list->setObjectName(QStringLiteral("historyDock.list"));
    m_list->setModel(m_model);
    // The delegate keeps a reference to this model and reads entries from it by row number, so the
    // list must not be given another model or a sorting proxy in between.
    m_list->setItemDelegate(new HistoryRowDelegate(*m_model, m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    // Rows have one or two text lines and landed rows are taller still, so the view has to ask for
    // each row's own size.
    m_list->setUniformItemSizes(false);
    // The highlighted row comes from the entry's isCurrent. A selection would be a second mark
    // that could disagree with it.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setContentsMargins(0, 8, 0, 8);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    connect(m_list, &QListView::clicked, this, &HistoryDockView::activate);
    // The list's own double-click signal depends on the press it saw before; the dock reads the event itself.
    m_list->viewport()->installEventFilter(this);
    m_rowMenuDelay = new QTimer(this);
    m_rowMenuDelay->setSingleShot(true);
    connect(m_rowMenuDelay, &QTimer::timeout, this, [this] {
        // The row is looked up when the delay ends. If the list has become shorter and the row is
        // gone, the index is invalid and no menu opens.
        const QModelIndex index = m_model->index(m_rowMenuRow, 0);
        if (index.isValid())
            showLandedMenu(m_rowMenuRow, m_list->viewport()->mapToGlobal(m_list->visualRect(index).bottomLeft()));
    });
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // A context menu opens at the pointer without the delay of a click. On a canvas step or the
    // baseline there are no landed actions, so nothing is shown.
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex index = m_list->indexAt(at);
        if (index.isValid())
            showLandedMenu(index.row(), m_list->viewport()->mapToGlobal(at));
    });
    m_body->addWidget(m_list);
    column->addWidget(bodyHolder, 1);

    m_space.onChanged(this, [this] { scheduleRefresh(); });
    if (AppearanceMonitor *monitor = AppearanceMonitor::instance())
        connect(monitor, &AppearanceMonitor::appearanceChanged, this, [this] { update(); });
    refresh();
}

HistoryDockView::~HistoryDockView() = default;

bool HistoryDockView::showsEmptyState() const
{
    return m_body->currentWidget() == m_empty;
}

void HistoryDockView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), DesignTokens::Colors::panelBackground().resolved());
    painter.fillRect(QRectF(0, 0, 0.5, height()), DesignTokens::Colors::hairline().resolved());
}

void HistoryDockView::scheduleRefresh()
{
    scheduleCoalescedRefresh(this, m_refreshPending, [this] { refresh(); });
}

void HistoryDockView::refresh()
{
    // Cleared before the space is read, so that a change arriving from here on can schedule
    // another refresh.
    m_refreshPending = false;
    const OperationHistoryProjection projection = m_space.operationHistory();
    m_body->setCurrentWidget(projection.hasOperations ? static_cast<QWidget *>(m_list) : m_empty);
    m_model->setEntries(projection.entries);
    m_list->viewport()->update();
    const CanvasHistory &history = m_space.history();
    const HistoryDockPresentation::ScrollTarget target = HistoryDockPresentation::scrollTarget(
        projection.entries, history.canvasTimeline().size(), history.canvasTimelineCurrentIndex());
    // Scrolls when the target has moved and otherwise leaves the list where the user put it. The
    // first refresh has no earlier target to compare with; showEvent takes care of the position on
    // opening.
    if (m_lastTarget && *m_lastTarget != target && projection.hasOperations) {
        m_lastTarget = target;
        // Waits for the event loop so that the view can take in the model's reset before it is
        // asked to scroll. The dock is the context object, so the call is dropped if the dock is
        // gone by then.
        QTimer::singleShot(0, this, [this] { scrollToTarget(false); });
        return;
    }
    m_lastTarget = target;
}

void HistoryDockView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // On appearing: the newest rows at the bottom, or the current step centred when the canvas stands earlier.
    QTimer::singleShot(0, this, [this] {
        if (m_lastTarget && !m_lastTarget->atLatest)
            scrollToTarget(true);
        else
            m_list->scrollToBottom();
    });
}

// Brings the target into view. refresh passes false, which goes to the bottom for the latest step
// and otherwise scrolls just as far as needed; showEvent passes true to centre an earlier step.
void HistoryDockView::scrollToTarget(bool centred)
{
    if (!m_lastTarget)
        return;
    if (m_lastTarget->atLatest && !centred) {
        m_list->scrollToBottom();
        return;
    }
    // The target is kept as an id and its row is found now, since the scroll runs later than the
    // refresh that chose it.
    const int row = m_model->rowOf(m_lastTarget->id);
    if (row < 0)
        return;
    m_list->scrollTo(m_model->index(row), centred ? QAbstractItemView::PositionAtCenter
                                                  : QAbstractItemView::EnsureVisible);
}

// Sorts a click by the kind of entry. Baseline and canvas rows act at once through the canvas
// history, whereas a landed row starts a delay that ends in its menu.
void HistoryDockView::activate(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    const OperationHistoryEntry &entry = m_model->entry(index.row());
    if (std::holds_alternative<OperationHistoryEntry::Source::Baseline>(entry.source.value)) {
        // nullopt stands for the state before the first canvas step, which has no index of its
        // own.
        m_space.history().requestCanvasTimelineScrub(std::nullopt);
        return;
    }
    // A canvas step without an index cannot be scrubbed to. It falls through to the delay below,
    // where landedMenu finds no actions for it and no menu opens.
    if (std::holds_alternative<CanvasTimelineStep>(entry.source.value) && entry.canvasIndex) {
        m_space.history().requestCanvasTimelineScrub(qint64(*entry.canvasIndex));
        return;
    }
    // A landed row: its actions open under it, so that a click never changes files by itself; a second click
    // within the double-click time runs the first of them instead.
    m_rowMenuRow = index.row();
    // The delay lasts as long as a second click may still make a double-click. With an interval of
    // 400 ms, a second press after 250 ms stops it in activateTwice; without one the menu opens at
    // 400 ms. Starting it again for another row replaces the waiting one.
    m_rowMenuDelay->start(QApplication::doubleClickInterval());
}

bool HistoryDockView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex index = m_list->indexAt(mouse->position().toPoint());
        if (index.isValid() && mouse->button() == Qt::LeftButton
            && std::holds_alternative<LandedTimelineStep>(m_model->entry(index.row()).source.value)) {
            // The event ends here for a landed row, so the list does not handle the same press
            // too. Double-clicks on other rows, or with another button, go on as usual.
            activateTwice(index);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HistoryDockView::activateTwice(const QModelIndex &index)
{
    // Stopped before anything else, or the menu of the first click would still open after the
    // action has run.
    m_rowMenuDelay->stop();
    if (!index.isValid())
        return;
    const QList<HistoryDockPresentation::LandedAction> actions = landedActions(index.row());
    // Uses the same condition that enables the menu's items, so a double-click cannot start what
    // the menu would show greyed out. The action run is the one the menu lists first.
    if (!actions.isEmpty() && m_space.audit().canUndoPlanNow())
        runLandedAction(actions.first());
}

// Works out the actions at the moment of the call from the current undo stack and landed timeline;
// nothing is stored, so an action disappears once its plan can no longer be undone. A row out of
// range or of another kind gives an empty list.
QList<HistoryDockPresentation::LandedAction> HistoryDockView::landedActions(int row) const
{
    if (row < 0 || row >= m_model->rowCount())
        return {};
    const auto *landed = std::get_if<LandedTimelineStep>(&m_model->entry(row).source.value);
    if (!landed)
        return {};
    QSet<QString> undoable;
    for (const PlanRecord &plan : m_space.audit().undoableApplyStack())
        undoable.insert(plan.id);
    return HistoryDockPresentation::landedActions(*landed, m_space.audit().landedTimeline(), undoable);
}

// Builds the menu without showing it and gives null when the row has no actions. The menu is also
// a child of the dock, so the caller has to destroy or release it while the dock is alive.
std::unique_ptr<QMenu> HistoryDockView::landedMenu(int row)
{
    const QList<HistoryDockPresentation::LandedAction> actions = landedActions(row);
    if (actions.isEmpty())
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("historyDock.rowMenu"));
    // The same conditions as Undo of an applied plan: the space takes changes, no result page is open and no
    // plan runs.
    const bool mayRun = m_space.audit().canUndoPlanNow();
    for (const HistoryDockPresentation::LandedAction &action : actions) {
        QAction *item = menu->addAction(action.title());
        item->setObjectName(QStringLiteral("historyDock.rowMenu.") + action.commandId());
        item->setEnabled(mayRun);
        // The action is captured by value, because the list it comes from ends with this function
        // while the menu lives on.
        connect(item, &QAction::triggered, this, [this, action] { runLandedAction(action); });
    }
    return menu;
}

void HistoryDockView::showLandedMenu(int row, const QPoint &globalPosition)
{
    std::unique_ptr<QMenu> menu = landedMenu(row);
    if (!menu)
        return;
    // popup returns while the menu is still open. The unique_ptr would delete it at the end of
    // this function, so ownership passes to the menu itself, which is deleted when it closes.
    QMenu *shown = menu.release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(globalPosition);
}

// Starts the action's command with the plan's id as its argument and returns without waiting for
// the result. Failures are logged and do not reach the caller, which is a signal handler or the
// event filter.
void HistoryDockView::runLandedAction(const HistoryDockPresentation::LandedAction &action)
{
    const CommandSpec *command = spaceCommandRegistry().find(action.commandId());
    Q_ASSERT_X(command, "HistoryDockView::runLandedAction", "the row's actions name registered commands");
    // The assertion above stops a debug build; in a release build an unregistered command is
    // passed over here.
    if (!command || !m_space)
        return;
    // The plan's run is left to finish on its own; the history and the notices show how it went.
    auto target = std::make_shared<CommandSpace>(*m_space.coordinator());
    try {
        QCoro::Task<nlohmann::json> started =
            CommandRegistry::start(*command, *target, nlohmann::json{{"plan", action.planId.toStdString()}});
        // The lambda captures nothing and takes all it needs as parameters. Parameters are kept in
        // the coroutine's frame, whereas captures would live in the temporary lambda, which is
        // gone while the command is still running.
        [](std::shared_ptr<CommandSpace> keep, QCoro::Task<nlohmann::json> running, QString id) -> QCoro::Task<> {
            // Nobody awaits this task, so an exception from the run has to be caught and logged
            // inside it.
            try {
                co_await running;
            } catch (...) {
                logCaughtException(lcHistoryDock(), "HistoryDockView", id);
            }
            // The parameter exists to hold the CommandSpace, which the command was given by
            // reference, until the run has ended.
            Q_UNUSED(keep);
        }(target, std::move(started), action.commandId());
    } catch (const CommandUnavailableError &refused) {
        // A refusal by start is an expected outcome, since conditions may have changed after the
        // menu was opened. It is logged as information, while other exceptions take the general
        // path below.
        qCInfo(lcHistoryDock).noquote() << "[HistoryDockView]" << action.commandId() << "refused:" << refused.reason();
    } catch (...) {
        logCaughtException(lcHistoryDock(), "HistoryDockView", action.commandId());
    }
}

} // namespace zelvo
