#pragma once

#include <QLayout>
#include <QList>

namespace zelvo {

/// A wrapping row layout for chips and tags: items in order, rows as full as the width allows, items top-aligned in
/// their row. It claims the whole width it is given.
class FlowLayout final : public QLayout
{
    Q_OBJECT

public:
    FlowLayout(qreal hSpacing, qreal vSpacing, QWidget *parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    QList<QLayoutItem *> m_items;
    qreal m_hSpacing;
    qreal m_vSpacing;
};

} // namespace zelvo
