// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QWidget>

namespace veltroa::ui {

// One line of plain text, cut with "…" when the width does not hold it. The text is painted, so a
// name or headline from the service can never be read as markup; line breaks become spaces.
class ElidedLabel final : public QWidget
{
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text = {}, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    // The text as drawn at the current width.
    QString displayedText() const;
    bool isElided() const { return displayedText() != m_text; }
    void setAlignment(Qt::Alignment alignment);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int textWidth() const;

    QString m_text;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

} // namespace veltroa::ui
