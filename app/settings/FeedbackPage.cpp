/*
 * Lets the user write a bug report or an idea, hands it to the feedback form for sending, and
 * shows a thank-you once the form counts as sent. The form holds what is typed and the state of
 * sending, while the service address and app ID live in the model. Widgets write into these two as
 * the user edits, and the form's changed signal runs refresh(), which redraws the page from both.
 * Drawing sets the same widgets that report edits, so a change here must not let drawn values
 * return as new edits or move the cursor.
 */
#include "settings/FeedbackPage.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/FeedbackForm.h"
#include "features/FeedbackReport.h"
#include "look/Look.h"
#include "model/BriselModel.h"
#include "settings/Kit.h"
#include "settings/Theme.h"

namespace {

using ReportKind = FeedbackReport::Kind;

// A multi-line plain-text editor on the kit's rounded dark fill; the hint shows while empty.
class TextArea : public QPlainTextEdit {
  public:
    explicit TextArea(const QString& name) {
        setObjectName(name);
        setFrameShape(QFrame::NoFrame);
        setFixedHeight(74);
        setFont(Kit::font(13, QFont::Normal));
        // Tab moves on to the next field instead of entering a tab character.
        setTabChangesFocus(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Both fills are off so that the rounded shape drawn in paintEvent() is not covered by a
        // plain rectangle.
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        document()->setDocumentMargin(6);
    }
    // Shows the form's text unless it already holds it (keeping the cursor while typing).
    void showText(const QString& text) {
        // setPlainText() resets the cursor and emits textChanged, which leads back to the form;
        // the comparison ends that loop once both sides hold the same text.
        if (toPlainText() != text) setPlainText(text);
    }
    // Qt redraws an empty editor when its hint comes or goes, not when it changes.
    void showHint(const QString& hint) {
        if (placeholderText() == hint) return;
        setPlaceholderText(hint);
        viewport()->update();
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        {
            // The inner block ends this painter before the base class opens its own on the
            // viewport, since a widget takes one painter at a time.
            QPainter p(viewport());
            p.setRenderHint(QPainter::Antialiasing);
            // Drawn in by half a pixel on each side so that the one-pixel outline falls on whole
            // pixels and is not cut off at the edge.
            const QPainterPath shape =
                Look::continuousRect(QRectF(viewport()->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8);
            p.fillPath(shape, Theme::control());
            p.setPen(QPen(QColor(255, 255, 255, int(0.12 * 255)), 1));
            p.drawPath(shape);
        }
        QPlainTextEdit::paintEvent(event);
    }
};

QLabel* fieldLabel(const QString& text) {
    return Kit::label(text, Kit::font(12, QFont::Medium), Theme::soft());
}

// Raw pointers are enough because textsFor() fills them with string literals, which last as long
// as the program.
struct Texts {
    const char* findingLabel;
    const char* findingHint;
    const char* desiredLabel;
    const char* desiredHint;
};

Texts textsFor(ReportKind kind) {
    if (kind == ReportKind::feature)
        return {"What's the idea?", "What would you like to do", "Why would it help?",
                "The problem it solves for you"};
    return {"What happened?", "Steps, what you clicked, what you saw", "What did you expect?",
            "What should have happened instead"};
}

// Why reports cannot go yet, in words a user acts on, naming the fields where they show now
// (`open`: the disclosure above shows them); none when they can.
std::optional<QString> setupSentence(const BriselModel& m, bool open) {
    // The order of the checks decides what is asked for first: with both fields blank the sentence
    // names the address, and once that is filled in, the app ID. A field holding only spaces
    // counts as blank.
    if (FeedbackReport::endpoint(m.feedbackBaseURL(), m.feedbackAppId())) return std::nullopt;
    if (m.feedbackBaseURL().trimmed().isEmpty())
        return QStringLiteral(
                   "Reports can't be sent yet: this copy of Brisel doesn't know where to send them. ") +
               (open ? QStringLiteral("Enter the address of your feedback service above.")
                     : QStringLiteral(
                           "Open “Where reports go” above and enter the address of your feedback service."));
    if (m.feedbackAppId().trimmed().isEmpty())
        return open ? QStringLiteral(
                          "Reports can't be sent yet: enter the app ID your feedback service gave you above.")
                    : QStringLiteral("Reports can't be sent yet: open “Where reports go” above and enter the "
                                     "app ID your feedback service gave you.");
    return open
               ? QStringLiteral("Reports can't be sent: the feedback address above must start with https://.")
               : QStringLiteral("Reports can't be sent: the feedback address under “Where reports go” "
                                "above must start with https://.");
}

} // namespace

// The handlers capture the form by reference and the page keeps a reference too, so the form must
// outlive the page.
FeedbackPage::FeedbackPage(BriselModel& model, FeedbackForm& form, QWidget* parent)
    : SettingsPage(model, parent), form_(form) {
    addTitle(QStringLiteral("Report a bug"));
    addSubtitle(
        QStringLiteral("Tell us what went wrong in Brisel. Reports go straight to the people who make it."));
    whereToggle_ = new QToolButton;
    whereToggle_->setObjectName(QStringLiteral("feedbackWhereToggle"));
    whereToggle_->setText(QStringLiteral("Where reports go"));
    whereToggle_->setAccessibleName(whereToggle_->text());
    // Checkable, so the button itself records whether the fields are open; showProblem() reads the
    // state from it and sets it.
    whereToggle_->setCheckable(true);
    whereToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    whereToggle_->setArrowType(Qt::RightArrow);
    whereToggle_->setAutoRaise(true);
    whereToggle_->setFont(Kit::font(12, QFont::Medium));
    whereToggle_->setCursor(Qt::PointingHandCursor);
    // A disclosure, not a button: no frame, open or closed.
    whereToggle_->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent; color: %1; }")
            .arg(Theme::soft().name()));
    auto* toggleRow = new QWidget;
    auto* toggleLine = new QHBoxLayout(toggleRow);
    toggleLine->setContentsMargins(0, 6, 0, 0);
    toggleLine->addWidget(whereToggle_);
    toggleLine->addStretch(1);
    add(toggleRow);

    setup_ = new QWidget;
    setup_->setObjectName(QStringLiteral("feedbackWhere"));
    auto* where = new QVBoxLayout(setup_);
    where->setContentsMargins(0, 10, 0, 14);
    where->setSpacing(5);
    where->addWidget(fieldLabel(QStringLiteral("Feedback address")));
    address_ = new Kit::DarkField(QStringLiteral("https://feedback.example.com"),
                                  QStringLiteral("Feedback address"));
    address_->setObjectName(QStringLiteral("feedbackAddress"));
    where->addWidget(address_);
    where->addSpacing(5);
    where->addWidget(fieldLabel(QStringLiteral("App ID")));
    appId_ =
        new Kit::DarkField(QStringLiteral("The ID your feedback service gave you"), QStringLiteral("App ID"));
    appId_->setObjectName(QStringLiteral("feedbackAppId"));
    where->addWidget(appId_);
    add(setup_);
    setup_->hide();
    // The setup sentence is worded differently for open and closed fields, so it has to be written
    // again whenever this state changes.
    connect(whereToggle_, &QToolButton::toggled, this, [this](bool open) {
        whereToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        setup_->setVisible(open);
        showProblem();
    });
    problem_ = addNote(QString(), true);
    problem_->setObjectName(QStringLiteral("feedbackSetup"));
    // textEdited is emitted for typing and not for text set by code, so what show() puts in the
    // field does not come back as an edit.
    connect(address_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.setFeedbackBaseURL(text); });
    connect(appId_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.setFeedbackAppId(text); });

    editing_ = new QWidget;
    editing_->setObjectName(QStringLiteral("feedbackForm"));
    auto* column = new QVBoxLayout(editing_);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(14);
    kind_ = new Kit::Segmented({{QStringLiteral("bug"), QStringLiteral("Something's wrong")},
                                {QStringLiteral("feature"), QStringLiteral("An idea")}},
                               QStringLiteral("Report type"));
    kind_->setObjectName(QStringLiteral("feedbackKind"));
    kind_->setMaximumWidth(320);
    column->addWidget(kind_, 0, Qt::AlignLeft);
    // The ids are the ones show() selects by; an id other than “feature” counts as a bug report.
    connect(kind_, &Kit::Segmented::chosen, this, [&form](const QString& value) {
        form.setKind(value == QLatin1String("feature") ? ReportKind::feature : ReportKind::bug);
    });

    // Adds a labelled text area to the column and hands both widgets back through the pointer
    // references. The label starts empty because its wording depends on the report kind, which
    // show() fills in. The editor made here is a TextArea behind a QPlainTextEdit pointer, and the
    // casts in show() rely on that.
    auto field = [&](QLabel*& label, QPlainTextEdit*& edit, const QString& name) {
        auto* box = new QVBoxLayout;
        box->setSpacing(5);
        label = fieldLabel(QString());
        edit = new TextArea(name);
        box->addWidget(label);
        box->addWidget(edit);
        column->addLayout(box);
    };
    field(findingLabel_, finding_, QStringLiteral("feedbackFinding"));
    field(desiredLabel_, desired_, QStringLiteral("feedbackDesired"));
    connect(finding_, &QPlainTextEdit::textChanged, this,
            [this, &form] { form.setFinding(finding_->toPlainText()); });
    connect(desired_, &QPlainTextEdit::textChanged, this,
            [this, &form] { form.setDesired(desired_->toPlainText()); });

    auto* emailBox = new QVBoxLayout;
    emailBox->setSpacing(5);
    emailBox->addWidget(fieldLabel(QStringLiteral("Email (optional, if you'd like a reply)")));
    email_ = new Kit::DarkField(QStringLiteral("you@example.com"), QStringLiteral("Email for a reply"));
    email_->setObjectName(QStringLiteral("feedbackEmail"));
    email_->setMaximumWidth(320);
    emailBox->addWidget(email_);
    column->addLayout(emailBox);
    connect(email_, &QLineEdit::textEdited, this, [&form](const QString& text) { form.setEmail(text); });

    // A checkbox's own text never wraps, and this one is long: a wrapping label beside it,
    // which a click toggles as the checkbox's text would.
    auto* includeRow = new QHBoxLayout;
    includeRow->setSpacing(6);
    include_ = new QCheckBox;
    include_->setObjectName(QStringLiteral("feedbackIncludeDetails"));
    include_->setAccessibleName(form.includeLabel());
    includeRow->addWidget(include_, 0, Qt::AlignTop);
    includeLabel_ = Kit::label(form.includeLabel(), Kit::font(11.5, QFont::Normal), Theme::soft());
    includeLabel_->setObjectName(QStringLiteral("feedbackIncludeLabel"));
    includeLabel_->setWordWrap(true);
    includeLabel_->setCursor(Qt::PointingHandCursor);
    // A plain label does not react to clicks, so its mouse events are routed through
    // eventFilter().
    includeLabel_->installEventFilter(this);
    includeRow->addWidget(includeLabel_, 1);
    column->addLayout(includeRow);
    connect(include_, &QCheckBox::toggled, this, [&form](bool on) { form.setIncludeDetails(on); });

    auto* bottom = new QHBoxLayout;
    error_ = Kit::label(QString(), Kit::font(12, QFont::Normal), Look::red());
    error_->setObjectName(QStringLiteral("feedbackError"));
    error_->setWordWrap(true);
    bottom->addWidget(error_, 1);
    // The button keeps the right end also while no error shows.
    bottom->addStretch(0);
    send_ = new Kit::Pill(QStringLiteral("Send report"), Kit::PillKind::go);
    send_->setObjectName(QStringLiteral("sendReport"));
    send_->setAccessibleName(QStringLiteral("Send report"));
    send_->setMinimumWidth(110);
    bottom->addWidget(send_);
    column->addLayout(bottom);
    connect(send_, &QAbstractButton::clicked, this, &FeedbackPage::send);
    // Only while this page shows: a hidden page's shortcuts do not fire.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        // Qt tells the main Return key from the keypad's Enter, so each needs its own shortcut.
        auto* shortcut = new QShortcut(keys, this);
        // Active while the focus is on the page or in one of its children, the text areas
        // included.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &FeedbackPage::send);
    }
    add(editing_);

    thanks_ = new QWidget;
    thanks_->setObjectName(QStringLiteral("feedbackThanks"));
    auto* thanks = new QVBoxLayout(thanks_);
    thanks->setSpacing(12);
    thanks->setContentsMargins(0, 40, 0, 0);
    auto* mark = Kit::label(QStringLiteral("✓"), Kit::font(40, QFont::Bold), Theme::ok());
    mark->setAccessibleName(QStringLiteral("Sent"));
    thanks->addWidget(mark, 0, Qt::AlignHCenter);
    auto* sentLine =
        Kit::label(QStringLiteral("Thanks, report sent"), Kit::font(16, QFont::DemiBold), Qt::white);
    sentLine->setAccessibleName(sentLine->text());
    thanks->addWidget(sentLine, 0, Qt::AlignHCenter);
    replyLine_ = Kit::label(QString(), Kit::font(12, QFont::Normal), Theme::soft());
    replyLine_->setObjectName(QStringLiteral("feedbackReplyLine"));
    thanks->addWidget(replyLine_, 0, Qt::AlignHCenter);
    thanks->addSpacing(4);
    auto* another = new Kit::Pill(QStringLiteral("Send another"), Kit::PillKind::plain);
    another->setObjectName(QStringLiteral("sendAnother"));
    another->setAccessibleName(QStringLiteral("Send another report"));
    thanks->addWidget(another, 0, Qt::AlignHCenter);
    connect(another, &QAbstractButton::clicked, this, [&form] { form.sendAnother(); });
    add(thanks_);
    finish();

    // Connected last, since refresh() uses the widgets made above. With the page as context, Qt
    // drops the connection when the page is destroyed, so a form that lives longer does not call
    // into it.
    connect(&form, &FeedbackForm::changed, this, [this] { refresh(); });
}

// Makes a click on the wrapping label act on the checkbox. It goes through click(), so toggled is
// emitted and the form hears of it just as when the box itself is clicked. While the checkbox is
// disabled the label does nothing, and other events go on to the base class.
bool FeedbackPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == includeLabel_ && event->type() == QEvent::MouseButtonRelease && include_->isEnabled()) {
        include_->click();
        return true;
    }
    return SettingsPage::eventFilter(watched, event);
}

// Reached from the button and from both shortcuts. A shortcut does not pass through the button's
// enabled state, so the conditions are tested again here.
void FeedbackPage::send() {
    FeedbackForm& form = form_;
    // Ctrl+Return sends only what the button would.
    if (!isVisible() || form.sent() || !form.ready() || form.setupProblem()) return;
    form.submit();
}

void FeedbackPage::refresh() {
    show(form_);
}

// Updates the setup sentence and opens the address fields when a problem first appears.
// problemShown_ remembers the last answer: if the user folds the fields away while the problem
// lasts, they stay folded, and they open by themselves again only after the problem has gone and
// come back.
void FeedbackPage::showProblem() {
    const bool problem = form_.setupProblem().has_value();
    // Opened when a problem comes, closed only by the user.
    const bool came = problem && !problemShown_;
    // Must be set before setChecked(): that call emits toggled when the fields were closed, and
    // its handler runs showProblem() again. The nested call then sees no new problem, so the
    // recursion ends there.
    problemShown_ = problem;
    if (came) whereToggle_->setChecked(true);
    problem_->setText(setupSentence(model_, whereToggle_->isChecked()).value_or(QString()));
    problem_->setHidden(!problem);
}

// Puts the state of the form and the model into the widgets. It is not the QWidget call of the
// same name, which makes a widget visible.
void FeedbackPage::show(const FeedbackForm& form) {
    const bool problem = form.setupProblem().has_value();
    showProblem();
    address_->showText(model_.feedbackBaseURL());
    appId_->showText(model_.feedbackAppId());
    editing_->setHidden(form.sent());
    thanks_->setHidden(!form.sent());

    kind_->setSelection(form.kind() == ReportKind::feature ? QStringLiteral("feature")
                                                           : QStringLiteral("bug"));
    const Texts texts = textsFor(form.kind());
    findingLabel_->setText(QString::fromUtf8(texts.findingLabel));
    static_cast<TextArea*>(finding_)->showHint(QString::fromUtf8(texts.findingHint));
    finding_->setAccessibleName(findingLabel_->text());
    desiredLabel_->setText(QString::fromUtf8(texts.desiredLabel));
    static_cast<TextArea*>(desired_)->showHint(QString::fromUtf8(texts.desiredHint));
    desired_->setAccessibleName(desiredLabel_->text());
    static_cast<TextArea*>(finding_)->showText(form.finding());
    static_cast<TextArea*>(desired_)->showText(form.desired());
    email_->showText(form.email());
    {
        // setChecked() emits toggled on a change, which would write the value straight back into
        // the form; the blocker holds the signal off until the end of this block.
        const QSignalBlocker quiet(include_);
        include_->setChecked(form.includeDetails());
    }
    includeLabel_->setText(form.includeLabel());
    include_->setAccessibleName(form.includeLabel());
    error_->setText(form.error().value_or(QString()));
    error_->setAccessibleName(error_->text());
    error_->setHidden(!form.error());
    send_->setText(form.sending() ? QStringLiteral("Sending…") : QStringLiteral("Send report"));
    // A complete report still cannot go while the address or app ID is unusable, the same rule
    // that send() applies.
    send_->setEnabled(form.ready() && !problem);
    send_->updateGeometry();
    // An email of spaces only counts as none, so no reply is promised.
    replyLine_->setText(form.email().trimmed().isEmpty()
                            ? QStringLiteral("We read every one.")
                            : QStringLiteral("We'll reply to ") + form.email().trimmed() +
                                  QStringLiteral(" if we need more details."));
}
