// The folding sections of the details panel: their names and keys, and what the store reads back.

#include "app/details/detail_section_expansion.h"
#include "kit/base/preferences.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

TEST(DetailSectionExpansionTest, SectionsRoundTripTheirNamesAndKeys)
{
    // Collects the keys in the order of all(), so the one comparison below covers their spelling,
    // their order and the number of sections.
    QStringList keys;
    for (const InspectorDetailSection section : InspectorDetailSections::all()) {
        const QString raw = InspectorDetailSections::rawValue(section);
        EXPECT_EQ(InspectorDetailSections::fromRawValue(raw), section);
        keys.append(InspectorDetailSections::settingsKey(section));
    }
    // Expanded states are stored under these strings. Changing one would leave a user's saved
    // state unread, and the section would fall back to expanded.
    EXPECT_EQ(keys, QStringList({"inspector.detail.section.preview.expanded",
                                 "inspector.detail.section.metadata.expanded",
                                 "inspector.detail.section.relatedFiles.expanded",
                                 "inspector.detail.section.summary.expanded", "inspector.detail.section.notes.expanded",
                                 "inspector.detail.section.tags.expanded",
                                 "inspector.detail.section.groupMembers.expanded"}));
    // The lookup is case-sensitive, and an unknown or empty name gives nothing instead of some
    // default section.
    EXPECT_EQ(InspectorDetailSections::fromRawValue("Notes"), std::nullopt);
    EXPECT_EQ(InspectorDetailSections::fromRawValue(""), std::nullopt);
}

TEST(DetailSectionExpansionTest, AbsentMeansExpandedAndEachSectionKeepsItsOwnState)
{
    TempDir folder;
    Preferences preferences(folder.filePath("prefs.conf"));
    // Made once, before any value is written. Each isExpanded call below must therefore answer
    // from what the preferences hold at that moment.
    const InspectorSectionExpansionStore store(preferences);
    const struct
    {
        const char *name;
        // An invalid QVariant stands for "no entry" and makes the loop remove the key instead of
        // writing it.
        QVariant stored;
        bool expanded;
    } cases[] = {
        {"nothing stored", QVariant(), true},
        {"false", false, false},
        {"true", true, true},
        {"text false, as an older file holds it", QString("false"), false},
        {"a number", 0, false},
    };
    // The cases share one preferences file, so each has to overwrite or remove what the one before
    // it left.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored.isValid())
            preferences.setValue("inspector.detail.section.notes.expanded", c.stored);
        else
            preferences.remove("inspector.detail.section.notes.expanded");
        EXPECT_EQ(store.isExpanded(InspectorDetailSection::Notes), c.expanded);
        // Nothing is written for Tags, so it stays expanded while Notes changes: one section's
        // value does not leak into another's.
        EXPECT_TRUE(store.isExpanded(InspectorDetailSection::Tags));
    }
    store.setExpanded(false, InspectorDetailSection::Summary);
    EXPECT_FALSE(store.isExpanded(InspectorDetailSection::Summary));
    EXPECT_TRUE(store.isExpanded(InspectorDetailSection::Preview));
    // A new store over the same preferences, as after a restart, reads the same.
    preferences.sync();
    // Opened on the same path while the first Preferences is still alive, which is why the sync
    // has to come before it.
    Preferences reopened(folder.filePath("prefs.conf"));
    EXPECT_FALSE(InspectorSectionExpansionStore(reopened).isExpanded(InspectorDetailSection::Summary));
}

} // namespace
} // namespace zelvo::test
