#pragma once
// The Appearance page: the bar's theme, button labels, accent, number keys and sounds, and
// a preview of the bar for a sample address drawn with them.

#include <QImage>
#include <QString>
#include <QWidget>

#include "settings/SettingsPage.h"

class BarController;
class QLabel;
namespace Kit {
class Segmented;
class Switch;
} // namespace Kit

// The real bar view drawn for the sample, scaled, shown as a picture: nothing in it can be
// pressed, so no preview chip ever acts on a bar that is on screen.
class BarPreview : public QWidget {
    Q_OBJECT
  public:
    static inline const QString kSample = QStringLiteral("maya@example.com");
    BarPreview(BriselModel& model, BarController& bar, QWidget* parent = nullptr);
    // Draws the bar again when one of the four look settings changed since the last time.
    void refresh();
    // Theme, accent, number keys and labels, joined.
    QString identity() const { return identity_; }
    // How many times the bar was drawn.
    int builds() const { return builds_; }
    QSize sizeHint() const override { return {640, 84}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    BriselModel& model_;
    BarController& bar_;
    QString identity_;
    QImage picture_;
    double scale_ = 0.9;
    int builds_ = 0;
};

class AppearancePage : public SettingsPage {
    Q_OBJECT
  public:
    AppearancePage(BriselModel& model, BarController& bar, QWidget* parent = nullptr);
    void refresh() override;
    BarPreview* preview() const { return preview_; }

  private:
    Kit::Segmented* theme_;
    Kit::Segmented* labels_;
    QWidget* swatches_;
    Kit::Switch* numberKeys_;
    Kit::Switch* sounds_;
    BarPreview* preview_;
};
