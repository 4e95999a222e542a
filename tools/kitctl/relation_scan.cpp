// `kitctl relations scan`: one detection pass over every space of a database file. It belongs to both executables
// (see CMakeLists.txt): the lean one runs it, so a scan of many files starts in a few milliseconds where the full one
// loads the GUI, network and media libraries of every other command; the first picture it hashes loads the image
// module (lean_image_module.cpp).

#include "tools/kitctl/kitctl.h"
#include "tools/kitctl/phase_timings.h"
#include "tools/kitctl/relations_dispatch.h"

#include "kit/database/database_queue.h"
#include "kit/relations/relation_scanner.h"

#include <QDateTime>

#include <nlohmann/json.hpp>

#include <cstdio>

namespace zelvo::kitctl {

namespace {

int relationScan(const QStringList &args)
{
    CommandSpec spec;
    spec.usage = QStringLiteral("usage: kitctl relations %1").arg(QString::fromLatin1(kRelationsScanUsage));
    spec.minPositional = 0;
    spec.maxPositional = 0;
    spec.database = DatabaseUse::Existing;
    endPhase("start");
    const Invocation invocation = parseAndOpen(args, spec);
    endPhase("open");
    const RelationScanner scanner(invocation.db, RelationScanner::Config{}, [] { return true; });
    const RelationScanner::Summary summary = scanner.runDetectionPass(QDateTime::currentDateTimeUtc());
    endPhase("scan");
    printLine(nlohmann::json{{"scannedRefs", summary.scannedRefs},
                             {"duplicateGroups", summary.duplicateGroups},
                             {"versionClusters", summary.versionClusters},
                             {"proposedVersionClusters", summary.proposedVersionClusters},
                             {"fileSetGroups", summary.fileSetGroups},
                             {"removedStale", summary.removedStale}}
                  .dump());
    std::fflush(stdout);
    endPhase("report");
    return kExitSuccess;
}

const SubcommandRegistrar relationScanCommand("relations", "scan", relationScan);

} // namespace

} // namespace zelvo::kitctl
