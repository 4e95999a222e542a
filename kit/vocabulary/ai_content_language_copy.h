#pragma once

#include "kit/base/canonical_language.h"

#include <QString>

namespace zelvo {

/// The texts of the AI content language setting and its regeneration, in the interface language.
class AIContentLanguageCopy final
{
public:
    AIContentLanguageCopy() = delete;

    /// "简体中文" or "英语".
    static QString name(CanonicalLanguage language);
    /// "将重新理解 %lld 个文件。"
    static QString affected(qint64 count);
    /// "已更新 %1$lld / %2$lld 个文件"
    static QString progress(qint64 completed, qint64 total);

    // Notices of the model.
    static QString readFailed();
    static QString blocked();
    static QString stalePreview();
    static QString noService();
    static QString serviceStopped();
    static QString paused();
    static QString incomplete();

    // The section.
    static QString heading();
    static QString description();
    static QString updated();
    static QString running();
    static QString searchNotice();
    static QString pause();
    static QString pausing();
    static QString resume();
    static QString failuresTitle();
    static QString unavailableReason();
    static QString analysisReason();

    // The confirmation sheet.
    static QString sheetTitle();
    static QString nothingToUpdate();
    static QString clearsNow();
    static QString costs();
    static QString keeps();
    static QString pauseAnyTime();
    static QString cancel();
    static QString changeOnly();
    static QString changeAndRegenerate();
};

} // namespace zelvo
