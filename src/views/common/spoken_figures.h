#pragma once

#include <QString>

#include <optional>

namespace veltroa::views {

// Formatted figures as a screen reader should say them, so "-$12.30" is heard as "minus $12.30",
// "+0.47%" as "plus 0.47 percent", "2.91T" as "2.91 trillion" and "—" as "not available".
QString spokenFigure(const QString &formatted);

// An absolute change as "up 28.59", "down 0.30" or "unchanged", by the sign of the change itself;
// "not available" without one.
QString spokenChange(const QString &formatted, std::optional<double> change);

} // namespace veltroa::views
