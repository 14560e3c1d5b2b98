#include "ui/spoken.h"

#include "ui/format.h"

#include <cmath>

namespace veltroa::ui {

namespace {

QString notAvailable(const QString &what)
{
    return what + u" not available";
}

// The magnitude as the formatters write it, without its sign.
QString magnitude(double value, int decimals)
{
    return formatFixed(std::abs(value), decimals);
}

} // namespace

QString spokenChange(std::optional<double> change, bool percent, int decimals)
{
    if (!change || !std::isfinite(*change))
        return notAvailable(QStringLiteral("change"));
    if (*change == 0.0)
        return QStringLiteral("unchanged");
    return (*change > 0 ? u"up " : u"down ") + magnitude(*change, decimals)
        + (percent ? QStringLiteral(" percent") : QString());
}

QString spokenSignedPercent(std::optional<double> percent, int decimals)
{
    if (!percent || !std::isfinite(*percent))
        return notAvailable(QStringLiteral("percent change"));
    return (*percent >= 0 ? u"plus " : u"minus ") + magnitude(*percent, decimals) + u" percent";
}

QString spokenFigure(const QString &shown, const QString &what)
{
    if (shown.isEmpty() || shown == MissingValue)
        return notAvailable(what);
    if (shown.endsWith(u'%'))
        return shown.chopped(1) + u" percent";
    return shown;
}

QString spokenPhrase(const QStringList &parts)
{
    QStringList kept;
    for (const QString &part : parts) {
        if (!part.isEmpty())
            kept.append(part);
    }
    return kept.join(QStringLiteral(", "));
}

} // namespace veltroa::ui
