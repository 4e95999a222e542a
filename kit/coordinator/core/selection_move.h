#pragma once

#include "kit/database/card_record.h"
#include "kit/database/group_record.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace zelvo {

enum class CanonicalLanguage;

/// One request to move the selected files into folders on disk while the canvas stays as it is. Capturing merges a
/// selection of groups and cards so that every selected card is taken once and belongs to exactly one target: the
/// outermost selected group that holds it (for a flow block, the stage the card sits in), or the loose files. The
/// selection-move dialog edits the mutable fields; resolving gives the absolute folder of every card in scope.
struct SelectionMove
{
    /// Each target has its own folder, or every file goes to one common folder.
    enum class Mode { Individual, Common };

    /// What a selected card belongs to for the move.
    struct Target
    {
        enum class Kind { Group, Stage, Files };
        Kind kind = Kind::Files;
        /// The owning group (`Group`) or flow block (`Stage`); empty for `Files`.
        QString id;
        /// `Stage` only: the stage id, none for the block's unstaged cards.
        std::optional<QString> stage;

        /// A selected plain group or calendar block: the root group that owns the card.
        static Target group(const QString &groupId) { return {Kind::Group, groupId, std::nullopt}; }
        /// A stage of a selected flow block; none for its unstaged cards.
        static Target stageOf(const QString &blockId, const std::optional<QString> &stageId)
        {
            return {Kind::Stage, blockId, stageId};
        }
        /// A selected card inside no selected group.
        static Target files() { return {}; }

        friend bool operator==(const Target &, const Target &) = default;
    };

    /// One row of the dialog: a target that has files.
    struct Destination
    {
        Target id;
        /// The group's or the stage's name; none for the unstaged row and the loose files.
        std::optional<QString> name;
        /// The folder chosen for the row; prefilled from the folder the canvas remembers.
        std::optional<QString> directory;
        /// Distinct files among the selected cards of this target; at least 1.
        int fileCount = 0;
        /// Whether the chosen folder may be stored back on the canvas (plain groups and named stages).
        bool canRemember = false;

        friend bool operator==(const Destination &, const Destination &) = default;
    };

    /// The absolute folder of every card in scope that has one, and the files left out because theirs has none.
    struct Resolution
    {
        QHash<QString, QString> directoriesByCardId;
        QSet<QString> unboundRefIds;
        friend bool operator==(const Resolution &, const Resolution &) = default;
    };

    // Edited by the dialog.
    Mode mode = Mode::Common;
    /// The single folder of `Common` mode; none until the user picks one.
    std::optional<QString> commonDirectory;
    /// `Common` mode: one subfolder per group inside the common folder.
    bool keepGroupFolders = true;
    /// Scope inside a single selected flow block: a stage id, or the empty text for its unstaged cards; none means
    /// the whole selection.
    std::optional<QString> stageFilter;
    std::vector<Destination> destinations;

    // Fixed at capture.
    /// Every group of the space.
    std::vector<GroupRecord> groups;
    /// The selected cards, each once, in the order of the space's card list.
    std::vector<CardRecord> cards;
    /// Selected groups without a selected ancestor.
    QSet<QString> rootGroupIds;
    /// Selected group ids plus selected card ids handed to capture.
    int selectedItemCount = 0;
    /// How many selections overlap on the same file.
    int duplicateCount = 0;
    /// For each card reached through a selected group, the root group that owns it.
    QHash<QString, QString> ownerByCardId;
    QHash<QString, Target> targetByCardId;

    static SelectionMove capture(const QSet<QString> &groupIds, const QSet<QString> &cardIds,
                                 const std::vector<GroupRecord> &groups, const std::vector<CardRecord> &cards);

    /// The one selected flow block when the selection is exactly that block.
    std::optional<GroupRecord> singleFlow() const;
    /// The selected cards inside the current scope, in `cards` order.
    std::vector<CardRecord> scopedCards() const;
    /// The rows that concern the current scope, in their order.
    std::vector<Destination> visibleDestinations() const;
    /// The folder of every card in scope; `anchor` names folders made from group names.
    Resolution resolve(CanonicalLanguage anchor) const;

    friend bool operator==(const SelectionMove &, const SelectionMove &) = default;
};

/// "individual", "common".
QString selectionMoveModeRawValue(SelectionMove::Mode mode);
std::optional<SelectionMove::Mode> selectionMoveModeFromRawValue(QStringView text);

inline size_t qHash(const SelectionMove::Target &target, size_t seed = 0)
{
    return qHashMulti(seed, int(target.kind), target.id, target.stage.value_or(QString()), target.stage.has_value());
}

} // namespace zelvo
