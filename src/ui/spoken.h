#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace veltroa::ui {

// Figures as a screen reader speaks them, for accessible names that read as one phrase, such as
// "S&P 500, $6,129.12, up 28.59, plus 0.47 percent". The figures are those shown, formatted by
// format.h; only signs and units become words.

// A change by its direction: "up 28.59", "down 0.37 percent", "unchanged"; "<what> not available"
// when missing or not finite. With percent the magnitude is a percentage.
QString spokenChange(std::optional<double> change, bool percent, int decimals = 2);
// A signed percentage as written in parentheses beside a change: "plus 0.47 percent".
QString spokenSignedPercent(std::optional<double> percent, int decimals = 2);
// A shown figure: "4.281%" reads "4.281 percent", the placeholder "—" reads "<what> not available";
// anything else is spoken as shown.
QString spokenFigure(const QString &shown, const QString &what);
// The non-empty parts joined by ", ".
QString spokenPhrase(const QStringList &parts);

} // namespace veltroa::ui
