// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace veltroa::frame {

// What the content area shows.
enum class Route { Home, Quote, News, NewsArticle, Watchlist, Portfolio, Alerts, Settings, Download, SignIn, Register };

// "home", "quote", "news", "newsArticle", …
QString routeId(Route route);
std::optional<Route> routeFromId(QStringView id);

struct NavEntry
{
    Route route;
    QString label;
    QString hint;
};

const QList<NavEntry> &mainNavigation();
const QList<NavEntry> &moreNavigation();

} // namespace veltroa::frame
