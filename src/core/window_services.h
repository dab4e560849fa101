#pragma once

#include <string>

namespace ortavis::core {

// The main window's timers.
enum class MainTimer { Comm, Ablauf, Work, Splitter, Player };

// What the domain code asks of the main window: its timers, pauses, the connect state and the
// dashboard. GPSWindow implements it; tests use the default, which keeps timer state in memory
// and lets a pause pass on the process-wide clock.
class WindowServices {
public:
    virtual ~WindowServices() = default;

    // Waits while window events keep running (timers and input interleave with the caller).
    virtual void Pause(int ms);
    // Lets pending window events run once.
    virtual void processEvents() {}

    virtual void startTimer(MainTimer t);
    virtual void stopTimer(MainTimer t);
    virtual bool timerActive(MainTimer t) const;
    virtual void setTimerInterval(MainTimer t, int ms);
    virtual int timerInterval(MainTimer t) const;

    // The GPS menu shows the disconnect caption (the source counts as connected).
    virtual bool connectedCaptionShown() const { return m_connected; }
    // The connect/disconnect command (MGPS 2).
    virtual void toggleConnection() { m_connected = !m_connected; }

    // Another instance of the program runs beside this one (one that would be raised by a
    // start without "/New").
    virtual bool otherInstanceRunning() const { return false; }

    virtual void setCaption(const std::string& cp1252) { m_caption = cp1252; }
    virtual std::string caption() const { return m_caption; }

    // Shows the information text in the label GPS_Daten at once.
    virtual void showInfoText(const std::string& /*cp1252*/) {}
    // Redraws labels and instruments (the dashboard repaint).
    virtual void redrawDashboard() {}

protected:
    bool m_connected = false;
    std::string m_caption;

private:
    bool m_active[5] = {true, false, false, false, false};
    int m_interval[5] = {105, 105, 800, 1000, 155};
};

WindowServices& window();
void setWindowServices(WindowServices* w); // nullptr restores the in-memory default

} // namespace ortavis::core
