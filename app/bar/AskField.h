#pragma once
// The bar's one-line text field: the free question and follow-ups in the ask row, the
// search of the clipboard panel. The bar keeps one field per use for its whole life, so
// that a redraw while the user types (an answer streaming in) keeps the text, the cursor,
// the selection and the input method's composition. Return submits, Escape cancels. Once
// shown it takes its window's focus, so typing reaches it as soon as the panel is key.

#include <QLineEdit>

#include <functional>

class AskField : public QLineEdit {
  public:
    struct Callbacks {
        std::function<void(const QString&)> changed; // every edit, with the whole text
        std::function<void()> submit;                // Return or Enter
        std::function<void()> cancel;                // Escape
    };

    explicit AskField(QWidget* parent = nullptr);

    // Called at every render: the callbacks are replaced, the placeholder set, and the text
    // only when the model's differs from what the field holds (a follow-up empties it).
    void update(const QString& text, const QString& placeholder, Callbacks callbacks);
    // The width at which the whole placeholder shows, margins included.
    int placeholderWidth() const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    Callbacks callbacks_;
};
