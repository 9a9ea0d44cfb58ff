#pragma once
// The small rounded button of the bar, the alert card and the undo toast. It reads the bar
// theme and the accent at every paint, so a change of either shows at the next redraw.

#include <functional>
#include <optional>
#include <variant>

#include <QAbstractButton>
#include <QPointer>
#include <QSizeF>
#include <QString>

class QPainter;

class Chip : public QAbstractButton {
  public:
    struct Style {
        // `open`: the chip stands for something that is open or on.
        struct Plain {
            bool open = false;
            bool operator==(const Plain&) const = default;
        };
        struct Ai {
            bool open = false;
            bool operator==(const Ai&) const = default;
        };
        struct Smart {
            bool operator==(const Smart&) const = default;
        };
        struct AiItem {
            bool operator==(const AiItem&) const = default;
        };
        std::variant<Plain, Ai, Smart, AiItem> value;

        static Style plain(bool open) { return {Plain{open}}; }
        static Style ai(bool open) { return {Ai{open}}; }
        static Style smart() { return {Smart{}}; }
        static Style aiItem() { return {AiItem{}}; }
        bool operator==(const Style&) const = default;
    };

    // The chip's content: the symbol as a glyph, then a space and the title when
    // `showsTitle`; without a symbol the title alone. One line, never cut.
    struct Label {
        QString title;
        std::optional<QString> symbol;
        bool showsTitle = true;

        static constexpr double kSymbolPoints = 11.5;

        QSizeF size() const;
        // Draws the content with its top left corner at `origin`.
        void paint(QPainter& painter, const QPointF& origin, const QColor& color) const;
        bool drawsTitle() const { return !symbol || showsTitle; }
    };

    // Space between the label and the chip's edges.
    static constexpr double kInsetX = 10;
    static constexpr double kInsetY = 5;
    // The focus ring: grown this far beyond the chip, this wide, this corner radius.
    static constexpr double kRingGrow = 2;
    static constexpr double kRingWidth = 2;
    static constexpr double kRingRadius = 8;

    Chip(QString title, Style style, std::optional<QString> symbol, bool showsTitle, bool focused,
         std::function<void()> action, QWidget* parent = nullptr);
    ~Chip() override;

    const QString& title() const { return label_.title; }
    const Style& style() const { return style_; }
    const std::optional<QString>& symbol() const { return label_.symbol; }
    bool showsTitle() const { return label_.showsTitle; }
    bool focused() const { return focused_; }
    const Label& label() const { return label_; }

    void setStyle(Style style);
    void setFocused(bool focused);

    // The label's size plus the insets, rounded up to whole pixels.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void placeRing();

    Label label_;
    Style style_;
    bool focused_ = false;
    std::function<void()> action_;
    // Drawn on a sibling over the chip so that it may reach beyond the chip's own rectangle
    // without changing its size or position.
    QPointer<QWidget> ring_;
};
