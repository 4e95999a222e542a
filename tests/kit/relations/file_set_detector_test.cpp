/*
 * Checks how FileSetDetector groups files that belong together by format, such as a RAW picture
 * and its sidecars. Grouping rests on folder, base name and extension alone; no content hash is
 * involved. One test pins a whole relation, a table covers which names do and do not form a set,
 * and the last test fixes what the natural key depends on. Expected rule names are read back from
 * the evidence JSON of the relations.
 */
#include "kit/relations/relation_key_hash.h"

#include "tests/kit/relations/detector_fixture.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using test::item;
using Role = RelationMemberRecord::Role;

std::vector<DetectedRelation> detectFileSets(const std::vector<RelationScanItem> &items)
{
    return FileSetDetector().detect(items);
}

TEST(FileSetDetector, RawWithItsSidecars)
{
    // The sidecar comes before its primary here, so the member order below is the detector's own.
    // IMG_0002.JPG has another base name and no primary, so it joins nothing.
    const auto relations = detectFileSets({item("IMG_0001.XMP"), item("IMG_0001.CR2"), item("IMG_0001.JPG"), item("IMG_0002.JPG")});
    ASSERT_EQ(relations.size(), 1u);
    const DetectedRelation &relation = relations.front();
    EXPECT_EQ(relation.kind, RelationGroupRecord::Kind::FileSet);
    // The hashed text is the folder, a NUL and the lower-cased base name. A path cannot contain
    // NUL, so a folder and a base name cannot run together into the text of another pair.
    const QString key = QStringLiteral("/work") + QChar(u'\0') + QStringLiteral("img_0001");
    EXPECT_EQ(relation.naturalKey, QStringLiteral("file_set:raw_sidecar:") + RelationKeyHash::stable(key));
    EXPECT_EQ(relation.explain, QString::fromUtf8("RAW 原片与其修图参数/预览文件，按格式约定成套"));
    // The primary comes first and the sidecars follow sorted by name. memberRoles must match this
    // order position by position.
    EXPECT_EQ(test::memberIds(relation), (QStringList{"IMG_0001.CR2", "IMG_0001.JPG", "IMG_0001.XMP"}));
    EXPECT_EQ(test::memberRoles(relation), (std::vector<std::optional<Role>>{Role::Primary, Role::Sidecar, Role::Sidecar}));
    // An exact text comparison, so key order and spacing in the stored evidence count too.
    EXPECT_EQ(relation.evidence,
              QStringLiteral(R"({"dir":"/work","primary":"IMG_0001.CR2","rule":"raw_sidecar","sidecars":["IMG_0001.JPG","IMG_0001.XMP"]})"));
}

TEST(FileSetDetector, Rules)
{
    const struct
    {
        const char *name;
        std::vector<RelationScanItem> items;
        // Rule names of the expected relations, in sorted order; empty when no relation may form.
        QStringList rules;
        // Size of each relation found, not their sum: the case with two rules expects two
        // relations of 2 members each. The shapefile case gives five files but expects 4 members,
        // so one of them stays outside the set. With no relation the value is not looked at.
        int members;
    } cases[] = {
        {"base names compared lower-cased", {item("IMG_0001.CR2"), item("img_0001.xmp")}, {"raw_sidecar"}, 2},
        {"different folders", {item("IMG_0001.CR2"), item(QStringLiteral("/other"), QStringLiteral("IMG_0001.xmp"))}, {}, 0},
        {"two primaries", {item("IMG_0001.CR2"), item("IMG_0001.DNG"), item("IMG_0001.XMP")}, {}, 0},
        {"no primary", {item("photo.jpg"), item("photo.xmp")}, {}, 0},
        {"primary alone", {item("movie.mkv")}, {}, 0},
        {"video with two subtitles", {item("movie.mkv"), item("movie.srt"), item("movie.vtt")}, {"video_subtitle"}, 3},
        {"a picture is no subtitle", {item("movie.mkv"), item("movie.jpg")}, {}, 0},
        {"shapefile", {item("map.shp"), item("map.shx"), item("map.dbf"), item("map.prj"), item("map.cpg")}, {"shapefile"}, 4},
        {"two rules over one base name",
         {item("shot.dng"), item("shot.xmp"), item("shot.mov"), item("shot.srt")}, {"raw_sidecar", "video_subtitle"}, 2},
        {"hidden names", {item(".x.cr2"), item(".x.xmp")}, {}, 0},
        {"names without extension", {item("README"), item("README.xmp")}, {}, 0},
        {"inside a package",
         {item(QStringLiteral("/a/B.photoslibrary"), QStringLiteral("x.cr2")),
          item(QStringLiteral("/a/B.photoslibrary"), QStringLiteral("x.xmp"))},
         {},
         0},
        // The extension of "archive.tar.gz" is "gz": its base name "archive.tar" is not that of "archive.srt".
        {"last dot splits", {item("archive.tar.mkv"), item("archive.srt")}, {}, 0},
        // Files whose extension no rule names are never grouped: they change no set, in any letter case.
        {"files no rule names beside a set",
         {item("movie.txt"), item("movie.MKV"), item("movie.nfo"), item("MOVIE.Srt"), item("movie.mkv.bak")},
         {"video_subtitle"},
         2},
        {"only files no rule names", {item("notes.txt"), item("notes.md"), item("notes")}, {}, 0},
        {"a sidecar among other files, without its primary", {item("shot.xmp"), item("shot.txt"), item("shot.pdf")}, {}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto relations = detectFileSets(c.items);
        QStringList rules;
        for (const DetectedRelation &relation : relations) {
            // get throws when the rule is missing or is not a string, so malformed evidence fails
            // the test.
            rules.append(QString::fromStdString(test::evidence(relation)["rule"].get<std::string>()));
            EXPECT_EQ(int(relation.members.size()), c.members);
        }
        // Sorting makes the comparison independent of the order in which the detector returns the
        // relations.
        rules.sort();
        EXPECT_EQ(rules, c.rules);
    }
}

// A set keeps its key when a sidecar joins it, while another base name or another folder gives a
// new key. Putting the sidecars into the key would break the first of these.
TEST(FileSetDetector, TheKeyFollowsFolderAndBaseNameNotTheSidecars)
{
    const auto before = detectFileSets({item("IMG_0001.CR2"), item("IMG_0001.XMP")});
    const auto grown = detectFileSets({item("IMG_0001.CR2"), item("IMG_0001.XMP"), item("IMG_0001.JPG")});
    const auto renamed = detectFileSets({item("IMG_0002.CR2"), item("IMG_0002.XMP")});
    const auto moved = detectFileSets({item(QStringLiteral("/moved"), QStringLiteral("IMG_0001.CR2")),
                               item(QStringLiteral("/moved"), QStringLiteral("IMG_0001.XMP"))});
    // One relation in each result is required before the [0] accesses below, which would otherwise
    // read past an empty vector.
    ASSERT_TRUE(before.size() == 1 && grown.size() == 1 && renamed.size() == 1 && moved.size() == 1);
    EXPECT_EQ(before[0].naturalKey, grown[0].naturalKey);
    EXPECT_NE(before[0].naturalKey, renamed[0].naturalKey);
    EXPECT_NE(before[0].naturalKey, moved[0].naturalKey);
}

} // namespace
} // namespace zelvo
