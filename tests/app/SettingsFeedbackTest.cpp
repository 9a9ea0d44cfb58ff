// The feedback page over the real model and form, sending to the scripted local server.
#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>

#include <gtest/gtest.h>

#include "FakeHttpServer.h"
#include "Golden.h"
#include "SettingsTestRig.h"
#include "features/FeedbackForm.h"
#include "settings/Kit.h"

namespace {

// Sends the shortcut to the given widget, then runs pending events so that whatever the key set
// off has begun before the caller checks.
void ctrlReturn(QWidget* to) {
    QTest::keyClick(to, Qt::Key_Return, Qt::ControlModifier);
    QCoreApplication::processEvents();
}

// The settings window, open on the feedback page.
SettingsWindow& openOnFeedback(SettingsRig& s) {
    // The page is chosen before the window opens, so feedback is the first page shown.
    s.model->setSettingsPage(QStringLiteral("feedback"));
    return s.open();
}

} // namespace

TEST(FeedbackPage, SaysInWordsWhyItCannotSendAndOffersTheFieldsThatMendIt) {
    SettingsRig s;
    SettingsWindow& w = openOnFeedback(s);
    auto* problem = s.find<Kit::Note>(QStringLiteral("feedbackSetup"));
    ASSERT_TRUE(problem);
    EXPECT_FALSE(problem->isHidden());
    // A sentence, not a settings key.
    EXPECT_FALSE(problem->label()->text().contains(QStringLiteral("feedbackBaseURL")));
    EXPECT_TRUE(problem->label()->text().contains(QStringLiteral("Enter the address")));
    // Even a ready form does not send without somewhere to send it.
    s.find<QPlainTextEdit>(QStringLiteral("feedbackFinding"))->setPlainText(QStringLiteral("It froze twice"));
    s.find<QPlainTextEdit>(QStringLiteral("feedbackDesired"))->setPlainText(QStringLiteral("Keep running"));
    s.settle();
    // ready() speaks only of what the user wrote. It is true here while the button stays off, so
    // the missing destination is the only reason left.
    EXPECT_TRUE(s.model.app().feedbackForm().ready());
    EXPECT_FALSE(s.find<QAbstractButton>(QStringLiteral("sendReport"))->isEnabled());
    Golden::expectMatches(w.grab().toImage(), QStringLiteral("settings/feedback-unset"));

    // The page's own fields set where reports go; the button comes on once both are good.
    auto* address = s.find<QLineEdit>(QStringLiteral("feedbackAddress"));
    auto* appId = s.find<QLineEdit>(QStringLiteral("feedbackAppId"));
    ASSERT_TRUE(address && appId);
    // No one has opened the fields: they show by themselves because nothing is set yet.
    ASSERT_TRUE(address->isVisible());
    auto* send = s.find<QAbstractButton>(QStringLiteral("sendReport"));
    QTest::keyClicks(address, QStringLiteral("http://reports.example.org"));
    s.settle();
    // The note names one problem at a time. With an http address and no app ID it asks for the ID
    // first; once the ID is there it asks for https; with both right it goes away.
    EXPECT_TRUE(problem->label()->text().contains(QStringLiteral("app ID")))
        << problem->label()->text().toStdString();
    QTest::keyClicks(appId, QStringLiteral("brisel"));
    s.settle();
    EXPECT_TRUE(problem->label()->text().contains(QStringLiteral("https://")));
    EXPECT_FALSE(send->isEnabled());
    address->clear();
    QTest::keyClicks(address, QStringLiteral("https://reports.example.or"));
    s.settle();
    // The position is taken just before the last letter and in window coordinates, so any shift of
    // the layout during that keystroke shows up as a difference.
    const QPoint before = address->mapTo(&w, QPoint());
    QTest::keyClicks(address, QStringLiteral("g"));
    s.settle();
    // No save button or loss of focus is involved: what is typed reaches the model directly.
    EXPECT_EQ(s.model->feedbackBaseURL(), QStringLiteral("https://reports.example.org"));
    EXPECT_EQ(s.model->feedbackAppId(), QStringLiteral("brisel"));
    EXPECT_TRUE(problem->isHidden());
    EXPECT_TRUE(address->isVisible()) << "the fields stay while the user may still be typing";
    EXPECT_EQ(address->mapTo(&w, QPoint()), before) << "the field moved under the pointer";
    EXPECT_TRUE(send->isEnabled());
}

TEST(FeedbackPage, AWellFormedAddressCanStillBeCorrected) {
    SettingsRig s;
    // Both values are set before the window opens, so the page starts with nothing to complain
    // about and keeps its address fields closed.
    s.model->setFeedbackBaseURL(QStringLiteral("https://wrong.example.org"));
    s.model->setFeedbackAppId(QStringLiteral("brisel"));
    s.model->setSettingsPage(QStringLiteral("feedback"));
    SettingsWindow& w = s.open();
    EXPECT_TRUE(s.find<Kit::Note>(QStringLiteral("feedbackSetup"))->isHidden());
    auto* address = s.find<QLineEdit>(QStringLiteral("feedbackAddress"));
    auto* toggle = s.find<QAbstractButton>(QStringLiteral("feedbackWhereToggle"));
    ASSERT_TRUE(address && toggle);
    EXPECT_FALSE(address->isVisible()) << "closed while nothing is wrong";
    ASSERT_TRUE(toggle->isVisible());
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Where reports go"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    s.settle();
    ASSERT_TRUE(address->isVisible());
    // The field already holds the stored address when it is opened, so the user corrects it
    // instead of typing it anew.
    EXPECT_EQ(address->text(), QStringLiteral("https://wrong.example.org"));
    // The first key replaces the whole selection, so the address is unfinished for a while. The
    // field has to stay open and take the rest of the keys through that.
    address->selectAll();
    QTest::keyClicks(address, QStringLiteral("https://right.example.org"));
    s.settle();
    EXPECT_EQ(s.model->feedbackBaseURL(), QStringLiteral("https://right.example.org"));
    // The reply address is no wider than an address needs.
    EXPECT_EQ(s.find<QLineEdit>(QStringLiteral("feedbackEmail"))->width(), 320);
    QTest::mouseClick(toggle, Qt::LeftButton);
    s.settle();
    EXPECT_FALSE(address->isVisible());
    (void)w;
}

TEST(FeedbackPage, TheFormFitsItsPanelAndTheLongCheckboxLabelWraps) {
    SettingsRig s;
    s.model->setSettingsPage(QStringLiteral("feedback"));
    SettingsWindow& w = s.open();
    ASSERT_TRUE(w.page(QStringLiteral("feedback")));
    // The panel's right edge in screen coordinates. The widgets below have different parents, so
    // their edges can be compared only after mapping to the same system.
    const int right =
        w.scrollArea()->viewport()->mapToGlobal(QPoint(w.scrollArea()->viewport()->width(), 0)).x();
    for (const char* name : {"feedbackFinding", "feedbackDesired", "feedbackIncludeLabel", "sendReport"}) {
        auto* widget = s.find<QWidget>(QString::fromLatin1(name));
        ASSERT_TRUE(widget) << name;
        // The 26 pixels are the least margin each widget must leave: with the edge at 900, none
        // may reach past 874.
        EXPECT_LE(widget->mapToGlobal(QPoint(widget->width(), 0)).x(), right - 26)
            << name << " runs past the panel";
    }
    auto* label = s.find<QLabel>(QStringLiteral("feedbackIncludeLabel"));
    // One and a half line heights tell one line from two: at a font height of 16 the limit is 24,
    // which a single line stays under and two lines, at least 32, exceed.
    EXPECT_GT(label->height(), label->fontMetrics().height() * 3 / 2) << "the long label is on one line";
    // The text areas fill the column, and the send button ends it.
    auto* finding = s.find<QWidget>(QStringLiteral("feedbackFinding"));
    auto* send = s.find<QWidget>(QStringLiteral("sendReport"));
    EXPECT_EQ(finding->mapToGlobal(QPoint(finding->width(), 0)).x(),
              send->mapToGlobal(QPoint(send->width(), 0)).x());
    // A click on the label toggles the checkbox, as a checkbox's own text would.
    auto* box = s.find<QCheckBox>(QStringLiteral("feedbackIncludeDetails"));
    // Compared with the state before the click, so the test does not depend on whether the box
    // starts checked. The form must follow the box, since it decides what is sent.
    const bool before = box->isChecked();
    QTest::mouseClick(label, Qt::LeftButton);
    s.settle();
    EXPECT_NE(box->isChecked(), before);
    EXPECT_EQ(s.model.app().feedbackForm().includeDetails(), box->isChecked());
}

TEST(FeedbackPage, SendsOnceAndThanks) {
    SettingsRig s;
    FakeHttpServer server;
    // Two answers for the same path, used in order: the first send is refused, the second
    // accepted. The doubled backslash puts a JSON escape in the body, so the decoded message holds
    // a real line break and markup-like text, both checked further down.
    server.respond("/feedback", FakeResponse::whole(422, "{\"error\":\"<b>Too</b> short.\\nTry again.\"}"));
    server.respond("/feedback", FakeResponse::whole(204, {}));
    s.model->setFeedbackBaseURL(server.url());
    s.model->setFeedbackAppId(QStringLiteral("brisel-linux"));
    s.model->setSettingsPage(QStringLiteral("feedback"));
    SettingsWindow& w = s.open();
    FeedbackForm& form = s.model.app().feedbackForm();
    EXPECT_TRUE(s.find<Kit::Note>(QStringLiteral("feedbackSetup"))->isHidden());
    auto* send = s.find<QAbstractButton>(QStringLiteral("sendReport"));
    auto* finding = s.find<QPlainTextEdit>(QStringLiteral("feedbackFinding"));
    auto* desired = s.find<QPlainTextEdit>(QStringLiteral("feedbackDesired"));
    auto* email = s.find<QLineEdit>(QStringLiteral("feedbackEmail"));
    // The words stand in a separate label that can wrap, so the checkbox needs them as its
    // accessible name; a screen reader would otherwise announce a box with no meaning.
    EXPECT_EQ(s.find<QCheckBox>(QStringLiteral("feedbackIncludeDetails"))->accessibleName(),
              form.includeLabel());
    EXPECT_EQ(s.find<QLabel>(QStringLiteral("feedbackIncludeLabel"))->text(), form.includeLabel());

    // Four letters between blanks are not enough.
    finding->setPlainText(QStringLiteral("  abcd  "));
    desired->setPlainText(QStringLiteral("Keep running"));
    s.settle();
    EXPECT_FALSE(send->isEnabled());
    // The shortcut does not go through the button, so it needs the same check of its own: a report
    // that is not ready must send nothing.
    ctrlReturn(finding);
    EXPECT_TRUE(server.requests.empty());
    finding->setPlainText(QStringLiteral("It froze twice"));
    QTest::keyClicks(email, QStringLiteral("me"));
    s.settle();
    // The reply address may be left empty, but once begun it has to contain an @; "me" alone holds
    // the report back.
    EXPECT_FALSE(send->isEnabled()) << "an address without @";
    QTest::keyClicks(email, QStringLiteral("@example.org"));
    s.settle();
    EXPECT_TRUE(send->isEnabled());

    // An idea changes the labels, not the texts.
    s.find<Kit::Segmented>(QStringLiteral("feedbackKind"))->button(QStringLiteral("feature"))->click();
    s.settle();
    // Only the questions and hints depend on the kind. Text already written must survive the
    // switch, or a wrong first choice would cost the user the report.
    EXPECT_EQ(finding->accessibleName(), QStringLiteral("What's the idea?"));
    EXPECT_EQ(desired->placeholderText(), QStringLiteral("The problem it solves for you"));
    EXPECT_EQ(finding->toPlainText(), QStringLiteral("It froze twice"));
    Golden::expectMatches(w.grab().toImage(), QStringLiteral("settings/feedback"));

    // The service's error: plain text, one line.
    send->click();
    // The answer arrives through the event loop, so the test waits for it; ten seconds is only the
    // upper limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.error().has_value(); }, 10000));
    s.settle();
    auto* error = s.find<QLabel>(QStringLiteral("feedbackError"));
    EXPECT_EQ(error->textFormat(), Qt::PlainText);
    // The line break in the service's message must be gone, while its "<b>" stays visible as text.
    EXPECT_FALSE(error->text().contains(QLatin1Char('\n')));
    EXPECT_TRUE(error->text().contains(QStringLiteral("<b>Too</b> short.")));
    // A refusal is not retried by itself; the second request below comes from the second click.
    EXPECT_EQ(server.requests.size(), 1u);

    // The form kept its texts after the error, so the same report can be sent again without
    // typing.
    send->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.sent(); }, 10000));
    s.settle();
    EXPECT_EQ(server.requests.size(), 2u);
    EXPECT_FALSE(s.find<QWidget>(QStringLiteral("feedbackThanks"))->isHidden());
    EXPECT_EQ(s.find<QLabel>(QStringLiteral("feedbackReplyLine"))->text(),
              QStringLiteral("We'll reply to me@example.org if we need more details."));
    // The thanks state ignores Ctrl+Return.
    ctrlReturn(s.find<QWidget>(QStringLiteral("feedbackThanks")));
    s.settle();
    EXPECT_EQ(server.requests.size(), 2u);

    s.find<QAbstractButton>(QStringLiteral("sendAnother"))->click();
    s.settle();
    EXPECT_TRUE(finding->toPlainText().isEmpty());
    // Starting another report clears what was written but keeps the reply address and the kind,
    // which are likely to be the same.
    EXPECT_EQ(email->text(), QStringLiteral("me@example.org"));
    EXPECT_EQ(form.kind(), FeedbackReport::Kind::feature);

    // Away from the page, Ctrl+Return sends nothing.
    finding->setPlainText(QStringLiteral("It froze twice"));
    desired->setPlainText(QStringLiteral("Keep running"));
    s.settle();
    // The form is complete and has a destination, so being on another page is all that can stop
    // the shortcut here.
    s.model->setSettingsPage(QStringLiteral("general"));
    s.settle();
    ctrlReturn(&w);
    s.settle();
    EXPECT_EQ(server.requests.size(), 2u);
    // A request could still be on its way when the count is read, so the form is asked as well.
    EXPECT_FALSE(form.sending());
}

namespace {

// What the screen shows of a text box now, and what it would draw afresh: its middle, clear
// of the rounded edge, where the window's background shows through on screen only.
QRect middle(const QWidget* box) {
    // Trims 10 pixels from the left and right and 2 from the top and bottom: a box of 300 by 80
    // gives 280 by 76, starting at (10, 2).
    return box->rect().adjusted(10, 2, -10, -2);
}

// Copies the pixels now on the screen, including any that were never repainted. The rectangle is
// moved into window coordinates because grabWindow counts from the window's corner, not the box's.
QImage onScreen(QWidget* box) {
    const QRect r = middle(box).translated(box->mapTo(box->window(), QPoint()));
    return box->window()
        ->screen()
        ->grabWindow(box->window()->winId(), r.x(), r.y(), r.width(), r.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Makes the widget paint itself again into an image, so nothing stale can be in it. Both helpers
// convert to RGB32, so the comparison is not upset by a different format or by alpha.
QImage drawnNow(QWidget* box) {
    return box->grab(middle(box)).toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// The empty boxes hint at what each report type asks, on screen too, both ways.
TEST(FeedbackPage, TheEmptyBoxesHintAtWhatTheReportTypeAsks) {
    SettingsRig s;
    SettingsWindow& w = openOnFeedback(s);
    auto* kind = s.find<Kit::Segmented>(QStringLiteral("feedbackKind"));
    auto* finding = s.find<QPlainTextEdit>(QStringLiteral("feedbackFinding"));
    auto* desired = s.find<QPlainTextEdit>(QStringLiteral("feedbackDesired"));
    ASSERT_TRUE(kind && finding && desired);
    struct Case {
        const char* kind;
        const char* findingHint;
        const char* desiredHint;
    };
    // Switching to the idea and then back to the bug covers both directions, since a missed
    // repaint could show in only one of them.
    for (const Case c :
         {Case{"feature", "What would you like to do", "The problem it solves for you"},
          Case{"bug", "Steps, what you clicked, what you saw", "What should have happened instead"}}) {
        SCOPED_TRACE(c.kind);
        QTest::mouseClick(kind->button(QString::fromLatin1(c.kind)), Qt::LeftButton);
        s.settle();
        // Gives the repaint time to reach the screen, because the check below reads the screen
        // itself.
        QTest::qWait(50);
        EXPECT_EQ(finding->placeholderText(), QString::fromUtf8(c.findingHint));
        EXPECT_EQ(desired->placeholderText(), QString::fromUtf8(c.desiredHint));
        // The hint text is drawn in the viewport of a QPlainTextEdit, so that is the widget to
        // compare. The placeholder property can already be right while the old hint is still on
        // screen.
        for (QPlainTextEdit* box : {finding, desired})
            EXPECT_TRUE(onScreen(box->viewport()) == drawnNow(box->viewport()))
                << box->objectName().toStdString() << " still shows the other type's hint";
    }
    // Back to the idea for a picture to look at; it is saved and not compared with anything.
    QTest::mouseClick(kind->button(QStringLiteral("feature")), Qt::LeftButton);
    s.settle();
    QTest::qWait(50);
    w.screen()->grabWindow(w.winId()).save(QStringLiteral("/tmp/brisel-feedback-idea.png"));
}

// The setup note names the fields where they are: above while the disclosure shows them,
// behind "Where reports go" once the user closed it; typing does not open it again.
TEST(FeedbackPage, TheSetupNoteSaysWhereItsFieldsAre) {
    SettingsRig s;
    SettingsWindow& w = openOnFeedback(s);
    auto* problem = s.find<Kit::Note>(QStringLiteral("feedbackSetup"));
    auto* toggle = s.find<QAbstractButton>(QStringLiteral("feedbackWhereToggle"));
    auto* address = s.find<QLineEdit>(QStringLiteral("feedbackAddress"));
    ASSERT_TRUE(problem && toggle && address);
    // Both sentences are compared whole. They give the same reason and differ only in how the user
    // gets to the field, which depends on whether it is showing.
    const QString opened = QStringLiteral(
        "Reports can't be sent yet: this copy of Brisel doesn't know where to send them. Enter the address "
        "of your feedback service above.");
    const QString closed = QStringLiteral(
        "Reports can't be sent yet: this copy of Brisel doesn't know where to send them. Open “Where "
        "reports go” above and enter the address of your feedback service.");
    EXPECT_TRUE(address->isVisible());
    EXPECT_EQ(problem->label()->text(), opened);
    // The page had opened the fields by itself, and this is the user closing them although the
    // address is still missing. The note must change at once, or it would point to a field no
    // longer there.
    QTest::mouseClick(toggle, Qt::LeftButton);
    s.settle();
    EXPECT_FALSE(address->isVisible());
    EXPECT_EQ(problem->label()->text(), closed);
    // Typing elsewhere makes the page look at the form again while the problem still stands. The
    // user's choice has to win over the rule that shows the fields when something is missing.
    QTest::keyClicks(s.find<QPlainTextEdit>(QStringLiteral("feedbackFinding")), QStringLiteral("It froze"));
    s.settle();
    EXPECT_FALSE(address->isVisible()) << "closed by the user, opened again by typing";
    EXPECT_EQ(problem->label()->text(), closed);
    w.screen()->grabWindow(w.winId()).save(QStringLiteral("/tmp/brisel-feedback-closed.png"));
    // Opening by hand still works after that, and the note returns to its first wording.
    QTest::mouseClick(toggle, Qt::LeftButton);
    s.settle();
    EXPECT_TRUE(address->isVisible());
    EXPECT_EQ(problem->label()->text(), opened);
}
