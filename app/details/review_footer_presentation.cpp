/*
 * Builds the footer's sections from two flags, with each label looked up in the given localization
 * context.
 */
#include "app/details/review_footer_presentation.h"

namespace zelvo {

ReviewFooterPresentation ReviewFooterPresentation::make(bool hasNewFiles, bool hasPlacementSuggestions,
                                                        const InspectorLocalization::Context &context)
{
    using Key = InspectorLocalization::Key;
    const auto text = [&context](Key key) { return InspectorLocalization::text(key, {}, context); };
    ReviewFooterPresentation presentation;
    // The two checks are independent: true and true give NewFiles then Placement, false and true
    // give Placement alone.
    if (hasNewFiles) {
        // The fields are filled by position, ignore label before add label; swapping them would
        // still compile and exchange the two buttons' texts.
        presentation.sections.append({SectionKind::NewFiles, QStringLiteral("tray.and.arrow.down"),
                                      text(Key::ReviewFooterNewFilesTitle), text(Key::IgnoreTheseFiles),
                                      text(Key::AddAllToSpaceFooter)});
    }
    if (hasPlacementSuggestions) {
        // The star cluster that heads the organize proposal.
        presentation.sections.append({SectionKind::Placement, QStringLiteral("sparkles"),
                                      text(Key::ReviewFooterPlacementTitle), text(Key::IgnoreAllSuggestions),
                                      text(Key::PlaceAll)});
    }
    return presentation;
}

} // namespace zelvo
