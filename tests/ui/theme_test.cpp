// SPDX-License-Identifier: Apache-2.0
// Light and dark themes, the gain/loss colours, their contrast, and a change of theme while shown.
#include "support/fake_colour_scheme.h"
#include "support/qt_wait.h"
#include "support/theme_environment.h"
#include "ui/controls.h"
#include "ui/number_text.h"
#include "ui/theme.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace veltroa::ui {
namespace {

// Checks the theme tables first as plain data and then on live widgets. The contrast tests list
// the foreground and background pairs that views draw, as functions of a theme, and hold each pair
// to a minimum ratio in the four themes. The table tests check that a colour from one theme can be
// traced back to its entry and turned into another theme's colour, which the live switch relies
// on. The last fixture shows a window, changes a fake desktop scheme or the user's choice, and
// reads palettes and painted pixels. The current theme is shared by the whole process, so that
// fixture puts it back after each test.
const auto *const kTheme = testing::AddGlobalTestEnvironment(new test::ThemeEnvironment);

// The full product of the two kinds and the two gain/loss schemes. A new kind or scheme has to be
// added here, or the loops below will not cover it. Index 2, light with green/red, is also used on
// its own.
constexpr ThemeState kThemes[] = {
    {ThemeKind::Dark, GainLossColours::GreenRed},
    {ThemeKind::Dark, GainLossColours::BlueOrange},
    {ThemeKind::Light, GainLossColours::GreenRed},
    {ThemeKind::Light, GainLossColours::BlueOrange},
};

// Gives names such as "dark/blue-orange", used in the traces to tell which round of a loop failed.
QString themeName(ThemeState theme)
{
    return QLatin1StringView(theme.kind == ThemeKind::Dark ? "dark" : "light")
        + QLatin1StringView(theme.gainLoss == GainLossColours::GreenRed ? "/green-red" : "/blue-orange");
}

// Relative luminance of an sRGB colour, from 0 for black to 1 for white. Alpha is ignored, so a
// translucent colour has to be laid over its background first.
double luminance(const QColor &colour)
{
    // Undoes the sRGB transfer curve, because the weights below hold for linear light only. Dark
    // channels up to 0.04045 lie on the curve's straight part.
    const auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// Gives the same ratio whichever colour comes first, from 1 for equal colours up to 21: white
// against black is (1 + 0.05) / (0 + 0.05). The 0.05 also keeps the divisor above zero.
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A translucent colour as it shows over an opaque one.
QColor over(const QColor &top, const QColor &below)
{
    // At an alpha of 0.4 a channel is 0.4 of the top and 0.6 of the one below. An opaque top comes
    // back as it was, so callers need not ask whether a colour is translucent. The alpha of the
    // lower colour is not looked at, and the result is opaque.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + below.redF() * (1 - a)),
                            float(top.greenF() * a + below.greenF() * (1 - a)),
                            float(top.blueF() * a + below.blueF() * (1 - a)));
}

using Paint = std::function<QColor(ThemeState)>;

// Puts off the lookup until a theme is passed in, so that one list of pairs serves all the themes.
Paint roleOf(PaletteRole r)
{
    return [r](ThemeState t) { return ThemePalette::color(r, t); };
}

// Looks the key up in the given theme first and applies the opacity to the result. The key itself
// is never used as the colour to draw.
Paint fixedOf(QRgb key, double opacity = 1.0)
{
    return [key, opacity](ThemeState t) { return withOpacity(fixedColor(key, t), opacity); };
}

// The card of the alerts, settings and share views, and the alerts view's banner, over the window.
const Paint kCard = [](ThemeState t) {
    // Flattened to an opaque colour here, since contrast() needs an opaque background. Both layers
    // are taken from the same theme; mixing themes would give a colour that is never on screen.
    return over(withOpacity(fixedColor(fixed::zinc950, t), 0.4), ThemePalette::color(PaletteRole::Bg, t));
};
const Paint kBanner = [](ThemeState t) {
    return over(withOpacity(fixedColor(fixed::amber950, t), 0.4), ThemePalette::color(PaletteRole::Bg, t));
};

// One thing drawn on another. The text in "what" appears in the trace of a failure, and "minimum"
// is the lowest contrast ratio accepted.
struct Pair
{
    QString what;
    Paint foreground;
    Paint background;
    double minimum;
};

// The usual WCAG AA limits: 4.5 for text of normal size, 3 for parts of a control that are not
// text.
constexpr double kText = 4.5;
constexpr double kEdge = 3.0; // focus indicators, input borders

// Builds 54 pairs: 7 text roles on 3 grounds, 7 text colours on the card and 26 single
// combinations. A view that starts to draw a new combination needs a line here, as nothing gathers
// them from the views.
QList<Pair> drawnPairs()
{
    using R = PaletteRole;
    QList<Pair> pairs;
    // The strings serve as labels in failure messages; the colour comes from the role beside them.
    const std::pair<const char *, R> texts[] = {{"--fg", R::Fg},        {"--fg-2", R::Fg2},  {"--fg-3", R::Fg3},
                                                {"--gain", R::Gain},    {"--loss", R::Loss}, {"--flat", R::Flat},
                                                {"--accent", R::Accent}};
    // Each text role is paired with each of these grounds, so a new ground must be readable under
    // all seven.
    const std::pair<const char *, R> grounds[] = {
        {"--bg", R::Bg}, {"--surface", R::Surface}, {"--surface-2", R::Surface2}};
    for (const auto &[text, textRole] : texts)
        for (const auto &[ground, groundRole] : grounds)
            pairs.append({QString::fromLatin1(text) + u" on " + QString::fromLatin1(ground), roleOf(textRole),
                          roleOf(groundRole), kText});
    // The text of the alerts, settings and share views on their card.
    const std::pair<const char *, QRgb> cardTexts[] = {
        {"zinc-100", fixed::zinc100}, {"zinc-200", fixed::zinc200},   {"zinc-400", fixed::zinc400},
        {"zinc-500", fixed::zinc500}, {"amber-200", fixed::amber200}, {"emerald-400", fixed::emerald400},
        {"rose-400", fixed::rose400}};
    for (const auto &[text, key] : cardTexts)
        pairs.append({QString::fromLatin1(text) + u" on the card", fixedOf(key), kCard, kText});
    // These belong to one place or one state, such as a hovered row, so they are listed one by one
    // instead of being crossed with each other.
    pairs += {
        {u"primary button text"_qs, fixedOf(fixed::zinc900), fixedOf(fixed::zinc100), kText},
        {u"primary button text, hovered"_qs, fixedOf(fixed::zinc900), fixedOf(fixed::white), kText},
        {u"banner text"_qs, fixedOf(fixed::amber200), kBanner, kText},
        {u"text in a card's field"_qs, roleOf(R::Fg), fixedOf(fixed::zinc900), kText},
        {u"share row file name"_qs, fixedOf(fixed::zinc500), kCard, kText},
        {u"share button text, hovered"_qs, fixedOf(fixed::zinc200), fixedOf(fixed::zinc800), kText},
        {u"search result name"_qs, fixedOf(fixed::zinc500), fixedOf(fixed::zinc900), kText},
        {u"search result name, hovered row"_qs, fixedOf(fixed::zinc500), fixedOf(fixed::zinc800), kText},
        {u"search result symbol, hovered row"_qs, roleOf(R::Fg), fixedOf(fixed::zinc800), kText},
        {u"alert remove, hovered"_qs, fixedOf(fixed::rose400), kCard, kText},
        {u"chart scale text"_qs, fixedOf(fixed::chartText), fixedOf(fixed::zinc950), kText},
        {u"chart price tag"_qs, fixedOf(fixed::zinc100), fixedOf(fixed::zinc700), kText},
        {u"focus border on --bg"_qs, roleOf(R::Accent), roleOf(R::Bg), kEdge},
        {u"focus border on --surface"_qs, roleOf(R::Accent), roleOf(R::Surface), kEdge},
        {u"focus border on --surface-2"_qs, roleOf(R::Accent), roleOf(R::Surface2), kEdge},
        {u"focus border on a card's field"_qs, roleOf(R::Accent), fixedOf(fixed::zinc900), kEdge},
        {u"focus border on the card"_qs, roleOf(R::Accent), kCard, kEdge},
        {u"current search result's outline"_qs, roleOf(R::Accent), fixedOf(fixed::zinc800), kEdge},
        {u"focus ring on the primary button"_qs, roleOf(R::Accent), fixedOf(fixed::zinc100), kEdge},
        {u"focus ring on the primary button, hovered"_qs, roleOf(R::Accent), fixedOf(fixed::white), kEdge},
        {u"input border on the card"_qs, fixedOf(fixed::zinc600), kCard, kEdge},
        {u"input border on --bg"_qs, fixedOf(fixed::zinc600), roleOf(R::Bg), kEdge},
        {u"input border on --surface-2"_qs, fixedOf(fixed::zinc600), roleOf(R::Surface2), kEdge},
        {u"hovered input border on --surface-2"_qs, roleOf(R::Fg2), roleOf(R::Surface2), kEdge},
        {u"input border on its field"_qs, fixedOf(fixed::zinc600), fixedOf(fixed::zinc900), kEdge},
        {u"search field border on --surface"_qs, fixedOf(fixed::zinc600), roleOf(R::Surface), kEdge},
    };
    return pairs;
}

TEST(ThemeContrast, EveryTextAndEdgeReadsOnWhatItIsDrawnOnInEveryTheme)
{
    for (const ThemeState theme : kThemes) {
        for (const Pair &pair : drawnPairs()) {
            SCOPED_TRACE(QString(themeName(theme) + u": " + pair.what).toStdString());
            const QColor foreground = pair.foreground(theme);
            const QColor background = pair.background(theme);
            // The foreground is laid over its background before measuring, because luminance()
            // would take a faint translucent colour for a solid one. For an opaque foreground this
            // changes nothing.
            EXPECT_GE(contrast(over(foreground, background), background), pair.minimum)
                << foreground.name().toStdString() << " on " << background.name().toStdString();
        }
    }
}

TEST(ThemeContrast, GainAndLossStayApartInBothSchemes)
{
    // Told apart by more than hue: without colour vision the two differ at least by this much.
    for (const ThemeState theme : kThemes) {
        SCOPED_TRACE(themeName(theme).toStdString());
        EXPECT_NE(ThemePalette::color(PaletteRole::Gain, theme), ThemePalette::color(PaletteRole::Loss, theme));
        // Flat and Fg2 share one value in each theme. That is why the shared value does no harm
        // when colours are mapped between themes: whichever of the two entries is found, the
        // result is the same.
        EXPECT_EQ(ThemePalette::color(PaletteRole::Flat, theme), ThemePalette::color(PaletteRole::Fg2, theme));
    }
    // Compares channels instead of exact values, so the shades may be tuned as long as gain stays
    // more blue than red and loss more red than blue.
    const ThemeState blueOrange{ThemeKind::Dark, GainLossColours::BlueOrange};
    const QColor gain = ThemePalette::color(PaletteRole::Gain, blueOrange);
    const QColor loss = ThemePalette::color(PaletteRole::Loss, blueOrange);
    EXPECT_GT(gain.blue(), gain.red()); // blue
    EXPECT_GT(loss.red(), loss.blue()); // orange
}

// Every colour a theme gives, from any theme, becomes the same entry's colour of every other: a
// widget that keeps a colour can be re-coloured only if no value stands for two entries.
TEST(ThemeTables, EveryThemeColourMapsToItsOwnEntryInEveryTheme)
{
    QList<Paint> entries;
    // Runs over the enum's numbers up to Accent. A role added after Accent would be left out
    // unless this bound moves with it.
    for (int r = 0; r <= int(PaletteRole::Accent); ++r)
        entries.append(roleOf(PaletteRole(r)));
    // The fixed keys are separate constants with nothing to loop over, so a new one has to be
    // added by hand to be covered.
    for (QRgb key : {fixed::zinc100, fixed::zinc200, fixed::zinc400, fixed::zinc500, fixed::zinc600, fixed::zinc700,
                     fixed::zinc800, fixed::zinc900, fixed::zinc950, fixed::emerald400, fixed::rose400, fixed::amber200,
                     fixed::amber700, fixed::amber900, fixed::amber950, fixed::white, fixed::chartText,
                     fixed::chartLine, fixed::chartCrosshair})
        entries.append(fixedOf(key));
    for (qsizetype index = 0; index < entries.size(); ++index) {
        // The 16 combinations include a theme mapped to itself, which must leave the colour as it
        // is, and pairs that differ in the gain/loss scheme alone.
        for (const ThemeState from : kThemes) {
            for (const ThemeState to : kThemes) {
                const QString trace = QString::number(index) + u": " + themeName(from) + u" to " + themeName(to);
                SCOPED_TRACE(trace.toStdString());
                QColor translucent = entries[index](from);
                // A widget may hold an entry's colour at reduced opacity. The lookup must still
                // find the entry, and the alpha must carry over to the new colour.
                translucent.setAlphaF(0.4f);
                EXPECT_EQ(themed(entries[index](from), to), entries[index](to));
                EXPECT_EQ(themed(translucent, to), withOpacity(entries[index](to), 0.4));
            }
        }
    }
    // A colour that belongs to no entry passes through unchanged, its alpha of 0x78 included, and
    // an invalid colour stays invalid instead of turning into black.
    const QColor other(0x12, 0x34, 0x56, 0x78);
    EXPECT_EQ(themed(other, kThemes[2]), other);
    EXPECT_FALSE(themed(QColor(), kThemes[2]).isValid());
}

TEST(ThemeTables, TheDarkThemeKeepsItsValuesButTheRaisedMutedText)
{
    // Built from defaults on purpose: the values below hold only if a default ThemeState is dark
    // with green/red.
    const ThemeState dark{};
    // Written as 0xAARRGGBB and compared through rgba(), so a role that lost its full opacity
    // fails as well.
    const std::pair<PaletteRole, QRgb> roles[] = {
        {PaletteRole::Bg, 0xff0a0a0b},     {PaletteRole::Surface, 0xff111114}, {PaletteRole::Surface2, 0xff17171b},
        {PaletteRole::Border, 0xff1f1f24}, {PaletteRole::Fg, 0xffe6e6ea},      {PaletteRole::Fg2, 0xff8a8a93},
        {PaletteRole::Gain, 0xff22c55e},   {PaletteRole::Loss, 0xfff43f5e},    {PaletteRole::Accent, 0xff3b82f6},
    };
    for (const auto &[r, rgb] : roles)
        EXPECT_EQ(ThemePalette::color(r, dark).rgba(), rgb) << ThemePalette::name(r).data();
    EXPECT_EQ(fixedColor(fixed::zinc800, dark).rgba(), 0xff27272au);
}

TEST(ThemeChoice, SystemFollowsTheDesktopAndAFixedChoiceDoesNot)
{
    // An empty desktop value stands for a desktop that states no preference; following the system
    // then ends in the dark theme. With a fixed appearance the desktop value must make no
    // difference, so those rows give the opposite kind or none.
    struct Case
    {
        Appearance appearance;
        std::optional<ThemeKind> desktop;
        ThemeKind expected;
    } const cases[] = {
        {Appearance::System, std::nullopt, ThemeKind::Dark},
        {Appearance::System, ThemeKind::Dark, ThemeKind::Dark},
        {Appearance::System, ThemeKind::Light, ThemeKind::Light},
        {Appearance::Dark, ThemeKind::Light, ThemeKind::Dark},
        {Appearance::Light, std::nullopt, ThemeKind::Light},
        {Appearance::Light, ThemeKind::Dark, ThemeKind::Light},
    };
    for (const Case &c : cases) {
        // BlueOrange is passed because a result that fell back to GreenRed would then be noticed.
        const ThemeState state = resolveTheme(c.appearance, GainLossColours::BlueOrange, c.desktop);
        EXPECT_EQ(state.kind, c.expected) << int(c.appearance) << " desktop " << (c.desktop ? int(*c.desktop) : -1);
        EXPECT_EQ(state.gainLoss, GainLossColours::BlueOrange);
    }
}

// What a user sees when the desktop turns light while the window is up, and back.
class ThemeSwitch : public testing::Test
{
protected:
    // Puts one widget for each way of getting a colour into the window: a text style, a label
    // style, a signed number, a button look and a field look. They are built and shown before the
    // desktop is followed, so later changes have to reach widgets that already exist.
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->setAttribute(Qt::WA_DontShowOnScreen);
        auto *layout = new QVBoxLayout(window.get());
        // Created without a parent; addWidget() below hands it to the window, which then owns it.
        // The same goes for the other four widgets.
        caption = new QLabel(QStringLiteral("Caption"));
        setTextStyle(caption, bodyFont(14), fixedColor(fixed::zinc400));
        heading = new QLabel(QStringLiteral("Heading"));
        setLabelStyle(heading);
        change = new NumberText(QStringLiteral("+1.00"), 1.0);
        ButtonLook look;
        look.background = fixedColor(fixed::zinc100);
        look.text = fixedColor(fixed::zinc900);
        button = new Button(QStringLiteral("Save"), look);
        field = new QLineEdit;
        FieldLook fieldLook;
        fieldLook.background = fixedColor(fixed::zinc900);
        fieldLook.border = fixedColor(fixed::zinc600);
        setFieldLook(field, fieldLook);
        // The casts give the list a single element type, which the loop needs to deduce it.
        for (QWidget *widget :
             {static_cast<QWidget *>(caption), static_cast<QWidget *>(heading), static_cast<QWidget *>(change),
              static_cast<QWidget *>(button), static_cast<QWidget *>(field)})
            layout->addWidget(widget);
        window->resize(240, 240);
        window->show();
        followDesktopScheme(desktop);
    }

    // Other tests read the same process-wide theme. Going back to System first lets the second
    // line take effect: with no desktop preference the theme then resolves to dark with green/red.
    void TearDown() override
    {
        setThemeChoice(Appearance::System, GainLossColours::GreenRed);
        desktop.setScheme(host::ColourScheme::NoPreference);
    }

    // The colour painted a few pixels inside a widget's left edge, away from its text and border.
    static QColor paintedInside(QWidget *widget)
    {
        // grab() paints the widget afresh, so the pixel shows how it would be drawn now and not an
        // older frame.
        const QImage image = widget->grab().toImage();
        return image.pixelColor(4, image.height() / 2);
    }

    // Everything on show, in one theme.
    void expectDrawnIn(ThemeState theme)
    {
        SCOPED_TRACE(themeName(theme).toStdString());
        test::drainEvents(); // the application palette reaches widgets through the event loop
        EXPECT_EQ(currentTheme(), theme);
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), ThemePalette::color(PaletteRole::Bg, theme));
        // The window sets no palette of its own here, so this checks that the application's
        // palette has been passed on to it.
        EXPECT_EQ(window->palette().color(QPalette::Window), ThemePalette::color(PaletteRole::Bg, theme));
        EXPECT_EQ(caption->palette().color(QPalette::WindowText), fixedColor(fixed::zinc400, theme));
        EXPECT_EQ(heading->palette().color(QPalette::WindowText), ThemePalette::color(PaletteRole::Fg3, theme));
        EXPECT_EQ(change->palette().color(QPalette::WindowText), ThemePalette::color(PaletteRole::Gain, theme));
        // The colour the button reports and the colour it paints are checked separately, as one
        // could change without the other.
        EXPECT_EQ(button->currentBackground(), fixedColor(fixed::zinc100, theme));
        EXPECT_EQ(paintedInside(button), fixedColor(fixed::zinc100, theme));
        EXPECT_EQ(field->palette().color(QPalette::Text), ThemePalette::color(PaletteRole::Fg, theme));
        EXPECT_EQ(paintedInside(field), fixedColor(fixed::zinc900, theme));
    }

    // Declared before the window, so it outlives the widgets when the fixture is destroyed.
    test::FakeColourScheme desktop;
    std::unique_ptr<QWidget> window;
    // This pointer and the four after it do not own their widgets; they are valid as long as the
    // window lives.
    QLabel *caption = nullptr;
    QLabel *heading = nullptr;
    NumberText *change = nullptr;
    Button *button = nullptr;
    QLineEdit *field = nullptr;
};

TEST_F(ThemeSwitch, TheDesktopsSchemeRecoloursWhatIsShownAndBack)
{
    // The way back matters as much as the way there: the widgets now hold light colours, and these
    // must lead to the dark entries again.
    expectDrawnIn({ThemeKind::Dark, GainLossColours::GreenRed});
    desktop.setScheme(host::ColourScheme::Light);
    expectDrawnIn({ThemeKind::Light, GainLossColours::GreenRed});
    desktop.setScheme(host::ColourScheme::Dark);
    expectDrawnIn({ThemeKind::Dark, GainLossColours::GreenRed});
}

TEST_F(ThemeSwitch, ChoicesTakeOverTheDesktopAndGainLossColoursChangeLive)
{
    // The desktop is already light when Dark is chosen, so the dark result shows that the choice
    // wins. Returning to System must then pick up the light scheme reported earlier, with no new
    // signal from the desktop.
    desktop.setScheme(host::ColourScheme::Light);
    setThemeChoice(Appearance::Dark, GainLossColours::BlueOrange);
    expectDrawnIn({ThemeKind::Dark, GainLossColours::BlueOrange});
    setThemeChoice(Appearance::System, GainLossColours::BlueOrange);
    expectDrawnIn({ThemeKind::Light, GainLossColours::BlueOrange});
    // A widget made in the light theme follows back to dark as well.
    auto *late = new QLabel(QStringLiteral("Later"), window.get());
    // The colour passed in is the light blue/orange loss. The switch below changes kind and scheme
    // in one step, so the label has to be mapped from a theme that differs in both.
    setTextStyle(late, bodyFont(14), ThemePalette::color(PaletteRole::Loss));
    setThemeChoice(Appearance::Dark, GainLossColours::GreenRed);
    expectDrawnIn({ThemeKind::Dark, GainLossColours::GreenRed});
    // Without a theme argument the colour is that of the current theme, which by now is dark with
    // green/red.
    EXPECT_EQ(late->palette().color(QPalette::WindowText), ThemePalette::color(PaletteRole::Loss));
}

} // namespace
} // namespace veltroa::ui
