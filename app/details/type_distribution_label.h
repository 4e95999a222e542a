#pragma once

#include "app/details/details_summary.h"

#include <QLabel>

namespace zelvo {

/// One line of a type summary: the longest wording that fits the width, every type as its tool tip.
class TypeDistributionLabel final : public QLabel
{
public:
    explicit TypeDistributionLabel(const QString &objectName, QWidget *parent = nullptr);

    void setDistribution(InspectorSummary::TypeDistribution distribution);
    const InspectorSummary::TypeDistribution &distribution() const { return m_distribution; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fit();

    InspectorSummary::TypeDistribution m_distribution;
};

} // namespace zelvo
