/*
 * Small widgets for the file detail: a wrapping plain-text label, a disclosure header, a foldable
 * section and a row of tag chips. A click on the header reaches the section's toggle, which flips
 * the flag, saves it, hands it back to the header and shows or hides the content. The header never
 * flips itself; it only draws and announces the state it is given. Chips work likewise: a remove
 * button reports its tag to the callback, and the chips change only when setTags is called with a
 * new list.
 */
#include "app/details/detail_small_views.h"

#include "app/audit/audit_widgets.h"
#include "app/details/details_localization.h"
#include "app/window/flow_layout.h"
#include "kit/vocabulary/design_tokens.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <mutex>

namespace zelvo {

namespace {

namespace SmallColors = DesignTokens::Colors;
namespace SmallFonts = DesignTokens::Fonts;

// The chevron is painted in this strip at the left edge. The row's left margin of 12 + 6 = 18
// pixels keeps the title clear of it.
constexpr int disclosureChevronBox = 12;
constexpr int disclosureMinimumHeight = 28;

/// A disclosure row is one button for assistive technology: its title as the name, the open or folded state as the
/// value and as the expanded/collapsed state, and what a press does as the hint.
class DisclosureButtonAccessible final : public QAccessibleWidget
{
public:
    explicit DisclosureButtonAccessible(IslandDisclosureButton *button) : QAccessibleWidget(button, QAccessible::Button)
    {
        // Objects connected to this signal are reported to assistive technology as controlled by
        // the button; the section connects its toggle to it.
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Value: return button()->accessibilityValue();
        case QAccessible::Description:
        case QAccessible::Help: return button()->accessibilityHint();
        default: return QAccessibleWidget::text(kind);
        }
    }
    // Read from the button at each query, so exactly one of expanded and collapsed is set and
    // neither can go stale.
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = button()->isExpanded();
        s.collapsed = !button()->isExpanded();
        return s;
    }
    QStringList actionNames() const override { return {QAccessibleActionInterface::pressAction()}; }
    // Goes through click(), so an assistive press emits clicked and folds the section just as the
    // mouse does. Other action names are ignored.
    void doAction(const QString &name) override
    {
        if (name == QAccessibleActionInterface::pressAction())
            button()->click();
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    IslandDisclosureButton *button() const { return static_cast<IslandDisclosureButton *>(widget()); }
};

// Qt passes the class name from the meta-object, which includes the namespace. The cast relies on
// that match, and null leaves other objects to the other factories.
QAccessibleInterface *disclosureAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("zelvo::IslandDisclosureButton"))
        return new DisclosureButtonAccessible(static_cast<IslandDisclosureButton *>(object));
    return nullptr;
}

void installDisclosureAccessibility()
{
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(&disclosureAccessibleFactory); });
}

/// One tag: its text and a remove button on a capsule.
class TagChip final : public QWidget
{
public:
    TagChip(const QString &tag, std::function<void(const QString &)> onRemove, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("inspector.detail.tag"));
        // Escaped because a tooltip may take its text for markup; a tag holding angle brackets
        // then shows as written.
        setToolTip(tag.toHtmlEscaped());
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 4, 8, 4);
        row->setSpacing(4);
        auto *text = new ElidedLabel(tag, Qt::ElideMiddle, this);
        text->setFont(SmallFonts::caption());
        text->setTextFormat(Qt::PlainText);
        // The flow layout never gives a chip more than the line; the text gives way, the button keeps its size.
        text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        row->addWidget(text, 1);
        auto *remove = new QToolButton(this);
        remove->setObjectName(QStringLiteral("remove"));
        remove->setAutoRaise(true);
        remove->setText(QStringLiteral("✕"));
        remove->setFont(SmallFonts::caption());
        remove->setCursor(Qt::PointingHandCursor);
        // The visible text is the same cross on each chip, so the tag serves as the name that
        // tells the buttons apart.
        remove->setAccessibleName(tag);
        remove->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The lambda holds its own copies of the tag and the callback, so it doesn't depend on the
        // constructor's references. The callback must not be empty, since calling an empty
        // std::function throws.
        connect(remove, &QToolButton::clicked, this, [tag, onRemove] { onRemove(tag); });
        row->addWidget(remove);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        const QRectF area = QRectF(rect());
        // A radius of half the height makes round ends: a chip 24 high gets a radius of 12.
        capsule.addRoundedRect(area, area.height() / 2, area.height() / 2);
        painter.fillPath(capsule, SmallColors::regionFill().resolved());
    }
};

/// Lays the text out at `width`, breaking inside a word only where a word alone does not fit; the height it takes.
qreal smallViewsLayOut(QTextLayout &layout, qreal width, qreal lineSpacing)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Margins can leave a width of zero or less; a line still gets at least one pixel.
        line.setLineWidth(std::max<qreal>(1, width));
        line.setPosition(QPointF(0, y));
        y += line.height() + lineSpacing;
    }
    layout.endLayout();
    // The loop adds spacing after the last line too, so it is taken off here. Three lines of 16
    // with spacing 4 end at y = 60 and give 56. With no lines the result is 0, not a negative
    // spacing.
    return layout.lineCount() > 0 ? y - lineSpacing : 0;
}

} // namespace

// Plain text suits the painting below, which draws the string without reading markup. The
// height-for-width flag is what makes a layout ask heightForWidth.
WrappingLabel::WrappingLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Spacing changes both the height and the picture, so the layout is told as well as the painter.
void WrappingLabel::setLineSpacing(qreal spacing)
{
    m_lineSpacing = spacing;
    updateGeometry();
    update();
}

// Uses the same layout function as paintEvent, so the height reserved fits the lines drawn. It is
// rounded up because a lost fraction could clip the last line.
int WrappingLabel::heightForWidth(int width) const
{
    QTextLayout layout(text(), font());
    const QMargins margins = contentsMargins();
    return int(std::ceil(smallViewsLayOut(layout, width - margins.left() - margins.right(), m_lineSpacing)))
           + margins.top() + margins.bottom();
}

QSize WrappingLabel::sizeHint() const
{
    // As wide as the text on one line; the layout narrows it and asks for the height at that width.
    const int natural = fontMetrics().horizontalAdvance(text()) + 1;
    const QMargins margins = contentsMargins();
    // heightForWidth takes the margins off again, so they are added to the width first. An advance
    // of 100 with side margins of 2 gives 101 + 4 = 105, and the text is laid out at 101.
    return {natural + margins.left() + margins.right(), heightForWidth(natural + margins.left() + margins.right())};
}

QSize WrappingLabel::minimumSizeHint() const
{
    // The height follows the width given (height for width); at the least one line.
    const QMargins margins = contentsMargins();
    return {fontMetrics().averageCharWidth() + margins.left() + margins.right(),
            fontMetrics().height() + margins.top() + margins.bottom()};
}

// Replaces QLabel's own painting so that the line spacing applies. Text starts at the top left of
// the contents area; the label's alignment has no effect.
void WrappingLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect area = contentsRect();
    QTextLayout layout(text(), font());
    smallViewsLayOut(layout, area.width(), m_lineSpacing);
    layout.draw(&painter, area.topLeft());
}

void WrappingLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QLabel::changeEvent(event);
}

IslandDisclosureButton::IslandDisclosureButton(const QString &title, bool expanded, QWidget *parent)
    : QAbstractButton(parent), m_expanded(expanded)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(disclosureChevronBox + 6, 0, 0, 0);
    m_row->setSpacing(6);
    m_title = makeAuditLabel(title, SmallFonts::sectionLabel(), SmallColors::textTertiary(), this);
    QFont font = m_title->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    m_title->setFont(font);
    m_title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Presses and hover over the title go to the button beneath it.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_row->addWidget(m_title);
    m_row->addStretch(1);
    // Has to come before the accessible calls below: while assistive technology is active they can
    // make Qt create the button's interface, which it then keeps.
    installDisclosureAccessibility();
    setAccessibleName(title);
    refreshAccessibility();
}

// Emits no signal and stores nothing; saving the state is left to the section's toggle.
void IslandDisclosureButton::setExpanded(bool expanded)
{
    m_expanded = expanded;
    refreshAccessibility();
    update();
}

// Index 1 is just after the title and before the stretch, so the accessory sits beside the title.
// A second accessory lands before the first, and null is ignored.
void IslandDisclosureButton::setAccessory(QWidget *accessory)
{
    if (accessory)
        m_row->insertWidget(1, accessory);
}

QString IslandDisclosureButton::accessibilityValue() const
{
    return m_expanded ? InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "已展开"))
                      : InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "已折叠"));
}

QString IslandDisclosureButton::accessibilityHint() const
{
    return m_expanded ? InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "按下以折叠"))
                      : InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "按下以展开"));
}

void IslandDisclosureButton::refreshAccessibility()
{
    // Readers that look only at the description still hear what a press does; the value and the expanded state
    // are the interface's own and change with it.
    setAccessibleDescription(accessibilityHint());
    if (QAccessible::isActive()) {
        // The flags set here mark which states changed, not their new values; a reader asks the
        // interface's state() for those. Both are marked because they flip together.
        QAccessible::State changed;
        changed.expanded = true;
        changed.collapsed = true;
        QAccessibleStateChangeEvent stateEvent(this, changed);
        QAccessible::updateAccessibility(&stateEvent);
        QAccessibleValueChangeEvent valueEvent(this, accessibilityValue());
        QAccessible::updateAccessibility(&valueEvent);
    }
}

// A row 20 high still gives 28, while a taller accessory, say 34, raises the button to 34.
QSize IslandDisclosureButton::sizeHint() const
{
    const QSize row = m_row->sizeHint();
    return {row.width(), std::max(disclosureMinimumHeight, row.height())};
}

QSize IslandDisclosureButton::minimumSizeHint() const
{
    const QSize row = m_row->minimumSize();
    return {row.width(), std::max(disclosureMinimumHeight, row.height())};
}

void IslandDisclosureButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(SmallColors::textTertiary().resolved(), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF centre(disclosureChevronBox / 2.0, height() / 2.0);
    // Moving the origin first makes the rotation turn the chevron about its own centre. At height
    // 28 the centre is (6, 14): the tip points right to (8, 14) when folded and down to (6, 16)
    // when expanded.
    painter.translate(centre);
    if (m_expanded)
        painter.rotate(90);
    const QPointF points[] = {{-1.5, -3.5}, {2, 0}, {-1.5, 3.5}};
    painter.drawPolyline(points, 3);
}

// The stored state is read once here; a later change made through another store does not reach
// this section. The content must not be null, and it becomes a child of the section.
InspectorCollapsibleSection::InspectorCollapsibleSection(InspectorDetailSection section,
                                                         InspectorSectionExpansionStore store, QWidget *content,
                                                         QWidget *parent)
    : QWidget(parent), m_section(section), m_store(store), m_expanded(store.isExpanded(section)), m_content(content)
{
    Q_ASSERT(content);
    setObjectName(QStringLiteral("inspector.detail.section.") + InspectorDetailSections::rawValue(section));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_header = new IslandDisclosureButton(InspectorDetailSections::title(section), m_expanded, this);
    m_header->setObjectName(QStringLiteral("header"));
    connect(m_header, &QAbstractButton::clicked, this, &InspectorCollapsibleSection::toggle);
    column->addWidget(m_header);
    content->setParent(this);
    column->addWidget(content);
    // Needed even when expanded, because setParent hides the widget it moves.
    content->setVisible(m_expanded);
}

// The flipped member drives the store, the header and the content, so the three stay in step.
void InspectorCollapsibleSection::toggle()
{
    m_expanded = !m_expanded;
    m_store.setExpanded(m_expanded, m_section);
    m_header->setExpanded(m_expanded);
    m_content->setVisible(m_expanded);
}

WrapTags::WrapTags(std::function<void(const QString &)> onRemove, QWidget *parent)
    : QWidget(parent), m_onRemove(std::move(onRemove))
{
    setObjectName(QStringLiteral("inspector.detail.tags"));
    new FlowLayout(8, 8, this);
}

void WrapTags::setTags(const QStringList &tags)
{
    // The chip count is compared too, so an equal list still rebuilds if the layout does not hold
    // one item per tag.
    if (tags == m_tags && layout()->count() == tags.size())
        return;
    m_tags = tags;
    for (QWidget *chip : findChildren<TagChip *>(QString(), Qt::FindDirectChildrenOnly)) {
        // Old chips leave the layout and are hidden at once, but deleted later: this may run from
        // a chip's own remove click, while its button is still emitting the signal.
        layout()->removeWidget(chip);
        chip->hide();
        chip->deleteLater();
    }
    // A repeated tag gets a chip for each occurrence, and the callback receives only the text, not
    // which chip was pressed.
    for (const QString &tag : tags)
        layout()->addWidget(new TagChip(tag, m_onRemove, this));
    setVisible(!tags.isEmpty());
}

} // namespace zelvo
