// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "frame/route.h"

#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace veltroa::frame {

class NavButton;

// The navigation column: brand, both groups of entries, and the account block at the bottom.
class Sidebar final : public QWidget
{
    Q_OBJECT
public:
    explicit Sidebar(QWidget *parent = nullptr);

    void setCurrentRoute(Route route);
    NavButton *entry(Route route) const;
    // Filled by the account views; empty until they exist.
    QWidget *accountBlock() const { return m_accountBlock; }

Q_SIGNALS:
    void routeRequested(veltroa::frame::Route route);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void addEntries(QVBoxLayout *layout, const QList<NavEntry> &entries);

    std::vector<std::pair<Route, NavButton *>> m_entries;
    QWidget *m_accountBlock;
};

} // namespace veltroa::frame
