#pragma once
// Another application for the selection, clipboard and panel tests: this test program run
// again as a separate process (AT-SPI calls into our own process from the thread that
// serves them would never be answered). It shows a window with a line field, a button and
// a text area with a scroll bar, and obeys one-line commands on its standard input.

#include <QElapsedTimer>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>

#include <memory>

class SelTestWindow {
  public:
    SelTestWindow();
    ~SelTestWindow();

    // Starts the process and waits until its window is shown and its line field focused.
    bool start(const QString& lineText = QStringLiteral("alpha beta gamma"));
    // Sends one command and waits for the line that answers it.
    QString ask(const QString& command, int timeoutMs = 5000);
    qint64 pid() const;

    QRect window, line, button, scrollBar;
    // Where the line field's text begins, and the width of its first word.
    QPoint textStart;
    int firstWordWidth = 0;

  private:
    QString readLine(int timeoutMs);
    std::unique_ptr<QProcess> process;
};

// The user's mouse and keyboard through XTest, on a connection of its own.
namespace SelUser {
void press(QPoint at);
void moveTo(QPoint at);
void release();
void drag(QPoint from, QPoint to);
void click(QPoint at, int times = 1);
// Presses a key by keysym, with Shift when shift is set.
void key(unsigned long keysym, bool shift = false);
// A timer started right before the last XTest event (of SelUser or TestUser) went to the
// server: a figure from a gesture's last event runs from there, not from the settle wait
// after it.
QElapsedTimer sinceLastInput();
// Called right before each XTest event is sent.
void sendingInput();
} // namespace SelUser
