#pragma once

#include "kit/relations/detected_relation.h"
#include "kit/relations/perceptual_hash.h"
#include "kit/relations/relation_scan_item.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zelvo {

// The four relation detectors. Each is stateless and pure: it never reads the disk or the database and never
// throws; it skips names beginning with "." and files inside package folders, splits names into base name and
// extension at the last ".", and returns its relations sorted by natural key. Callbacks run synchronously on the
// calling thread, only during `detect`.

/// The content hash of an item (SHA-256 in hexadecimal), or nothing when the file was not or could not be hashed.
using ContentHashLookup = std::function<std::optional<QString>(const RelationScanItem &)>;
/// The perceptual hash of an item, or nothing when the file has no picture.
using PerceptualHashLookup = std::function<std::optional<PerceptualHash>(const RelationScanItem &)>;

/// Files whose contents are byte-for-byte identical. Only files that share their size with another candidate are
/// ever passed to the hash callback.
class DuplicateDetector final
{
public:
    std::vector<DetectedRelation> detect(const std::vector<RelationScanItem> &items,
                                         const ContentHashLookup &contentHash) const;
};

/// Small groups of versions of one document: same folder, same extension, the same stem once version markers are
/// stripped, at least one strong marker.
class VersionClusterDetector final
{
public:
    std::vector<DetectedRelation> detect(const std::vector<RelationScanItem> &items,
                                         const ContentHashLookup &contentHash) const;
};

/// Proposals of files that differ only by a date at the end of their names and whose pictures look alike.
class DateStampedVersionProposalDetector final
{
public:
    /// `threshold`: the least share of equal perceptual-hash bits every pair must reach (the scanner uses 0.7).
    explicit DateStampedVersionProposalDetector(double threshold) : m_threshold(threshold) {}

    double threshold() const { return m_threshold; }

    std::vector<DetectedRelation> detect(const std::vector<RelationScanItem> &items,
                                         const PerceptualHashLookup &perceptualHash) const;

private:
    double m_threshold;
};

/// A primary file with its sidecars by format convention (RAW with XMP/JPEG, video with subtitles, shapefile).
class FileSetDetector final
{
public:
    struct Rule
    {
        QString id;
        QStringList primaryExts;
        QStringList sidecarExts;
        QString explain;
    };

    /// The rule table, in the order the rules are tried.
    static const std::vector<Rule> &rules();

    std::vector<DetectedRelation> detect(const std::vector<RelationScanItem> &items) const;
};

} // namespace zelvo
