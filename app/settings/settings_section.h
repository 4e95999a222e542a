#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLayout;
class QVBoxLayout;

namespace zelvo {

/// A titled group of settings rows: the title in the section-label font (tertiary text, letter spacing 0.6) 8 px
/// above a panel that takes the full width it is given, its rows leading-aligned, 12 px apart and 12 px inside the
/// panel's rounded edge (radius 10, panel background, normal hairline). Without a title the panel starts at the top.
class SettingsSection final : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsSection(const std::optional<QString> &title, QWidget *parent = nullptr);
    ~SettingsSection() override;

    /// Adds a row under the previous ones; the section takes it over.
    void addRow(QWidget *row);
    void addRow(QLayout *row);
    /// The panel's column of rows.
    QVBoxLayout *rows() const { return m_rows; }
    /// The title's label; null for a section without title.
    QLabel *titleLabel() const { return m_title; }
    QWidget *panel() const { return m_panel; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColors();

    QLabel *m_title = nullptr;
    QWidget *m_panel = nullptr;
    QVBoxLayout *m_rows = nullptr;
};

} // namespace zelvo
