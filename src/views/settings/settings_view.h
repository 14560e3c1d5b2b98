// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "host/http_client.h"
#include "state/persisted_state.h"
#include "views/common/view_context.h"

#include <QAbstractSpinBox>
#include <QWidget>

class QCheckBox;
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;

namespace veltroa::ui {
class Button;
class ElidedLabel;
}

namespace veltroa::views {

// The refresh interval: free typing of a number, and stepping (arrow keys, wheel, spinner) by 1
// that goes no lower than 15 and never raises a value when stepping down.
class IntervalField final : public QAbstractSpinBox
{
    Q_OBJECT
public:
    explicit IntervalField(QWidget *parent = nullptr);

    QString text() const;
    // Shows text without reporting it as an edit.
    void setText(const QString &text);

    void stepBy(int steps) override;
    QValidator::State validate(QString &input, int &pos) const override;

Q_SIGNALS:
    // Typed or stepped by the user.
    void edited(const QString &text);
    // Enter pressed.
    void submitted();

protected:
    StepEnabled stepEnabled() const override;
};

// The settings route: the service origin, the alert engine's period, the currency of portfolio
// totals and the theme, edited in a working copy that "Save" stores. Unsaved edits go with the view.
class SettingsView final : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsView(const ViewContext &context, QWidget *parent = nullptr);

    const state::AppSettings &workingCopy() const { return m_settings; }
    bool isSavedNoticeShown() const;
    bool isOriginHintShown() const;

public Q_SLOTS:
    // As a fresh visit: the stored settings again, unsaved edits dropped.
    void refresh();

private:
    void showSettings();
    void apiBaseEdited(const QString &text);
    void intervalEdited(const QString &text);
    void homeCurrencyChosen(int index);
    void showKeepCheckingAlerts();
    void appearanceChosen(int index);
    void gainLossChosen(int index);
    void privacyChosen(int index);
    void chartAveragesChosen();
    void updateOriginHint();
    void save();

    const ViewContext &m_context;
    // The origins every request may reach; fixed when the program is built.
    const host::HttpAllowList m_reachable;
    const QString m_reachableText;
    QString m_apiBaseHelp;
    state::AppSettings m_settings;

    QLineEdit *m_apiBase = nullptr;
    ui::ElidedLabel *m_originHint = nullptr;
    IntervalField *m_interval = nullptr;
    QComboBox *m_homeCurrency = nullptr;
    QCheckBox *m_keepCheckingAlerts = nullptr;
    QLabel *m_keepCheckingHelp = nullptr;
    QComboBox *m_appearance = nullptr;
    QComboBox *m_gainLoss = nullptr;
    QComboBox *m_privacy = nullptr;
    std::vector<ui::Button *> m_chartAverages;
    QComboBox *m_chartTimes = nullptr;
    ui::Button *m_save = nullptr;
    QLabel *m_saved = nullptr;
    QLabel *m_failure = nullptr;
};

} // namespace veltroa::views
