// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;

namespace veltroa::host {
class Clock;
class Timer;
}

namespace veltroa::ui {
class Button;
}

namespace veltroa::views {

// The one way an entry leaves a list (a holding, a watchlist symbol, an alert). The entry goes from
// the screen at once and the line under the list reads "AAPL removed — Undo" for kUndoTime; the
// removal itself is carried out only when that time has passed, when the next removal starts,
// when the owner calls commitNow() (before it reloads its list, and in its destructor), or when
// the window closes. Undo puts the entry back where it was; nothing has been sent or stored, so it
// comes back with everything it had.
//
// Closing the window while a removal is still on its way to the service holds the close until
// the removal has been answered (at most kCloseGrace), so that quitting never drops it.
class UndoLine final : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kUndoTime{6000};
    static constexpr std::chrono::milliseconds kCloseGrace{10000};

    struct Removal
    {
        // What was removed, as the line names it: "AAPL", "AAPL above 150".
        QString label;
        // Carries the removal out and calls `settled` once it is done or has failed; a change of a
        // local list settles before it returns.
        std::function<void(std::function<void()> settled)> commit;
        // Puts the entry back on screen, where it was. After "Undo" it runs while the button is
        // still shown, so it may take the focus over from it.
        std::function<void()> restore;
    };

    explicit UndoLine(host::Clock &clock, QWidget *parent = nullptr);
    ~UndoLine() override;

    // Takes a removal; one still waiting is carried out first. A removal offered within a double
    // click's time of the previous one is refused (false): it is the second click of a double
    // click, meant for the entry that has just gone and landing on the one that moved into its
    // place. When the keyboard focus was in the owner, it moves to "Undo".
    bool offer(Removal removal);
    bool isPending() const { return m_pending.has_value(); }
    void commitNow();
    // The Undo button: puts the entry back, and sends nothing.
    void undo();
    // The waiting removal can no longer be carried out for the account it was meant for (the
    // signed-in user changed): it is dropped, its entry put back, and the line says so for the
    // undo time ("AAPL not removed: the account changed").
    void abandon();

    // The line as it reads: "AAPL removed — Undo", or an abandoned removal's reason; empty while
    // hidden.
    QString text() const;
    ui::Button *undoButton() const { return m_undo; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showLine(const QString &message, bool undoable);
    void hideLine();
    void settled();
    void watchWindow();

    host::Clock &m_clock;
    host::Timer *m_timer;
    host::Timer *m_closeTimer;
    QLabel *m_message;
    QLabel *m_dash;
    ui::Button *m_undo;
    std::optional<Removal> m_pending;
    std::optional<qint64> m_lastOffer;
    int m_inFlight = 0;
    bool m_closeHeld = false;
    QPointer<QWidget> m_window;
};

} // namespace veltroa::views
