#pragma once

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
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *quitButton() const { return m_quit; }

private:
    QPlainTextEdit *m_detail = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_quit = nullptr;
};

} // namespace zelvo
