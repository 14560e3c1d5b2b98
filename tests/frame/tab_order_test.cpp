// SPDX-License-Identifier: Apache-2.0
// The order Tab walks: layouts as they are read, whatever order the widgets were made in.
#include "frame/tab_order.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace veltroa;

namespace {

QStringList names(const QList<QWidget *> &widgets)
{
    QStringList out;
    for (const QWidget *widget : widgets)
        out << widget->objectName();
    return out;
}

QPushButton *button(const char *name)
{
    auto *made = new QPushButton(QString::fromLatin1(name));
    made->setObjectName(QString::fromLatin1(name));
    return made;
}

TEST(TabStops, FollowTheLayoutsNotTheOrderOfMaking)
{
    QWidget root;
    auto *column = new QVBoxLayout(&root);
    // Made and added first, but placed below everything else.
    column->addWidget(button("last"));

    auto *grid = new QGridLayout;
    // Added column by column; read row by row.
    grid->addWidget(button("row1col0"), 1, 0);
    grid->addWidget(button("row0col1"), 0, 1);
    grid->addWidget(button("row0col0"), 0, 0);
    grid->addWidget(button("row1col1"), 1, 1);
    column->insertLayout(0, grid);

    // Inserted at the top after the rest was made, as rows arriving with a late answer are.
    column->insertWidget(0, button("first"));

    QPushButton *hidden = button("hidden");
    QPushButton *disabled = button("disabled");
    auto *plain = new QWidget;
    plain->setObjectName(QStringLiteral("plain"));
    hidden->hide();
    disabled->setEnabled(false);
    column->insertWidget(1, hidden);
    column->insertWidget(1, disabled);
    column->insertWidget(1, plain);

    // A compound input is one stop, not one for the box and one for its line edit.
    auto *combo = new QComboBox;
    combo->setEditable(true);
    combo->setObjectName(QStringLiteral("combo"));
    combo->lineEdit()->setObjectName(QStringLiteral("comboField"));
    column->insertWidget(2, combo);

    // Outside any layout: after the laid-out ones, in the order they were added.
    button("loose")->setParent(&root);

    EXPECT_EQ(names(frame::tabStops(&root)).join(u' ').toStdString(),
              "first combo row0col0 row0col1 row1col0 row1col1 last loose");
}

} // namespace
