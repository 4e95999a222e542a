#pragma once

#include "app/details/details_localization.h"
#include "kit/coordinator/core/selection_kind.h"
#include "kit/database/file_ref_record.h"

#include <QString>

#include <optional>

namespace zelvo {

struct CanvasSnapshot;
struct RenameInput;

/// The panel's two scenes: the inspector following the selection, and the review of new files.
enum class InspectorScene { Organize, Review };

/// The pure rules of the inspector panel: its title, the file of a card and the height of its content area.
class InspectorPanelRules final
{
public:
    InspectorPanelRules() = delete;

    static constexpr qreal panelWidth = 292;
    static constexpr qreal headerReserve = 44;
    static constexpr qreal footerPaddingTop = 12;
    static constexpr qreal footerPaddingBottom = 14;
    static constexpr qreal minimumContentHeight = 100;

    /// The header's text for what the panel shows.
    static QString headerTitle(const SelectionKind &selection, const CanvasSnapshot &snapshot, bool reviewEffective,
                               const InspectorLocalization::Context &context = InspectorLocalization::Context::current());
    /// The header's text while a rename input is open, which comes before what is selected.
    static QString renameHeaderTitle(const RenameInput &input,
                                     const InspectorLocalization::Context &context = InspectorLocalization::Context::current());
    /// The file reference of a card of the snapshot; nothing when the card or its reference is missing.
    static std::optional<FileRefRecord> refFor(const QString &cardId, const CanvasSnapshot &snapshot);
    /// The content area's maximum height in the height the window offers, never below the minimum.
    static qreal contentMaxHeight(qreal availableHeight, qreal footerReserve, bool archived);
    /// What the footer takes from that height: the ingest progress while one runs beside review sections, else the
    /// one or two review sections, else the move entry's row, else nothing. The fonts' measures come from the caller.
    static qreal footerReserve(int reviewSections, bool ingestRuns, bool showsMoveEntry, qreal emphasisLineHeight = 16,
                               qreal captionPointSize = 11);
};

} // namespace zelvo
