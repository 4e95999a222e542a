#include "kit/dock/app_dock_projection.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

AppDockResolvedApplication dockApp(const QString &id, const QString &name, const QString &path)
{
    return {id, name, QUrl::fromLocalFile(path), {}};
}

AppDockPinResolution dockPin(const QString &id, std::optional<AppDockResolvedApplication> found = std::nullopt)
{
    return {{id, id + " stored", "/stored/" + id + ".desktop"}, std::move(found)};
}

QStringList dockIds(const QList<AppDockItem> &items)
{
    QStringList ids;
    for (const AppDockItem &item : items)
        ids.append(item.bundleIdentifier);
    return ids;
}

TEST(AppDockProjectionTest, NothingGivesTheEmptyPresentation)
{
    const AppDockPresentation presentation = AppDockProjection::make({}, {});
    EXPECT_EQ(presentation, AppDockPresentation::empty());
    EXPECT_TRUE(presentation.isEmpty());
}

TEST(AppDockProjectionTest, PinsBeyondTheLimitLeadTheOverflow)
{
    QList<AppDockPinResolution> pins;
    for (int i = 0; i < 10; ++i)
        pins.append(dockPin(QString("p%1").arg(i), dockApp(QString("p%1").arg(i), "P", "/a/p.desktop")));
    const QList<AppDockFileApplication> files{{"f1", dockApp("dyn", "Dyn", "/a/dyn.desktop")}};
    const AppDockPresentation presentation = AppDockProjection::make(pins, files, 0, 8);
    EXPECT_EQ(dockIds(presentation.pinnedItems), (QStringList{"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7"}));
    EXPECT_TRUE(presentation.dynamicItems.isEmpty());
    EXPECT_EQ(dockIds(presentation.overflowItems), (QStringList{"p8", "p9", "dyn"}));
}

TEST(AppDockProjectionTest, DynamicItemsGoByFileCountThenFoldedNameThenIdentifier)
{
    QList<AppDockFileApplication> files;
    int file = 0;
    const auto add = [&](const QString &id, const QString &name, int count) {
        for (int i = 0; i < count; ++i)
            files.append({QString("f%1").arg(file++), dockApp(id, name, "/apps/" + id + ".desktop")});
    };
    add("a.one", "One", 1);
    add("b.seven", "Seven", 7);
    add("z.ecrit", "écrit", 2);
    add("y.ecrit", "Ecrit", 2);
    add("c.three", "Three", 3);
    add("d.four", "Four", 4);
    add("e.five", "Five", 5);
    const AppDockPresentation presentation = AppDockProjection::make({}, files);
    EXPECT_EQ(dockIds(presentation.dynamicItems), (QStringList{"b.seven", "e.five", "d.four", "c.three", "y.ecrit"}));
    EXPECT_EQ(dockIds(presentation.overflowItems), (QStringList{"z.ecrit", "a.one"}));
    EXPECT_EQ(presentation.dynamicItems[0].fileCount, 7);
    EXPECT_EQ(presentation.dynamicItems[0].source, AppDockItemSource::Dynamic);
    EXPECT_EQ(presentation.dynamicItems[0].lastKnownPath, "/apps/b.seven.desktop");
}

TEST(AppDockProjectionTest, PinnedApplicationTakesItsFilesAndHasNoDynamicItem)
{
    const AppDockResolvedApplication viewer = dockApp("org.viewer", "Viewer", "/apps/viewer.desktop");
    const QList<AppDockFileApplication> files{{"a", viewer}, {"b", dockApp("org.other", "Other", "/o.desktop")},
                                              {"c", viewer}, {"d", viewer}};
    const AppDockPresentation presentation = AppDockProjection::make({dockPin("org.viewer", viewer)}, files);
    ASSERT_EQ(presentation.pinnedItems.size(), 1);
    const AppDockItem &item = presentation.pinnedItems.front();
    EXPECT_EQ(item.fileCount, 3);
    EXPECT_EQ(item.coveredFileRefIds, (QStringList{"a", "c", "d"}));
    EXPECT_EQ(item.displayName, "Viewer");
    EXPECT_TRUE(item.isAvailable());
    EXPECT_EQ(dockIds(presentation.dynamicItems), QStringList{"org.other"});
}

TEST(AppDockProjectionTest, PinsNotFoundOrFoundAsAnotherApplicationKeepTheirStoredFacts)
{
    const QList<AppDockPinResolution> pins{
        dockPin("org.gone"),
        dockPin("org.moved", dockApp("org.impostor", "Impostor", "/apps/impostor.desktop")),
        dockPin("org.gone", dockApp("org.gone", "Second", "/second.desktop")), // a repeated pin: the first wins
        dockPin(""),
    };
    const AppDockPresentation presentation = AppDockProjection::make(pins, {});
    ASSERT_EQ(dockIds(presentation.pinnedItems), (QStringList{"org.gone", "org.moved"}));
    for (const AppDockItem &item : presentation.pinnedItems) {
        EXPECT_EQ(item.displayName, item.bundleIdentifier + " stored");
        EXPECT_EQ(item.lastKnownPath, "/stored/" + item.bundleIdentifier + ".desktop");
        EXPECT_FALSE(item.isAvailable());
    }
}

TEST(AppDockProjectionTest, CopiesOfOneApplicationShareAnItemRepresentedByTheSmallerKey)
{
    const AppDockResolvedApplication system = dockApp("org.z", "Z", "/usr/share/applications/org.z.desktop");
    const AppDockResolvedApplication user = dockApp("org.z", "Z", "/home/u/.local/share/applications/org.z.desktop");
    for (const bool systemFirst : {true, false}) {
        const QList<AppDockFileApplication> files = systemFirst
                                                        ? QList<AppDockFileApplication>{{"1", system}, {"2", user}}
                                                        : QList<AppDockFileApplication>{{"1", user}, {"2", system}};
        const AppDockPresentation presentation = AppDockProjection::make({}, files);
        ASSERT_EQ(presentation.dynamicItems.size(), 1);
        EXPECT_EQ(presentation.dynamicItems[0].fileCount, 2);
        EXPECT_EQ(presentation.dynamicItems[0].lastKnownPath, user.path()) << "\"/home\" sorts before \"/usr\"";
    }
}

TEST(AppDockProjectionTest, ApplicationWithoutIdentifierCountsNothing)
{
    const AppDockPresentation presentation =
        AppDockProjection::make({}, {{"a", dockApp("", "Nameless", "/n.desktop")}});
    EXPECT_TRUE(presentation.isEmpty());
}

TEST(AppDockProjectionTest, ZeroOrNegativeLimitsSendEverythingToTheOverflow)
{
    const QList<AppDockPinResolution> pins{dockPin("p", dockApp("p", "P", "/p.desktop"))};
    const QList<AppDockFileApplication> files{{"f", dockApp("d", "D", "/d.desktop")}};
    for (const int limit : {0, -3}) {
        const AppDockPresentation presentation = AppDockProjection::make(pins, files, limit, limit);
        EXPECT_TRUE(presentation.pinnedItems.isEmpty());
        EXPECT_TRUE(presentation.dynamicItems.isEmpty());
        EXPECT_EQ(dockIds(presentation.overflowItems), (QStringList{"p", "d"}));
    }
}

} // namespace
} // namespace zelvo
