/*
 * Checks how files are grouped into version clusters by folder, name stem, extension, markers,
 * modification time and content. Each test builds scan items, runs them through
 * detectVersionClusters and reads the relations that come back: their key, their explanation, the
 * evidence JSON and the members with their roles. Content is never read from disk, since a table
 * of fake hashes keyed by file name stands in for it. Tests that pass no table get an empty one,
 * so no pair counts as identical there.
 */
#include "kit/relations/relation_key_hash.h"

#include "tests/kit/relations/detector_fixture.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using test::item;
using Role = RelationMemberRecord::Role;

std::vector<DetectedRelation> detectVersionClusters(const std::vector<RelationScanItem> &items,
                                                    test::FakeContentHashes *hashes = nullptr)
{
    // Lives until detect has returned, so the lookup taken from it stays usable for the whole
    // call.
    test::FakeContentHashes none;
    return VersionClusterDetector().detect(items, (hashes ? hashes : &none)->lookup());
}

TEST(VersionClusterDetector, ThreeVersionsWithAnIdenticalPair)
{
    test::FakeContentHashes hashes;
    // Only the two v2 names have a hash, and below they also share the size 20; an identical pair
    // needs both.
    hashes.hashes = {{QString::fromUtf8("报告 v2.docx"), QStringLiteral("h")}, {QString::fromUtf8("报告_v2.docx"), QStringLiteral("h")}};
    // The last item has another stem and no marker, so it has to stay out of the one expected
    // cluster.
    const std::vector<RelationScanItem> items{item("报告 v1.docx", 10, 100), item("报告 v2.docx", 20, 200),
                                              item("报告_v2.docx", 20, 300), item("其他.docx", 5, 0)};
    const auto relations = detectVersionClusters(items, &hashes);
    ASSERT_EQ(relations.size(), 1u);
    const DetectedRelation &relation = relations.front();
    EXPECT_EQ(relation.kind, RelationGroupRecord::Kind::VersionCluster);
    // Folder, stem and extension are joined by null characters, which a path can't contain, so two
    // different triples can't run together into the same key.
    const QString key = QStringLiteral("/work") + QChar(u'\0') + QString::fromUtf8("报告") + QChar(u'\0') + QStringLiteral(".docx");
    EXPECT_EQ(relation.naturalKey, QStringLiteral("version_cluster:") + RelationKeyHash::stable(key));
    EXPECT_EQ(relation.explain,
              QString::fromUtf8("同目录同类型（.docx），主干「报告」相同，带标记：v 版本号；修改时间与版本序一致；"
                                "其中字节级相同：「报告 v2.docx」=「报告_v2.docx」"));
    // Members come oldest first, here by the times 100, 200 and 300, which puts the latest at the
    // end.
    EXPECT_EQ(test::memberIds(relation),
              (QStringList{QString::fromUtf8("报告 v1.docx"), QString::fromUtf8("报告 v2.docx"), QString::fromUtf8("报告_v2.docx")}));
    // Just one member is Latest: the older v2 is Superseded although its bytes equal those of the
    // newest file.
    EXPECT_EQ(test::memberRoles(relation), (std::vector<std::optional<Role>>{Role::Superseded, Role::Superseded, Role::Latest}));
    const nlohmann::json evidence = test::evidence(relation);
    EXPECT_EQ(evidence["dir"], "/work");
    EXPECT_EQ(evidence["stem"], "报告");
    EXPECT_EQ(evidence["ext"], ".docx");
    // A marker is listed once however many members carry it; all three names have a version
    // number.
    EXPECT_EQ(evidence["markers"], nlohmann::json::array({"v 版本号"}));
    // The numbers run 1, 2, 2 as the times rise, so a repeated number doesn't break the order.
    EXPECT_EQ(evidence["timeOrder"], "consistent");
    EXPECT_EQ(evidence["byteIdentical"], nlohmann::json::parse(R"([["报告 v2.docx","报告_v2.docx"]])"));
}

TEST(VersionClusterDetector, GroupConditions)
{
    const QString other = QStringLiteral("/elsewhere");
    const struct
    {
        const char *name;
        std::vector<RelationScanItem> items;
        // True expects exactly one relation and false none. A strong marker has to be in the same
        // folder's group, since trailing numbers alone are too weak. Copy marks alone need equal
        // content or an unmarked original beside them. Names with different months count as
        // separate documents unless they also carry version numbers.
        bool clusters;
    } cases[] = {
        {"two versions", {item("plan v1.txt"), item("plan v2.txt")}, true},
        {"different extensions", {item("plan v1.txt"), item("plan v2.md")}, false},
        {"extensions differing in case", {item("plan v1.TXT"), item("plan v2.txt")}, true},
        {"single-character stem", {item("x v1.txt"), item("x v2.txt")}, false},
        {"numeric stem", {item("2024 v1.txt"), item("2024 v2.txt")}, false},
        {"serial stem", {item("IMG v1.jpg"), item("IMG v2.jpg")}, false},
        {"different folders", {item("plan v1.txt"), item(other, QStringLiteral("plan v2.txt"))}, false},
        {"hidden name", {item(".plan v1.txt"), item(".plan v2.txt")}, false},
        {"inside a package",
         {item(QStringLiteral("/a/X.app/c"), QStringLiteral("plan v1.txt")),
          item(QStringLiteral("/a/X.app/c"), QStringLiteral("plan v2.txt"))},
         false},
        {"no strong marker", {item("plan 1.txt"), item("plan 2.txt")}, false},
        {"a strong marker only in another folder",
         {item("plan 1.txt"), item("plan 2.txt"), item(other, QStringLiteral("plan v2.txt"))}, false},
        {"one strong marker and an unmarked original", {item("plan.txt"), item("plan final.txt")}, true},
        {"copies only, without equal content", {item("plan (1).txt"), item("plan (2).txt")}, false},
        {"copies beside the original", {item("plan.txt"), item("plan (1).txt")}, true},
        {"months without version numbers", {item("report 2024-01 final.txt"), item("report 2024-02 final.txt")}, false},
        {"months with version numbers", {item("report 2024-01 v1.txt"), item("report 2024-02 v2.txt")}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detectVersionClusters(c.items).size(), c.clusters ? 1u : 0u);
    }
}

TEST(VersionClusterDetector, EightMembersClusterNineDoNot)
{
    std::vector<RelationScanItem> items;
    for (int i = 1; i <= 9; ++i)
        items.push_back(item(QStringLiteral("/w"), QStringLiteral("doc v%1.txt").arg(i), 10, i));
    // With nine members the whole group is dropped, not cut down to the eight that are allowed.
    EXPECT_TRUE(detectVersionClusters(items).empty());
    items.pop_back();
    EXPECT_EQ(detectVersionClusters(items).size(), 1u);
}

TEST(VersionClusterDetector, CopiesWithEqualContentClusterAndNameThePair)
{
    test::FakeContentHashes hashes;
    hashes.hashes = {{QStringLiteral("plan (1).txt"), QStringLiteral("h")}, {QStringLiteral("plan (2).txt"), QStringLiteral("h")}};
    // Both names carry nothing but a copy mark, so the equal hash and the equal size 40 are what
    // make this a cluster.
    const auto relations = detectVersionClusters({item("plan (1).txt", 40), item("plan (2).txt", 40)}, &hashes);
    ASSERT_EQ(relations.size(), 1u);
    EXPECT_TRUE(relations.front().explain.endsWith(QString::fromUtf8("；其中字节级相同：「plan (1).txt」=「plan (2).txt」")));
    // Equal hashes with different sizes are no identical pair.
    test::FakeContentHashes sameHash;
    sameHash.hashes = hashes.hashes;
    EXPECT_TRUE(detectVersionClusters({item("plan (1).txt", 40), item("plan (2).txt", 41)}, &sameHash).empty());
}

TEST(VersionClusterDetector, TimeOrderAndLatestMember)
{
    // Uses EXPECT because ASSERT can't return from a lambda that yields a value; the empty
    // relation keeps front() from being called on an empty vector after a failure.
    const auto cluster = [](const std::vector<RelationScanItem> &items) {
        const auto relations = detectVersionClusters(items);
        EXPECT_EQ(relations.size(), 1u);
        return relations.empty() ? DetectedRelation{} : relations.front();
    };
    const DetectedRelation rising = cluster({item("doc v1.txt", 1, 10), item("doc v2.txt", 1, 20), item("doc v3.txt", 1, 30)});
    EXPECT_EQ(test::evidence(rising)["timeOrder"], "consistent");

    // By time the numbers run 1, 3, 2, which contradicts the version order.
    const DetectedRelation inverted = cluster({item("doc v1.txt", 1, 10), item("doc v2.txt", 1, 30), item("doc v3.txt", 1, 20)});
    EXPECT_EQ(test::evidence(inverted)["timeOrder"], "inconsistent");
    EXPECT_TRUE(inverted.explain.contains(QString::fromUtf8("；⚠️修改时间与版本序不一致")));
    // The newest file is the latest, whatever its number.
    EXPECT_EQ(test::memberIds(inverted).last(), QStringLiteral("doc v2.txt"));

    // Neither name has a version number, so there is no order to compare the times with: the
    // evidence holds null, not "inconsistent", even though the "final" file is the older one.
    const DetectedRelation unnumbered = cluster({item("memo.txt", 1, 10), item("memo final.txt", 1, 5)});
    EXPECT_TRUE(test::evidence(unnumbered)["timeOrder"].is_null());
    EXPECT_FALSE(unnumbered.explain.contains(QString::fromUtf8("修改时间")));
    EXPECT_EQ(test::memberIds(unnumbered).last(), QStringLiteral("memo.txt"));

    // Equal times: the name that sorts last is latest.
    const DetectedRelation tied = cluster({item("plan v2.txt", 1, 7), item("plan v1.txt", 1, 7)});
    EXPECT_EQ(test::memberIds(tied), (QStringList{"plan v1.txt", "plan v2.txt"}));
    EXPECT_EQ(test::memberRoles(tied).back(), Role::Latest);

    // A version number in full-width digits is no version number.
    const DetectedRelation wide = cluster({item("memo v１.txt", 1, 10), item("memo v２.txt", 1, 20)});
    EXPECT_TRUE(test::evidence(wide)["timeOrder"].is_null());
}

TEST(VersionClusterDetector, NoExtensionAndInputOrder)
{
    std::vector<RelationScanItem> items{item("notes v1"), item("notes v2"), item("plan v1.txt"), item("plan v2.txt")};
    const auto relations = detectVersionClusters(items);
    ASSERT_EQ(relations.size(), 2u);
    // The relations are ordered by a key that contains a hash, so the group without an extension
    // is found by its stem, not by its position.
    for (const DetectedRelation &relation : relations) {
        if (test::evidence(relation)["stem"] == "notes") {
            EXPECT_EQ(test::evidence(relation)["ext"], "");
            EXPECT_TRUE(relation.explain.startsWith(QString::fromUtf8("同目录同类型（无扩展名）")));
        }
    }
    EXPECT_LT(relations[0].naturalKey, relations[1].naturalKey);
    // The result has to depend on the set of files alone: reversed input must give equal relations
    // in the same order.
    std::reverse(items.begin(), items.end());
    EXPECT_EQ(detectVersionClusters(items), relations);
}

} // namespace
} // namespace zelvo
