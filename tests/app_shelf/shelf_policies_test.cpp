// The shelf's preferences as the panel reads them, the operations a drag out may offer, and the put-back menu state
// of an item with its wording.

#include "app/shelf/shelf_drag_behavior.h"
#include "app/shelf/shelf_drag_operation_mask_provider.h"
#include "app/shelf/shelf_localization.h"
#include "app/shelf/shelf_preferences.h"
#include "app/shelf/shelf_put_back_policy.h"
#include "kit/base/preferences.h"
#include "kit/vocabulary/kit_localization.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>

namespace zelvo {
namespace {

// Each test gets a new fixture and so starts with no stored preferences. The directory has to be
// declared first, because the preferences build their path from it.
class ShelfPoliciesTest : public ::testing::Test
{
protected:
    test::TempDir dir;
    Preferences defaults{dir.filePath(QStringLiteral("prefs.conf"))};
};

// The stored name is matched exactly: another case, a leading space, an empty string or no value
// at all falls back to Move.
TEST_F(ShelfPoliciesTest, OnlyTheExactCopyNameMakesDragsCopy)
{
    const struct
    {
        // Empty means the key is removed, which is not the same as storing an empty string; the
        // last row covers that.
        std::optional<QVariant> stored;
        ShelfDragBehavior behavior;
    } cases[] = {
        {std::nullopt, ShelfDragBehavior::Move},
        {QVariant(QStringLiteral("move")), ShelfDragBehavior::Move},
        {QVariant(QStringLiteral("copy")), ShelfDragBehavior::Copy},
        {QVariant(QStringLiteral("Copy")), ShelfDragBehavior::Move},
        {QVariant(QStringLiteral(" copy")), ShelfDragBehavior::Move},
        {QVariant(QString()), ShelfDragBehavior::Move},
    };
    // Built before any value is written and used for every row, so it has to read the preference
    // anew on each call.
    const ShelfDragOperationMaskProvider provider(defaults);
    const Qt::DropActions both = Qt::CopyAction | Qt::MoveAction;
    for (const auto &c : cases) {
        const QString what = c.stored ? c.stored->toString() : QStringLiteral("<absent>");
        if (c.stored)
            defaults.setValue(QString::fromLatin1(ShelfPreferenceKeys::dragBehavior), *c.stored);
        else
            defaults.remove(QString::fromLatin1(ShelfPreferenceKeys::dragBehavior));
        EXPECT_EQ(resolvedShelfDragBehavior(defaults), c.behavior) << what.toStdString();
        // Inside the application both always; outside, copy alone only for the copy behaviour.
        EXPECT_EQ(provider.sourceOperationMask(ShelfDragOperationMaskProvider::Context::InsideApplication), both);
        // With "copy" stored other programs are offered Copy alone; with anything else they may
        // also move.
        EXPECT_EQ(provider.sourceOperationMask(ShelfDragOperationMaskProvider::Context::OutsideApplication),
                  c.behavior == ShelfDragBehavior::Copy ? Qt::DropActions(Qt::CopyAction) : both)
            << what.toStdString();
    }
}

TEST_F(ShelfPoliciesTest, AbsentBooleansReadAsTheirDefaults)
{
    const QString enabled = QString::fromLatin1(ShelfPreferenceKeys::enabled);
    const QString atLogin = QString::fromLatin1(ShelfPreferenceKeys::launchAtLogin);
    const QString reveal = QString::fromLatin1(ShelfPreferenceKeys::autoReveal);
    // Both readers are made once and must follow later writes, since the rows below change the
    // store under them.
    const ShelfFeaturePreferences feature(defaults);
    const ShelfAutomaticRevealPreference automaticReveal(defaults);

    // Never written: the shelf is off (so no login item), revealing is on.
    EXPECT_FALSE(feature.wantsLoginItem());
    EXPECT_TRUE(automaticReveal.isEnabled());

    const struct
    {
        std::optional<bool> enabled;
        std::optional<bool> atLogin;
        // A login item needs the shelf switched on and launch at login not switched off. An absent
        // enabled reads as false and an absent atLogin as true, so {true, absent} wants one and
        // {absent, true} does not.
        bool wantsLoginItem;
    } cases[] = {
        {true, std::nullopt, true}, {true, true, true}, {true, false, false},
        {false, true, false},       {std::nullopt, true, false},
    };
    for (const auto &c : cases) {
        // Clears what the previous row left. Otherwise the last row would read the false stored by
        // the row before it and not show what an absent key means.
        defaults.remove(enabled);
        defaults.remove(atLogin);
        if (c.enabled)
            defaults.setValue(enabled, *c.enabled);
        if (c.atLogin)
            defaults.setValue(atLogin, *c.atLogin);
        EXPECT_EQ(feature.wantsLoginItem(), c.wantsLoginItem)
            << c.enabled.value_or(-1) << " " << c.atLogin.value_or(-1);
    }
    // Storing false first shows that the true read above was a default that a stored value
    // overrides.
    defaults.setValue(reveal, false);
    EXPECT_FALSE(automaticReveal.isEnabled());
    defaults.setValue(reveal, true);
    EXPECT_TRUE(automaticReveal.isEnabled());
}

// Switches the interface language for as long as the object lives. The setting is shared by the
// whole process, so an object that outlived its test would change the wording other tests see.
class ShelfTextLanguage
{
public:
    // The replacing call hands back the setting it displaced, so one call both saves the old value
    // and sets the new one.
    explicit ShelfTextLanguage(const char *language)
        : m_previous(KitLocalization::replaceUiLanguagesForTesting(QStringList{QString::fromLatin1(language)}))
    {
    }
    ~ShelfTextLanguage() { KitLocalization::replaceUiLanguagesForTesting(m_previous); }

private:
    // Kept just as it was returned, an empty optional included, so that the destructor restores
    // exactly what was there.
    std::optional<QStringList> m_previous;
};

// When a destination is both archived and being organized, the menu item shows only the archived
// state; the last row pins that order.
TEST(ShelfPutBackPolicy, ArchivedComesBeforeApplying)
{
    using State = ShelfPutBackPolicy::MenuState;
    // Only the two flags vary, so any difference between the rows comes from them and not from the
    // name.
    const auto destination = [](bool archived, bool applying) {
        return std::optional<ShelfStore::PutBackDestination>(
            ShelfStore::PutBackDestination{QStringLiteral("S"), QStringLiteral("Photos"), archived, applying});
    };
    const struct
    {
        // Empty means the item has no place to go back to; the menu entry is then hidden and its
        // title empty in both languages.
        std::optional<ShelfStore::PutBackDestination> destination;
        State state;
        const char *chinese;
        const char *english;
    } cases[] = {
        {std::nullopt, State::hidden(), "", ""},
        {destination(false, false), State::enabled(QStringLiteral("Photos")), "放回“Photos”", "Put Back to “Photos”"},
        {destination(true, false), State::disabledArchived(QStringLiteral("Photos")), "放回“Photos”（已归档）",
         "Put Back to “Photos” (Archived)"},
        {destination(false, true), State::disabledApplying(QStringLiteral("Photos")), "放回“Photos”（整理中）",
         "Put Back to “Photos” (Organizing)"},
        {destination(true, true), State::disabledArchived(QStringLiteral("Photos")), "放回“Photos”（已归档）",
         "Put Back to “Photos” (Archived)"},
    };
    for (const auto &c : cases) {
        const State state = ShelfPutBackPolicy::menuState(c.destination);
        EXPECT_EQ(state, c.state) << c.english;
        EXPECT_EQ(state.isEnabled(), state.kind == State::Kind::Enabled);
        {
            // The block ends this language before the English one is set, so both start from the
            // same setting. The state is built before either, so its title must be worded when
            // asked for.
            const ShelfTextLanguage chinese("zh-Hans");
            EXPECT_EQ(state.title(), QString::fromUtf8(c.chinese));
        }
        const ShelfTextLanguage english("en");
        EXPECT_EQ(state.title(), QString::fromUtf8(c.english));
    }
    // Equal only with the same case and the same name.
    EXPECT_NE(State::enabled(QStringLiteral("A")), State::enabled(QStringLiteral("B")));
    // The name is the same on both sides, so only the kind can make them differ.
    EXPECT_NE(State::enabled(QStringLiteral("A")), State::disabledApplying(QStringLiteral("A")));
}

// Expected texts are written out in full, so a change of wording, quotation marks or argument
// order shows up here.
TEST(ShelfLocalization, TextsTakeTheirArgumentsAndTheLinuxWords)
{
    {
        const ShelfTextLanguage chinese("zh-Hans");
        EXPECT_EQ(ShelfLocalization::dropRejectionMessage(ShelfExternalDropPolicy::Rejection::IngestPlacing),
                  u"正在放到画布…");
        EXPECT_EQ(ShelfLocalization::dropRejectionMessage(ShelfExternalDropPolicy::Rejection::ImportFailed),
                  u"无法接收此项目，请先保存到文件管理器后重试");
        EXPECT_EQ(ShelfLocalization::groupMemberCount(3), u"3 项");
        // A name that looks like a placeholder stays as it is.
        EXPECT_EQ(ShelfLocalization::groupAccessibilityLabel(QStringLiteral("%2$lld 旅行"), 12),
                  u"组“%2$lld 旅行”，12 项");
        EXPECT_EQ(ShelfLocalization::putBackUnavailable(), u"现在无法放回");
    }
    const ShelfTextLanguage english("en");
    EXPECT_EQ(ShelfLocalization::dropRejectionMessage(ShelfExternalDropPolicy::Rejection::ImportFailed),
              u"Can't take this item. Save it in the File Manager first, then try again.");
    // Writing the count after "items:" lets one English form serve any number.
    EXPECT_EQ(ShelfLocalization::groupAccessibilityLabel(QStringLiteral("Trip"), 2), u"Group “Trip”, items: 2");
}

} // namespace
} // namespace zelvo
