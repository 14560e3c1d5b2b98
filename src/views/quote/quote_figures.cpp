#include "views/quote/quote_figures.h"

#include "ui/format.h"

#include <QDateTime>
#include <QLocale>

#include <array>
#include <cmath>

namespace veltroa::views {

namespace {

const std::array<QString, 5> kRatingNames = {QStringLiteral("Strong Buy"), QStringLiteral("Buy"),
                                              QStringLiteral("Hold"), QStringLiteral("Sell"),
                                              QStringLiteral("Strong Sell")};

// The widest span of time a date can be built from, as in JavaScript: ±10^8 days around 1970.
constexpr double kLatestMs = 8.64e15;

} // namespace

QString ratingName(std::optional<double> mean)
{
    if (!mean || !std::isfinite(*mean))
        return ui::MissingValue;
    const double rounded = std::floor(*mean + 0.5);
    if (rounded < 1 || rounded > 5)
        return ui::MissingValue;
    return kRatingNames[std::size_t(rounded) - 1];
}

QString formatSummaryDate(service::SummaryNumber value)
{
    if (!value || !std::isfinite(*value))
        return ui::MissingValue;
    const double ms = *value > 1e12 ? *value : *value * 1000;
    if (!(std::fabs(ms) <= kLatestMs))
        return ui::MissingValue;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(ms)), Qt::LocalTime);
    if (!local.isValid())
        return ui::MissingValue;
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(local.date(), u"MMM d, yyyy");
}

std::optional<double> upsidePercent(std::optional<double> price, std::optional<double> targetMean)
{
    if (!price || !targetMean || *price == 0 || *targetMean == 0)
        return std::nullopt;
    return (*targetMean - *price) / *price * 100;
}

QString fractionAsPercent(std::optional<double> fraction, int decimals)
{
    return fraction ? ui::formatSignedPercent(*fraction * 100, decimals) : ui::MissingValue;
}

} // namespace veltroa::views
