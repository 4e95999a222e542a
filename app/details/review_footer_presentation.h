#pragma once

#include "app/details/details_localization.h"

#include <QList>
#include <QString>

namespace zelvo {

/// Which bulk actions the inspector's footer offers while it shows the review: one section for the new files that
/// wait to be added and one for the placement suggestions that wait to be accepted, each with its symbol, title and
/// the labels of its two buttons (ignore all, add or place all). Texts only; what the buttons do is the host's.
struct ReviewFooterPresentation
{
    enum class SectionKind { NewFiles, Placement };

    struct Section
    {
        /// Also the section's identity: a presentation holds at most one section of each kind.
        SectionKind kind = SectionKind::NewFiles;
        QString systemImage;
        QString title;
        QString secondaryTitle;
        QString primaryTitle;

        friend bool operator==(const Section &, const Section &) = default;
    };

    QList<Section> sections;

    /// The sections for what waits, new files first; none when nothing waits (or the host offers nothing now).
    static ReviewFooterPresentation make(bool hasNewFiles, bool hasPlacementSuggestions,
                                         const InspectorLocalization::Context &context =
                                             InspectorLocalization::Context::current());

    friend bool operator==(const ReviewFooterPresentation &, const ReviewFooterPresentation &) = default;
};

} // namespace zelvo
