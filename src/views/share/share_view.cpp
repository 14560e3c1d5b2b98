// SPDX-License-Identifier: Apache-2.0
#include "views/share/share_view.h"

#include "host/url_opener.h"
#include "state/persisted_state.h"
#include "ui/controls.h"
#include "ui/plain_label.h"
#include "ui/theme.h"
#include "views/common/fixed_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace veltroa::views {

namespace {

using namespace ui::fixed;

// Builds the share page: a card with an introduction and a row for each entry of installerTable(),
// whose button hands a download address to the system's opener. refresh() reads the service's base
// address from the store into m_base, and address() joins it to the entry's path only on a click,
// so a click uses the base read last. The introduction carries a colour and a font inside its
// markup and is therefore composed anew when the palette changes.
QString introductionText()
{
    // Fixed text of our own, so rich text is safe here.
    const QString code = u"<span style=\"font-family:'" + ui::numFont(ui::metrics::smallTextPx).family() + u"'; color:"
        + ui::fixedColor(zinc200).name() + u";\">/download</span>";
    return u"Direct download links for each platform. These are the same files served from the website's " + code
        + u" page.";
}

// Rich text holds its colour in its markup, so a change of theme writes it again.
class Introduction final : public QLabel
{
public:
    explicit Introduction(QWidget *parent)
        : QLabel(introductionText(), parent)
    {
    }

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
            setText(introductionText());
        // QLabel still gets the event after the text is replaced, so its own reaction to the
        // change is kept.
        QLabel::changeEvent(event);
    }
};

QLabel *introduction(QWidget *parent)
{
    auto *label = new Introduction(parent);
    label->setObjectName(QStringLiteral("introduction"));
    // Stated outright, so QLabel does not have to detect the format from the text.
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    ui::setTextStyle(label, ui::bodyFont(ui::metrics::smallTextPx), ui::fixedColor(zinc400));
    return label;
}

} // namespace

// Built at the first call and kept until the program ends, so references to its entries stay
// valid. The os text is the key that address() looks up, so it must be unique in the table.
const QList<InstallerEntry> &installerTable()
{
    static const QList<InstallerEntry> table{
        {QStringLiteral("Windows"), QStringLiteral(".exe installer"),
         QStringLiteral("/downloads/Veltroa_latest_x64-setup.exe")},
        {QStringLiteral("macOS"), QStringLiteral(".dmg disk image"),
         QStringLiteral("/downloads/Veltroa_latest_x64.dmg")},
        {QStringLiteral("Linux"), QStringLiteral(".AppImage"),
         QStringLiteral("/downloads/Veltroa_latest_amd64.AppImage")},
    };
    return table;
}

ShareView::ShareView(const ViewContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("shareView"));
    QVBoxLayout *layout = addPageCard(this, QStringLiteral("shareCard"), 576, QStringLiteral("Share the app"));
    QWidget *card = layout->parentWidget();
    layout->addWidget(introduction(card));
    layout->addSpacing(16);

    ui::ButtonLook look;
    look.text = ui::fixedColor(zinc200);
    look.border = ui::fixedColor(zinc700);
    look.hoverBackground = ui::fixedColor(zinc800);
    look.radius = ui::metrics::radiusMedium;
    look.padding = {12, 4, 12, 4};
    look.font = ui::bodyFont(ui::metrics::extraSmallTextPx);
    for (qsizetype i = 0; i < installerTable().size(); ++i) {
        const InstallerEntry &entry = installerTable()[i];
        if (i > 0)
            layout->addSpacing(8);
        auto *row = new FixedCard(ui::fixedColor(zinc800), Qt::transparent, card);
        row->setObjectName(u"installer:" + entry.os);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(12, 8, 12, 8);
        auto *names = new QVBoxLayout;
        names->setSpacing(0);
        names->addWidget(
            ui::plainLabel(entry.os, ui::bodyFont(ui::metrics::smallTextPx), ui::fixedColor(zinc100), row));
        names->addWidget(ui::plainLabel(entry.file, ui::bodyFont(11), ui::fixedColor(zinc500), row));
        rowLayout->addLayout(names, 1);
        auto *open = new ui::Button(QStringLiteral("Open download"), look, row);
        open->setObjectName(QStringLiteral("openDownload"));
        // The buttons all read "Open download"; the platform and file type tell them apart for a
        // screen reader.
        open->setAccessibleName(u"Open download for " + entry.os + u", " + entry.file);
        // Captures the platform's name, not a finished address, so rows need no rebuilding when
        // the base changes.
        connect(open, &ui::Button::clicked, this, [this, os = entry.os] {
            // A refusal or a missing handler ends here: the view shows nothing either way.
            m_context.opener.openUrl(address(os), this, [](std::optional<QString>) {});
        });
        rowLayout->addWidget(open, 0, Qt::AlignVCenter);
        layout->addWidget(row);
    }
    // Sets m_base, which address() needs before the first click can arrive.
    refresh();
}

// Compares names exactly, upper and lower case included. Each path begins with a slash, so base
// and path are joined as they are; an unknown name gives an empty QUrl.
QUrl ShareView::address(const QString &os) const
{
    for (const InstallerEntry &entry : installerTable()) {
        if (entry.os == os)
            return QUrl(m_base + entry.path);
    }
    return {};
}

// Must run again after the stored base has changed, or the buttons go on using the earlier one.
void ShareView::refresh()
{
    m_base = state::serviceBaseUrl(m_context.store);
}

} // namespace veltroa::views
