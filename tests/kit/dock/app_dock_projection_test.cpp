/*
 * Checks how AppDockProjection::make sorts applications into pinned, dynamic and overflow items.
 * The helpers build the input: pins with their stored facts and what was found for them, and files
 * each paired with an application. The tests then compare the resulting lists by identifier, so
 * that both membership and order count. The last test feeds the same data through the two forms of
 * make, files one by one and files grouped by a shared application, and expects equal
 * presentations.
 */
#include "kit/dock/app_dock_projection.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// The fourth field stays empty because no expectation here depends on it. The path becomes a
// local-file URL, which is what path() on the result reads back.
AppDockResolvedApplication dockApp(const QString &id, const QString &name, const QString &path)
{
    return {id, name, QUrl::fromLocalFile(path), {}};
}

// Stored facts are made to differ from those of the application found: id "p" stores the name "p
// stored" and the path "/stored/p.desktop". A test can thus tell from an item which of the two
// sources it was filled from. Without `found` the pin counts as not resolved.
AppDockPinResolution dockPin(const QString &id, std::optional<AppDockResolvedApplication> found = std::nullopt)
{
    return {{id, id + " stored", "/stored/" + id + ".desktop"}, std::move(found)};
}

// Keeps the order of the items, so that one comparison checks which items are there and how they
// are ranked.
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
    // The third argument limits the dynamic items and the fourth the pins. With 8 pins allowed, p8
    // and p9 go to the overflow; with 0 dynamic items allowed, "dyn" follows them there, after the
    // pins.
    const AppDockPresentation presentation = AppDockProjection::make(pins, files, 0, 8);
    EXPECT_EQ(dockIds(presentation.pinnedItems), (QStringList{"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7"}));
    EXPECT_TRUE(presentation.dynamicItems.isEmpty());
    EXPECT_EQ(dockIds(presentation.overflowItems), (QStringList{"p8", "p9", "dyn"}));
}

TEST(AppDockProjectionTest, DynamicItemsGoByFileCountThenFoldedNameThenIdentifier)
{
    QList<AppDockFileApplication> files;
    int file = 0;
    // Adds `count` files that open with the same application, so `count` is the fileCount expected
    // of its item. The running number keeps file ids distinct across calls, since one counter is
    // shared by reference.
    const auto add = [&](const QString &id, const QString &name, int count) {
        for (int i = 0; i < count; ++i)
            files.append({QString("f%1").arg(file++), dockApp(id, name, "/apps/" + id + ".desktop")});
    };
    add("a.one", "One", 1);
    add("b.seven", "Seven", 7);
    // These two names are equal once case and accent are folded, and both have two files. The
    // identifier is left to decide: "y.ecrit" comes before "z.ecrit" although it is added later.
    add("z.ecrit", "écrit", 2);
    add("y.ecrit", "Ecrit", 2);
    add("c.three", "Three", 3);
    add("d.four", "Four", 4);
    add("e.five", "Five", 5);
    // No limits are given, so the defaults apply and five dynamic items are expected. The counts
    // 7, 5, 4 and 3 take the first four places, "y.ecrit" with 2 the fifth. "z.ecrit" with 2 and
    // "a.one" with 1 are left over, still in rank order.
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
    // Another application's file sits between those of the viewer, so the files must be gathered
    // by identifier and not by neighbouring position.
    const QList<AppDockFileApplication> files{{"a", viewer}, {"b", dockApp("org.other", "Other", "/o.desktop")},
                                              {"c", viewer}, {"d", viewer}};
    const AppDockPresentation presentation = AppDockProjection::make({dockPin("org.viewer", viewer)}, files);
    ASSERT_EQ(presentation.pinnedItems.size(), 1);
    const AppDockItem &item = presentation.pinnedItems.front();
    EXPECT_EQ(item.fileCount, 3);
    // The covered files keep the order of the input, with "b" left out because it belongs to the
    // other application.
    EXPECT_EQ(item.coveredFileRefIds, (QStringList{"a", "c", "d"}));
    EXPECT_EQ(item.displayName, "Viewer");
    EXPECT_TRUE(item.isAvailable());
    EXPECT_EQ(dockIds(presentation.dynamicItems), QStringList{"org.other"});
}

TEST(AppDockProjectionTest, PinsNotFoundOrFoundAsAnotherApplicationKeepTheirStoredFacts)
{
    // Four pins give two items. An id with nothing found and an id whose found application has
    // another identifier both stay, as unavailable; the repeated id and the empty id add nothing.
    const QList<AppDockPinResolution> pins{
        dockPin("org.gone"),
        dockPin("org.moved", dockApp("org.impostor", "Impostor", "/apps/impostor.desktop")),
        dockPin("org.gone", dockApp("org.gone", "Second", "/second.desktop")), // a repeated pin: the first wins
        dockPin(""),
    };
    const AppDockPresentation presentation = AppDockProjection::make(pins, {});
    ASSERT_EQ(dockIds(presentation.pinnedItems), (QStringList{"org.gone", "org.moved"}));
    for (const AppDockItem &item : presentation.pinnedItems) {
        // The word "stored" comes from dockPin, so a match shows that neither "Impostor" nor
        // "Second" has leaked into an item.
        EXPECT_EQ(item.displayName, item.bundleIdentifier + " stored");
        EXPECT_EQ(item.lastKnownPath, "/stored/" + item.bundleIdentifier + ".desktop");
        EXPECT_FALSE(item.isAvailable());
    }
}

TEST(AppDockProjectionTest, CopiesOfOneApplicationShareAnItemRepresentedByTheSmallerKey)
{
    const AppDockResolvedApplication system = dockApp("org.z", "Z", "/usr/share/applications/org.z.desktop");
    const AppDockResolvedApplication user = dockApp("org.z", "Z", "/home/u/.local/share/applications/org.z.desktop");
    // Both input orders must give the same representative; otherwise the item would change with
    // the order in which files are listed.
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
    // A name and a path are not enough: with an empty identifier there is nothing to group by, so
    // the overflow stays empty as well.
    const AppDockPresentation presentation =
        AppDockProjection::make({}, {{"a", dockApp("", "Nameless", "/n.desktop")}});
    EXPECT_TRUE(presentation.isEmpty());
}

TEST(AppDockProjectionTest, ZeroOrNegativeLimitsSendEverythingToTheOverflow)
{
    const QList<AppDockPinResolution> pins{dockPin("p", dockApp("p", "P", "/p.desktop"))};
    const QList<AppDockFileApplication> files{{"f", dockApp("d", "D", "/d.desktop")}};
    // A negative limit must act like 0. The pin still leads the overflow, ahead of the dynamic
    // item.
    for (const int limit : {0, -3}) {
        const AppDockPresentation presentation = AppDockProjection::make(pins, files, limit, limit);
        EXPECT_TRUE(presentation.pinnedItems.isEmpty());
        EXPECT_TRUE(presentation.dynamicItems.isEmpty());
        EXPECT_EQ(dockIds(presentation.overflowItems), (QStringList{"p", "d"}));
    }
}

// Files given by the applications their keys share show as the same files listed one by one: the order of the
// items and of their files, the copy that represents an application, the pins that take their files and the files
// of no application.
TEST(AppDockProjectionTest, FilesGivenByTheApplicationTheyShareShowAsTheFilesOneByOne)
{
    const AppDockResolvedApplication viewer = dockApp("org.viewer", "Viewer", "/apps/viewer.desktop");
    // Same identifier as `viewer`, but its name sorts earlier while its path sorts later, so the
    // choice of representative is visible in the result.
    const AppDockResolvedApplication viewerCopy = dockApp("org.viewer", "A Viewer", "/opt/viewer.desktop");
    const AppDockResolvedApplication editor = dockApp("org.editor", "Editor", "/apps/editor.desktop");
    const AppDockResolvedApplication player = dockApp("org.player", "Player", "/apps/player.desktop");
    const AppDockResolvedApplication nameless = dockApp("", "Nameless", "/apps/nameless.desktop");
    // One group of files that share an application. Without an application the group stands for
    // files that nothing opens.
    struct Key
    {
        std::optional<AppDockResolvedApplication> application;
        QList<qsizetype> fileIndexes;
    };
    struct Case
    {
        const char *name;
        qsizetype fileCount;
        QList<Key> keys;
        QList<AppDockPinResolution> pins;
    };
    // The indexes point into f0, f1 and so on. In the second case the files read viewer, editor,
    // viewer, viewer, viewer, viewer. In the fourth the player's key comes first although its
    // file, f4, is last, so key order and file order disagree.
    const QList<Case> cases{
        {"one key", 3, {{viewer, {0, 1, 2}}}, {}},
        {"keys of one application interleaved", 6, {{viewer, {0, 3, 4}}, {editor, {1}}, {viewer, {2, 5}}}, {}},
        {"a later key's copy represents", 4, {{viewer, {0, 2}}, {viewerCopy, {1, 3}}}, {}},
        {"an application first met late", 5, {{player, {4}}, {editor, {0, 1}}, {viewer, {2, 3}}}, {}},
        {"files of no application or key", 6, {{editor, {1, 4}}, {std::nullopt, {0, 2}}, {nameless, {3}}}, {}},
        {"a pin takes its files", 4, {{viewer, {0, 2}}, {editor, {1, 3}}}, {dockPin("org.editor", editor)}},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        QStringList fileRefIds;
        for (qsizetype i = 0; i < item.fileCount; ++i)
            fileRefIds.append(QString("f%1").arg(i));
        // Turns the keys round, from key to files into file to application. Indexes that no key
        // names stay empty, such as f5 in the case with six files and files of no application.
        QList<std::optional<AppDockResolvedApplication>> byFile(item.fileCount);
        QList<AppDockProjection::SharedApplicationFiles> shared;
        for (const Key &key : item.keys) {
            for (const qsizetype index : key.fileIndexes)
                byFile[index] = key.application;
            // A key without an application cannot be expressed in the shared form and is left out.
            // The nameless application is passed on, so make has to drop it by itself.
            if (key.application)
                shared.append({key.fileIndexes, *key.application});
        }
        // Walks the files by index and not by key, which gives the order a plain listing would
        // have.
        QList<AppDockFileApplication> oneByOne;
        for (qsizetype i = 0; i < item.fileCount; ++i) {
            if (byFile[i])
                oneByOne.append({fileRefIds[i], *byFile[i]});
        }
        // A limit of 1 pushes the second dynamic application into the overflow, so the ranking and
        // the overflow of both forms are compared too.
        for (const int dynamicLimit : {1, AppDockProjection::dynamicLimit}) {
            const AppDockPresentation expected = AppDockProjection::make(item.pins, oneByOne, dynamicLimit);
            EXPECT_EQ(AppDockProjection::make(item.pins, fileRefIds, shared, dynamicLimit), expected);
        }
    }
}

} // namespace
} // namespace zelvo
