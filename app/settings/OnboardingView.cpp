/*
 * Builds and runs the first-run window: a header of step capsules, a stack of four step pages, and
 * a Back and a right-hand pill below. Clicks, a timer, model and live-state signals and answers
 * about the accessibility bus lead to refresh(), which works out what shows from the step number,
 * the last bus reading and the Claude state. The pages keep little of their own: they send
 * commands and are redrawn from the state that comes back. Showing the window starts the polling
 * and the first readings, and hiding it stops the timer, so construction alone asks the bus
 * nothing.
 */
#include "settings/OnboardingView.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "desktop/Accessibility.h"
#include "look/Logo.h"
#include "look/Look.h"
#include "model/BriselModel.h"
#include "model/LiveState.h"
#include "settings/AppearancePage.h"
#include "settings/Kit.h"
#include "settings/SettingsCommands.h"
#include "settings/SettingsPage.h"
#include "settings/Theme.h"

namespace Onboarding {

// One title of the header: filled while its step shows.
class StepCapsule : public QLabel {
  public:
    StepCapsule(const QString& title, int index, QWidget* parent = nullptr) : QLabel(title, parent) {
        setObjectName(QStringLiteral("step-%1").arg(index));
        setTextFormat(Qt::PlainText);
        setFont(Kit::font(11.5, QFont::DemiBold));
        setContentsMargins(10, 5, 10, 5);
        // Runs although current_ is already false: it gives the label its soft text colour and its
        // accessible name.
        setCurrent(false);
    }
    // Sets the colour, the accessible name and the fill together, so the three cannot disagree.
    // The name carries the state in words because a screen reader cannot see the fill.
    void setCurrent(bool current) {
        current_ = current;
        QPalette p = palette();
        p.setColor(QPalette::WindowText, current ? QColor(Qt::white) : Theme::soft());
        setPalette(p);
        setAccessibleName(text() + (current ? QStringLiteral(", the step shown") : QString()));
        update();
    }
    bool current() const { return current_; }

  protected:
    // The fill goes under the text, so it is drawn before the label paints itself. The painter
    // lives inside the if block and has ended by the time QLabel opens its own on the same widget.
    void paintEvent(QPaintEvent* event) override {
        if (current_) {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            QColor fill = Theme::purple();
            fill.setAlphaF(0.5f);
            const QRectF r = rect();
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            // A radius of half the height makes both ends full half circles: a capsule 24 high
            // gets a radius of 12.
            p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        }
        QLabel::paintEvent(event);
    }

  private:
    bool current_ = false;
};

// A step's column: the page kit with no page margins of its own.
class Step : public SettingsPage {
  public:
    explicit Step(BriselModel& model, const QString& name) : SettingsPage(model) {
        setObjectName(QStringLiteral("onboarding-") + name);
        // The window's outer layout already keeps 28 on all sides; margins here would add to it.
        layout()->setContentsMargins(0, 0, 0, 0);
    }
};

// The opening page. Its texts are fixed at construction; the logo is the one part that refresh()
// changes.
class WelcomeStep : public Step {
  public:
    explicit WelcomeStep(BriselModel& model) : Step(model, QStringLiteral("welcome")) {
        auto* top = new QWidget;
        auto* row = new QHBoxLayout(top);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(18);
        logo_ = new QLabel;
        logo_->setObjectName(QStringLiteral("welcomeLogo"));
        logo_->setAccessibleName(QStringLiteral("Brisel logo"));
        logo_->setFixedSize(84, 84);
        // The label stays 84 by 84 logical pixels while the pixmap is made for the screen's pixel
        // ratio, so the picture is fitted to the label.
        logo_->setScaledContents(true);
        row->addWidget(logo_, 0, Qt::AlignVCenter);
        auto* text = new QVBoxLayout;
        text->setSpacing(6);
        text->addWidget(Kit::label(QStringLiteral("Brisel"), Kit::font(26, QFont::Bold), Qt::white));
        auto* pitch =
            Kit::label(QStringLiteral("Select text in any app and the right actions appear by your "
                                      "pointer: copy, convert, add to your calendar, or ask Claude to "
                                      "fix it."),
                       Kit::font(13, QFont::Normal), Theme::soft());
        pitch->setWordWrap(true);
        pitch->setAccessibleName(pitch->text());
        text->addWidget(pitch);
        row->addLayout(text, 1);
        add(top);
        addHeading(QStringLiteral("Three quick steps"));
        Kit::Card* card = addCard();
        card->add(
            new Kit::Row(new Kit::RowText(QStringLiteral("Turn on accessibility"),
                                          QStringLiteral("To read what you select and paste edits back."))));
        card->add(new Kit::Row(new Kit::RowText(QStringLiteral("Connect Claude"),
                                                QStringLiteral("For the ✦ AI actions. Optional."))));
        card->add(new Kit::Row(
            new Kit::RowText(QStringLiteral("Try it"), QStringLiteral("Select some text anywhere."))));
        finish();
    }
    // Makes the logo again only when the look has turned from light to dark or back, since
    // refresh() runs often. On the first call light_ is empty, so the logo is drawn whichever look
    // is set.
    void refresh() override {
        const bool light = Look::isLight();
        if (light_ && *light_ == light) return;
        light_ = light;
        logo_->setPixmap(
            Logo::pixmap(light ? Logo::Style::paper : Logo::Style::mono, 84, devicePixelRatioF()));
    }

  private:
    QLabel* logo_;
    // The look the logo was last drawn for; empty until the first refresh().
    std::optional<bool> light_;
};

// The accessibility page. It decides nothing itself: the window hands it the status through show()
// and connects its button, because the bus reading belongs to the window.
class PermissionStep : public Step {
  public:
    explicit PermissionStep(BriselModel& model) : Step(model, QStringLiteral("permission")) {
        addTitle(QStringLiteral("Turn on accessibility"));
        addSubtitle(
            QStringLiteral("Your desktop's accessibility bus tells Brisel what you select. Brisel only reads "
                           "the selection when you select something."));
        Kit::Card* card = addCard();
        // The title, subtitle and note start empty; the window's constructor ends in refresh(),
        // which fills them through show().
        text_ = new Kit::RowText(QString());
        auto* row = new Kit::Row(text_);
        row->setObjectName(QStringLiteral("accessibilityRow"));
        turnOn_ = new Kit::Pill(QStringLiteral("Turn on"), Kit::PillKind::go);
        turnOn_->setObjectName(QStringLiteral("turnOnAccessibility"));
        turnOn_->setAccessibleName(QStringLiteral("Turn on accessibility"));
        row->addTrailing(turnOn_);
        card->add(row);
        note_ = addNote(QString());
        finish();
    }
    // Draws the status given by the window's refresh(). The name hides QWidget::show() for this
    // type, so a plain show() on a PermissionStep pointer does not compile.
    void show(const AccessibilityStatus& status, const std::optional<QString>& failure) {
        text_->setTitle(status.on ? QStringLiteral("Turned on ✓") : QStringLiteral("Not turned on yet"));
        // Without the input extensions the bus cannot help: the line says what is missing.
        text_->setSubtitle(status.on ? QStringLiteral("You are all set.")
                           : status.offerTurnOn
                               ? QStringLiteral("Turn it on here or in your desktop's accessibility "
                                                "settings. This page moves on by itself.")
                               : status.subtitle);
        // A failed attempt is shown only while the bus is off, so an old failure does not stand
        // beside "Turned on ✓".
        text_->setWarning(status.on ? QString() : failure.value_or(QString()));
        // Follows offerTurnOn rather than the on state: when turning on is not on offer, the row
        // has no button even though the status is still off.
        turnOn_->setHidden(!status.offerTurnOn);
        note_->setText(status.note);
    }
    Kit::Pill* turnOn() const { return turnOn_; }

  private:
    Kit::RowText* text_;
    Kit::Pill* turnOn_;
    Kit::Note* note_;
};

// The Claude page, with two independent ways to connect. Its buttons only send commands; the
// outcome is read back from live_ and the messages of commands_ at the next refresh(). Both are
// held by reference and must outlive the page.
class ClaudeStep : public Step {
  public:
    ClaudeStep(BriselModel& model, const LiveState& live, SettingsCommands& commands)
        : Step(model, QStringLiteral("claude")), live_(live), commands_(commands) {
        addTitle(QStringLiteral("Connect Claude"));
        addSubtitle(
            QStringLiteral("Fix, rewrite, translate, summarize and Ask use Claude. Everything else works "
                           "without it."));
        Kit::Card* card = addCard();
        signInText_ = new Kit::RowText(QStringLiteral("Claude Code sign-in"));
        auto* signInRow = new Kit::Row(signInText_);
        signInRow->setObjectName(QStringLiteral("row-signIn"));
        signIn_ = new Kit::Pill(QStringLiteral("Sign in"), Kit::PillKind::go);
        signIn_->setObjectName(QStringLiteral("signIn"));
        signIn_->setAccessibleName(QStringLiteral("Sign in to Claude Code"));
        auto* check = new Kit::Pill(QStringLiteral("Check again"), Kit::PillKind::plain);
        check->setObjectName(QStringLiteral("checkAgain"));
        check->setAccessibleName(QStringLiteral("Check the Claude Code sign-in again"));
        signInRow->addTrailing(signIn_);
        signInRow->addTrailing(check);
        card->add(signInRow);
        connect(signIn_, &QAbstractButton::clicked, this, [this] { commands_.signInToClaude(); });
        connect(check, &QAbstractButton::clicked, this, [this] { commands_.checkClaude(); });

        keyText_ = new Kit::RowText(QStringLiteral("Or an API key"));
        auto* keyRow = new Kit::Row(keyText_);
        keyRow->setObjectName(QStringLiteral("row-apiKey"));
        paste_ = new Kit::Pill(QStringLiteral("Paste key"), Kit::PillKind::plain);
        paste_->setObjectName(QStringLiteral("pasteKey"));
        keyRow->addTrailing(paste_);
        card->add(keyRow);
        connect(paste_, &QAbstractButton::clicked, this, [this] { commands_.pasteAPIKey(); });
        finish();
    }
    void refresh() override {
        // Anything other than a definite true counts as not signed in, so the pill stays on offer.
        const bool signedIn = live_.claudeSignedIn() == true;
        // Being signed in wins over a message, and a message over the standing explanation. A
        // message left from an earlier attempt therefore disappears from the row once the sign-in
        // succeeds.
        signInText_->setSubtitle(signedIn ? QStringLiteral("Signed in ✓ (uses your Claude plan)")
                                 : commands_.claudeMessage()
                                     ? *commands_.claudeMessage()
                                     : QStringLiteral("Uses the claude command line tool and your "
                                                      "Claude plan."));
        // "Check again" stays in the row in both states; only the sign-in pill goes.
        signIn_->setHidden(signedIn);
        const bool hasKey = live_.hasAPIKey();
        // The same order as for the sign-in: a saved key first, then the last message, then the
        // instructions.
        keyText_->setSubtitle(hasKey ? QStringLiteral("Key saved in your keyring ✓")
                              : commands_.keyMessage()
                                  ? *commands_.keyMessage()
                                  : QStringLiteral("Copy a key from https://console.anthropic.com, "
                                                   "then paste it."));
        paste_->setText(hasKey ? QStringLiteral("Replace") : QStringLiteral("Paste key"));
        paste_->setAccessibleName(hasKey ? QStringLiteral("Replace the API key")
                                         : QStringLiteral("Paste key"));
        // "Replace" and "Paste key" differ in width, so the row's layout is told to ask for the
        // pill's size again.
        paste_->updateGeometry();
    }

  private:
    const LiveState& live_;
    SettingsCommands& commands_;
    Kit::RowText* signInText_;
    Kit::Pill* signIn_;
    Kit::RowText* keyText_;
    Kit::Pill* paste_;
};

// The last page: a preview of the bar and a few tips.
class TryStep : public Step {
  public:
    TryStep(BriselModel& model, BarController& bar) : Step(model, QStringLiteral("try")) {
        addTitle(QStringLiteral("Try it"));
        addSubtitle(QStringLiteral("Select text in any app. This is what you will see:"));
        preview_ = new BarPreview(model_, bar);
        add(preview_);
        addHeading(QStringLiteral("Tips"));
        Kit::Card* card = addCard();
        card->add(new Kit::Row(new Kit::RowText(
            QStringLiteral("Keyboard"),
            QStringLiteral("Tab moves through the buttons, Enter presses, Ctrl+Return replaces "
                           "with Claude's answer, Esc closes."))));
        shortcut_ = new Kit::RowText(QStringLiteral("Shortcut"));
        shortcut_->setObjectName(QStringLiteral("shortcutTip"));
        card->add(new Kit::Row(shortcut_));
        card->add(new Kit::Row(new Kit::RowText(
            QStringLiteral("Pause"), QStringLiteral("From the tray icon, pause Brisel for an hour."))));
        finish();
    }
    // Reads the shortcut from the model each time, so a changed shortcut shows on the next redraw.
    // The preview is refreshed from here because the window calls refresh() only on the page that
    // is showing.
    void refresh() override {
        shortcut_->setSubtitle(QString::fromStdString(model_.shortcut().text()) +
                               QStringLiteral(" shows the bar in apps that do not report their selection."));
        preview_->refresh();
    }
    BarPreview* preview() const { return preview_; }

  private:
    BarPreview* preview_;
    Kit::RowText* shortcut_;
};

} // namespace Onboarding

using namespace Onboarding;

// Builds the whole window once. The bus callback reaches permission_ and the pills through
// refresh(), so those must exist before a reading starts; the first one is started by showEvent.
// The flags leave a title bar with a close button and no minimize or maximize button.
OnboardingView::OnboardingView(BriselModel& model, LiveState& live, SettingsCommands& commands,
                               BarController& bar, std::function<void()> done, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      model_(model), live_(live), commands_(commands), done_(std::move(done)),
      bus_(new BusReading(
          *model.services().accessibilityBus, [this](auto before) { busMoved(before); }, this)) {
    setObjectName(QStringLiteral("onboardingWindow"));
    setWindowTitle(QStringLiteral("Welcome to Brisel"));
    setAccessibleName(windowTitle());
    // Closing only hides the window, so the object and its step survive and it can be shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Taller than the 470 the steps were drawn for: Qt's rows with two-line subtitles need it.
    setFixedSize(620, kHeight);
    // Nothing starts focused: the window itself holds the focus until the user tabs.
    setFocusPolicy(Qt::StrongFocus);
    setPalette(Kit::darkPalette());
    setAutoFillBackground(true);
    setFont(Kit::font(13, QFont::Normal));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(28, 28, 28, 28);
    outer->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 22);
    header->setSpacing(6);
    // The index ties a capsule to its page: refresh() fills the capsule whose index equals the
    // step, so kSteps must follow the order of the pages added below.
    for (int i = 0; i < int(kSteps.size()); ++i) {
        capsules_[size_t(i)] = new StepCapsule(kSteps[i], i);
        header->addWidget(capsules_[size_t(i)]);
    }
    header->addStretch(1);
    outer->addLayout(header);

    steps_ = new QStackedWidget;
    steps_->setObjectName(QStringLiteral("onboardingSteps"));
    permission_ = new PermissionStep(model_);
    claude_ = new ClaudeStep(model_, live_, commands_);
    try_ = new TryStep(model_, bar);
    // The order of adding sets the step numbers: 0 welcome, 1 permission, 2 Claude, 3 try.
    // buttons(), busMoved() and pressRight() test these numbers directly, so a page added or moved
    // here means changing them too.
    steps_->addWidget(new WelcomeStep(model_));
    steps_->addWidget(permission_);
    steps_->addWidget(claude_);
    steps_->addWidget(try_);
    outer->addWidget(steps_, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 14, 0, 0);
    back_ = new Kit::Pill(QStringLiteral("Back"), Kit::PillKind::plain);
    back_->setObjectName(QStringLiteral("back"));
    right_ = new Kit::Pill(QStringLiteral("Next"), Kit::PillKind::go);
    right_->setObjectName(QStringLiteral("next"));
    bottom->addWidget(back_);
    bottom->addStretch(1);
    bottom->addWidget(right_);
    outer->addLayout(bottom);
    connect(back_, &QAbstractButton::clicked, this, [this] { setStep(std::max(0, step_ - 1)); });
    connect(right_, &QAbstractButton::clicked, this, [this] { pressRight(); });
    connect(permission_->turnOn(), &QAbstractButton::clicked, this, [this] { turnOn(); });

    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* close = new QShortcut(keys, this);
        // The keys work whichever child has the focus, as long as this window is the active one.
        close->setContext(Qt::WindowShortcut);
        connect(close, &QShortcut::activated, this, &QWidget::close);
    }

    // Only the interval is set here; showEvent starts the timer and hideEvent stops it.
    tick_.setInterval(kTickMs);
    connect(&tick_, &QTimer::timeout, this, &OnboardingView::tick);
    // A hidden window skips these signals; showEvent redraws it from the current state.
    const auto redraw = [this] {
        if (isVisible()) refresh();
    };
    connect(&model_, &BriselModel::updated, this, redraw);
    connect(&live_, &LiveState::updated, this, redraw);
    // Comes after all the children are built, because it styles the widgets that are under the
    // window at this moment.
    Kit::pinStyle(this);
    refresh();
}

OnboardingView::~OnboardingView() = default;

// Gives whether Back shows and the right pill's text, from the arguments alone. Step 0 gives no
// Back and "Next"; step 1 gives "Later" until the bus is on, then "Next"; step 2 gives "Skip"
// until Claude is connected; step 3 gives "Start using Brisel". The right pill thus always leads
// on, and an undone step changes only its wording.
OnboardingView::Buttons OnboardingView::buttons(int step, bool allowed, bool connected) {
    if (step > 2) return {true, QStringLiteral("Start using Brisel")};
    if (step == 2 && !connected) return {true, QStringLiteral("Skip")};
    if (step == 1 && !allowed) return {true, QStringLiteral("Later")};
    return {step >= 1, QStringLiteral("Next")};
}

// Either way is enough: a sign-in without a key, or a key without a sign-in.
bool OnboardingView::connected(const LiveState& live) {
    return live.claudeSignedIn() == true || live.hasAPIKey();
}

// Takes the bus state as an argument so that busMoved() can judge an earlier state by the same
// rule as the present one. The display and session parts are read now in both cases, so the two
// results differ by the bus alone.
AccessibilityStatus OnboardingView::status(std::optional<AccessibilityBus::State> bus) const {
    // Before the bus's first answer the step reads as an unknown state, which is not on.
    return AccessibilityStatus::of(bus.value_or(AccessibilityBus::State::unknown),
                                   model_.services().accessibility->displayReady(),
                                   AccessibilityStatus::inWaylandSession());
}

bool OnboardingView::allowed() const {
    return status(bus_->state()).on;
}

// Polling is how the window notices accessibility being turned on in the desktop's own settings:
// the new reading comes back through busMoved().
void OnboardingView::tick() {
    commands_.refresh();
    // A bus slow to answer is asked again only once it has.
    if (!bus_->asking()) readBus();
}

// A QCoro task starts running when called, so callers drop the returned task and go on. Nothing
// follows the await here; the result arrives through the callback given to bus_.
QCoro::Task<> OnboardingView::readBus() {
    co_await bus_->read();
}

QCoro::Task<> OnboardingView::turnOn() {
    co_await bus_->turnOn(permission_->turnOn());
}

// `before` is the earlier answer, empty when there was none. Off then on while step 1 shows moves
// to step 2; empty then on stays, as does any change seen on another step. The redraw at the end
// runs in all cases, so the row and the pills follow the new state.
void OnboardingView::busMoved(std::optional<AccessibilityBus::State> before) {
    // The step moves on only when it saw the bus off and now sees it on: opened with the bus
    // already on, the user reads it and goes on by hand.
    if (step_ == 1 && before && !status(before).on && allowed()) setStep(2);
    refresh();
}

// On the last step it calls done_, if one was given, and leaves the step as it is. Before that it
// moves on by one, whether or not the step's task is done.
void OnboardingView::pressRight() {
    if (step_ > 2) {
        if (done_) done_();
        return;
    }
    setStep(step_ + 1);
}

// Keeps the new step even while the window is hidden, and showEvent then draws it. The number is
// not limited here: Back stops at 0, pressRight() stops counting after 3, and refresh() limits
// what it shows.
void OnboardingView::setStep(int step) {
    if (step == step_) return;
    step_ = step;
    if (isVisible()) refresh();
}

// Redraws everything from the current state and changes no step, so it may be called at any time
// after construction and repeatedly.
void OnboardingView::refresh() {
    const int step = std::max(0, step_);
    for (size_t i = 0; i < capsules_.size(); ++i)
        capsules_[i]->setCurrent(int(i) == step);
    // With four pages the last index is 3, so a step of 5 would still show the last page. It comes
    // before the page's own refresh below, which goes to whichever page is then current.
    steps_->setCurrentIndex(std::min(step, steps_->count() - 1));
    const AccessibilityStatus accessibility = status(bus_->state());
    // Updated even when another page shows, since its content comes from the window and not from
    // its own refresh().
    permission_->show(accessibility, bus_->failure());
    if (auto* shown = qobject_cast<SettingsPage*>(steps_->currentWidget())) shown->refresh();
    // Uses the same status the permission page was just given, so the page and the pill's text
    // cannot disagree within one redraw.
    const Buttons offer = buttons(step, accessibility.on, connected(live_));
    back_->setHidden(!offer.back);
    right_->setText(offer.right);
    right_->setAccessibleName(offer.right);
    right_->updateGeometry();
}

void OnboardingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    tick_.start();
    // A spontaneous show comes from the window system, such as a restore after minimizing. The
    // timer had been stopped by the matching hide and is started above, but the focus stays where
    // the user left it and Claude is not checked again.
    if (event->spontaneous()) return;
    setFocus(Qt::OtherFocusReason);
    commands_.refresh();
    commands_.checkClaude();
    readBus();
    // Draws what is known already, without waiting for the bus; its answer redraws the window
    // later.
    refresh();
}

// Stops the polling for a close and for a hide by the window system alike. A reading already
// started is not cancelled here.
void OnboardingView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    tick_.stop();
}

void OnboardingView::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Theme::window());
}
