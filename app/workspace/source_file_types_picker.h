#pragma once

#include "kit/database/file_type.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QCheckBox;

namespace zelvo {

/// The choice of file kinds one monitored folder offers: "全部" or "只要这些" with a checkbox per kind. It shows the
/// selection it is given and reports every change; saving is its host's.
class SourceFileTypesPicker final : public QWidget
{
    Q_OBJECT

public:
    /// `types`: none for every kind, else the (never empty) set of kinds. `onSelect` gets the whole new selection.
    SourceFileTypesPicker(std::optional<QSet<FileType>> types, std::function<void(const QSet<FileType> &)> onSelect,
                          QWidget *parent = nullptr);
    ~SourceFileTypesPicker() override;

    /// The collapsed row's line: "全部", or the kinds in declaration order joined by the locale's list format.
    static QString summary(const std::optional<QSet<FileType>> &types);
    /// The order of the checkboxes: documents first.
    static const QList<FileType> &checkboxOrder();
    /// What switching a kind on or off reports; none when the result would be empty.
    static std::optional<QSet<FileType>> toggled(const QSet<FileType> &types, FileType type, bool on);
    /// What choosing "全部" (false) or "只要这些" (true) reports.
    static QSet<FileType> segmentSelection(bool specific);

    QAbstractButton *allButton() const { return m_all; }
    QAbstractButton *specificButton() const { return m_specific; }
    /// The checkbox of a kind; none while every kind is chosen.
    QCheckBox *checkbox(FileType type) const;

private:
    std::optional<QSet<FileType>> m_types;
    std::function<void(const QSet<FileType> &)> m_onSelect;
    QAbstractButton *m_all = nullptr;
    QAbstractButton *m_specific = nullptr;
    QList<QCheckBox *> m_boxes;
};

} // namespace zelvo
