#pragma once

#include "kit/base/canonical_language.h"

#include <QDialog>
#include <QPointer>
#include <QUuid>

class QPushButton;

namespace zelvo {

class AIContentLanguageModel;

/// The confirmation of an AI content-language change, for one preview: what the change clears, keeps and costs,
/// with "取消" (Escape) and the change (Return). Closing it by any means but the change drops the preview.
class AIContentLanguageSheet final : public QDialog
{
    Q_OBJECT
public:
    static constexpr int sheetWidth = 480;

    /// The sheet of the model's preview `previewId`: a change to `language` that clears `count` files.
    AIContentLanguageSheet(AIContentLanguageModel &model, const QUuid &previewId, CanonicalLanguage language,
                           qint64 count, QWidget *parent = nullptr);
    ~AIContentLanguageSheet() override;

    const QUuid &previewId() const { return m_previewId; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }

    /// Closes the sheet without touching the preview (the preview is already gone).
    void dismissQuietly();

    void reject() override;

private:
    void applyColors();

    QPointer<AIContentLanguageModel> m_model;
    QUuid m_previewId;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_confirm = nullptr;
    bool m_quiet = false;
};

} // namespace zelvo
