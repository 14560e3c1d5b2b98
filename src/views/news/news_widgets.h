// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "ui/painted_button.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QTextLayout;

namespace veltroa::views {

// Plain text over as many lines as the width needs, breaking long words anywhere, at a fixed
// line height. The text is painted, so nothing from the service is read as markup.
class WrappedText final : public QWidget
{
    Q_OBJECT
public:
    WrappedText(const QString &text, const QFont &font, const QColor &color, double lineHeight,
                QWidget *parent = nullptr);
    ~WrappedText() override;

    QString text() const { return m_text; }
    int lineCount(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTextLayout &layoutAt(int width) const;

    QString m_text;
    QColor m_color;
    double m_lineHeight;
    mutable std::unique_ptr<QTextLayout> m_layout;
    mutable int m_layoutWidth = -1;
};

// A one-line link: its text cut with "…" when the width does not hold it, so a long address
// never widens the view.
class ElidedLink final : public ui::PaintedButton
{
    Q_OBJECT
public:
    ElidedLink(const QString &text, const QFont &font, const QColor &color, const QColor &hoverColor,
               QWidget *parent = nullptr);

    QString displayedText() const;
    QColor currentColor() const { return isHovered() ? m_hoverColor : m_color; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    QColor m_hoverColor;
};

} // namespace veltroa::views
