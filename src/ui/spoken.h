// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace veltroa::ui {

// Figures as a screen reader speaks them, for accessible names that read as one phrase, such as
// "S&P 500, $6,129.12, up 28.59, plus 0.47 percent". The figures are those shown, formatted by
// format.h; only signs, units and scale letters become words.

// A change by its direction: "up 28.59", "down 0.37 percent", "unchanged"; "change not available"
// when missing or not finite. With percent the magnitude is a percentage.
QString spokenChange(std::optional<double> change, bool percent, int decimals = 2);
// A signed percentage as written in parentheses beside a change: "plus 0.47 percent"; "percent
// change not available" when missing or not finite.
QString spokenSignedPercent(std::optional<double> percent, int decimals = 2);
// A change with its percentage, as the change figure beside a price shows them: "up 1.50, plus 1.52
// percent", a missing part said to be so; "change not available" when both are missing.
QString spokenChangeAndPercent(std::optional<double> change, std::optional<double> percent, int decimals = 2);
// A shown figure: a leading sign reads "plus" or "minus", "%" reads "percent" and the scale letters
// of compact figures read as words ("2.91T" is "2.91 trillion"). The placeholder "—" reads "<what>
// not available", or "not available" without a what.
QString spokenFigure(const QString &shown, const QString &what = {});
// The non-empty parts joined by ", ".
QString spokenPhrase(const QStringList &parts);

} // namespace veltroa::ui
