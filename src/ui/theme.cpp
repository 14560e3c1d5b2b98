/*
 * Turns roles, sizes and weights into the colours and fonts that widgets use, and hands the same
 * set to Qt as application defaults. Role colours come from one constant table indexed by the
 * enum, both for single widgets and for the application palette. The fonts build on one another:
 * bodyFont fixes the rendering settings, and the number, label and caption fonts alter its result.
 * The font functions ask QFontDatabase for system fonts, so the application object has to exist
 * before they are called.
 */
#include "ui/theme.h"

#include "ui/app_style.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QToolTip>
#include <QWidget>

#include <cmath>

namespace veltroa::ui {

namespace {

struct RoleEntry
{
    QLatin1StringView name;
    QRgb rgb;
};

// The enumerator's value is the index, so the order here must be that of PaletteRole: Surface2 is
// 2 and finds "--surface-2". Inserting a role in one of the two places alone would shift the
// colours of those behind it.
constexpr RoleEntry kRoles[] = {
    {QLatin1StringView("--bg"), 0xff0a0a0b},
    {QLatin1StringView("--surface"), 0xff111114},
    {QLatin1StringView("--surface-2"), 0xff17171b},
    {QLatin1StringView("--border"), 0xff1f1f24},
    {QLatin1StringView("--border-strong"), 0xff2a2a30},
    {QLatin1StringView("--fg"), 0xffe6e6ea},
    {QLatin1StringView("--fg-2"), 0xff8a8a93},
    {QLatin1StringView("--fg-3"), 0xff5a5a63},
    {QLatin1StringView("--gain"), 0xff22c55e},
    {QLatin1StringView("--loss"), 0xfff43f5e},
    {QLatin1StringView("--flat"), 0xff8a8a93},
    {QLatin1StringView("--accent"), 0xff3b82f6},
};

QStringList sansFamilies()
{
    // Qt tries the families in order and falls through for a missing family or glyph. The system
    // font therefore leads, and the emoji families at the end supply what the text fonts lack.
    QStringList families{QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()};
    families << QStringLiteral("Segoe UI") << QStringLiteral("Roboto") << QStringLiteral("Helvetica Neue")
             << QStringLiteral("Arial") << QStringLiteral("Noto Color Emoji") << QStringLiteral("Apple Color Emoji")
             << QStringLiteral("Segoe UI Emoji");
    return families;
}

QStringList monoFamilies()
{
    QStringList families{QFontDatabase::systemFont(QFontDatabase::FixedFont).family()};
    families << QStringLiteral("SF Mono") << QStringLiteral("Menlo") << QStringLiteral("DejaVu Sans Mono")
             << QStringLiteral("monospace");
    return families;
}

void setTracking(QFont &font, int pixelSize, double em)
{
    // AbsoluteSpacing counts in pixels, hence the product: 0.08 em at 10 px gives 0.8 px. Zero
    // leaves the font's spacing setting untouched.
    if (em != 0.0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, em * pixelSize);
}

} // namespace

QColor ThemePalette::color(PaletteRole role)
{
    return QColor::fromRgba(kRoles[static_cast<int>(role)].rgb);
}

QLatin1StringView ThemePalette::name(PaletteRole role)
{
    return kRoles[static_cast<int>(role)].name;
}

QColor withOpacity(QColor color, double opacity)
{
    // Scales the alpha the colour already has instead of replacing it: half opaque at 0.5 ends at
    // a quarter.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QColor fixedColor(QRgb rgb, double opacity)
{
    return withOpacity(QColor::fromRgba(rgb), opacity);
}

PaletteRole deltaRole(std::optional<double> change)
{
    // Without the finite test NaN would come out as a loss, since both comparisons with it are
    // false.
    if (!change || !std::isfinite(*change) || *change == 0.0)
        return PaletteRole::Flat;
    return *change > 0 ? PaletteRole::Gain : PaletteRole::Loss;
}

QFont bodyFont(int pixelSize, Weight weight, double trackingEm)
{
    QFont font;
    font.setFamilies(sansFamilies());
    font.setPixelSize(pixelSize);
    // The enumerators of Weight carry QFont's own numeric weights, so the cast needs no mapping.
    font.setWeight(QFont::Weight(int(weight)));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    setTracking(font, pixelSize, trackingEm);
    return font;
}

QFont numFont(int pixelSize, Weight weight)
{
    QFont font = bodyFont(pixelSize, weight);
    // Replaces the sans families but keeps size, weight and rendering from bodyFont. The hint and
    // the fixed pitch steer Qt's choice when none of the listed families is installed.
    font.setFamilies(monoFamilies());
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

QFont labelFont()
{
    QFont font = bodyFont(10, Weight::Medium, metrics::trackingLabel);
    // Capitals are made when drawing; the widget's text() keeps its original case.
    font.setCapitalization(QFont::AllUppercase);
    return font;
}

QFont captionFont(int pixelSize, double trackingEm)
{
    QFont font = bodyFont(pixelSize, Weight::Normal, trackingEm);
    font.setCapitalization(QFont::AllUppercase);
    return font;
}

void setTextStyle(QWidget *widget, const QFont &font, const QColor &color)
{
    widget->setFont(font);
    // Starts from the widget's own palette so that other roles survive. Labels, inputs and buttons
    // take their text colour from different roles, which is why three are set.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

void setLabelStyle(QWidget *widget)
{
    setTextStyle(widget, labelFont(), ThemePalette::color(PaletteRole::Fg3));
}

QPalette themePalette()
{
    const auto c = [](PaletteRole role) { return ThemePalette::color(role); };
    QPalette palette;
    // Without a colour group, setColor fills active, inactive and disabled alike, so the palette
    // itself does not dim disabled widgets.
    palette.setColor(QPalette::Window, c(PaletteRole::Bg));
    palette.setColor(QPalette::WindowText, c(PaletteRole::Fg));
    palette.setColor(QPalette::Base, c(PaletteRole::Surface));
    palette.setColor(QPalette::AlternateBase, c(PaletteRole::Surface2));
    palette.setColor(QPalette::Text, c(PaletteRole::Fg));
    palette.setColor(QPalette::Button, c(PaletteRole::Surface2));
    palette.setColor(QPalette::ButtonText, c(PaletteRole::Fg));
    palette.setColor(QPalette::BrightText, fixedColor(fixed::white));
    // 0x59 is 89, and 89 / 255 makes the selection about 35 % opaque.
    palette.setColor(QPalette::Highlight, withOpacity(c(PaletteRole::Accent), 0x59 / 255.0));
    palette.setColor(QPalette::HighlightedText, c(PaletteRole::Fg));
    palette.setColor(QPalette::ToolTipBase, c(PaletteRole::Surface2));
    palette.setColor(QPalette::ToolTipText, c(PaletteRole::Fg));
    palette.setColor(QPalette::PlaceholderText, withOpacity(c(PaletteRole::Fg), 0.5));
    palette.setColor(QPalette::Link, c(PaletteRole::Accent));
    palette.setColor(QPalette::LinkVisited, c(PaletteRole::Accent));
    palette.setColor(QPalette::Light, c(PaletteRole::BorderStrong));
    palette.setColor(QPalette::Midlight, c(PaletteRole::BorderStrong));
    palette.setColor(QPalette::Mid, c(PaletteRole::Border));
    palette.setColor(QPalette::Dark, c(PaletteRole::Border));
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0));
    return palette;
}

void applyTheme(QApplication &app)
{
    // The application takes ownership of the style.
    app.setStyle(new AppStyle);
    const QPalette palette = themePalette();
    app.setPalette(palette);
    QToolTip::setPalette(palette);
    app.setFont(bodyFont(metrics::smallTextPx));
}

} // namespace veltroa::ui
