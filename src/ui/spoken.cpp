// SPDX-License-Identifier: Apache-2.0
#include "ui/spoken.h"

#include "ui/format.h"

#include <cmath>

namespace veltroa::ui {

namespace {

// Turns changes, percentages and already formatted figures into phrases a screen reader can say.
// Raw numbers are checked for being present and finite, then written as a word for the sign and
// the digits of the magnitude, so no sign character is left in them. Ready-made text is read from
// its ends instead: a sign at the front, a percent sign or scale letter at the back. Missing
// values share one "not available" wording.
QString notAvailable(const QString &what)
{
    return what.isEmpty() ? QStringLiteral("not available") : what + u" not available";
}

// The magnitude as the formatters write it, without its sign.
QString magnitude(double value, int decimals)
{
    return formatFixed(std::abs(value), decimals);
}

// A scale letter of a compact figure ("1.2K", "2.91T") in words.
QString scaleWord(QChar letter)
{
    // The null string from the default case tells spokenFigure() that the letter is no scale, so
    // the text stays whole.
    switch (letter.unicode()) {
    case u'K':
        return QStringLiteral(" thousand");
    case u'M':
        return QStringLiteral(" million");
    case u'B':
        return QStringLiteral(" billion");
    case u'T':
        return QStringLiteral(" trillion");
    default:
        return {};
    }
}

} // namespace

QString spokenChange(std::optional<double> change, bool percent, int decimals)
{
    if (!change || !std::isfinite(*change))
        return notAvailable(QStringLiteral("change"));
    // Minus zero compares equal to 0.0 as well, so it never reads as "down".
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

QString spokenChangeAndPercent(std::optional<double> change, std::optional<double> percent, int decimals)
{
    const bool hasChange = change && std::isfinite(*change);
    const bool hasPercent = percent && std::isfinite(*percent);
    // Without this case the phrase would name both gaps: "change not available, percent change not
    // available".
    if (!hasChange && !hasPercent)
        return spokenChange(std::nullopt, false);
    return spokenPhrase({spokenChange(change, false, decimals), spokenSignedPercent(percent, decimals)});
}

QString spokenFigure(const QString &shown, const QString &what)
{
    if (shown.isEmpty() || shown == MissingValue)
        return notAvailable(what);
    QString text = shown;
    QString sign;
    if (text.startsWith(u'+'))
        sign = QStringLiteral("plus ");
    else if (text.startsWith(u'-') || text.startsWith(QChar(0x2212)))
        sign = QStringLiteral("minus ");
    // A sign standing alone is left as it is. Otherwise "+1.2K" becomes "plus 1.2K" here and "plus
    // 1.2 thousand" below.
    if (!sign.isEmpty() && text.size() > 1)
        text = sign + text.mid(1);
    if (text.endsWith(u'%'))
        return text.chopped(1) + u" percent";
    // Only a letter right after a digit is a scale: "2.91T", not "NYSE".
    if (text.size() >= 2 && text.at(text.size() - 2).isDigit()) {
        if (const QString word = scaleWord(text.back()); !word.isEmpty())
            return text.chopped(1) + word;
    }
    return text;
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
