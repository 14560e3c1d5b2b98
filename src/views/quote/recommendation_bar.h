// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/records.h"
#include "ui/theme.h"

#include <QList>
#include <QStringList>

#include <array>
#include <QWidget>

namespace veltroa::views {

// The analysts' breakdown under the ratings list: a dividing line, the caption "Breakdown", a bar of
// one segment per rating that anyone gave (strong buy to strong sell, each as wide as its share),
// and the five counts spread under it. Painted; a segment's tooltip is its count.
class RecommendationBar final : public QWidget
{
    Q_OBJECT
public:
    explicit RecommendationBar(QWidget *parent = nullptr);

    void setTally(const service::RecommendationTally &tally);

    struct Segment
    {
        ui::PaletteRole role;
        double opacity;
        double count;
        // Share of the bar's width, 0 to 1.
        double share;
        QRectF rect;
    };
    // The segments as drawn at the current width, left to right.
    QList<Segment> segments() const;
    // "S.Buy 10", …, as the row under the bar reads them.
    QStringList countLabels() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF barRect() const;

    std::array<double, 5> m_counts{};
};

} // namespace veltroa::views
