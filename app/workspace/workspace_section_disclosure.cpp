/*
 * Builds a clickable header row out of child widgets in one horizontal layout: chevron, optional
 * title, then a stretch that `setContent` can trade for another widget. The expanded state and its
 * chevron are fixed at construction, so showing the other state takes a new header.
 */
#include "app/workspace/workspace_section_disclosure.h"

#include "app/widgets/panel_widgets.h"
#include "kit/vocabulary/design_tokens.h"

#include <QHBoxLayout>
#include <QPainter>

namespace zelvo {

WorkspaceSectionDisclosure::WorkspaceSectionDisclosure(const QString &title, bool expanded, QWidget *parent)
    : QAbstractButton(parent), m_expanded(expanded)
{
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the row but a click does not focus it, so mouse use never brings up the focus
    // outline.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(title);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 2, 0, 2);
    m_row->setSpacing(6);
    m_row->addWidget(new SymbolGlyph(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), 9,
                                     DesignTokens::Colors::textTertiary(), QSize(12, 16), this));
    if (!title.isEmpty()) {
        QFont font = DesignTokens::Fonts::sectionLabel();
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        auto *label = makeAuditLabel(title, font, DesignTokens::Colors::textSecondary(), this);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_row->addWidget(label);
    }
    m_row->addStretch(1);
}

WorkspaceSectionDisclosure::~WorkspaceSectionDisclosure() = default;

// Call it once, on a header with an empty title: the last layout item is the stretch only until
// content is added, and a title label would stay beside the content.
void WorkspaceSectionDisclosure::setContent(QWidget *content)
{
    content->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The content takes the room the title's stretch held.
    if (QLayoutItem *stretch = m_row->takeAt(m_row->count() - 1))
        delete stretch;
    m_row->addWidget(content, 1);
}

QSize WorkspaceSectionDisclosure::sizeHint() const
{
    return m_row->sizeHint();
}

QSize WorkspaceSectionDisclosure::minimumSizeHint() const
{
    return m_row->minimumSize();
}

void WorkspaceSectionDisclosure::paintEvent(QPaintEvent *)
{
    // The row draws itself; only the keyboard focus is shown here.
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(DesignTokens::Colors::accent().resolved(), 1));
    // The half-pixel inset puts the 1-wide pen on whole pixels: in a row 100 wide the outline's
    // sides centre on 0.5 and 99.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

} // namespace zelvo
