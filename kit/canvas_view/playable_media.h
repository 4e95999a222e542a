#pragma once

#include "kit/database/card_record.h"
#include "kit/database/file_ref_record.h"

#include <QString>
#include <QUrl>

namespace zelvo {

/// Which files can be played in place and which may carry a picture, by the MIME type their extension names (the
/// file itself is never read): audio and video play, video may have a picture. A name without an extension never
/// plays.
class PlayableMedia final
{
public:
    PlayableMedia() = delete;

    static bool isPlayable(const QString &path);
    static bool isPlayable(const QUrl &url);
    static bool mayHaveVisualTrack(const QString &path);
    /// Whether a card shows its play badge: shown as a preview, its file present (ok or relocated) and playable.
    static bool cardAffordanceAvailable(CardRecord::DisplayMode displayMode, FileRefRecord::Status status,
                                        const QString &path);
};

} // namespace zelvo
