#pragma once

#include "app/settings/model_test_result.h"

#include <QString>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace zelvo {

class ModelNoticeBar;
class SettingsField;
class SettingsSection;

/// One endpoint group of the own-key form (text or vision): the preset row ("常用平台" and a picker of "自定义" and
/// the fourteen own-key presets), the base URL, key (secure) and model fields, an optional notice and the test row
/// ("测试连接", a busy indicator while a test runs, the result line). It shows what the tab tells it and reports what
/// the user does; the tab holds the state and makes every decision.
class ModelEndpointGroup final : public QWidget
{
    Q_OBJECT
public:
    /// The picker's tag for "no preset".
    static constexpr const char *customTag = "custom";

    /// `title` is the section title; the object names of the controls start with `name` ("text" or "vision").
    ModelEndpointGroup(const QString &name, const QString &title, QWidget *parent = nullptr);
    ~ModelEndpointGroup() override;

    SettingsField *baseURLField() const { return m_baseURL; }
    SettingsField *keyField() const { return m_key; }
    SettingsField *modelField() const { return m_model; }
    QComboBox *presetPicker() const { return m_preset; }
    QPushButton *testButton() const { return m_test; }
    QLabel *resultLabel() const { return m_result; }
    ModelNoticeBar *noticeBar() const { return m_notice; }
    QProgressBar *busyIndicator() const { return m_busy; }

    /// The field texts, shown without being reported as edits.
    void setTexts(const QString &baseURL, const QString &key, const QString &model);
    /// The selected preset's id, or `customTag`.
    void setSelectedPreset(const QString &id);
    QString selectedPreset() const;
    void setKeyPlaceholder(const QString &placeholder);
    void setModelPlaceholder(const QString &placeholder);
    /// The notice under the fields; hidden without one.
    void setNotice(const std::optional<QString> &notice);
    std::optional<QString> notice() const;
    void setTesting(bool testing);
    void setResult(const ModelTestResult &result);
    /// Whether the key field takes input (off until the stored key has been read).
    void setKeyEditable(bool editable);

Q_SIGNALS:
    void presetChosen(const QString &id);
    void baseURLEdited(const QString &text);
    void keyEdited(const QString &text);
    /// The user is done with the key (Return, or the field lost the focus).
    void keyCommitted();
    void modelEdited(const QString &text);
    void testRequested();

private:
    SettingsSection *m_section = nullptr;
    QComboBox *m_preset = nullptr;
    SettingsField *m_baseURL = nullptr;
    SettingsField *m_key = nullptr;
    SettingsField *m_model = nullptr;
    ModelNoticeBar *m_notice = nullptr;
    QPushButton *m_test = nullptr;
    QProgressBar *m_busy = nullptr;
    QLabel *m_result = nullptr;
};

} // namespace zelvo
