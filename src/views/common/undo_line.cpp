// SPDX-License-Identifier: Apache-2.0
#include "views/common/undo_line.h"

#include "host/clock.h"
#include "ui/controls.h"
#include "ui/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace veltroa::views {

using ui::PaletteRole;
using ui::ThemePalette;

UndoLine::UndoLine(host::Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_timer(clock.createTimer(this))
    , m_closeTimer(clock.createTimer(this))
{
    setObjectName(QStringLiteral("undoLine"));
    m_timer->setSingleShot(true);
    // One timer serves both kinds of message: with a removal pending its end commits the removal,
    // and after abandon() it only takes the notice away.
    connect(m_timer, &host::Timer::timeout, this, [this] {
        if (m_pending)
            commitNow();
        else
            hideLine();
    });
    m_closeTimer->setSingleShot(true);
    connect(m_closeTimer, &host::Timer::timeout, this, [this] {
        // The service has not answered in time: the window closes all the same.
        if (std::exchange(m_closeHeld, false) && m_window) {
            // Cleared before closing, or the event filter would hold this close again for the same
            // unanswered requests.
            m_inFlight = 0;
            m_window->close();
        }
    });

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 4, 4);
    row->setSpacing(6);
    m_message = new QLabel;
    m_message->setObjectName(QStringLiteral("undoMessage"));
    // The label may carry a symbol as the service wrote it.
    m_message->setTextFormat(Qt::PlainText);
    ui::setTextStyle(m_message, ui::bodyFont(12), ThemePalette::color(PaletteRole::Fg));
    m_dash = new QLabel(QStringLiteral("\u2014"));
    m_dash->setTextFormat(Qt::PlainText);
    ui::setTextStyle(m_dash, ui::bodyFont(12), ThemePalette::color(PaletteRole::Fg3));
    m_dash->setAccessibleName(QString());

    ui::ButtonLook look;
    look.text = ThemePalette::color(PaletteRole::Accent);
    look.hoverText = ThemePalette::color(PaletteRole::Fg);
    look.hoverBackground = ThemePalette::color(PaletteRole::Surface);
    look.padding = {8, 4, 8, 4};
    look.font = ui::bodyFont(12, ui::Weight::Medium);
    m_undo = new ui::Button(QStringLiteral("Undo"), look);
    m_undo->setObjectName(QStringLiteral("undo"));
    connect(m_undo, &QAbstractButton::clicked, this, &UndoLine::undo);

    row->addWidget(m_message);
    row->addWidget(m_dash);
    row->addWidget(m_undo);
    row->addStretch(1);
    hide();
}

UndoLine::~UndoLine()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

// Shows a removal that can still be undone and starts its countdown. A second offer within the
// double-click interval is refused, so a double-click removes one item at most; neither commit nor
// restore of a refused removal is called. The interval runs from the last accepted offer.
bool UndoLine::offer(Removal removal)
{
    const qint64 now = m_clock.nowMs();
    if (m_lastOffer && now - *m_lastOffer < QApplication::doubleClickInterval())
        return false;
    m_lastOffer = now;
    // Only one removal can be pending, so the earlier one is committed before its place is taken.
    commitNow();
    QWidget *focus = QApplication::focusWidget();
    // Checked before the line is shown. The focus moves to Undo only if it was inside the line's
    // parent, so work elsewhere in the window is not interrupted.
    const bool focusHere = focus && parentWidget() && parentWidget()->isAncestorOf(focus);
    // Copied first, because removal is moved from on the next line.
    const QString label = removal.label;
    m_pending = std::move(removal);
    // Looked up at each offer, as the line may have been put into a window, or into another one,
    // since it was built.
    watchWindow();
    showLine(label + u" removed", true);
    m_undo->setAccessibleName(u"Undo removal of " + label);
    if (focusHere)
        m_undo->setFocus(Qt::OtherFocusReason);
    m_timer->start(kUndoTime);
    return true;
}

void UndoLine::commitNow()
{
    if (!m_pending)
        return;
    // Moved out and cleared before anything is called, so a nested commitNow() or undo() finds
    // nothing pending and the removal cannot be carried out twice.
    Removal removal = std::move(*m_pending);
    m_pending.reset();
    m_timer->stop();
    hideLine();
    // Counted before commit runs, since commit may report back at once. Counting afterwards would
    // leave 1 behind, and closing the window would then wait for an answer that had already come.
    ++m_inFlight;
    // The pointer is guarded because the answer may come after the line is destroyed. An operation
    // that never calls back holds up closing until the grace period ends.
    removal.commit([line = QPointer<UndoLine>(this)] {
        if (line)
            line->settled();
    });
}

void UndoLine::undo()
{
    if (!m_pending)
        return;
    Removal removal = std::move(*m_pending);
    m_pending.reset();
    m_timer->stop();
    // Restored while "Undo" still shows, so the owner can tell whether it has the focus to hand back.
    removal.restore();
    hideLine();
}

// Puts the item back without committing and says why, with no Undo offered. The notice stays for
// the same time as an offer, and the timer then finds nothing pending and just hides it.
void UndoLine::abandon()
{
    if (!m_pending)
        return;
    Removal removal = std::move(*m_pending);
    m_pending.reset();
    removal.restore();
    showLine(removal.label + u" not removed: the account changed", false);
    m_timer->start(kUndoTime);
}

QString UndoLine::text() const
{
    // isHidden() looks at the line's own state, so the text is also right while the surrounding
    // window is not on screen.
    if (isHidden())
        return {};
    return m_undo->isHidden() ? m_message->text() : m_message->text() + u" \u2014 " + m_undo->text();
}

void UndoLine::showLine(const QString &message, bool undoable)
{
    m_message->setText(message);
    setAccessibleName(message);
    m_dash->setVisible(undoable);
    m_undo->setVisible(undoable);
    show();
    // Heard at once, wherever the focus is.
    QAccessibleEvent alert(m_message, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void UndoLine::hideLine()
{
    // A hidden button hands the focus on by itself; the line keeps its place in the layout empty.
    hide();
    m_message->clear();
}

void UndoLine::settled()
{
    // Stops at zero because answers can still arrive after the close timer has reset the count.
    m_inFlight = std::max(0, m_inFlight - 1);
    // With two requests out, the first answer leaves 1 and nothing happens; the second retries the
    // held close. The flag is cleared first, so this close is a fresh one for the event filter.
    if (m_inFlight == 0 && std::exchange(m_closeHeld, false)) {
        m_closeTimer->stop();
        if (m_window)
            m_window->close();
    }
}

void UndoLine::watchWindow()
{
    QWidget *top = window();
    // Nothing to do when the window is already watched, or when the line has no parent and is
    // itself the window.
    if (top == m_window || top == this)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = top;
    m_window->installEventFilter(this);
}

bool UndoLine::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close) {
        // Closing ends the chance to undo, so a pending removal is sent now instead of being lost.
        commitNow();
        if (m_inFlight > 0) {
            event->ignore();
            // Further attempts to close while one is held do not restart the timer, so the wait is
            // counted from the first.
            if (!std::exchange(m_closeHeld, true))
                m_closeTimer->start(kCloseGrace);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void UndoLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ThemePalette::color(PaletteRole::Border), 1));
    painter.setBrush(ThemePalette::color(PaletteRole::Surface2));
    // The half-pixel inset puts the 1 px border on whole pixels and inside the widget; without it
    // the line would blur and be clipped at the edges.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ui::metrics::radiusSmall,
                            ui::metrics::radiusSmall);
}

} // namespace veltroa::views
