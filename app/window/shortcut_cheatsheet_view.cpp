/*
 * Shows the shortcut sheet as a scrim with a centred panel, which holds a header above a scrolling
 * list. The constructor builds the whole widget tree once; later only colours and geometry change,
 * through refreshColors() when the appearance changes and placePanel() when the view is resized or
 * shown. Escape, a left click beside the panel and the close button all end in close(), which
 * merely runs the owner's callback, so removing the view is up to the owner. Row labels carry a
 * role property by which the recolouring finds them again.
 */
#include "app/window/shortcut_cheatsheet_view.h"

#include "app/window/island_close_button.h"
#include "kit/vocabulary/appearance_monitor.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/design_tokens_metrics.h"
#include "kit/vocabulary/kit_text_context.h"
#include "kit/vocabulary/view_style.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace zelvo {
namespace {

namespace C = DesignTokens::Colors;

// Only marked for translation here; the constructor looks the texts up once, so an existing view
// keeps the language it was built in.
constexpr const char *cheatsheetTitleText = QT_TRANSLATE_NOOP("Kit", "快捷键");
constexpr const char *cheatsheetCloseText = QT_TRANSLATE_NOOP("Kit", "关闭");

void setLabelColor(QLabel *label, const QColor &color)
{
    // Starts from the label's own palette so that the other colour roles survive; WindowText is
    // the one QLabel draws its text with.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// The panel: the island's material, tint and hairline behind the header and the list.
class CheatsheetPanel final : public QWidget
{
public:
    // Keeps Qt from filling the background first, so whatever the island leaves unpainted shows
    // the scrim beneath.
    explicit CheatsheetPanel(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        ViewStyle::paintIsland(painter, QRectF(rect()), ViewStyle::islandContainer(), currentAppearance());
    }
};

// The soft hairline under the header.
class CheatsheetDivider final : public QWidget
{
public:
    // placePanel() adds this height as a literal 1; change both together.
    explicit CheatsheetDivider(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), C::hairlineSoft().resolved());
    }
};

// The keys of a row on a rounded region fill.
class CheatsheetKeycap final : public QLabel
{
public:
    CheatsheetKeycap(const QString &keys, QWidget *parent) : QLabel(keys, parent)
    {
        // QLabel would otherwise guess the format, and text that looks like markup would not
        // appear literally.
        setTextFormat(Qt::PlainText);
        setFont(DesignTokens::Fonts::caption());
        const int vertical = int(DesignTokens::Metrics::cheatsheetKeycapPaddingV);
        // The margins enter the label's size hint, so the fill drawn over the whole rect extends
        // past the text on each side.
        setContentsMargins(8, vertical, 8, vertical);
        // Holds the cap at its size hint; the layout can neither stretch nor squeeze it.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(C::regionFill().resolved());
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
        // The base class opens its own painter on this widget, and Qt allows one active painter
        // per device, so this one ends first. The text then lands on top of the fill.
        painter.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

ShortcutCheatsheetView::ShortcutCheatsheetView(QList<ShortcutCheatsheetSection> sections,
                                               std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), m_sections(std::move(sections)), m_onClose(std::move(onClose))
{
    setObjectName(QString::fromLatin1(identifier));
    setAttribute(Qt::WA_TranslucentBackground);
    // Lets the view take keyboard focus, which showEvent() requests so that Escape reaches
    // keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
    const KitTextContext texts = KitTextContext::current();

    m_panel = new CheatsheetPanel(this);
    m_panel->setObjectName(QString::fromLatin1(panelIdentifier));
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(m_panel);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 12);
    m_title = new QLabel(texts.text(cheatsheetTitleText), header);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(DesignTokens::Fonts::panelTitle());
    row->addWidget(m_title);
    row->addStretch(1);
    m_close = new IslandCloseButton(IslandCloseButton::Shape::RoundedSquare, texts.text(cheatsheetCloseText), header);
    row->addWidget(m_close, 0, Qt::AlignVCenter);
    connect(m_close, &QAbstractButton::clicked, this, &ShortcutCheatsheetView::close);
    // Has to remain the first item of the column: placePanel() reads the header's height from
    // itemAt(0).
    column->addWidget(header);
    column->addWidget(new CheatsheetDivider(m_panel));

    m_scroll = new QScrollArea(m_panel);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The list follows the viewport's width, which fits the horizontal scroll bar being switched
    // off.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_list = buildList();
    m_scroll->setWidget(m_list);
    // The island shows through the list (setting the widget turned its own background on).
    m_scroll->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    // Without a monitor the view simply keeps the colours set by the call below.
    if (AppearanceMonitor *monitor = AppearanceMonitor::instance())
        connect(monitor, &AppearanceMonitor::appearanceChanged, this, &ShortcutCheatsheetView::refreshColors);
    refreshColors();
    // Takes the parent's size once. Nothing here tracks later changes of the parent, so its owner
    // has to resize the view; resizeEvent() then places the panel again.
    if (parent)
        setGeometry(parent->rect());
    placePanel();
}

ShortcutCheatsheetView::~ShortcutCheatsheetView() = default;

// Returns a list without a parent; the constructor passes it to the scroll area, which takes
// ownership. The labels are children of the list itself, since layouts are not widgets, and
// refreshColors() searches them there.
QWidget *ShortcutCheatsheetView::buildList()
{
    auto *list = new QWidget;
    auto *blocks = new QVBoxLayout(list);
    blocks->setContentsMargins(16, 16, 16, 16);
    blocks->setSpacing(16);
    for (const ShortcutCheatsheetSection &section : m_sections) {
        auto *block = new QVBoxLayout;
        block->setSpacing(4);
        // Shown as written: no change of case.
        auto *title = new QLabel(section.title, list);
        title->setTextFormat(Qt::PlainText);
        title->setFont(DesignTokens::Fonts::sectionLabel());
        // The role strings are compared literally in refreshColors(); a label with another role
        // would keep its palette there.
        title->setProperty("cheatsheetRole", QStringLiteral("section"));
        block->addWidget(title);
        for (const ShortcutCheatsheetEntry &entry : section.entries) {
            auto *line = new QHBoxLayout;
            auto *what = new QLabel(entry.title, list);
            what->setTextFormat(Qt::PlainText);
            what->setFont(DesignTokens::Fonts::body());
            what->setProperty("cheatsheetRole", QStringLiteral("title"));
            line->addWidget(what);
            // The stretch pushes the keys to the right edge, and the spacing after it keeps a gap
            // of at least 12 when a long title uses up the stretch.
            line->addStretch(1);
            line->addSpacing(12);
            auto *keys = new CheatsheetKeycap(entry.keys, list);
            keys->setProperty("cheatsheetRole", QStringLiteral("keys"));
            line->addWidget(keys, 0, Qt::AlignVCenter);
            block->addLayout(line);
        }
        blocks->addLayout(block);
    }
    // Absorbs spare height, so the sections stay together at the top.
    blocks->addStretch(1);
    return list;
}

void ShortcutCheatsheetView::refreshColors()
{
    // The title sits in the header, outside m_list, so the search below would miss it.
    setLabelColor(m_title, C::textPrimary().resolved());
    for (QLabel *label : m_list->findChildren<QLabel *>()) {
        const QString role = label->property("cheatsheetRole").toString();
        if (role == QLatin1String("section"))
            setLabelColor(label, C::textTertiary().resolved());
        else if (role == QLatin1String("title"))
            setLabelColor(label, C::textPrimary().resolved());
        else if (role == QLatin1String("keys"))
            setLabelColor(label, C::textSecondary().resolved());
    }
    // Scrim, island, divider and keycap fills resolve their colours while painting, so a repaint
    // suffices for them; only label palettes store a colour.
    update();
}

void ShortcutCheatsheetView::placePanel()
{
    // As high as the content up to the limit; beyond it the list scrolls.
    const int width = int(DesignTokens::Metrics::cheatsheetWidth);
    m_panel->setFixedWidth(width);
    // The header plus one pixel of divider. Example with a maximum of 640: header 48 and list 700
    // give chrome 49 and content 749; in a view 500 high the limit is 500, so the panel fills the
    // height and the list scrolls. With a list of 300 the panel is 349 high.
    const int chrome = m_panel->layout()->itemAt(0)->sizeHint().height() + 1;
    const int content = chrome + m_list->sizeHint().height();
    // The inner max stops a very low view from pushing the limit below the header's height.
    const int limit = std::min(int(DesignTokens::Metrics::cheatsheetMaxHeight), std::max(height(), chrome));
    const int panelHeight = std::min(content, limit);
    m_panel->setFixedHeight(panelHeight);
    // In a view narrower than the panel x turns negative, so the panel overhangs equally on both
    // sides.
    m_panel->move((this->width() - width) / 2, (height() - panelHeight) / 2);
}

// Hides QWidget::close(), which is not virtual: a call through a QWidget pointer would close the
// widget without running the callback. The callback runs inside the view's own event handling, so
// an owner that drops the view there needs deleteLater() rather than delete.
void ShortcutCheatsheetView::close()
{
    if (m_onClose)
        m_onClose();
}

void ShortcutCheatsheetView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), C::scrim().resolved());
}

void ShortcutCheatsheetView::mousePressEvent(QMouseEvent *event)
{
    // A click on the dimmed background closes the sheet; the panel takes its own clicks.
    if (event->button() == Qt::LeftButton && !m_panel->geometry().contains(event->position().toPoint())) {
        event->accept();
        close();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ShortcutCheatsheetView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ShortcutCheatsheetView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placePanel();
}

void ShortcutCheatsheetView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Size hints can change once the widgets are polished for showing, so the placement from the
    // constructor is repeated.
    placePanel();
    setFocus(Qt::OtherFocusReason);
}

} // namespace zelvo
