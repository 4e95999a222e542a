#pragma once

#include <QMainWindow>

namespace zelvo {

/// The application's main window.
class MainWindow final : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;
};

} // namespace zelvo
