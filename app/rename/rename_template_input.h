#pragma once

#include "app/rename/rename_view_state.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace zelvo {

class RenameNameField;

/// The inspector's template for renaming several files at once: the template field, the chips that append a
/// placeholder, a live preview of the first three names and "取消" / "预览结果". Return asks the space for the full
/// proposal (as "预览结果"), Escape closes the input. No control is ever disabled: whether a template is usable is
/// the space's to say.
class RenameTemplateInput final : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *identifier = "inspector.renameTemplate";

    explicit RenameTemplateInput(RenameViewActions actions, QWidget *parent = nullptr);
    ~RenameTemplateInput() override;

    /// Shows `state`: the files the preview renders. The template stays as the user left it.
    void setState(const RenameTemplateViewState &state);
    const RenameTemplateViewState &state() const { return m_state; }

    QString templateText() const;
    RenameNameField *field() const { return m_field; }
    /// The chip of a token, such as "{n:03}".
    QAbstractButton *chip(const QString &token) const;
    QAbstractButton *previewButton() const { return m_run; }
    QAbstractButton *cancelButton() const { return m_cancel; }
    /// The rows the preview shows now.
    const QList<RenameViewRules::PreviewRow> &preview() const { return m_preview; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refreshPreview();
    void run();

    RenameViewActions m_actions;
    RenameTemplateViewState m_state;
    QList<RenameViewRules::PreviewRow> m_preview;
    bool m_focused = false;
    RenameNameField *m_field = nullptr;
    QList<QAbstractButton *> m_chips;
    QVBoxLayout *m_rows = nullptr;
    QAbstractButton *m_run = nullptr;
    QAbstractButton *m_cancel = nullptr;
};

} // namespace zelvo
