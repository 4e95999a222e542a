/*
 * Reduces a file's status and a pending-move flag to at most one badge, and turns a badge into its
 * text. A caller asks for the label only when the first step returned a value.
 */
#include "kit/vocabulary/card_status_presentation.h"

#include "kit/vocabulary/kit_localization.h"

namespace zelvo {

std::optional<CardStatusPresentation> cardStatusPresentation(FileRefRecord::Status fileStatus, bool isPendingMove)
{
    // Without a default label, compilers can warn when a new status is not handled here.
    switch (fileStatus) {
    case FileRefRecord::Status::Ok:
    case FileRefRecord::Status::Relocated:
        if (isPendingMove)
            return CardStatusPresentation::PendingMove;
        return std::nullopt;
    case FileRefRecord::Status::Missing:
    case FileRefRecord::Status::Trashed:
        return CardStatusPresentation::FileMissing;
    case FileRefRecord::Status::Excluded:
        break;
    }
    return std::nullopt;
}

QString cardStatusLabel(CardStatusPresentation status)
{
    switch (status) {
    case CardStatusPresentation::FileMissing:
        return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "找不到文件"));
    case CardStatusPresentation::PendingMove:
        break;
    }
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "待移动"));
}

} // namespace zelvo
