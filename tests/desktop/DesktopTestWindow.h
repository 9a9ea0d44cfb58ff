#pragma once
// A real top-level window with text fields for desktop tests: shown, activated, focused,
// and it records the keys that reach it.

#include <QLineEdit>
#include <QList>
#include <QPlainTextEdit>
#include <QWidget>

#include <initializer_list>

class DesktopTestWindow : public QWidget {
  public:
    DesktopTestWindow();

    // Shows the window, asks the window manager to activate it and waits until it is mapped
    // and the line field has the focus. false when that did not happen in time.
    bool showAndFocus(int timeoutMs = 5000);
    // Moves the focus to the multi-line field.
    bool focusTextArea(int timeoutMs = 2000);

    QLineEdit* line() const { return line_; }
    QPlainTextEdit* area() const { return area_; }
    // The Qt keys (Qt::Key) of every key press that reached the window, in order.
    const QList<int>& keysReceived() const { return keys_; }
    void clearKeys() { keys_.clear(); }
    // The window's centre in global device-independent coordinates.
    QPoint centre() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLineEdit* line_;
    QPlainTextEdit* area_;
    QList<int> keys_;
};

// The user at the keyboard and mouse, played through XTest on a connection of its own (so
// its keys are not ours). Keys are X keysyms (XK_a, XK_Escape); every call waits until the
// server has taken the events.
class TestUser {
  public:
    TestUser();
    ~TestUser();
    TestUser(const TestUser&) = delete;
    TestUser& operator=(const TestUser&) = delete;
    bool ok() const { return display_ != nullptr; }

    // Presses and releases the key with the modifier keys held (keysyms too: XK_Control_L).
    void tap(unsigned long keysym, std::initializer_list<unsigned long> modifiers = {});
    // Presses or lets go of one key only (a modifier still held).
    void hold(unsigned long keysym, bool down);
    void moveTo(QPoint globalPixels);
    void click(int button = 1, int times = 1);
    // Takes the combination on the root window for this connection, as another program would.
    bool grab(unsigned long keysym, unsigned modifierMask);
    // The server key code of a keysym.
    unsigned keycode(unsigned long keysym) const;

  private:
    struct _XDisplay* display_ = nullptr;
};
