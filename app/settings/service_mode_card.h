#pragma once

#include "kit/ai_providers/ai_service_mode.h"

#include <QAbstractButton>

class QLabel;

namespace zelvo {

/// One of the AI tab's two service-mode cards: a radio mark (filled circle and accent when selected, an empty circle
/// in tertiary text otherwise), the title in the emphasised body font over the description in the caption font, on
/// the panel colour in a rounded rectangle (radius 10) outlined 1.5 px in the accent colour when selected and 0.5 px
/// in the hairline colour otherwise. The whole card takes the click. It is a checkable button, so the two cards together
/// read as one radio group to assistive technologies ("title, description").
class ServiceModeCard final : public QAbstractButton
{
    Q_OBJECT
public:
    ServiceModeCard(AIServiceMode mode, const QString &title, const QString &description, QWidget *parent = nullptr);
    ~ServiceModeCard() override;

    AIServiceMode mode() const { return m_mode; }
    QString title() const;
    QString description() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    /// The tab decides the selection: a click only reports the choice.
    void nextCheckState() override {}

private:
    void applyColors();

    AIServiceMode m_mode;
    QLabel *m_title = nullptr;
    QLabel *m_description = nullptr;
};

} // namespace zelvo
