/*
 * Picks the first of the given wordings that fits the label's width, and picks again on each
 * resize and each new distribution.
 */
#include "app/details/type_distribution_label.h"

#include <QFontMetricsF>

namespace zelvo {

TypeDistributionLabel::TypeDistributionLabel(const QString &objectName, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setObjectName(objectName);
    // The ignored width keeps the chosen text from dictating the label's size.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void TypeDistributionLabel::setDistribution(InspectorSummary::TypeDistribution distribution)
{
    m_distribution = std::move(distribution);
    setToolTip(m_distribution.full.toHtmlEscaped());
    fit();
}

void TypeDistributionLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fit();
}

void TypeDistributionLabel::fit()
{
    const QFontMetricsF metrics(font());
    const QStringList &variants = m_distribution.compactVariants;
    // Order decides: with widths 180, 110 and 60 in a label 120 wide, the second is shown.
    for (const QString &variant : variants) {
        if (metrics.horizontalAdvance(variant) <= width()) {
            setText(variant);
            return;
        }
    }
    // Nothing fits whole: the shortest wording, cut at its tail.
    setText(variants.isEmpty() ? QString() : metrics.elidedText(variants.constLast(), Qt::ElideRight, width()));
}

} // namespace zelvo
