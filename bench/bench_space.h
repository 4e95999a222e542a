#pragma once

// The synthetic space the canvas and window benchmarks measure: cards filling groups on a grid, the rest loose. One
// layout, built in memory as a snapshot or written to a database as spaces of their own.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zelvo {

class DatabaseQueue;
struct CanvasSnapshot;

namespace bench {

/// What a synthetic space holds. `cards / groups` cards go to each group, six to a row; groups stand 20 to a row
/// of the grid (1100 x 1300 each, 1200 x 1400 apart); the cards left over sit loose, ten to a row, left of the grid.
struct SpaceShape
{
    int cards = 10000;
    int groups = 300;
    /// The groups' names, "%1" standing for the group's number; empty leaves them unnamed.
    QString groupName;
    /// Documents, images, videos and archives in turn; false makes every file a document.
    bool mixedFileTypes = true;
    /// The files' aspect ratio; nothing leaves it unknown.
    std::optional<double> aspectRatio;
    /// Each group its own z-order (the nth group n, under the loose cards), as groups made one after another get
    /// them; false leaves every group at 0, one tie.
    bool distinctGroupZOrders = false;
    /// The folder the files' paths start in; the files need not exist there.
    QString fileRoot = QStringLiteral("/bench");
};

/// The space as a snapshot, with readable ids (`<prefix>G<n>` groups, `<prefix>C<n>` cards, `<prefix>R<n>` file
/// references) and paths `<fileRoot>/<prefix>/file-<n>.<extension>`, which do not exist unless the caller makes them.
CanvasSnapshot makeSnapshot(const QString &prefix, const SpaceShape &shape);

/// One space of that shape for each name, created through the session store and filled in one transaction per
/// space, with fresh ids; the spaces' ids in the order of `names`.
QStringList writeSpaces(const std::shared_ptr<DatabaseQueue> &queue, const SpaceShape &shape,
                        const QStringList &names);

/// A database file at `path`, migrated to the current schema.
std::shared_ptr<DatabaseQueue> openMigratedDatabase(const QString &path);
/// `count` space names from `pattern`, "%1" standing for the number from 0.
QStringList numberedNames(const QString &pattern, int count);

/// The resident memory of this process in MiB, from /proc/self/status; 0 when it cannot be read.
double residentMegabytes();

} // namespace bench
} // namespace zelvo
