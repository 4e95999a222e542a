#pragma once

#include <QColor>
#include <QString>

class QFrame;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace zelvo {

class SettingsToggle;

/// The small shared pieces of the settings tabs besides the three blocks: switches, hint lines, dividers and the
/// dimming of controls that depend on a switched-off one.
class SettingsStyle final
{
public:
    SettingsStyle() = delete;

    /// The opacity of a control while the setting it depends on is off.
    static constexpr double dimmedOpacity = 0.55;

    /// A switch of the settings tabs (`SettingsToggle`), named by `objectName` for tests and snapshots.
    static SettingsToggle *toggle(const QString &label, const QString &objectName, QWidget *parent);
    /// The colour of a row's label: primary text, secondary while the row cannot be changed (as a switch draws its
    /// own label).
    static QColor labelColor(bool enabled);
    /// The label of a row that is not a switch: body font, plain text, drawn in `labelColor` of the row's state, so
    /// that it greys with the row when the row is disabled.
    static QLabel *bodyLabel(const QString &text, QWidget *parent);
    /// A line of explanation under a control: caption font, secondary text, wrapping, plain text.
    static QLabel *hint(const QString &text, QWidget *parent);
    /// A hairline across the section.
    static QFrame *divider(QWidget *parent);
    /// Draws the widget (and its children) at `dimmedOpacity`, or fully opaque again. It stays usable: callers that
    /// also disable it do so themselves.
    static void setDimmed(QWidget *widget, bool dimmed);
    /// The opacity the widget is drawn at by `setDimmed`: 1 when never dimmed.
    static double opacity(const QWidget *widget);
    /// Fills `tab` with a frameless scroll area that never scrolls sideways ("settings.<name>.scroll") holding one
    /// column ("settings.<name>.content"): `margin` on every side and 16 between its blocks. Returns the column.
    static QVBoxLayout *scrollingColumn(QWidget *tab, const QString &name, int margin);
};

} // namespace zelvo
