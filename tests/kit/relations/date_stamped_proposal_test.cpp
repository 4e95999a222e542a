/*
 * Checks when files with dated names are proposed as versions of one another. Each test builds
 * scan items and a fake table of picture hashes, passes both to the detector at a threshold of 0.7
 * and inspects the relations that come back. The fake lookup also records which references were
 * asked for and in what order, which shows whether a group was dropped before the picture
 * comparison or partway through it.
 */
#include "kit/relations/relation_key_hash.h"

#include "tests/kit/relations/detector_fixture.h"

#include <gtest/gtest.h>

#include <bit>

namespace zelvo {
namespace {

using test::item;
using Role = RelationMemberRecord::Role;

/// A hash that agrees with `kBase` in exactly `equalBits` of the 64 bits.
PerceptualHash agreeingIn(int equalBits)
{
    constexpr quint64 kBase = 0x0F0F0F0F0F0F0F0FULL;
    const int differing = 64 - equalBits;
    // Sets the lowest bits: for 45 equal bits, differing is 64 - 45 = 19 and (1 << 19) - 1 is
    // nineteen ones. The full width is handled apart because shifting a 64-bit value by 64 is
    // undefined.
    const quint64 mask = differing == 64 ? ~quint64(0) : (quint64(1) << differing) - 1;
    // XOR flips exactly the masked bits. agreeingIn(64) is kBase itself, so a hash compared with
    // it agrees in just the requested number of bits.
    return PerceptualHash{kBase ^ mask};
}

struct FakePictures
{
    QHash<QString, PerceptualHash> hashes;
    QStringList asked;

    // The returned function holds this object's address, so the object has to outlive it. A
    // reference without an entry is still recorded as asked and gets nullopt.
    PerceptualHashLookup lookup()
    {
        return [this](const RelationScanItem &item) -> std::optional<PerceptualHash> {
            asked.append(item.refId);
            const auto found = hashes.constFind(item.refId);
            return found == hashes.constEnd() ? std::nullopt : std::optional<PerceptualHash>(*found);
        };
    }
};

std::vector<DetectedRelation> detect(const std::vector<RelationScanItem> &items, FakePictures &pictures)
{
    return DateStampedVersionProposalDetector(0.7).detect(items, pictures.lookup());
}

TEST(DateStampedProposals, APairOfDatedPicturesThatLookAlike)
{
    FakePictures pictures;
    // The two hashes agree in 50 of 64 bits, and 50 / 64 = 0.78125 is reported as 78 percent.
    pictures.hashes = {{QString::fromUtf8("方案 2024-03-05.png"), agreeingIn(64)},
                       {QString::fromUtf8("方案 2024-03-12.png"), agreeingIn(50)}};
    const auto relations = detect({item("方案 2024-03-12.png", 150000, 100), item("方案 2024-03-05.png", 120000, 200)},
                                  pictures);
    ASSERT_EQ(relations.size(), 1u);
    const DetectedRelation &relation = relations.front();
    EXPECT_EQ(relation.kind, RelationGroupRecord::Kind::VersionCluster);
    // Folder, stem and extension are joined with null characters, which cannot occur in a path, so
    // different triples cannot run together into the same key. The dates are not part of it, so
    // the key stays the same when another dated version joins.
    const QString key = QStringLiteral("/work") + QChar(u'\0') + QString::fromUtf8("方案") + QChar(u'\0') + QStringLiteral(".png");
    EXPECT_EQ(relation.naturalKey, QStringLiteral("version_cluster_proposal:") + RelationKeyHash::stable(key));
    EXPECT_EQ(relation.explain, QString::fromUtf8("主干「方案」相同、日期递进，且内容高度相似（78% 相同）"));
    EXPECT_EQ(relation.evidence,
              QString::fromUtf8(R"({"dates":["2024-03-05","2024-03-12"],"dir":"/work","ext":".png",)"
                                R"("hashMethod":"quicklook_phash_v1","minimumSimilarityPercent":78,"stem":"方案",)"
                                R"("thresholdPercent":70})"));
    // Ordered by modification time: the file with the earlier date is the newer one here, so it is latest.
    EXPECT_EQ(test::memberIds(relation),
              (QStringList{QString::fromUtf8("方案 2024-03-12.png"), QString::fromUtf8("方案 2024-03-05.png")}));
    EXPECT_EQ(test::memberRoles(relation), (std::vector<std::optional<Role>>{Role::Superseded, Role::Latest}));
}

TEST(DateStampedProposals, SimilarityThreshold)
{
    // 44 / 64 = 0.6875 falls below 0.7, while 45 / 64 = 0.703125 passes and is reported as 70.
    const struct
    {
        int equalBits;
        std::optional<int> percent;
    } cases[] = {{44, std::nullopt}, {45, 70}, {64, 100}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.equalBits);
        FakePictures pictures;
        pictures.hashes = {{QString::fromUtf8("方案 2024-03-05.png"), agreeingIn(64)},
                           {QString::fromUtf8("方案 2024-03-12.png"), agreeingIn(c.equalBits)}};
        const auto relations = detect({item("方案 2024-03-05.png"), item("方案 2024-03-12.png")}, pictures);
        ASSERT_EQ(relations.size(), c.percent ? 1u : 0u);
        if (c.percent) {
            EXPECT_EQ(test::evidence(relations.front())["minimumSimilarityPercent"], *c.percent);
        }
    }
}

TEST(DateStampedProposals, NameAndGroupTests)
{
    // The size rows sit on either side of a limit: 300 is exactly three times 100 and passes, 301
    // does not. A month and a day within it count as two different dates, whereas the same date
    // written twice does not.
    const struct
    {
        const char *name;
        std::vector<RelationScanItem> items;
        bool proposed;
    } cases[] = {
        {"same date twice", {item("方案 2024-03-05.png"), item(QStringLiteral("/work"), QString::fromUtf8("方案_2024-03-05.png"))}, false},
        {"a month and a day of that month", {item("方案 2024-03.png"), item("方案 2024-03-05.png")}, true},
        {"sizes 100 and 300", {item("plan 2024-01-01.png", 100), item("plan 2024-01-02.png", 300)}, true},
        {"sizes 100 and 301", {item("plan 2024-01-01.png", 100), item("plan 2024-01-02.png", 301)}, false},
        {"an empty file", {item("plan 2024-01-01.png", 0), item("plan 2024-01-02.png", 10)}, false},
        {"a status word beside the date", {item("report final 2024-01-15.png"), item("report final 2024-01-16.png")}, false},
        {"a serial name", {item("IMG_20240115.jpg"), item("IMG_20240116.jpg")}, false},
        {"only a date", {item("2024-01-15.txt"), item("2024-01-16.txt")}, false},
        {"different extensions", {item("plan 2024-01-01.png"), item("plan 2024-01-02.jpg")}, false},
        {"different folders",
         {item("plan 2024-01-01.png"), item(QStringLiteral("/other"), QStringLiteral("plan 2024-01-02.png"))}, false},
        {"hidden names", {item(".plan 2024-01-01.png"), item(".plan 2024-01-02.png")}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakePictures pictures;
        // Every item gets the same hash, so likeness cannot be what refuses a row; its names,
        // dates, sizes or folders are.
        for (const RelationScanItem &i : c.items)
            pictures.hashes.insert(i.refId, agreeingIn(64));
        EXPECT_EQ(detect(c.items, pictures).size(), c.proposed ? 1u : 0u);
    }
}

TEST(DateStampedProposals, EightVersionsCanBeProposedNineNever)
{
    FakePictures pictures;
    std::vector<RelationScanItem> items;
    for (int day = 1; day <= 9; ++day) {
        items.push_back(item(QStringLiteral("/w"), QStringLiteral("plan 2024-05-%1.png").arg(day, 2, 10, QLatin1Char('0'))));
        pictures.hashes.insert(items.back().refId, agreeingIn(64));
    }
    EXPECT_TRUE(detect(items, pictures).empty());
    // The group of nine is dropped by its count before a single hash is asked for. Removing the
    // last item then leaves days 1 to 8.
    EXPECT_TRUE(pictures.asked.isEmpty());
    items.pop_back();
    EXPECT_EQ(detect(items, pictures).size(), 1u);
}

TEST(DateStampedProposals, AMissingPictureDropsTheGroupWithoutAskingFurther)
{
    FakePictures pictures;
    pictures.hashes = {{QStringLiteral("plan 2024-01-01.png"), agreeingIn(64)}, {QStringLiteral("plan 2024-01-03.png"), agreeingIn(64)}};
    const auto relations = detect({item("plan 2024-01-01.png"), item("plan 2024-01-02.png"), item("plan 2024-01-03.png")},
                                  pictures);
    EXPECT_TRUE(relations.empty());
    // The second lookup finds nothing, so the third picture is not asked for although it has a
    // hash: one member without a hash is enough to drop the group.
    EXPECT_EQ(pictures.asked, (QStringList{"plan 2024-01-01.png", "plan 2024-01-02.png"}));
}

TEST(DateStampedProposals, TheSameReferenceTwiceIsNoGroup)
{
    FakePictures pictures;
    pictures.hashes = {{QStringLiteral("same"), agreeingIn(64)}};
    // The names carry two different dates, but both items have the same reference id, and one
    // reference cannot be a version of itself.
    const auto relations = detect({item(QStringLiteral("/w"), QStringLiteral("plan 2024-01-01.png"), 10, 0, QStringLiteral("same")),
                                   item(QStringLiteral("/w"), QStringLiteral("plan 2024-01-02.png"), 10, 0, QStringLiteral("same"))},
                                  pictures);
    EXPECT_TRUE(relations.empty());
}

} // namespace
} // namespace zelvo
