// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QList>
#include <QWidget>

namespace veltroa::views {

// Widgets laid out in a row on a shared text baseline, 16 px apart, wrapping onto further rows 4 px
// apart when the width runs out. Each child's baseline is its font's ascent when it has its size
// hint's height, which holds for labels and the presentation kit's texts.
class BaselineRow final : public QWidget
{
    Q_OBJECT
public:
    explicit BaselineRow(QWidget *parent = nullptr);

    void addWidget(QWidget *widget);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Places the children for a width and returns the height they take.
    int arrange(int width, bool apply) const;

    QList<QWidget *> m_items;
};

// Plain text that wraps at word boundaries and shows at most `maxLines` lines, the last cut with
// "…" when more follows. Painted, so text from the service is never read as markup.
class ClampedText final : public QWidget
{
    Q_OBJECT
public:
    ClampedText(int maxLines, double lineHeight, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    // The lines as drawn at a width.
    QStringList lines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_text;
    int m_maxLines;
    double m_lineHeight;
};

} // namespace veltroa::views
