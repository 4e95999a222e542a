#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace zelvo {

/// The rules for things dragged onto the dock from other applications: applications are pinned, folders brought
/// in, anything else refused. Pure.
class AppDockDropClaim final
{
public:
    AppDockDropClaim() = delete;

    enum class ItemKind { Application, Folder, LooseFile };
    enum class Payload { Applications, FoldersOnly, MixedWithApplication, NonApplicationWithLooseFile, Unreadable };
    enum class Route { Pin, IngestFolders, Reject };

    /// The extension an application's desktop entry carries.
    static constexpr QStringView applicationExtension = u"desktop";

    /// The kind of one dragged item; none when it cannot be told (its file could not be read). A desktop entry is
    /// an application only when `isInstalledEntry`: it is the installed entry of its id in an "applications" folder
    /// of the desktop. Any other ".desktop" file, wherever it was dropped from, is a loose file, so that nothing a
    /// stranger's entry says to run is ever pinned.
    static std::optional<ItemKind> itemKind(const QString &pathExtension, std::optional<bool> isDirectory,
                                            std::optional<bool> isPackage, bool isInstalledEntry);
    /// The kind of the whole drag: one kind per file URL, and the number of items the drag carries.
    static Payload payload(const std::optional<QList<ItemKind>> &kinds, qsizetype sourceItemCount);
    static Route route(Payload payload);
    /// Whether the dock offers to copy while the drag is over it (else the drag is shown as refused).
    static bool proposalIsCopy(Payload payload);
};

class AppDockDragClassifier final
{
public:
    AppDockDragClassifier() = delete;

    /// Whether every URL names a desktop entry, by its extension alone (the disk is not read); false for none.
    static bool isAllApplications(const QList<QUrl> &urls);
};

} // namespace zelvo
