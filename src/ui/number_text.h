// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QLabel>

#include <optional>

namespace veltroa::ui {

// Text in the numeric style (tabular digits), usually a formatter's output. Given a delta it takes the
// colour of the delta's sign (a missing delta is --flat); without one it keeps its surroundings' colour.
class NumberText final : public QLabel
{
    Q_OBJECT
public:
    explicit NumberText(const QString &text = {}, QWidget *parent = nullptr);
    NumberText(const QString &text, std::optional<double> delta, QWidget *parent = nullptr);

    void setDelta(std::optional<double> delta);
};

} // namespace veltroa::ui
