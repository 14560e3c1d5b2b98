// SPDX-License-Identifier: Apache-2.0
#include "frame/route.h"

#include <array>

namespace veltroa::frame {

namespace {

// Ties each route to its text id in one table, which routeId() and routeFromId() search in
// opposite directions, and supplies the entries of the two navigation lists. A new Route needs a
// row here and a larger array size, or it has no id.
constexpr std::array<std::pair<Route, const char16_t *>, 11> kIds{{
    {Route::Home, u"home"},
    {Route::Quote, u"quote"},
    {Route::News, u"news"},
    {Route::NewsArticle, u"newsArticle"},
    {Route::Watchlist, u"watchlist"},
    {Route::Portfolio, u"portfolio"},
    {Route::Alerts, u"alerts"},
    {Route::Settings, u"settings"},
    {Route::Download, u"download"},
    {Route::SignIn, u"signin"},
    {Route::Register, u"register"},
}};

} // namespace

QString routeId(Route route)
{
    for (const auto &[value, id] : kIds) {
        if (value == route)
            return QString::fromUtf16(id);
    }
    // A value without a row gives an empty string.
    return {};
}

std::optional<Route> routeFromId(QStringView id)
{
    for (const auto &[value, text] : kIds) {
        // The match is exact and case-sensitive: "signin" is found, "signIn" is not.
        if (id == QStringView(text))
            return value;
    }
    return std::nullopt;
}

const QList<NavEntry> &mainNavigation()
{
    // Built on the first call and kept, so the returned reference stays valid for callers.
    static const QList<NavEntry> entries{
        {Route::Home, QStringLiteral("Markets"), QString::fromUtf8("Indices · sectors · movers")},
        {Route::News, QStringLiteral("News"), QStringLiteral("Headlines + watchlist")},
        {Route::Watchlist, QStringLiteral("Watchlist"), QStringLiteral("Live prices")},
        {Route::Portfolio, QStringLiteral("Portfolio"), QStringLiteral("Holdings + P/L")},
        {Route::Alerts, QStringLiteral("Alerts"), QStringLiteral("Price triggers")},
    };
    return entries;
}

const QList<NavEntry> &moreNavigation()
{
    static const QList<NavEntry> entries{
        {Route::Download, QStringLiteral("Get the app"), QStringLiteral("Share installer")},
        {Route::Settings, QStringLiteral("Settings"), QStringLiteral("API + refresh")},
    };
    return entries;
}

} // namespace veltroa::frame
