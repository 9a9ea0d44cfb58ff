/*
 * Builds the settings page where the user picks a Claude provider, connects it, chooses models,
 * limits what text is sent and keeps a list of custom actions. The constructor makes the fixed
 * widgets once; refresh() then fills them from the model, the live state and the commands, while
 * clicks go the other way, into the model or the commands. Whether the command line tools are
 * present is looked up only in recheck(), which stores the result for refresh() to use. Text typed
 * into an action waits in edited_ until the pause timer, a finished field, hiding the page or its
 * destruction calls flush(). Code that changes the stored action list must call flush() first, or
 * the waiting copy would later overwrite the change.
 */
#include "settings/ClaudePage.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "ai/AI.h"
#include "look/Look.h"
#include "model/BriselModel.h"
#include "model/LiveState.h"
#include "services/APIKey.h"
#include "settings/ActionEditor.h"
#include "settings/AppsPage.h"
#include "settings/Kit.h"
#include "settings/SettingsCommands.h"
#include "settings/Theme.h"

namespace {

const QString kConsole = QStringLiteral("https://console.anthropic.com");
const QString kClaudeCodePage = QStringLiteral("https://docs.anthropic.com/en/docs/claude-code");

// The length is passed along because a string_view need not end in a null byte.
QString text(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Built from the action list itself, so the page's subtitle follows it when an AI action is added
// or renamed.
QString aiLabels() {
    QStringList labels;
    for (const Action a : Action::ai())
        labels << text(a.label());
    return labels.join(QStringLiteral(", "));
}

// The alias comes first as the key of an option: refresh() selects by it, and the chosen signal
// hands it back to Model::parse. The name is the other half of the pair.
Kit::Segmented::Options modelOptions() {
    Kit::Segmented::Options options;
    for (const Model m : Model::allCases())
        options.emplace_back(text(m.alias()), text(m.name()));
    return options;
}

} // namespace

// A provider as a selectable card; the whole card is the button.
class ClaudePage::ProviderCard : public Kit::ChoiceButton {
  public:
    // The provider settles the title, the line under it and the object name here, once; only the
    // status, its colour and the chosen look change later, through show().
    ProviderCard(AIProvider provider, QWidget* parent = nullptr)
        : Kit::ChoiceButton(parent), provider_(provider) {
        const bool code = provider == AIProvider::claudeCode;
        title_ = code ? QStringLiteral("Claude") : QStringLiteral("Claude API");
        line_ =
            code ? QStringLiteral("Your Claude sign-in, no key") : QStringLiteral("Anthropic, with your key");
        setObjectName(code ? QStringLiteral("provider-claudeCode") : QStringLiteral("provider-apiKey"));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Unlike QWidget::show(), this does not make the card visible: it sets what the card displays,
    // and its name hides the base method for calls through a ProviderCard. The status is painted
    // rather than held in a label, so it is also put into the accessible name, and update() is
    // needed to get it redrawn.
    void show(const QString& status, bool ready, bool chosen) {
        status_ = status;
        ready_ = ready;
        setChosen(chosen);
        setAccessibleName(title_ + QStringLiteral(", ") + status);
        update();
    }
    QString status() const { return status_; }
    bool isReady() const { return ready_; }
    // The height adds up to 80: 12 above and below, 18 for the title, 16 for each of the two small
    // lines and 3 between lines. With the fixed vertical policy this is the height the layout
    // uses, so a change to the margins or fonts in paintEvent() needs a change here.
    QSize sizeHint() const override { return {200, 12 + 18 + 3 + 16 + 3 + 16 + 12}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool chosen = isChecked();
        // The inset is half of the widest pen, 1.5, so the chosen border stays inside the widget.
        // On a card 200 wide the outline runs from 0.75 to 199.25, and the stroke just reaches 0
        // and 200.
        const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        const QPainterPath shape = Look::continuousRect(r, 14);
        p.fillPath(shape, Theme::card());
        if (chosen) {
            // The glow is translucent and lies over the plain card fill, so the fill above must be
            // drawn first. Its start has an alpha of int(0.28 * 255) = 71, its end 0.3 of the
            // theme's purple.
            QLinearGradient glow(r.topLeft(), r.bottomRight());
            glow.setColorAt(0, QColor(255, 79, 123, int(0.28 * 255)));
            QColor purple = Theme::purple();
            purple.setAlphaF(0.3);
            glow.setColorAt(1, purple);
            p.fillPath(shape, glow);
        }
        p.setPen(chosen ? QPen(Theme::purple(), 1.5) : QPen(Theme::cardEdge(), 1));
        p.drawPath(shape);
        const QRect inner = rect().adjusted(13, 12, -13, -12);
        int y = inner.top();
        const QFont bold = Kit::font(13, QFont::Bold);
        p.setFont(bold);
        p.setPen(Qt::white);
        const int titleHeight = QFontMetrics(bold).height();
        p.drawText(QRect(inner.left(), y, inner.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(bold).elidedText(title_, Qt::ElideRight, inner.width()));
        y += titleHeight + 3;
        const QFont small = Kit::font(11.5, QFont::Normal);
        p.setFont(small);
        p.setPen(Theme::soft());
        const int lineHeight = QFontMetrics(small).height();
        p.drawText(QRect(inner.left(), y, inner.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(small).elidedText(line_, Qt::ElideRight, inner.width()));
        y += lineHeight + 3;
        const QFont strong = Kit::font(11.5, QFont::DemiBold);
        p.setFont(strong);
        p.setPen(ready_ ? Theme::ok() : Theme::soft());
        p.drawText(QRect(inner.left(), y, inner.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(strong).elidedText(status_, Qt::ElideRight, inner.width()));
        // The focus ring sits 2 further in with a radius of 12 instead of 14, so it runs parallel
        // to the border and can be told apart from the chosen outline.
        if (hasFocus()) {
            p.setPen(QPen(Qt::white, 1));
            p.drawPath(Look::continuousRect(r.adjusted(2, 2, -2, -2), 12));
        }
    }

  private:
    AIProvider provider_;
    QString title_, line_, status_;
    bool ready_ = false;
};

// The order of the checks decides the text: a missing tool wins over a running look, and that wins
// over the sign-in state. With the tool found, no look running and a sign-in state equal to false,
// the result is "Not signed in". The tool and look arguments have no effect for the API key
// provider.
QString ClaudePage::state(AIProvider provider, bool toolFound, bool looking, const LiveState& live) {
    if (provider == AIProvider::apiKey)
        return live.hasAPIKey() ? QStringLiteral("Key saved") : QStringLiteral("No key yet");
    if (!toolFound) return QStringLiteral("Not installed");
    if (looking) return QStringLiteral("Looking…");
    if (live.claudeSignedIn() == false) return QStringLiteral("Not signed in");
    return QStringLiteral("Connected");
}

// For Claude Code only a sign-in state equal to true counts. The result colours the status line of
// the card; it does not decide whether the Test button is enabled.
bool ClaudePage::ready(AIProvider provider, const LiveState& live) {
    return provider == AIProvider::apiKey ? live.hasAPIKey() : live.claudeSignedIn() == true;
}

ClaudePage::ClaudePage(BriselModel& model, const LiveState& live, SettingsCommands& commands, AppIndex& apps,
                       ClaudeService& claude, QWidget* parent)
    : SettingsPage(model, parent), apps_(apps), live_(live), commands_(commands), claude_(claude) {
    // The lambdas below capture this reference, which names the model itself and not a local copy,
    // so they stay valid after the constructor returns for as long as the model lives.
    BriselModel& m = model_;
    pause_.setSingleShot(true);
    // Each keystroke restarts the timer, so the model is written once typing rests for 700 ms.
    // Keys at 0, 300 and 600 ms lead to a single flush at about 1300 ms.
    pause_.setInterval(700);
    connect(&pause_, &QTimer::timeout, this, &ClaudePage::flush);

    addTitle(QStringLiteral("Claude"));
    addSubtitle(QStringLiteral("Powers ✦ AI in the bar: ") + aiLabels() + QStringLiteral("."));
    addHeading(QStringLiteral("Connect"));
    auto* providers = new QWidget;
    auto* row = new QHBoxLayout(providers);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (const auto& [provider, name] : EnumTable<AIProvider>::cases) {
        auto* card = new ProviderCard(provider);
        row->addWidget(card, 1, Qt::AlignVCenter);
        cards_[provider] = card;
        // The click only writes the setting. The chosen look follows when the model reports the
        // change and recheck() runs refresh().
        connect(card, &QAbstractButton::clicked, this, [&m, provider] { m.setAiProvider(provider); });
    }
    add(providers);
    QWidget* heading = Kit::heading(QString());
    // The label is found by its object name, and refresh() uses the pointer without a check, so
    // Kit::heading must go on naming its label "heading".
    connectHeading_ = heading->findChild<QLabel*>(QStringLiteral("heading"));
    add(heading);

    Kit::Card* connection = addCard();
    signInText_ = new Kit::RowText(QStringLiteral("Claude Code"));
    // The rows for both providers are built here, and refresh() hides those that do not belong to
    // the chosen one.
    signInRow_ = new Kit::Row(signInText_);
    signInRow_->setObjectName(QStringLiteral("row-signIn"));
    signIn_ = new Kit::Pill(QStringLiteral("Sign in"), Kit::PillKind::go);
    signIn_->setObjectName(QStringLiteral("signIn"));
    signIn_->setAccessibleName(QStringLiteral("Sign in to Claude Code"));
    auto* check = new Kit::Pill(QStringLiteral("Check again"), Kit::PillKind::plain);
    check->setObjectName(QStringLiteral("checkAgain"));
    signInRow_->addTrailing(signIn_);
    signInRow_->addTrailing(check);
    connection->add(signInRow_);
    connect(signIn_, &QAbstractButton::clicked, this, [this] { commands_.signInToClaude(); });
    connect(check, &QAbstractButton::clicked, this, [this] {
        // This renews toolFound_ and antFound_, which the page keeps itself; the sign-in check is
        // a separate matter for the commands.
        recheck();
        commands_.checkClaude();
    });

    keyText_ = new Kit::RowText(QStringLiteral("API key"));
    keyRow_ = new Kit::Row(keyText_);
    keyRow_->setObjectName(QStringLiteral("row-apiKey"));
    paste_ = new Kit::Pill(QStringLiteral("Paste key"), Kit::PillKind::go);
    paste_->setObjectName(QStringLiteral("pasteKey"));
    removeKey_ = new Kit::Pill(QStringLiteral("Remove"), Kit::PillKind::danger);
    removeKey_->setObjectName(QStringLiteral("removeKey"));
    removeKey_->setAccessibleName(QStringLiteral("Remove the API key"));
    keyRow_->addTrailing(paste_);
    keyRow_->addTrailing(removeKey_);
    connection->add(keyRow_);
    connect(paste_, &QAbstractButton::clicked, this, [this] { commands_.pasteAPIKey(); });
    connect(removeKey_, &QAbstractButton::clicked, this, [this] { commands_.removeAPIKey(); });
    modelRow_ = new Kit::Row(new Kit::RowText(QStringLiteral("Model")));
    auto* modelName = Kit::label(text(AI::model), Kit::font(12, QFont::Normal, true), Theme::soft());
    modelName->setObjectName(QStringLiteral("modelName"));
    modelRow_->addTrailing(modelName);
    connection->add(modelRow_);

    tryText_ = new Kit::RowText(QStringLiteral("Try it"));
    auto* tryRow = new Kit::Row(tryText_);
    tryRow->setObjectName(QStringLiteral("row-try"));
    test_ = new Kit::Pill(QStringLiteral("Test"), Kit::PillKind::plain);
    test_->setObjectName(QStringLiteral("testAI"));
    test_->setAccessibleName(QStringLiteral("Test Claude"));
    tryRow->addTrailing(test_);
    connection->add(tryRow);
    connect(test_, &QAbstractButton::clicked, this, [this] { commands_.testAI(); });
    message_ = addNote(QString());
    message_->setObjectName(QStringLiteral("claudeMessage"));
    where_ = addNote(QString());

    addHeading(QStringLiteral("Models"));
    Kit::Card* models = addCard();
    // Returns the picker rather than the row, since the caller connects it and refresh() sets its
    // selection.
    const auto modelRow = [&](const QString& title, const QString& subtitle, const QString& id) {
        auto* r = new Kit::Row(new Kit::RowText(title, subtitle));
        auto* picker = new Kit::Segmented(modelOptions(), title);
        picker->setObjectName(id);
        r->addTrailing(picker);
        models->add(r);
        return picker;
    };
    quick_ = modelRow(QStringLiteral("Quick edits"),
                      QStringLiteral("Fix grammar, Shorter, Translate, Bullet points, Explain error."),
                      QStringLiteral("quickModel"));
    write_ = modelRow(QStringLiteral("Writing"),
                      QStringLiteral("Rewrite, Summarize, Ask, Draft reply, Extract and your own actions."),
                      QStringLiteral("writeModel"));
    connect(quick_, &Kit::Segmented::chosen, this, [&m](const QString& alias) {
        // An alias that does not parse leaves the stored model as it is.
        if (const auto chosen = Model::parse(alias.toStdString())) m.setQuickModel(*chosen);
    });
    connect(write_, &Kit::Segmented::chosen, this, [&m](const QString& alias) {
        if (const auto chosen = Model::parse(alias.toStdString())) m.setWriteModel(*chosen);
    });
    addNote(QStringLiteral("Haiku answers fastest, Opus writes best. Sonnet sits between."));

    addHeading(QStringLiteral("Privacy"));
    privacy_ = addCard();
    const auto switchRow = [&](const QString& title, const QString& subtitle, const QString& id) {
        auto* r = new Kit::Row(new Kit::RowText(title, subtitle));
        auto* on = new Kit::Switch(title);
        on->setObjectName(id);
        r->addTrailing(on);
        privacy_->add(r);
        return on;
    };
    // These two switches must remain the first rows of the privacy card, at indexes 0 and 1,
    // because refresh() places the blocked applications from index 2.
    secrets_ =
        switchRow(QStringLiteral("Hide secrets from Claude"),
                  QStringLiteral("API keys, tokens, passwords and card numbers go as [SECRET-1], [CARD-1]… "
                                 "and are put back in the answer."),
                  QStringLiteral("redactSecrets"));
    personal_ = switchRow(QStringLiteral("Also hide emails and phone numbers"), QString(),
                          QStringLiteral("redactPersonal"));
    connect(secrets_, &QAbstractButton::toggled, this, [&m](bool on) { m.setRedactSecrets(on); });
    connect(personal_, &QAbstractButton::toggled, this, [&m](bool on) { m.setRedactPersonal(on); });
    auto* chooseRow = new Kit::Row(
        new Kit::RowText(QStringLiteral("Never send text from these apps"),
                         QStringLiteral("AI actions are off there; the rest of the bar still works.")));
    auto* choose = new Kit::Pill(QStringLiteral("Choose…"), Kit::PillKind::plain);
    choose->setObjectName(QStringLiteral("chooseBlockedApp"));
    choose->setAccessibleName(QStringLiteral("Choose apps to never send text from"));
    chooseRow->addTrailing(choose);
    // Added last, so the application rows that refresh() inserts from index 2 push it down and it
    // stays at the end.
    privacy_->add(chooseRow);
    connect(choose, &QAbstractButton::clicked, this, &ClaudePage::chooseBlockedApp);

    addHeading(QStringLiteral("Your own actions"));
    actionsCard_ = addCard();
    auto* addRow = new Kit::Row(
        new Kit::RowText(QStringLiteral("Add an action"),
                         QStringLiteral("It shows as ★ in the bar's ✦ AI menu. Add steps to chain "
                                        "it, such as Fix grammar → Translate, then Copy.")));
    auto* addAction = new Kit::Pill(QStringLiteral("Add"), Kit::PillKind::go);
    addAction->setObjectName(QStringLiteral("addAction"));
    addAction->setAccessibleName(QStringLiteral("Add an action"));
    addRow->addTrailing(addAction);
    // The only fixed row of this card: refresh() inserts the actions from index 0, which keeps
    // this one below them.
    actionsCard_->add(addRow);
    connect(addAction, &QAbstractButton::clicked, this, [this] {
        // Text still waiting in edited_ has to reach the model before its list is copied.
        // Otherwise the new action would be added to the older list, and the later flush would
        // replace that with a list lacking the new action.
        flush();
        std::vector<CustomAction> list = model_.customActions();
        list.emplace_back("New action");
        model_.setCustomActions(std::move(list));
    });
    addNote(QStringLiteral(
        "Also in the AI menu: Ask… (type any instruction), Draft reply (three replies to a "
        "message), Extract (events, to-dos and contacts to add) and Claude Code (opens it in a "
        "terminal with the selection). Text in another language gets a Translate button."));
    finish();

    // A provider change or a key that came or went: look for the tools once more.
    connect(&m, &BriselModel::settingChanged, this, [this](Setting setting) {
        if (setting == Setting::aiProvider) recheck();
    });
    connect(&live, &LiveState::changed, this, [this](LiveState::Field field) {
        if (field == LiveState::Field::hasAPIKey) recheck();
    });
}

// Saves text typed less than a pause ago when the page is destroyed, so the model must outlive the
// page.
ClaudePage::~ClaudePage() {
    flush();
}

// The lookups are made here and not in refresh(), so an ordinary refresh costs none. Both results
// must be set before refresh(), which bases the status, the sign-in row and the Test button on
// them.
void ClaudePage::recheck() {
    toolFound_ = claude_.toolFound();
    antFound_ = ClaudeClient::antPath().has_value();
    refresh();
}

void ClaudePage::showEvent(QShowEvent* event) {
    SettingsPage::showEvent(event);
    // A spontaneous show comes from the window system, such as a restored window; only a show made
    // by the application itself looks for the tools again.
    if (!event->spontaneous()) recheck();
}

void ClaudePage::hideEvent(QHideEvent* event) {
    SettingsPage::hideEvent(event);
    flush();
}

// The list as the user sees it: with the waiting edits if there are any, else as stored. The
// reference may point into edited_, which flush() empties, so edit() and editText() work on a
// copy.
const std::vector<CustomAction>& ClaudePage::actions() const {
    return edited_ ? *edited_ : model_.customActions();
}

// Safe to call at any time: with nothing waiting it only stops the timer.
void ClaudePage::flush() {
    pause_.stop();
    if (!edited_) return;
    std::vector<CustomAction> list = std::move(*edited_);
    // Emptied before the model is written, because that write can lead back into refresh(). There
    // actions() must then read the model and not a list that has been moved from, and a nested
    // flush() must find nothing to do.
    edited_.reset();
    model_.setCustomActions(std::move(list));
}

// Takes only the steps and the finish from the editor, whose copy may hold an older name and
// prompt. If a new name was typed 200 ms ago and a step is then added, the list from actions()
// already has that name, and both are written together at once.
void ClaudePage::edit(const CustomAction& changed) {
    std::vector<CustomAction> list = actions();
    // By id: after a removal an index would name another action.
    const auto it =
        std::find_if(list.begin(), list.end(), [&](const CustomAction& a) { return a.id == changed.id; });
    // An action that is no longer in the list is ignored, not added again.
    if (it == list.end()) return;
    it->steps = changed.steps;
    it->finish = changed.finish;
    edited_ = std::move(list);
    flush();
}

// Changes the waiting copy only, so the model is not written at each keystroke. The flag picks the
// field: true for the name, false for the prompt.
void ClaudePage::editText(const std::string& id, bool name, const QString& value) {
    std::vector<CustomAction> list = actions();
    const auto it = std::find_if(list.begin(), list.end(), [&](const CustomAction& a) { return a.id == id; });
    if (it == list.end()) return;
    (name ? it->name : it->prompt) = value.toStdString();
    edited_ = std::move(list);
    pause_.start();
}

// Makes the widgets of one action and connects them; refresh() puts the name and prompt in. The
// handlers hold the id by value, since the reference passed in may be gone by then and an index
// can shift.
ClaudePage::ActionRow ClaudePage::makeActionRow(const CustomAction& custom) {
    const std::string id = custom.id;
    const QString tag = QString::fromStdString(id);
    auto* fields = new QWidget;
    auto* column = new QVBoxLayout(fields);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    ActionRow row{};
    row.name = new Kit::DarkField(QStringLiteral("Name in the bar"), QStringLiteral("Action name"));
    row.name->setObjectName(QStringLiteral("actionName-") + tag);
    row.name->setFixedWidth(220);
    row.prompt =
        new Kit::DarkField(QStringLiteral("What Claude should do with the selection (optional with steps)"),
                           QStringLiteral("Action instruction"));
    row.prompt->setObjectName(QStringLiteral("actionPrompt-") + tag);
    row.editor = new ChainEditor(custom);
    row.editor->setObjectName(QStringLiteral("chain-") + tag);
    column->addWidget(row.name, 0, Qt::AlignLeft);
    column->addWidget(row.prompt);
    column->addWidget(row.editor);
    fields->setAccessibleName(QStringLiteral("Custom action"));
    row.row = new Kit::Row(fields);
    row.row->setObjectName(QStringLiteral("action-") + tag);
    auto* remove = new Kit::Pill(QStringLiteral("Remove"), Kit::PillKind::danger);
    remove->setObjectName(QStringLiteral("removeAction-") + tag);
    remove->setAccessibleName(QStringLiteral("Remove the action"));
    row.row->addTrailing(remove);
    // Qt emits textEdited for the user's typing but not for text set by code, so filling the
    // fields from refresh() does not count as an edit.
    connect(row.name, &QLineEdit::textEdited, this, [this, id](const QString& t) { editText(id, true, t); });
    connect(row.prompt, &QLineEdit::textEdited, this,
            [this, id](const QString& t) { editText(id, false, t); });
    // Return or leaving the field saves at once instead of waiting for the pause.
    connect(row.name, &QLineEdit::editingFinished, this, &ClaudePage::flush);
    connect(row.prompt, &QLineEdit::editingFinished, this, &ClaudePage::flush);
    connect(row.editor, &ChainEditor::edited, this, &ClaudePage::edit);
    connect(remove, &QAbstractButton::clicked, this, [this, id] {
        // Waiting edits still contain this action, so they are written first; a later flush would
        // otherwise bring it back.
        flush();
        std::vector<CustomAction> list = model_.customActions();
        std::erase_if(list, [&](const CustomAction& a) { return a.id == id; });
        model_.setCustomActions(std::move(list));
    });
    return row;
}

Kit::Row* ClaudePage::makeBlockedRow(const QString& app) {
    auto* label = new Kit::AppLabel(apps_, app);
    auto* row = new Kit::Row(label);
    row->setObjectName(QStringLiteral("blocked-") + app);
    auto* remove = new Kit::Pill(QStringLiteral("Remove"), Kit::PillKind::danger);
    remove->setObjectName(QStringLiteral("unblock-") + app);
    remove->setAccessibleName(QStringLiteral("Remove ") + label->name());
    row->addTrailing(remove);
    connect(remove, &QAbstractButton::clicked, this, [this, app] {
        // The list is read at the time of the click, so changes made since the row was built are
        // kept.
        QStringList list = model_.aiBlockedApps();
        // Drops repeated entries too, which refresh() shows as a single row.
        list.removeAll(app);
        model_.setAiBlockedApps(std::move(list));
    });
    return row;
}

void ClaudePage::chooseBlockedApp() {
    for (const QString& app : AppsPage::pickApps(window(), apps_)) {
        // The model is read again on each pass, so repeats within the choice are caught as well.
        // With A blocked and A, B, B picked, the list ends as A, B. An empty choice writes
        // nothing.
        if (model_.aiBlockedApps().contains(app)) continue;
        QStringList list = model_.aiBlockedApps();
        list << app;
        model_.setAiBlockedApps(std::move(list));
    }
}

// Can run at any time, even while the user types, and brings the widgets in line with the current
// state. The tool results are those of the last recheck().
void ClaudePage::refresh() {
    const BriselModel& m = model_;
    const AIProvider chosen = m.aiProvider();
    for (const auto& [provider, card] : cards_)
        card->show(state(provider, toolFound_, commands_.claudeLooking(), live_), ready(provider, live_),
                   provider == chosen);
    const bool api = chosen == AIProvider::apiKey;
    connectHeading_->setText((api ? QStringLiteral("Claude API") : QStringLiteral("Claude")).toUpper());

    signInRow_->setHidden(api);
    // The checks come in the same order as in state(), so this row and the card agree on which
    // case applies.
    signInText_->setSubtitle(
        !toolFound_ ? QStringLiteral("Claude Code is not installed on this computer. Install it "
                                     "from ") +
                          kClaudeCodePage + QStringLiteral(", then check again.")
        : commands_.claudeLooking()       ? QStringLiteral("Looking…")
        : live_.claudeSignedIn() == false ? QStringLiteral("Not signed in yet.")
                                          : QStringLiteral("Uses your Claude sign-in. No key needed."));
    // The button is offered only with the tool present and a sign-in state equal to false.
    signIn_->setHidden(!toolFound_ || live_.claudeSignedIn() != false);

    keyRow_->setHidden(!api);
    modelRow_->setHidden(!api);
    const bool hasKey = live_.hasAPIKey();
    keyText_->setSubtitle(
        hasKey ? QStringLiteral("A key is saved in your keyring.")
               : QStringLiteral("Copy a key from ") + kConsole + QStringLiteral(" (it starts with ") +
                     QString::fromLatin1(APIKey::kPrefix) +
                     QStringLiteral("), then paste it here. The clipboard is cleared after."));
    paste_->setText(hasKey ? QStringLiteral("Replace") : QStringLiteral("Paste key"));
    paste_->setAccessibleName(hasKey ? QStringLiteral("Replace the API key") : QStringLiteral("Paste key"));
    // The two captions differ in width, so the layout has to ask for the size again.
    paste_->updateGeometry();
    removeKey_->setHidden(!hasKey);

    // The outcome of a test, when there is one, takes the place of the explanation.
    tryText_->setSubtitle(commands_.aiTest() ? *commands_.aiTest()
                                             : QStringLiteral("Sends one short Fix grammar request."));
    // What a request needs: the tool, or a key (or the sign-in token of the ant tool).
    test_->setEnabled(api ? hasKey || antFound_ : toolFound_);
    // Each provider has its own message, so switching does not leave the text of the other one on
    // display.
    const std::optional<QString>& message = api ? commands_.keyMessage() : commands_.claudeMessage();
    message_->setHidden(!message);
    if (message) message_->setText(*message);
    where_->setText(
        api ? QStringLiteral("The selected text goes to Anthropic with your key, and usage is billed to "
                             "you. The key stays in your keyring.")
            : QStringLiteral("The selected text goes to Claude and counts against your own plan. Claude "
                             "gets no tools and no access to your files: it can only answer."));

    quick_->setSelection(text(m.quickModel().alias()));
    write_->setSelection(text(m.writeModel().alias()));
    secrets_->setOn(m.redactSecrets());
    personal_->setOn(m.redactPersonal());

    // Blocked applications after the two switches, before the choose row, in stored order.
    QStringList order;
    // Rows still wanted move from blocked_ to kept, and what remains in blocked_ afterwards is
    // retired. With rows A, B, C and a stored list of C, A, row C goes to index 2, A to index 3,
    // and B is removed.
    std::map<QString, Kit::Row*> kept;
    int index = 2;
    for (const QString& app : m.aiBlockedApps()) {
        // A repeated entry gets no second row and does not advance the index, so the rows stay
        // without gaps.
        if (kept.contains(app)) continue;
        auto it = blocked_.find(app);
        Kit::Row* row = it != blocked_.end() ? it->second : makeBlockedRow(app);
        // The row pointer is taken out first, because erasing the entry makes the iterator
        // invalid.
        if (it != blocked_.end()) blocked_.erase(it);
        Kit::place(privacy_->rows(), row, index++);
        kept.emplace(app, row);
        order << app;
    }
    for (auto& [app, gone] : blocked_)
        Kit::retire(privacy_->rows(), gone);
    blocked_ = std::move(kept);
    blockedOrder_ = std::move(order);

    std::vector<std::string> actionOrder;
    std::map<std::string, ActionRow> keptActions;
    index = 0;
    // Runs over actions() and not the model's list, so a refresh in the middle of typing shows the
    // waiting text again instead of the older stored one. Rows are matched by id, so a renamed
    // action keeps its widgets.
    for (const CustomAction& a : actions()) {
        if (keptActions.contains(a.id)) continue; // a duplicated id edits its first entry
        auto it = actionRows_.find(a.id);
        // An ActionRow holds just pointers to widgets, so this copy remains usable after its map
        // entry is erased.
        ActionRow row = it != actionRows_.end() ? it->second : makeActionRow(a);
        if (it != actionRows_.end()) actionRows_.erase(it);
        row.name->showText(QString::fromStdString(a.name));
        row.prompt->showText(QString::fromStdString(a.prompt));
        row.editor->setAction(a);
        Kit::place(actionsCard_->rows(), row.row, index++);
        keptActions.emplace(a.id, row);
        actionOrder.push_back(a.id);
    }
    // Only rows whose action has gone are left in the old map by now. They must be retired before
    // the assignment below drops the last record of them.
    for (auto& [id, gone] : actionRows_)
        Kit::retire(actionsCard_->rows(), gone.row);
    actionRows_ = std::move(keptActions);
    actionOrder_ = std::move(actionOrder);
    privacy_->update();
    actionsCard_->update();
}
