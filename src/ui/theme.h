// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QColor>
#include <QFont>
#include <QLatin1StringView>
#include <QList>
#include <QString>

#include <optional>

class QApplication;
class QPalette;
class QWidget;

namespace veltroa::host {
class ColourSchemeSource;
}

namespace veltroa::ui {

// The colour roles; each theme gives every role a value.
enum class PaletteRole { Bg, Surface, Surface2, Border, BorderStrong, Fg, Fg2, Fg3, Gain, Loss, Flat, Accent };

enum class ThemeKind { Dark, Light };
// Blue–Orange stays apart for red-green colour blindness.
enum class GainLossColours { GreenRed, BlueOrange };
// What the user picked; System follows the desktop.
enum class Appearance { System, Dark, Light };

// The colours everything is drawn in.
struct ThemeState
{
    ThemeKind kind = ThemeKind::Dark;
    GainLossColours gainLoss = GainLossColours::GreenRed;
    friend bool operator==(const ThemeState &, const ThemeState &) = default;
};

struct ThemePalette
{
    // The value in the current theme.
    static QColor color(PaletteRole role);
    static QColor color(PaletteRole role, ThemeState theme);
    static QLatin1StringView name(PaletteRole role); // "--bg", "--surface-2", …
};

// Colours used beside the roles, named by their dark value (sRGB of the OKLCH definitions, clipped;
// zinc-500 and zinc-600 raised so that text and input borders stay readable). fixedColor() gives a
// name's value in the current theme.
namespace fixed {
inline constexpr QRgb zinc100 = 0xfff4f4f5;
inline constexpr QRgb zinc200 = 0xffe4e4e7;
inline constexpr QRgb zinc400 = 0xff9f9fa9;
inline constexpr QRgb zinc500 = 0xff90909a;
inline constexpr QRgb zinc600 = 0xff6e6e78;
inline constexpr QRgb zinc700 = 0xff3f3f46;
inline constexpr QRgb zinc800 = 0xff27272a;
inline constexpr QRgb zinc900 = 0xff18181b;
inline constexpr QRgb zinc950 = 0xff09090b;
inline constexpr QRgb emerald400 = 0xff00d492;
inline constexpr QRgb rose400 = 0xffff637e;
inline constexpr QRgb amber200 = 0xfffee685;
inline constexpr QRgb amber700 = 0xffbb4d00;
inline constexpr QRgb amber900 = 0xff7b3306;
inline constexpr QRgb amber950 = 0xff461901;
inline constexpr QRgb white = 0xffffffff;
// The price chart's own.
inline constexpr QRgb chartText = 0xffa1a1aa;
inline constexpr QRgb chartLine = 0xff34d399;
inline constexpr QRgb chartCrosshair = 0xff71717b;
} // namespace fixed

// A colour at a fraction of its opacity, for example zinc-950 at 40 %.
QColor withOpacity(QColor color, double opacity);
// A fixed colour, named by its dark value, in the current theme.
QColor fixedColor(QRgb rgb, double opacity = 1.0);
QColor fixedColor(QRgb rgb, ThemeState theme);

// Any colour of any theme (a role or a fixed colour, at any opacity) as the same colour of the
// current theme; every other colour as it is. A widget that keeps a colour it was given draws it
// through this, so it follows a change of theme without being rebuilt.
QColor themed(const QColor &color);
QColor themed(const QColor &color, ThemeState theme);
// Every colour a theme gives: its roles, then its fixed colours.
QList<QColor> themeColours(ThemeState theme);

// The theme now drawn, and the two inputs it follows. A change of either applies at once to a
// running application (after applyTheme): its palette, its tool tips and every widget palette
// that holds theme colours; each window gets QEvent::ApplicationPaletteChange, each widget inside
// one QEvent::PaletteChange, and repaints.
ThemeState currentTheme();
// The desktop's preference; none (no preference, or no desktop that says) means dark.
void setDesktopTheme(std::optional<ThemeKind> desktop);
void setThemeChoice(Appearance appearance, GainLossColours gainLoss);
// Takes the desktop's preference from source now and whenever it changes, while source lives.
void followDesktopScheme(host::ColourSchemeSource &source);
ThemeState resolveTheme(Appearance appearance, GainLossColours gainLoss, std::optional<ThemeKind> desktop);

// Sign of a change to its colour: absent or not finite → --flat, > 0 → --gain, < 0 → --loss, 0 → --flat.
PaletteRole deltaRole(std::optional<double> change);

namespace metrics {
inline constexpr int radiusSmall = 4; // panels, range track, navigation entries, small buttons, inputs
inline constexpr int radiusMedium = 6; // search box, cards and inputs of the form views
inline constexpr int radiusMarker = 1;
inline constexpr int scrollBarThickness = 8;
inline constexpr int smallTextPx = 14;
inline constexpr int smallLineHeight = 20;
inline constexpr int extraSmallTextPx = 12;
inline constexpr int extraSmallLineHeight = 16;
inline constexpr double trackingTight = -0.025;
inline constexpr double trackingWide = 0.025;
inline constexpr double trackingWider = 0.05;
inline constexpr double trackingLabel = 0.08;
// Content widths at which views change their column counts.
inline constexpr int breakpointSm = 640;
inline constexpr int breakpointMd = 768;
inline constexpr int breakpointLg = 1024;
inline constexpr int breakpointXl = 1280;
} // namespace metrics

enum class Weight { Normal = 400, Medium = 500, Semibold = 600 };

// Body font at a pixel size, with letter spacing in em.
QFont bodyFont(int pixelSize, Weight weight = Weight::Normal, double trackingEm = 0.0);
// The `num` style: monospaced user-interface font, equal-width digits.
QFont numFont(int pixelSize, Weight weight = Weight::Normal);
// The `label` style: 10 px, medium, capitals, 0.08 em.
QFont labelFont();
// Upper-case, tracked caption text such as hints and subtitles.
QFont captionFont(int pixelSize, double trackingEm = metrics::trackingWider);

// Sets font and text colour of a widget in one step.
void setTextStyle(QWidget *widget, const QFont &font, const QColor &color);
void setLabelStyle(QWidget *widget);

// The current theme's palette for every colour group.
QPalette themePalette();
// The current theme for the whole application: the application style (AppStyle), the palette and
// the body font. No style sheet is involved.
void applyTheme(QApplication &app);

} // namespace veltroa::ui
