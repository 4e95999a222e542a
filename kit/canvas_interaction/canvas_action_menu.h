#pragma once

#include "kit/canvas_interaction/canvas_menu_context.h"
#include "kit/canvas_interaction/canvas_menu_vocabulary.h"
#include "kit/database/file_ref_record.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace zelvo {

struct CanvasSnapshot;

/// False in an archived space.
bool menuAllowsOrderChanges(const CanvasMenuContext &context);
/// The archived-space text in an archived space, else the context's busy reason.
std::optional<QString> menuBlockedReason(const CanvasMenuContext &context);
/// The space's name, and " · " and the detail when it has one.
QString transferDestinationTitle(const CanvasTransferDestination &destination);

/// Which canvas actions are offered for a target in a context, in which order, under which titles, whether each can
/// run now and why not, and which also stand on the control island. The one source of the context menu, the island
/// and the menu bar; pure functions of their arguments apart from the text lookups.
namespace CanvasActionMenu {

/// The most cards that can be compared side by side.
inline constexpr int compareLimit = 6;
/// Why cards drawn as tiles of a group shown as thumbnails cannot be aligned.
QString thumbnailAlignBlockedReason();
/// Why the model's verbs cannot run: no text model is available.
QString noTextModelReason();
/// Whether a card can be renamed by hand at all: the inspector's name field takes its new name, so every surface
/// (menu, key and shortcut sheet) offers it.
inline constexpr bool offersRenameByHand = true;

/// The ordered descriptors of a target.
QList<CanvasActionDescriptor> descriptors(const CanvasMenuTarget &target, const CanvasMenuContext &context);
/// The descriptors that stand on the island, in island order (stable).
QList<CanvasActionDescriptor> islandDescriptors(const CanvasMenuTarget &target, const CanvasMenuContext &context);
/// The destination entries of a group target.
QList<CanvasActionDescriptor> groupDestinationDescriptors(const CanvasMenuTarget &target, bool isArchived);

// Targets from the selection and a snapshot.

/// The selected group when the snapshot has it, else one or several selected cards that are on the canvas, else
/// the canvas.
CanvasMenuTarget selectionTarget(const std::optional<QString> &selectedGroupId, const QSet<QString> &selectedCardIds,
                                 const CanvasSnapshot &snapshot);
std::optional<CanvasMenuTarget> groupTarget(const QString &groupId, const CanvasSnapshot &snapshot);
std::optional<CanvasMenuTarget> singleCardTarget(const QString &cardId, const CanvasSnapshot &snapshot);
CanvasMenuTarget multiCardTarget(const QSet<QString> &cardIds, const CanvasSnapshot &snapshot);
/// The targets of cards already found in the snapshot: one card, and several (each once; `cardIds` are theirs).
CanvasMenuTarget singleCardTarget(const CardRecord &card, const CanvasSnapshot &snapshot);
CanvasMenuTarget multiCardTarget(QStringList cardIds, const QList<const CardRecord *> &cards);
CanvasMenuTarget canvasTarget(const CanvasSnapshot &snapshot);

/// Whether a card's file can be moved, renamed or handed to the model, and whether it exists at all.
struct CardBodyState
{
    bool movable = false;
    bool exists = false;
    friend bool operator==(const CardBodyState &, const CardBodyState &) = default;
};
CardBodyState cardBodyState(const std::optional<FileRefRecord> &ref);

} // namespace CanvasActionMenu

/// A target with the actions the control island shows for it.
struct CanvasActionScene
{
    CanvasMenuTarget target;
    QList<CanvasActionDescriptor> actions;

    CanvasActionScene() = default;
    CanvasActionScene(CanvasMenuTarget target, const CanvasMenuContext &context);

    /// True when some action of the kind is enabled.
    bool isEnabled(CanvasActionKind kind) const;
    /// The tool tip of the first action of the kind, or its title when it has none; none without such an action.
    std::optional<QString> help(CanvasActionKind kind) const;

    friend bool operator==(const CanvasActionScene &, const CanvasActionScene &) = default;
};

/// The texts of the group destination entries and of the folder chooser for moving.
namespace CanvasMenuLocalization {

/// "恢复移动到 %@" with the destination's name; "恢复移动" without one.
QString restoreMoveTitle(const std::optional<QString> &destinationName);
QString changeGroupDestinationTitle();
QString keepGroupFilesTitle();
/// The accept button and the message of the folder chooser that asks where files go.
QString moveDestinationPrompt();
QString moveDestinationMessage();

} // namespace CanvasMenuLocalization

} // namespace zelvo
