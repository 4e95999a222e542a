// The first-run hint row: its text wraps, and only its close button dismisses it.

#include "app/audit/onboarding_hint_row.h"

#include "app/audit/audit_views_localization.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

TEST(OnboardingHintRowTest, TheCloseButtonDismissesAndTheTextWraps)
{
    const QString text = AuditViewsLocalization::text(AuditViewsLocalization::Key::ProposalHint);
    int dismissed = 0;
    OnboardingHintRow row(text, [&] { ++dismissed; });
    row.resize(300, row.heightForWidth(300) > 0 ? row.heightForWidth(300) : 60);
    row.show();
    QCoreApplication::processEvents();

    EXPECT_EQ(row.text(), text);
    QLabel *label = row.findChild<QLabel *>(QStringLiteral("onboardingHint.text"));
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->wordWrap());
    QAbstractButton *close = row.findChild<QAbstractButton *>(QStringLiteral("onboardingHint.close"));
    ASSERT_EQ(close, row.closeButton());
    EXPECT_EQ(close->toolTip(), AuditViewsLocalization::text(AuditViewsLocalization::Key::HintClose));
    EXPECT_EQ(QString::fromUtf8(AuditViewsLocalization::sourceText(AuditViewsLocalization::Key::HintClose)),
              QStringLiteral("关闭"));

    // Clicking the text does nothing; the close button calls the action once per click.
    QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
    EXPECT_EQ(dismissed, 0);
    QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
    EXPECT_EQ(dismissed, 1);

    // A row without an action ignores the click.
    OnboardingHintRow quiet(text, {});
    quiet.show();
    QTest::mouseClick(quiet.closeButton(), Qt::LeftButton, {}, quiet.closeButton()->rect().center());
}

} // namespace
} // namespace zelvo
