/*
 * Checks the building blocks of the settings pages: sections, info rows, text fields, and the
 * toggles and hints made by the shared style helpers. Layout tests go through layOut(), which
 * gives a widget a fixed width and activates its layout so that positions can be read straight
 * away. The other tests simulate typing and clicks, watch the signals with spies, and in one case
 * compare pixels of the drawn widget.
 */
#include "app/settings/settings_field.h"
#include "app/settings/settings_info_row.h"
#include "app/settings/settings_section.h"
#include "app/settings/settings_style.h"
#include "app/settings/settings_toggle.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Lays the widget out at the width in a window of its own and shows it offscreen.
void layOut(QWidget &widget, int width)
{
    // heightForWidth() is not positive for a widget whose height does not depend on its width, and
    // the size hint is used then. Wrapping texts need the first form, or they would be laid out
    // too low for their lines.
    widget.resize(width, widget.heightForWidth(width) > 0 ? widget.heightForWidth(width) : widget.sizeHint().height());
    widget.show();
    // Positions are read right after this call without running the event loop, so the layout is
    // applied here. The widget must have a layout.
    widget.layout()->activate();
}

TEST(SettingsSection, TheTitleSitsEightAboveAFullWidthPanel)
{
    SettingsSection titled(QStringLiteral("启动"));
    auto *row = new QLabel(QStringLiteral("短"));
    titled.addRow(row);
    layOut(titled, 400);
    ASSERT_NE(titled.titleLabel(), nullptr);
    EXPECT_EQ(titled.titleLabel()->text(), QStringLiteral("启动"));
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1. A title at y 0 with
    // height 16 has its bottom at 15, and a panel at y 24 then gives 24 - 15 - 1 = 8.
    EXPECT_EQ(titled.panel()->y() - titled.titleLabel()->geometry().bottom() - 1, 8);
    EXPECT_EQ(titled.titleLabel()->x(), titled.panel()->x());
    EXPECT_EQ(titled.panel()->width(), 400);
    // Rows at the panel's leading edge, 12 inside it.
    EXPECT_EQ(row->x(), 12);
    EXPECT_EQ(row->y(), 12);

    SettingsSection untitled(std::nullopt);
    untitled.addRow(new QLabel(QStringLiteral("行")));
    layOut(untitled, 300);
    EXPECT_EQ(untitled.titleLabel(), nullptr);
    EXPECT_EQ(untitled.panel()->y(), 0);
}

TEST(SettingsInfoRow, LongTextsWrapAndKeepTheirGap)
{
    const QString longText = QStringLiteral("很长的说明文字").repeated(12);
    SettingsInfoRow row(longText, longText);
    layOut(row, 300);
    EXPECT_TRUE(row.labelWidget()->wordWrap());
    EXPECT_TRUE(row.valueWidget()->wordWrap());
    // QRect::right() is inclusive like bottom(), so 1 is subtracted to get the real gap between
    // the columns.
    EXPECT_GE(row.valueWidget()->x() - row.labelWidget()->geometry().right() - 1, 12);
    EXPECT_EQ(row.labelWidget()->textFormat(), Qt::PlainText);
    EXPECT_EQ(row.valueWidget()->textFormat(), Qt::PlainText);
}

TEST(SettingsField, ReportsEachKeystrokeAndKeepsTheTextWhenTurnedSecure)
{
    SettingsField field(QStringLiteral("API Key"), false);
    QSignalSpy edits(&field, &SettingsField::textEdited);
    field.setText(QStringLiteral("sk-"));
    EXPECT_EQ(edits.size(), 0) << "showing the caller's value is not an edit";
    field.show();
    QTest::keyClicks(field.lineEdit(), QStringLiteral("ab"));
    ASSERT_EQ(edits.size(), 2);
    // The signal carries the whole text after the edit, not the typed character: "sk-" followed by
    // "a" and "b" gives "sk-ab" in the second report.
    EXPECT_EQ(edits.at(1).at(0).toString(), QStringLiteral("sk-ab"));
    EXPECT_EQ(field.lineEdit()->echoMode(), QLineEdit::Normal);
    field.setSecure(true);
    EXPECT_EQ(field.lineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field.text(), QStringLiteral("sk-ab"));
    EXPECT_EQ(field.placeholder(), QStringLiteral("API Key"));
    // Return changes no text, so the count must stay at 2.
    QTest::keyClick(field.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(edits.size(), 2);
}

TEST(SettingsStyle, ToggleFlipsAndDimmingIsReadBack)
{
    QWidget parent;
    SettingsToggle *toggle = SettingsStyle::toggle(QStringLiteral("使用暂存架"), QStringLiteral("shelfEnabled"), &parent);
    EXPECT_EQ(toggle->objectName(), QStringLiteral("shelfEnabled"));
    EXPECT_TRUE(toggle->isCheckable());
    QSignalSpy toggled(toggle, &SettingsToggle::toggled);
    parent.resize(300, 40);
    toggle->resize(300, 24);
    parent.show();
    // x 290 of 300 lies at the trailing end, where the switch itself is drawn.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(290, 12));
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(toggled.size(), 1);
    toggle->setChecked(false);

    EXPECT_DOUBLE_EQ(SettingsStyle::opacity(toggle), 1.0);
    SettingsStyle::setDimmed(toggle, true);
    EXPECT_DOUBLE_EQ(SettingsStyle::opacity(toggle), 0.55);
    // Dimming changes the opacity but not the enabled state; a caller that wants to block input
    // has to disable the control separately.
    EXPECT_TRUE(toggle->isEnabled()) << "dimming alone leaves the control usable";
    SettingsStyle::setDimmed(toggle, false);
    EXPECT_DOUBLE_EQ(SettingsStyle::opacity(toggle), 1.0);

    // The markup must appear literally, so the hint has to be plain text instead of letting QLabel
    // detect rich text.
    QLabel *hint = SettingsStyle::hint(QStringLiteral("<b>不是富文本</b>"), &parent);
    EXPECT_EQ(hint->textFormat(), Qt::PlainText);
    EXPECT_TRUE(hint->wordWrap());
}

TEST(SettingsStyle, ADisabledSwitchIsDrawnFaded)
{
    // A switch the user cannot change must not look like one they can: an on switch that is disabled is drawn with
    // a paler track than the same switch enabled.
    SettingsToggle toggle(QStringLiteral("登录时启动"));
    toggle.setChecked(true);
    toggle.resize(300, 24);
    // Inside the track, left of the knob of an on switch.
    const QPoint inTrack(300 - SettingsToggle::trackWidth + 4, 12);
    const QImage enabled = toggle.grab().toImage();
    toggle.setEnabled(false);
    const QImage disabled = toggle.grab().toImage();
    // The grabbed images are measured in device pixels while inTrack is in logical ones. At a
    // ratio of 2, the logical y of 12 is row 24 of the image.
    const qreal scale = enabled.devicePixelRatio();
    const QColor on = enabled.pixelColor((QPointF(inTrack) * scale).toPoint());
    const QColor off = disabled.pixelColor((QPointF(inTrack) * scale).toPoint());
    // Both colours come from a checked switch: "on" is the enabled drawing and "off" the disabled
    // one. The margin of 20, on a lightness scale of 0 to 255, demands a difference that can be
    // seen.
    EXPECT_GT(off.lightness(), on.lightness() + 20) << qPrintable(on.name()) << " " << qPrintable(off.name());
}

} // namespace
} // namespace zelvo
