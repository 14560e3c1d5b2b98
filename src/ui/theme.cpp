// SPDX-License-Identifier: Apache-2.0
#include "ui/theme.h"

#include "ui/app_style.h"

#include "host/colour_scheme.h"

#include <QApplication>
#include <QHash>
#include <QFontDatabase>
#include <QPalette>
#include <QToolTip>
#include <QWidget>

#include <cmath>

namespace veltroa::ui {

namespace {

// Looks colours up in one table that holds a dark and a light value per entry, and recolours what
// is already on screen when the theme changes. The setters store the user's choice or the
// desktop's preference and call reapply(), which resolves them to a ThemeState and compares it
// with the one drawn. ThemePalette and themed() read that shared state, so a new one is stored
// before widgets are recoloured. A reverse map from value to entry lets a bare QColor be
// recognised whichever theme it came from. Until applyTheme() has run, a change updates only the
// state.
struct ColourEntry
{
    QLatin1StringView name;
    QRgb dark;
    QRgb light;
};

// The roles first, in the order of PaletteRole, then the fixed colours. Light values are the same
// roles for a light background. No value may stand for two entries whose values differ in some
// theme, or themed() could not tell them apart (a test holds the tables to it).
constexpr ColourEntry kColours[] = {
    {QLatin1StringView("--bg"), 0xff0a0a0b, 0xfff3f3f5},
    {QLatin1StringView("--surface"), 0xff111114, 0xfffcfcfd},
    {QLatin1StringView("--surface-2"), 0xff17171b, 0xffe9e9ee},
    {QLatin1StringView("--border"), 0xff1f1f24, 0xffdadae0},
    {QLatin1StringView("--border-strong"), 0xff2a2a30, 0xffc4c4cc},
    {QLatin1StringView("--fg"), 0xffe6e6ea, 0xff161619},
    {QLatin1StringView("--fg-2"), 0xff8a8a93, 0xff585862},
    // Raised from #5a5a63 (2.6:1 on --surface-2) to read at 4.5:1 on every background.
    {QLatin1StringView("--fg-3"), 0xff80808a, 0xff5f5f69},
    {QLatin1StringView("--gain"), 0xff22c55e, 0xff137337},
    {QLatin1StringView("--loss"), 0xfff43f5e, 0xffc0163f},
    {QLatin1StringView("--flat"), 0xff8a8a93, 0xff585862},
    {QLatin1StringView("--accent"), 0xff3b82f6, 0xff1f5fd0},
    {QLatin1StringView("zinc-100"), fixed::zinc100, 0xff141417},
    {QLatin1StringView("zinc-200"), fixed::zinc200, 0xff2c2c32},
    {QLatin1StringView("zinc-400"), fixed::zinc400, 0xff4a4a53},
    {QLatin1StringView("zinc-500"), fixed::zinc500, 0xff5b5b65},
    {QLatin1StringView("zinc-600"), fixed::zinc600, 0xff7a7a84},
    {QLatin1StringView("zinc-700"), fixed::zinc700, 0xffb9b9c1},
    {QLatin1StringView("zinc-800"), fixed::zinc800, 0xffd4d4da},
    {QLatin1StringView("zinc-900"), fixed::zinc900, 0xfff6f6f8},
    {QLatin1StringView("zinc-950"), fixed::zinc950, 0xfffefeff},
    {QLatin1StringView("emerald-400"), fixed::emerald400, 0xff08704a},
    {QLatin1StringView("rose-400"), fixed::rose400, 0xffa8123a},
    {QLatin1StringView("amber-200"), fixed::amber200, 0xff6e4204},
    {QLatin1StringView("amber-700"), fixed::amber700, 0xffb45f06},
    {QLatin1StringView("amber-900"), fixed::amber900, 0xffe8b465},
    {QLatin1StringView("amber-950"), fixed::amber950, 0xfffdf1d3},
    {QLatin1StringView("white"), fixed::white, 0xff0e0e10},
    {QLatin1StringView("chart-text"), fixed::chartText, 0xff52525b},
    {QLatin1StringView("chart-line"), fixed::chartLine, 0xff0b7a53},
    {QLatin1StringView("chart-crosshair"), fixed::chartCrosshair, 0xff8d8d97},
};
constexpr int kColourCount = int(std::size(kColours));

// Blue for gains, orange for losses: apart by lightness and hue for every kind of colour vision.
constexpr ColourEntry kBlueOrangeGain{QLatin1StringView("--gain"), 0xff4aa8ff, 0xff1858b8};
// The blue and orange pair stays outside kColours, whose indices must match PaletteRole;
// entryValue() swaps it in.
constexpr ColourEntry kBlueOrangeLoss{QLatin1StringView("--loss"), 0xffff9b3d, 0xffa84a00};

// Returned by reference because reapply() assigns to it. It starts as dark with green and red
// until an input says otherwise.
ThemeState &drawnTheme()
{
    static ThemeState state;
    return state;
}

// What was asked for, kept apart from what is drawn: a desktop preference that arrives while the
// user has picked Dark is remembered and counts once they pick System.
struct Inputs
{
    Appearance appearance = Appearance::System;
    GainLossColours gainLoss = GainLossColours::GreenRed;
    std::optional<ThemeKind> desktop;
};

Inputs &inputs()
{
    static Inputs value;
    return value;
}

// False until applyTheme() has finished; reapply() then records a new theme but leaves palettes
// alone, even if a QApplication exists.
bool &applied()
{
    static bool value = false;
    return value;
}

// The index must lie within kColours; it is not checked. Blue and orange replace only the Gain and
// Loss entries: Gain in the dark theme gives 0xff4aa8ff instead of 0xff22c55e, and other entries
// ignore the choice.
QRgb entryValue(int index, ThemeState theme)
{
    const ColourEntry *entry = &kColours[index];
    if (theme.gainLoss == GainLossColours::BlueOrange) {
        if (index == int(PaletteRole::Gain))
            entry = &kBlueOrangeGain;
        else if (index == int(PaletteRole::Loss))
            entry = &kBlueOrangeLoss;
    }
    return theme.kind == ThemeKind::Dark ? entry->dark : entry->light;
}

// Every value any theme gives an entry, to the entry (the first, for values several share).
const QHash<QRgb, int> &entryOfValue()
{
    // Built once, on first use. It covers both kinds and both gain and loss choices, so a change
    // of theme never makes it stale. Example of a shared value: 0xff8a8a93 belongs to --fg-2
    // (index 6) and --flat (index 10) and maps to 6, which is harmless as both turn into
    // 0xff585862 in the light theme.
    static const QHash<QRgb, int> map = [] {
        QHash<QRgb, int> result;
        // Lower entries go in last and win.
        for (int index = kColourCount - 1; index >= 0; --index)
            for (ThemeKind kind : {ThemeKind::Dark, ThemeKind::Light})
                for (GainLossColours gainLoss : {GainLossColours::GreenRed, GainLossColours::BlueOrange})
                    result.insert(entryValue(index, {kind, gainLoss}) | 0xff000000u, index);
        return result;
    }();
    return map;
}

// Declared early because the setters call it; the definition needs themePalette() and stands at
// the end.
void reapply();

QStringList sansFamilies()
{
    QStringList families{QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()};
    // The system's own font comes first and these are fallbacks. The emoji families follow the
    // text families, so letters and digits are sought in those first.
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
    // Em is turned into pixels here, so the result fits only this pixel size: 0.08 em at 10 px is
    // 0.8 px. Zero leaves the font's default spacing unset.
    if (em != 0.0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, em * pixelSize);
}

} // namespace

QColor ThemePalette::color(PaletteRole role)
{
    return color(role, drawnTheme());
}

QColor ThemePalette::color(PaletteRole role, ThemeState theme)
{
    return QColor::fromRgba(entryValue(static_cast<int>(role), theme));
}

QLatin1StringView ThemePalette::name(PaletteRole role)
{
    return kColours[static_cast<int>(role)].name;
}

QColor withOpacity(QColor color, double opacity)
{
    // Scales the alpha already there rather than replacing it, so calls add up: 0.5 applied twice
    // leaves 0.25.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QColor fixedColor(QRgb rgb, double opacity)
{
    return withOpacity(themed(QColor::fromRgba(rgb)), opacity);
}

QColor fixedColor(QRgb rgb, ThemeState theme)
{
    return themed(QColor::fromRgba(rgb), theme);
}

QColor themed(const QColor &color)
{
    return themed(color, drawnTheme());
}

QColor themed(const QColor &color, ThemeState theme)
{
    // An invalid colour means none; it is handed back before rgb() could turn it into black.
    if (!color.isValid())
        return color;
    // rgb() drops the alpha and reports the colour as opaque, the form the map's keys have, so a
    // faded colour is found too.
    const auto found = entryOfValue().constFind(color.rgb());
    if (found == entryOfValue().cend())
        return color;
    QColor result = QColor::fromRgb(entryValue(*found, theme));
    // Puts the caller's opacity back: 0x803b82f6 (--accent, half faded) becomes 0x801f5fd0 in the
    // light theme.
    result.setAlpha(color.alpha());
    return result;
}

QList<QColor> themeColours(ThemeState theme)
{
    QList<QColor> colours;
    colours.reserve(kColourCount);
    // Table order, so a position means the same entry in every theme and a role's number is its
    // position.
    for (int index = 0; index < kColourCount; ++index)
        colours.append(QColor::fromRgba(entryValue(index, theme)));
    return colours;
}

ThemeState currentTheme()
{
    return drawnTheme();
}

ThemeState resolveTheme(Appearance appearance, GainLossColours gainLoss, std::optional<ThemeKind> desktop)
{
    ThemeKind kind = ThemeKind::Dark;
    // An empty desktop value does not equal Light, so System without a preference stays dark. The
    // desktop is ignored once the user picks Dark or Light.
    if (appearance == Appearance::Light || (appearance == Appearance::System && desktop == ThemeKind::Light))
        kind = ThemeKind::Light;
    return {kind, gainLoss};
}

void setDesktopTheme(std::optional<ThemeKind> desktop)
{
    inputs().desktop = desktop;
    reapply();
}

void setThemeChoice(Appearance appearance, GainLossColours gainLoss)
{
    // Both values are stored before the single reapply(), so widgets are not recoloured for a
    // half-made choice.
    inputs().appearance = appearance;
    inputs().gainLoss = gainLoss;
    reapply();
}

void followDesktopScheme(host::ColourSchemeSource &source)
{
    const auto take = [](host::ColourScheme scheme) {
        switch (scheme) {
        case host::ColourScheme::Dark:
            return setDesktopTheme(ThemeKind::Dark);
        case host::ColourScheme::Light:
            return setDesktopTheme(ThemeKind::Light);
        case host::ColourScheme::NoPreference:
            break;
        }
        setDesktopTheme(std::nullopt);
    };
    take(source.scheme());
    // The source is its own context object and the lambda captures nothing, so the connection ends
    // with the source and depends on no other lifetime.
    QObject::connect(&source, &host::ColourSchemeSource::changed, &source, take);
}

PaletteRole deltaRole(std::optional<double> change)
{
    // NaN has to be caught here, since it fails the > 0 test below and would come out as a loss.
    // Negative zero equals 0.0 and is flat as well.
    if (!change || !std::isfinite(*change) || *change == 0.0)
        return PaletteRole::Flat;
    return *change > 0 ? PaletteRole::Gain : PaletteRole::Loss;
}

QFont bodyFont(int pixelSize, Weight weight, double trackingEm)
{
    QFont font;
    font.setFamilies(sansFamilies());
    font.setPixelSize(pixelSize);
    // The enumerators of Weight are QFont's own numbers (400, 500, 600), which is what makes the
    // cast valid.
    font.setWeight(QFont::Weight(int(weight)));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    setTracking(font, pixelSize, trackingEm);
    return font;
}

QFont numFont(int pixelSize, Weight weight)
{
    QFont font = bodyFont(pixelSize, weight);
    // Size, weight and rendering settings stay as bodyFont() made them; only the families change.
    // The style hint below guides the choice when none of them is installed.
    font.setFamilies(monoFamilies());
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

QFont labelFont()
{
    QFont font = bodyFont(10, Weight::Medium, metrics::trackingLabel);
    // Capitals are made when drawing; the widget's text keeps its original case.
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
    // Starts from the widget's own palette so that other roles survive. Three roles are set
    // because labels, text fields and buttons take their text colour from different ones.
    // setPalette() also marks the widget with WA_SetPalette, which reapply() looks for.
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
    palette.setColor(QPalette::Window, c(PaletteRole::Bg));
    palette.setColor(QPalette::WindowText, c(PaletteRole::Fg));
    palette.setColor(QPalette::Base, c(PaletteRole::Surface));
    palette.setColor(QPalette::AlternateBase, c(PaletteRole::Surface2));
    palette.setColor(QPalette::Text, c(PaletteRole::Fg));
    palette.setColor(QPalette::Button, c(PaletteRole::Surface2));
    palette.setColor(QPalette::ButtonText, c(PaletteRole::Fg));
    palette.setColor(QPalette::BrightText, fixedColor(fixed::white));
    // 0x59 of 255 is about 35 % opacity, so the background shows through a selection and the text
    // on it can stay in --fg.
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
    // Set last: from here on reapply() also updates palettes.
    applied() = true;
}

namespace {

// Widgets that were given colours of their own (setTextStyle, setFieldLook, …) keep them in
// their palettes: each such colour becomes the same colour of the new theme. The application
// palette then tells every widget, and each repaints.
void reapply()
{
    const ThemeState next = resolveTheme(inputs().appearance, inputs().gainLoss, inputs().desktop);
    // Different inputs can give the same theme, as when the user goes from System on a dark
    // desktop to Dark; nothing is repainted then.
    if (next == drawnTheme())
        return;
    // Must come before the loop: themed() and themePalette() below read this state and would
    // otherwise return the old theme's colours.
    drawnTheme() = next;
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app || !applied())
        return;
    const QList<QWidget *> widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        // Widgets without a palette of their own inherit the application's and are served by the
        // setPalette() call at the end.
        if (!widget->testAttribute(Qt::WA_SetPalette))
            continue;
        QPalette palette = widget->palette();
        bool changed = false;
        for (int group = 0; group < QPalette::NColorGroups; ++group) {
            for (int role = 0; role < QPalette::NColorRoles; ++role) {
                const auto g = QPalette::ColorGroup(group);
                const auto r = QPalette::ColorRole(role);
                // Writing an inherited role would pin it to this widget and cut it off from later
                // application palettes.
                if (!palette.isBrushSet(g, r))
                    continue;
                QBrush brush = palette.brush(g, r);
                // A caption set in --fg-3 holds 0xff80808a in the dark theme and gets 0xff5f5f69
                // here for the light one. Colours outside the table come back unchanged and are
                // skipped.
                const QColor colour = themed(brush.color());
                if (brush.style() != Qt::SolidPattern || colour == brush.color())
                    continue;
                brush.setColor(colour);
                palette.setBrush(g, r, brush);
                changed = true;
            }
        }
        if (changed)
            widget->setPalette(palette);
    }
    const QPalette palette = themePalette();
    app->setPalette(palette);
    // Tool tips have a palette of their own, which the application's does not replace.
    QToolTip::setPalette(palette);
}

} // namespace

} // namespace veltroa::ui
