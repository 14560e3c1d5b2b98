/*
 * Rewrites figures already formatted for the screen into words for a screen reader. spokenFigure
 * works from the text alone, while spokenChange takes the direction from the number and uses the
 * text only for the amount.
 */
#include "views/common/spoken_figures.h"

#include "ui/format.h"

#include <cmath>

namespace veltroa::views {

namespace {

const QString kNotAvailable = QStringLiteral("not available");

QString withoutSign(const QString &text)
{
    return text.startsWith(u'+') || text.startsWith(u'-') ? text.mid(1) : text;
}

} // namespace

QString spokenFigure(const QString &formatted)
{
    if (formatted.isEmpty() || formatted == ui::MissingValue)
        return kNotAvailable;
    // The sign comes off first and the unit last, so both can apply: "+1.5M" becomes "plus 1.5M"
    // and then "plus 1.5 million".
    QString text = formatted;
    QString sign;
    if (text.startsWith(u'+'))
        sign = QStringLiteral("plus ");
    else if (text.startsWith(u'-'))
        sign = QStringLiteral("minus ");
    text = sign + withoutSign(text);
    if (text.endsWith(u'%')) {
        text.chop(1);
        return text + u" percent";
    }
    static const struct
    {
        QChar suffix;
        const char16_t *word;
    } kScales[] = {{u'K', u" thousand"}, {u'M', u" million"}, {u'B', u" billion"}, {u'T', u" trillion"}};
    // The letter counts as a scale only right after a digit, so a word that happens to end in M or
    // T is left as it is.
    if (text.size() >= 2 && text.at(text.size() - 2).isDigit()) {
        for (const auto &scale : kScales) {
            if (text.endsWith(scale.suffix)) {
                text.chop(1);
                return text + QString::fromUtf16(scale.word);
            }
        }
    }
    return text;
}

QString spokenChange(const QString &formatted, std::optional<double> change)
{
    if (!change || !std::isfinite(*change) || formatted == ui::MissingValue)
        return kNotAvailable;
    if (*change == 0)
        return QStringLiteral("unchanged");
    // The direction follows the number even when rounding hides it: -0.001 shown as "-0.00" is
    // read as "down 0.00".
    return (*change > 0 ? u"up " : u"down ") + withoutSign(formatted);
}

} // namespace veltroa::views
