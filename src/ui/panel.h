// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QWidget>

class QLabel;

class QHBoxLayout;
class QVBoxLayout;

namespace veltroa::ui {

class ElidedLabel;

namespace metrics {
inline constexpr int panelHeaderHeight = 28; // the bottom border included
inline constexpr int panelFooterHeight = 24; // the top border included
} // namespace metrics

// A bordered box on --surface with 4 px corners; usually a PanelHeader, the content, then a PanelFooter.
class Panel final : public QWidget
{
    Q_OBJECT
public:
    explicit Panel(QWidget *parent = nullptr);

    void addWidget(QWidget *widget, int stretch = 0);
    QVBoxLayout *contentLayout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_layout;
};

// The 28 px strip at the top of a panel: a label (or a short row of content) on the left, cut with
// "…" when too long, and the caller's actions on the right in --fg-2.
class PanelHeader final : public QWidget
{
    Q_OBJECT
public:
    explicit PanelHeader(const QString &label, QWidget *parent = nullptr);
    explicit PanelHeader(QWidget *labelContent, QWidget *parent = nullptr);

    void addAction(QWidget *action);
    // The label when one was given as text.
    ElidedLabel *label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void build(QWidget *left);

    ElidedLabel *m_label = nullptr;
    QWidget *m_actions = nullptr;
    QHBoxLayout *m_actionsLayout = nullptr;
};

// The 24 px strip under a panel's content, such as the source line under a news list.
class PanelFooter final : public QWidget
{
    Q_OBJECT
public:
    explicit PanelFooter(const QString &text, QWidget *parent = nullptr);
    explicit PanelFooter(QWidget *content, QWidget *parent = nullptr);

    ElidedLabel *label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void build(QWidget *content);

    ElidedLabel *m_label = nullptr;
};

// A 1 px --border line across the width.
class RuleLine final : public QWidget
{
    Q_OBJECT
public:
    explicit RuleLine(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A small note in a panel header's action slot (a count, a source) in the numeric style and --fg-3.
QLabel *headerNote(const QString &text);

} // namespace veltroa::ui
