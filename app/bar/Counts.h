#pragma once
// The word and character counter at the end of the bar's main row: two small lines, the
// numbers in the locale's compact notation. Counting a long selection is slow, so the
// figures are kept for the text they were counted for and counted again only for another.

#include <QString>
#include <QWidget>

#include <cstddef>
#include <optional>

class Counts : public QWidget {
  public:
    struct Figures {
        size_t words = 0;
        size_t characters = 0;
        bool operator==(const Figures&) const = default;
    };
    // Words are runs between white space (line breaks included); characters are
    // user-perceived characters.
    static Figures count(const QString& text);
    // One line's number as drawn: the compact notation of ICU's default locale.
    static QString number(size_t value);

    explicit Counts(QWidget* parent = nullptr);

    // Shows the counts of `text`. The same text (the same shared string data) is not
    // counted again.
    void draw(const QString& text);

    const Figures& figures() const { return figures_; }
    // The tooltip's text, made when first asked for.
    QString toolTipText();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

  private:
    bool counted_ = false;
    QString text_;
    Figures figures_;
    QString words_, characters_;
    std::optional<QString> toolTip_;
};
