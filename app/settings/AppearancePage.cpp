/*
 * Connects the controls for the bar's look to the model and shows the result in a small picture.
 * Each control writes its setting through a model setter, and refresh() reads all of them back, so
 * the controls hold no settings of their own. Enum values pass through the segmented controls as
 * their names: options() writes them, the handlers parse them and refresh() selects by them. The
 * preview comes from a real bar view and is built again only when a setting it depends on has
 * changed.
 */
#include "settings/AppearancePage.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <memory>

#include "bar/BarController.h"
#include "bar/BarView.h"
#include "look/Look.h"
#include "model/Appearance.h"
#include "model/BriselModel.h"
#include "model/EnumNames.h"
#include "settings/Kit.h"

namespace {

// Turns a stored name into a label, "blue" into "Blue". The test for empty text is needed because
// there is no first character to change then.
QString title(std::string_view raw) {
    QString text = QString::fromUtf8(raw.data(), qsizetype(raw.size()));
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

// One accent's round face, ringed while it is the current one.
class Swatch : public Kit::ChoiceButton {
  public:
    explicit Swatch(AccentChoice accent) : accent_(accent) {
        // The leading :: is needed: the local variable is already in scope here and hides the
        // function of the same name.
        const QString name = title(::name(accent));
        // AppearancePage::refresh() finds the current accent by this name, "accent-blue" for blue,
        // so both places have to build it the same way.
        setObjectName(QStringLiteral("accent-") + QString::fromUtf8(::name(accent).data()));
        setAccessibleName(name);
        // Tool tips may be read as rich text; escaping keeps the name literal.
        setToolTip(name.toHtmlEscaped());
        setFixedSize(32, 32);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The face fills 4 to 28 of the 32 units. The ring's line, 2 wide and centred on 1, covers
        // 0 to 2, which leaves a gap of 2 between them.
        const QRectF face(4, 4, 24, 24);
        p.setPen(Qt::NoPen);
        p.setBrush(color(accent_));
        p.drawEllipse(face);
        if (isChecked()) {
            p.setPen(QPen(Qt::white, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(1, 1, 30, 30));
        }
    }

  private:
    AccentChoice accent_;
};

// Pairs each value's name, which the control reports when chosen, with the title people see.
// Callers spell out E because it cannot be deduced from a braced list. Only data() is passed on,
// so the names have to end in a zero, as string literals do.
template <class E> Kit::Segmented::Options options(const std::vector<std::pair<E, QString>>& titled) {
    Kit::Segmented::Options out;
    for (const auto& [value, text] : titled)
        out.emplace_back(QString::fromUtf8(::name(value).data()), text);
    return out;
}

} // namespace

// No picture is made here; until the first refresh() only the background is painted.
BarPreview::BarPreview(BriselModel& model, BarController& bar, QWidget* parent)
    : QWidget(parent), model_(model), bar_(bar) {
    setObjectName(QStringLiteral("barPreview"));
    setAccessibleName(QStringLiteral("Bar preview"));
    setFixedHeight(84);
    setMaximumWidth(640);
}

// Building a view and grabbing it costs far more than comparing a string, so the settings are
// joined into one key, such as "darkbluetrueicons", and an equal key ends the call. A new setting
// that alters the bar's look has to join this key, or the preview keeps the old picture.
void BarPreview::refresh() {
    const BriselModel& m = model_;
    const QString identity = QString::fromUtf8(::name(m.barTheme()).data()) +
                             QString::fromUtf8(::name(m.accent()).data()) +
                             (m.numberKeys() ? QStringLiteral("true") : QStringLiteral("false")) +
                             QString::fromUtf8(::name(m.buttonLabels()).data());
    if (identity == identity_) return;
    identity_ = identity;
    // A fresh view each time, never shown: its picture is all the page keeps.
    const std::unique_ptr<BarView> view = bar_.newView();
    // Lets the view be laid out and rendered without a window appearing on the screen.
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->draw(bar_.newState(kSample, std::nullopt));
    // The order matters: the content decides the size, and grab() takes the picture at the size
    // the view has by then.
    view->adjustSize();
    picture_ = view->grab().toImage();
    // Text labels make the bar wider, so it is shrunk further: a bar 500 wide is shown at 450 with
    // icons alone and at 360 with text.
    scale_ = m.buttonLabels() == ButtonLabels::icons ? 0.9 : 0.72;
    // Counts real rebuilds; calls that ended at the key comparison above are not included.
    ++builds_;
    update();
}

void BarPreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPainterPath shape = Look::continuousRect(QRectF(rect()), 16);
    p.setClipPath(shape);
    // The ground follows the look of the desktop and not the bar's own theme, so a light bar can
    // be seen on a dark ground.
    p.fillPath(shape, Look::isLight() ? QColor(216, 216, 222) : QColor(Qt::black));
    if (picture_.isNull()) return;
    // The image is measured in device pixels, so it is first brought back to logical ones. An
    // image of 800 by 80 at ratio 2 is 400 by 40, and at scale 0.9 it becomes 360 by 36. In a
    // widget of 640 by 84 it is then drawn at (140, 24).
    const QSizeF size = QSizeF(picture_.size()) / picture_.devicePixelRatio() * scale_;
    p.drawImage(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size),
                picture_);
}

// Builds the rows and connects them but selects nothing: the current choices appear with
// refresh().
AppearancePage::AppearancePage(BriselModel& model, BarController& bar, QWidget* parent)
    : SettingsPage(model, parent) {
    // Captured by reference in the handlers below. It refers to the model itself, so it outlasts
    // this constructor, but the model has to outlive the page.
    BriselModel& m = model_;
    addTitle(QStringLiteral("Appearance"));
    addHeading(QStringLiteral("The bar"));
    Kit::Card* card = addCard();

    theme_ = new Kit::Segmented(options<BarTheme>({{BarTheme::dark, QStringLiteral("Dark")},
                                                   {BarTheme::light, QStringLiteral("Light")},
                                                   {BarTheme::system, QStringLiteral("System")}}),
                                QStringLiteral("Theme"));
    theme_->setObjectName(QStringLiteral("barTheme"));
    auto* themeRow = new Kit::Row(new Kit::RowText(QStringLiteral("Theme")));
    themeRow->addTrailing(theme_);
    card->add(themeRow);
    connect(theme_, &Kit::Segmented::chosen, this, [&m](const QString& value) {
        // The view points into a temporary string, which lives until the whole statement ends and
        // so covers the parsing.
        m.setBarTheme(parseOrDefault<BarTheme>(std::string_view(value.toStdString())));
    });

    labels_ = new Kit::Segmented(options<ButtonLabels>({{ButtonLabels::icons, QStringLiteral("Icons")},
                                                        {ButtonLabels::text, QStringLiteral("Text")},
                                                        {ButtonLabels::both, QStringLiteral("Icon + text")}}),
                                 QStringLiteral("Buttons"));
    labels_->setObjectName(QStringLiteral("buttonLabels"));
    auto* labelsRow = new Kit::Row(
        new Kit::RowText(QStringLiteral("Buttons"),
                         QStringLiteral("Icons keep the bar small; hover an icon to see its name.")));
    labelsRow->addTrailing(labels_);
    card->add(labelsRow);
    connect(labels_, &Kit::Segmented::chosen, this, [&m](const QString& value) {
        m.setButtonLabels(parseOrDefault<ButtonLabels>(std::string_view(value.toStdString())));
    });

    swatches_ = new QWidget;
    swatches_->setObjectName(QStringLiteral("accentSwatches"));
    auto* swatchLayout = new QHBoxLayout(swatches_);
    swatchLayout->setContentsMargins(0, 0, 4, 0);
    swatchLayout->setSpacing(5);
    // The order here is the order on screen. An accent left out of this list could not be picked,
    // and no swatch would be ringed while it is the current one.
    for (const AccentChoice accent : {AccentChoice::blue, AccentChoice::purple, AccentChoice::pink,
                                      AccentChoice::orange, AccentChoice::green}) {
        auto* swatch = new Swatch(accent);
        swatchLayout->addWidget(swatch);
        // The accent is captured by value, as the loop variable is gone when a click comes.
        connect(swatch, &QAbstractButton::clicked, this, [&m, accent] { m.setAccent(accent); });
    }
    auto* accentRow = new Kit::Row(
        new Kit::RowText(QStringLiteral("Accent"), QStringLiteral("Smart buttons and notes in the bar.")));
    accentRow->addTrailing(swatches_);
    card->add(accentRow);

    numberKeys_ = new Kit::Switch(QStringLiteral("Number keys"));
    numberKeys_->setObjectName(QStringLiteral("numberKeys"));
    auto* keysRow = new Kit::Row(new Kit::RowText(
        QStringLiteral("Number keys"),
        QStringLiteral(
            "While the bar is open, 1–9 press its buttons from left to right, and Esc closes it.")));
    keysRow->addTrailing(numberKeys_);
    card->add(keysRow);
    connect(numberKeys_, &QAbstractButton::toggled, this, [&m](bool on) { m.setNumberKeys(on); });

    sounds_ = new Kit::Switch(QStringLiteral("Sounds"));
    sounds_->setObjectName(QStringLiteral("sounds"));
    auto* soundsRow = new Kit::Row(
        new Kit::RowText(QStringLiteral("Sounds"),
                         QStringLiteral("A soft click when something is copied, replaced or added.")));
    soundsRow->addTrailing(sounds_);
    card->add(soundsRow);
    connect(sounds_, &QAbstractButton::toggled, this, [&m](bool on) { m.setSounds(on); });

    addHeading(QStringLiteral("Preview"));
    preview_ = new BarPreview(model_, bar);
    add(preview_);
    finish();
}

// Brings every control in line with the model, whether the change came from this page or from
// elsewhere.
void AppearancePage::refresh() {
    const BriselModel& m = model_;
    theme_->setSelection(QString::fromUtf8(::name(m.barTheme()).data()));
    labels_->setSelection(QString::fromUtf8(::name(m.buttonLabels()).data()));
    // Every swatch is set, not only the new one, so that the ring leaves the old accent. A swatch
    // is recognised by its object name, since the lookup yields the general button type, without
    // the accent.
    for (auto* swatch : swatches_->findChildren<Kit::ChoiceButton*>())
        swatch->setChosen(swatch->objectName() ==
                          QStringLiteral("accent-") + QString::fromUtf8(::name(m.accent()).data()));
    numberKeys_->setOn(m.numberKeys());
    sounds_->setOn(m.sounds());
    // Cheap when only the sounds changed, because they are not part of the preview's key.
    preview_->refresh();
}
