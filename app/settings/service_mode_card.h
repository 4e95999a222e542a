#pragma once

#include "kit/ai_providers/ai_service_mode.h"

#include <QAbstractButton>

class QLabel;

namespace zelvo {

/// One of the AI tab's two service-mode cards: a radio mark (filled circle and accent when selected, an empty circle
/// in tertiary text otherwise), the title in the emphasised body font over the description in the caption font, on
/// the panel colour in a rounded rectangle (radius 10) outlined 1.5 px in the accent colour when selected and 0.5 px
/// in the hairline colour otherwise. The whole card takes the click. It is a checkable, exclusive button, so the cards
/// of one `ServiceModeCardGroup` read as radio buttons of one group to assistive technologies ("title, description"),
/// only one checked; the arrow keys choose the previous or next card of the group, as they do in a radio group.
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
    void keyPressEvent(QKeyEvent *event) override;
    /// The tab decides the selection: a click only reports the choice.
    void nextCheckState() override {}

private:
    void applyColors();

    AIServiceMode m_mode;
    QLabel *m_title = nullptr;
    QLabel *m_description = nullptr;
};

/// The column that holds the service-mode cards: to assistive technologies a group (role `Grouping`) named by its
/// accessible name, whose children are the cards.
class ServiceModeCardGroup final : public QWidget
{
    Q_OBJECT
public:
    explicit ServiceModeCardGroup(QWidget *parent = nullptr);
    ~ServiceModeCardGroup() override;

    /// The cards in the order they were added.
    QList<ServiceModeCard *> cards() const;
};

} // namespace zelvo
