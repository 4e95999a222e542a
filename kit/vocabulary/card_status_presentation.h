#pragma once

#include "kit/database/file_ref_record.h"

#include <QString>

#include <optional>

namespace zelvo {

/// The status badge of a card, an outline row or a stack-browse tile.
enum class CardStatusPresentation { FileMissing, PendingMove };

/// A missing or trashed file shows as missing even when a move is pending for it; a present file shows the pending
/// move; an excluded file, and a present one without a pending move, show no badge.
std::optional<CardStatusPresentation> cardStatusPresentation(FileRefRecord::Status fileStatus, bool isPendingMove);

/// The localized badge text: "找不到文件" or "待移动".
QString cardStatusLabel(CardStatusPresentation status);

} // namespace zelvo
