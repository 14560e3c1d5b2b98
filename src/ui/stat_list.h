// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QWidget>

class QGridLayout;
class QVBoxLayout;

namespace veltroa::ui {

class ElidedLabel;

// Label and value pairs: with one column a list of rows (label left, value right, lines between rows);
// with two to four columns a grid of equal columns, the label above its value. Any count above four
// gives four.
class StatList final : public QWidget
{
    Q_OBJECT
public:
    explicit StatList(int columns = 1, QWidget *parent = nullptr);

    // A text value, in the numeric style unless numeric is false; returns its label so the caller can
    // update it.
    ElidedLabel *addItem(const QString &label, const QString &value, bool numeric = true);
    // A value widget of the caller's, such as a NumberText.
    void addItem(const QString &label, QWidget *value);

    int columnCount() const { return m_columns; }
    int itemCount() const { return m_count; }

private:
    QWidget *m_listRows = nullptr;
    QVBoxLayout *m_list = nullptr;
    QGridLayout *m_grid = nullptr;
    int m_columns;
    int m_count = 0;
};

} // namespace veltroa::ui
