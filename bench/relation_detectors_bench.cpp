// The relation detectors alone, on names as the relation-scan benchmark writes them ("d000/file-000123.bin") and on
// names in families (versions, copies, dates, Chinese and accented names), cold: the normaliser's memory of earlier
// names is emptied before each round, as a fresh `kitctl relations scan` starts. Prints the CPU time of the calling
// thread per file for each detector, the median over the rounds. No content or picture is asked for: the lookups
// answer nothing, so the figures are the name work.
//
// ZELVO_BENCH_DETECTOR_FILES (default 10000), ZELVO_BENCH_DETECTOR_ROUNDS (default 15).

#include "bench/bench_figures.h"

#include "kit/relations/relation_detectors.h"
#include "kit/relations/version_marker_normalizer.h"
#include "kit/vocabulary/path_extension.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <cstdio>
#include <functional>
#include <vector>

using namespace zelvo;

namespace {

std::vector<RelationScanItem> benchNames(int files)
{
    std::vector<RelationScanItem> items;
    for (int i = 0; i < files; ++i) {
        items.push_back(RelationScanItem{QStringLiteral("ref-%1").arg(i),
                                         QStringLiteral("/tmp/tree/d%1").arg(i / 100, 3, 10, QLatin1Char('0')),
                                         QStringLiteral("file-%1.bin").arg(i, 6, 10, QLatin1Char('0')),
                                         1024 + i % 4096, 1'700'000'000'000'000'000 + i});
    }
    return items;
}

std::vector<RelationScanItem> familyNames(int files)
{
    const char *const stems[] = {"Report", "Budget plan", "报告", "方案", "设计稿", "Café", "Cafe\xCC\x81", "Résumé",
                                 "notes", "Q3 Review", "合同", "IMG_1234", "photo", "会议纪要", "Meeting Notes",
                                 "invoice", "论文", "Projet été", "readme"};
    const char *const marks[] = {"", " (1)", "（3）", " copy", " copy 2", "_v2", " v3", "-V1.2", "_final", "_draft",
                                 " 2024-03-05", "_20240305", "2024年3月", " 202403", " 2", "的副本", "第2版",
                                 "_终版", " backup", " old", " (copy 2)", " rev2", "_v2_final", "改2", " ２"};
    const char *const extensions[] = {".docx", ".pdf", ".txt", ".jpg", ".md", "", ".xlsx", ".PNG"};
    QRandomGenerator random(20240601);
    const auto pick = [&](const auto &list) { return QString::fromUtf8(list[random.bounded(int(std::size(list)))]); };
    std::vector<RelationScanItem> items;
    for (int i = 0; i < files; ++i) {
        const QString name = pick(stems) + (random.bounded(5) == 0 ? QStringLiteral(" %1").arg(random.bounded(100))
                                                                     : QString())
            + pick(marks) + pick(extensions);
        items.push_back(RelationScanItem{QStringLiteral("ref-%1").arg(i),
                                         QStringLiteral("/tmp/tree/d%1").arg(i / 40, 3, 10, QLatin1Char('0')), name,
                                         1024 + random.bounded(4096), 1'700'000'000'000'000'000 + i});
    }
    return items;
}

/// Median microseconds of thread CPU per file of `run` over the rounds, each cold.
double perFile(const std::vector<RelationScanItem> &items, int rounds, const std::function<void()> &run)
{
    std::vector<double> figures;
    for (int round = 0; round < rounds; ++round) {
        VersionMarkerNormalizer::forgetRememberedAnswers();
        const double start = bench::threadCpuMilliseconds();
        run();
        figures.push_back((bench::threadCpuMilliseconds() - start) * 1e3 / double(items.size()));
    }
    return bench::median(figures);
}

void report(const char *label, const std::vector<RelationScanItem> &items, int rounds)
{
    const ContentHashLookup noContent = [](const RelationScanItem &) { return std::optional<QString>(); };
    const PerceptualHashLookup noPicture = [](const RelationScanItem &) { return std::optional<PerceptualHash>(); };
    std::size_t found = 0;
    const double clusters = perFile(items, rounds, [&] { found += VersionClusterDetector().detect(items, noContent).size(); });
    const double proposals = perFile(items, rounds, [&] {
        found += DateStampedVersionProposalDetector(0.7).detect(items, noPicture).size();
    });
    const double fileSets = perFile(items, rounds, [&] { found += FileSetDetector().detect(items).size(); });
    const double duplicates = perFile(items, rounds, [&] { found += DuplicateDetector().detect(items, noContent).size(); });
    const double normalize = perFile(items, rounds, [&] {
        for (const RelationScanItem &item : items)
            found += VersionMarkerNormalizer::normalize(pathBaseName(item.fileName)).markers.size();
    });
    std::printf("%-8s %zu files, %d rounds (%zu found): us of CPU per file, median: version clusters %.3f, "
                "date-stamped proposals %.3f, file sets %.3f, duplicates %.3f; normalising a name alone %.3f\n",
                label, items.size(), rounds, found / std::size_t(rounds), clusters, proposals, fileSets, duplicates,
                normalize);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int files = bench::intFromEnvironment("ZELVO_BENCH_DETECTOR_FILES", 10000);
    const int rounds = bench::intFromEnvironment("ZELVO_BENCH_DETECTOR_ROUNDS", 15);
    report("bench", benchNames(files), rounds);
    report("families", familyNames(files), rounds);
    return 0;
}
