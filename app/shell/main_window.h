#pragma once

#include <QMainWindow>

namespace zelvo {

class AppMenuBar;

/// The application's main window.
class MainWindow final : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    AppMenuBar *menus() const { return m_menus; }

private:
    void showAbout();

    AppMenuBar *m_menus = nullptr;
};

} // namespace zelvo
