#include "app/widgets/panel_widgets.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// The label remembers its text's width; every change of text or font must show in its size and its elision.
TEST(ElidedLabelTest, ItsWidthAndElisionFollowEveryChangeOfTextAndFont)
{
    const QString longText = QStringLiteral("一个很长的文件夹名称 with a long Latin tail.pdf");
    ElidedLabel label(QStringLiteral("short"), Qt::ElideMiddle);
    label.show(); // a hidden widget hears of its resizes only when it shows
    QFont small = label.font();
    small.setPixelSize(11);
    QFont large = small;
    large.setPixelSize(22);

    struct Step
    {
        QString text;
        QFont font;
    };
    const Step steps[] = {{QStringLiteral("short"), small}, {longText, small}, {longText, large},
                          {QStringLiteral("short"), large}, {longText, small}};
    for (const Step &step : steps) {
        if (label.fullText() != step.text)
            label.setFullText(step.text);
        label.setFont(step.font);
        const int natural = QFontMetrics(step.font).horizontalAdvance(step.text);
        EXPECT_EQ(label.sizeHint().width(), natural) << step.text.toStdString() << " at " << step.font.pixelSize();
        // At its natural width the whole text shows; narrower, the text is elided to fit.
        label.resize(natural, 20);
        EXPECT_EQ(label.text(), step.text);
        label.resize(natural / 2, 20);
        EXPECT_NE(label.text(), step.text);
        EXPECT_LE(QFontMetrics(step.font).horizontalAdvance(label.text()), natural / 2);
    }
}

} // namespace
} // namespace zelvo
