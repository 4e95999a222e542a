#pragma once

#include <QDialog>

#include "app/shell/ai_content_language_model.h"

class QPushButton;

namespace zelvo {

/// The confirmation of an AI content-language change, for one preview: what the change clears, keeps and costs,
/// with "取消" (Escape) and the change (Return). Closing it by any means but the change drops the preview.
class AIContentLanguageSheet final : public QDialog
{
    Q_OBJECT
public:
    static constexpr int sheetWidth = 480;

    AIContentLanguageSheet(AIContentLanguageModel &model, const AIContentLanguageModel::Preview &preview,
                           QWidget *parent = nullptr);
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
