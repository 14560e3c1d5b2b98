// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "host/latest.h"
#include "service/records.h"

#include <QStringList>
#include <QWidget>

#include <vector>

class QHBoxLayout;
class QLineEdit;

namespace veltroa::host {
class Clock;
class Timer;
}

namespace veltroa::service {
class ServiceClient;
}

namespace veltroa::ui {
class Button;
}

namespace veltroa::views {

// The row above the price chart: toggles for the moving averages, and what the chart compares the
// instrument with: one chip per comparison (a click removes it), the preset benchmarks and a field
// that finds other symbols through the service's search, as the header's search box does.
//
// It only tells what the user chose; the quote view loads the lines and keeps the choice.
class ChartToolbar final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxComparisons = 3;

    ChartToolbar(service::ServiceClient &service, host::Clock &clock, QWidget *parent = nullptr);

    void setAverages(const std::vector<int> &windows);
    std::vector<int> averages() const;
    // The symbols compared now, in the order they were added.
    void setComparisons(const QStringList &symbols);
    QStringList comparisons() const { return m_comparisons; }

Q_SIGNALS:
    void averagesChanged(const std::vector<int> &windows);
    void comparisonAdded(const QString &symbol);
    void comparisonRemoved(const QString &symbol);

private:
    void search();
    void showMatches(const QList<service::SearchResult> &results);
    void add(const QString &symbol);
    void showComparisons();

    service::ServiceClient &m_service;
    host::Timer *m_pending = nullptr;
    host::Latest m_queryLatest;
    QList<service::SearchResult> m_results;
    // Enter came before the matches: the best one is taken when they arrive.
    bool m_enterPending = false;
    QStringList m_comparisons;

    std::vector<ui::Button *> m_averageButtons;
    QHBoxLayout *m_chips = nullptr;
    std::vector<ui::Button *> m_presets;
    QLineEdit *m_field = nullptr;
    QWidget *m_matchRow = nullptr;
    QHBoxLayout *m_matches = nullptr;
};

} // namespace veltroa::views
