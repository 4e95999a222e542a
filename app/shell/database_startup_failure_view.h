#pragma once

#include "app/shell/app_startup.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace zelvo {

/// Shown instead of the space when the database could not be opened or upgraded: the explanation, the diagnostic
/// text (selectable), and the buttons to quit and to retry (the default button, answering Return).
class DatabaseStartupFailureView final : public QWidget
{
    Q_OBJECT
public:
    /// An empty `detail` shows "未知数据库启动错误".
    DatabaseStartupFailureView(const QString &detail, std::function<void()> retry, std::function<void()> quit,
                               QWidget *parent = nullptr);
    ~DatabaseStartupFailureView() override;

    void setDetail(const QString &detail);
    QString detail() const;
    /// The title and the advice for the kind of failure; `Upgrade` until set.
    void setFailureKind(AppStartup::FailureKind kind);
    QString title() const;
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *quitButton() const { return m_quit; }

private:
    QLabel *m_title = nullptr;
    QLabel *m_explanation = nullptr;
    QPlainTextEdit *m_detail = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_quit = nullptr;
};

} // namespace zelvo
