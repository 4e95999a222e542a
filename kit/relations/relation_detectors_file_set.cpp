/*
 * Groups files that belong together by format convention: one primary and its sidecars, with the
 * same base name in the same folder. A static rule table lists the extensions, and detect first
 * discards items whose extension is not in it. The rest are keyed by folder and lower-cased base
 * name, and each rule is tried on each group of two or more. A match becomes a FileSet relation
 * with the primary as its first member and the sidecars after it in name order.
 */
#include "kit/relations/relation_detectors.h"

#include "kit/relations/relation_detectors_support.h"
#include "kit/relations/relation_evidence.h"
#include "kit/relations/relation_key_hash.h"
#include "kit/relations/relation_text.h"
#include "kit/vocabulary/path_extension.h"

#include <QSet>

#include <algorithm>
#include <unordered_map>

namespace zelvo {

using namespace relation_detectors;

namespace {

QStringList latin(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list.append(QString::fromLatin1(text));
    return list;
}

/// Every extension (lower-cased) that some rule takes as a primary or a sidecar: a file with another extension is
/// in no set, whatever else its folder holds, so it is never grouped.
const QSet<QString> &fileSetRuleExtensions()
{
    // Derived from rules() once, on the first call, and kept for the life of the program; an
    // extension added to the table is picked up here without further change.
    static const QSet<QString> extensions = [] {
        QSet<QString> all;
        for (const FileSetDetector::Rule &rule : FileSetDetector::rules()) {
            for (const QStringList *list : {&rule.primaryExts, &rule.sidecarExts}) {
                for (const QString &extension : *list)
                    all.insert(extension);
            }
        }
        return all;
    }();
    return extensions;
}

} // namespace

const std::vector<FileSetDetector::Rule> &FileSetDetector::rules()
{
    // Extensions must be written in lower case and without the dot, since detect compares them
    // with lower-cased extensions. The id becomes part of the natural key, so changing it changes
    // the key of every relation of that rule.
    static const std::vector<Rule> table{
        {QStringLiteral("raw_sidecar"),
         latin({"arw", "cr2", "cr3", "crw", "dng", "nef", "nrw", "orf", "pef", "raf", "raw", "rw2", "srw", "x3f"}),
         latin({"xmp", "jpg", "jpeg"}), QString::fromUtf8("RAW 原片与其修图参数/预览文件，按格式约定成套")},
        {QStringLiteral("video_subtitle"),
         latin({"avi", "flv", "m4v", "mkv", "mov", "mp4", "mpeg", "mpg", "ts", "webm", "wmv"}), latin({"srt", "vtt"}),
         QString::fromUtf8("视频与其字幕文件，按格式约定成套")},
        {QStringLiteral("shapefile"), latin({"shp"}), latin({"shx", "dbf", "prj"}),
         QString::fromUtf8("Shapefile 主文件与其索引/属性/投影文件，按格式约定成套")},
    };
    return table;
}

std::vector<DetectedRelation> FileSetDetector::detect(const std::vector<RelationScanItem> &items) const
{
    // Candidates grouped by folder and lower-cased base name; only files whose extension a rule names.
    const QSet<QString> &ruleExtensions = fileSetRuleExtensions();
    std::unordered_map<QString, std::vector<const RelationScanItem *>> groups;
    for (const RelationScanItem &item : items) {
        const QString extension = pathExtension(item.fileName);
        // The extension is tested first, so the bundle check behind isCandidate is reached only by
        // files that a rule names.
        if (extension.isEmpty() || !ruleExtensions.contains(extension.toLower()) || !isCandidate(item))
            continue;
        const QString baseName = pathBaseName(item.fileName);
        if (baseName.isEmpty())
            continue;
        // Lower-casing lets "IMG_1.CR2" and "img_1.xmp" meet in one group; the folder is compared
        // as written.
        groups[item.directory + kKeySeparator + baseName.toLower()].push_back(&item);
    }

    // One set per rule with exactly one primary and at least one sidecar.
    std::vector<DetectedRelation> relations;
    for (const auto &[key, group] : groups) {
        if (group.size() < 2)
            continue;
        // One group can satisfy several rules: a.mov, a.srt, a.shp and a.shx give a video_subtitle
        // set and a shapefile set.
        for (const Rule &rule : rules()) {
            std::vector<const RelationScanItem *> primaries;
            std::vector<const RelationScanItem *> sidecars;
            for (const RelationScanItem *item : group) {
                const QString extension = pathExtension(item->fileName).toLower();
                if (rule.primaryExts.contains(extension))
                    primaries.push_back(item);
                else if (rule.sidecarExts.contains(extension))
                    sidecars.push_back(item);
            }
            // With two primaries it is open which one the sidecars belong to: a.cr2, a.dng and
            // a.xmp give no raw_sidecar set.
            if (primaries.size() != 1 || sidecars.empty())
                continue;
            std::stable_sort(sidecars.begin(), sidecars.end(), [](const RelationScanItem *a, const RelationScanItem *b) {
                return composedLess(a->fileName, b->fileName);
            });

            DetectedRelation relation;
            relation.kind = RelationGroupRecord::Kind::FileSet;
            // The rule id keeps sets from the same group apart, since the hash of the key is the
            // same for all of them.
            relation.naturalKey = QStringLiteral("file_set:") + rule.id + QLatin1Char(':') + RelationKeyHash::stable(key);
            relation.explain = rule.explain;
            QStringList sidecarNames;
            relation.members.push_back({primaries.front()->refId, RelationMemberRecord::Role::Primary});
            for (const RelationScanItem *sidecar : sidecars) {
                relation.members.push_back({sidecar->refId, RelationMemberRecord::Role::Sidecar});
                sidecarNames.append(sidecar->fileName);
            }
            // Section 0 of the key is the folder, the text before the separator.
            relation.evidence = RelationEvidence::encode({
                {QStringLiteral("dir"), key.section(kKeySeparator, 0, 0)},
                {QStringLiteral("rule"), rule.id},
                {QStringLiteral("primary"), primaries.front()->fileName},
                {QStringLiteral("sidecars"), sidecarNames},
            });
            relations.push_back(std::move(relation));
        }
    }
    sortByNaturalKey(relations);
    return relations;
}

} // namespace zelvo
