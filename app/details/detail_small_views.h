#pragma once

#include "app/details/detail_section_expansion.h"

#include <QAbstractButton>
#include <QLabel>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <functional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace zelvo {

/// The title row of a collapsible section: a chevron that points down while open, the title, and the whole row as
/// one button. It does not turn itself: the owner toggles and calls `setExpanded`.
class IslandDisclosureButton final : public QAbstractButton
{
    Q_OBJECT
public:
    IslandDisclosureButton(const QString &title, bool expanded, QWidget *parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    /// What assistive technology reads: the state ("已展开"/"已折叠") as the value, what a press does as the hint.
    QString accessibilityValue() const;
    QString accessibilityHint() const;
    /// A widget shown after the title, inside the row (it keeps its own clicks).
    void setAccessory(QWidget *accessory);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshAccessibility();

    bool m_expanded;
    QLabel *m_title = nullptr;
    QHBoxLayout *m_row = nullptr;
};

/// A titled section of the inspector that the user folds: the disclosure row, then the content while open. It takes
/// its state from the expansion store when made and writes every toggle back at once.
class InspectorCollapsibleSection final : public QWidget
{
    Q_OBJECT
public:
    InspectorCollapsibleSection(InspectorDetailSection section, InspectorSectionExpansionStore store,
                                QWidget *content, QWidget *parent = nullptr);

    InspectorDetailSection section() const { return m_section; }
    bool isExpanded() const { return m_expanded; }
    IslandDisclosureButton *header() const { return m_header; }
    QWidget *content() const { return m_content; }
    void setAccessory(QWidget *accessory) { m_header->setAccessory(accessory); }
    /// What a press of the header does.
    void toggle();

private:
    InspectorDetailSection m_section;
    InspectorSectionExpansionStore m_store;
    bool m_expanded;
    IslandDisclosureButton *m_header = nullptr;
    QWidget *m_content = nullptr;
};

/// Folds the natural widths that the labels of the file information report into the one width they all take: the
/// widest, starting from 0, whatever the order of the reports.
struct InfoLabelWidthKey
{
    static constexpr qreal defaultValue = 0;
    static qreal reduce(qreal value, qreal nextValue) { return std::max(value, nextValue); }
};

/// A plain text that wraps onto as many lines as the width needs, breaking inside a word where a word alone is wider
/// than the line (file names and paths often have no spaces); never elided.
class WrappingLabel final : public QLabel
{
    Q_OBJECT
public:
    explicit WrappingLabel(QWidget *parent = nullptr);

    /// Extra space between lines, in pixels.
    void setLineSpacing(qreal spacing);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    qreal m_lineSpacing = 0;
};

/// A file's tags as removable chips that wrap onto several lines.
class WrapTags final : public QWidget
{
    Q_OBJECT
public:
    explicit WrapTags(std::function<void(const QString &)> onRemove, QWidget *parent = nullptr);

    void setTags(const QStringList &tags);
    const QStringList &tags() const { return m_tags; }

private:
    std::function<void(const QString &)> m_onRemove;
    QStringList m_tags;
};

} // namespace zelvo
