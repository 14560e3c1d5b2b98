// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace veltroa::ui {

// A view's header band: title (18 px, semibold) with an optional capitalised subtitle under it on the
// left, the caller's content on the right; both sides sit on the band's bottom.
class PageHeader final : public QWidget
{
    Q_OBJECT
public:
    explicit PageHeader(const QString &title, const QString &subtitle = {}, QWidget *rightContent = nullptr,
                        QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    // Replaces (and deletes) any previous right-hand content.
    void setRightContent(QWidget *content);

    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    QWidget *rightContent() const { return m_right; }

private:
    QLabel *m_title;
    QLabel *m_subtitle;
    QWidget *m_right = nullptr;
    QHBoxLayout *m_layout;
};

} // namespace veltroa::ui
