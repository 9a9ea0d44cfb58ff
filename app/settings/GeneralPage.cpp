/*
 * Builds the page's rows once in the constructor; afterwards refresh() only reads the model and
 * the live state and pushes the values into the controls. A user's change travels the other way: a
 * switch, the Reset pill or a segment calls a setter on the model or a command, and refresh()
 * shows what is then held. Values are shown silently there, so showing one does not write it
 * again. Both recorder rows share the one recording the model reports, and two flags tell which of
 * them it belongs to. The smart tool switches are matched to smartTools() by position.
 */
#include "settings/GeneralPage.h"

#include <QHBoxLayout>
#include <QPainter>

#include "look/Look.h"
#include "model/BriselModel.h"
#include "model/LiveState.h"
#include "settings/Kit.h"
#include "settings/SettingsCommands.h"
#include "settings/Theme.h"

namespace {

const QString kRecording = QStringLiteral("Press the new keys, with Super, Alt or Ctrl. Esc cancels.");

// The tool table holds plain char strings, and a title such as "✦ Suggestion" has characters
// outside ASCII, so these are decoded as UTF-8; QLatin1String would garble them.
QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

} // namespace

// The caps are a child that fills the button, while the "Press keys…" prompt is painted by the
// button itself; showKeys() swaps the two by hiding the child.
RecorderButton::RecorderButton(const QString& accessibleName, QWidget* parent) : QAbstractButton(parent) {
    setAccessibleName(accessibleName);
    setFont(Kit::font(12, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    // Focus comes with Tab and not with a click, so the focus outline does not appear for mouse
    // users.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    caps_ = new Kit::KeyCaps({}, this);
    // Mouse events over the caps go straight to the button, as if the child were not there.
    caps_->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(caps_);
}

// Updates the keys first and the recording state second, as either can change without the other.
// The description follows both: the prompt while recording, otherwise the joined keys, which is
// why it is read from caps_ after setKeys().
void RecorderButton::showKeys(const Shortcut& shortcut, bool recording) {
    QStringList keys;
    for (const std::string& key : shortcut.keys())
        keys << QString::fromStdString(key);
    caps_->setKeys(keys);
    setAccessibleDescription(recording ? QStringLiteral("Press keys…") : caps_->keys());
    // Only a switch between caps and prompt needs the steps below; a mere change of keys was
    // already handled by caps_.
    if (recording_ == recording) return;
    recording_ = recording;
    caps_->setHidden(recording);
    // sizeHint() depends on recording_, so the layout has to ask again once the flag has changed.
    updateGeometry();
    update();
}

QSize RecorderButton::sizeHint() const {
    if (!recording_) return caps_->sizeHint();
    // Ten pixels on either side of the prompt; the height of 24 is that of the key caps, so the
    // row keeps its height when recording starts.
    return {fontMetrics().horizontalAdvance(QStringLiteral("Press keys…")) + 20, 24};
}

// Paints the focus outline, then the recording outline and prompt. Outside a recording it stops
// after the first, since the caps paint themselves as a child.
void RecorderButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hasFocus()) {
        p.setPen(QPen(Theme::purple(), 1));
        p.drawPath(Look::continuousRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7));
    }
    if (!recording_) return;
    p.setPen(QPen(Theme::purple(), 1.5));
    // The inset is half the pen's width (1.5 / 2 = 0.75), which keeps the whole stroke inside the
    // widget.
    p.drawPath(Look::continuousRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 7));
    p.setPen(Qt::white);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Press keys…"));
}

// The order here is the order of the switches in tools_, which refresh() walks by the same index.
// The name is the identity stored in smartOff, so renaming one would make an entry stored under
// the old name match nothing, and that tool would show as on.
const std::vector<GeneralPage::SmartTool>& GeneralPage::smartTools() {
    static const std::vector<SmartTool> tools{
        {"error", "Errors and stack traces", "Explain, and Fix in Claude Code."},
        {"phone", "Phone numbers", "Call, Message, WhatsApp."},
        {"file", "File paths", "Show in the file manager, Open in editor (at the line)."},
        {"json", "JSON", "Pretty and Minify."},
        {"word", "Single words", "Define, in the Dictionary."},
        {"address", "Addresses", "Maps, Directions, Coordinates."},
        {"long text", "Long text", "Summarize, Bullet points, Reading time."},
    };
    return tools;
}

// Works on its own copy of the list. Removing before appending leaves a name in the list once at
// most: with json, word, json, switching json off gives word, json, and switching it on gives
// word.
QStringList GeneralPage::switched(QStringList smartOff, const QString& name, bool on) {
    smartOff.removeAll(name);
    if (!on) smartOff << name;
    return smartOff;
}

// Equal keys are checked first, as that is the cause the user can mend on this page; a refused
// registration is named only when the two shortcuts differ.
QString GeneralPage::warning(bool sameAsOther, bool registered, const QString& other) {
    if (sameAsOther) return QStringLiteral("The same keys as “%1”: only one of the two can work.").arg(other);
    if (!registered) return QStringLiteral("These keys do nothing: another program holds them.");
    return {};
}

GeneralPage::GeneralPage(BriselModel& model, const LiveState& live, SettingsCommands& commands,
                         QWidget* window, QWidget* parent)
    : SettingsPage(model, parent), live_(live), commands_(commands), window_(window) {
    // A row of a title, a subtitle and a switch, named after the setting it changes.
    const auto switchRow = [this](Kit::Card* card, const char* name, const QString& title,
                                  const QString& subtitle, auto write) {
        // The switch has no text of its own, so the row's title serves as its accessible name. The
        // setting's name becomes the object name of the switch and, with "row-" in front, that of
        // the row.
        auto* row = new Kit::Row(new Kit::RowText(title, subtitle));
        row->setObjectName(QStringLiteral("row-") + QLatin1String(name));
        auto* toggle = new Kit::Switch(title);
        toggle->setObjectName(QLatin1String(name));
        row->addTrailing(toggle);
        // Slots run in the order they were connected, so the write is done before the refresh
        // below reads the value back. That refresh cannot loop, because setOn() blocks the
        // switch's signals.
        connect(toggle, &QAbstractButton::toggled, this, write);
        // A write the model refuses (the login item failing) leaves its value alone and sends
        // no update: show what it holds now.
        connect(toggle, &QAbstractButton::toggled, this, &GeneralPage::refresh);
        card->add(row);
        return toggle;
    };
    // The lambdas that capture this reference by reference are bound to the model itself and not
    // to the local name, so they still work after the constructor returns, for as long as the
    // model lives.
    BriselModel& m = model_;

    addTitle(QStringLiteral("General"));
    addHeading(QStringLiteral("The bar"));
    Kit::Card* bar = addCard();
    automatic_ = switchRow(bar, "automatic", QStringLiteral("Show the bar when I select text"),
                           QStringLiteral("Drag across text or double-click a word."),
                           [&m](bool on) { m.setAutomatic(on); });
    // Unlike its neighbours this one is not kept by the model: the write goes through the
    // commands, and refresh() reads the result from the live state.
    opensAtLogin_ = switchRow(bar, "opensAtLogin", QStringLiteral("Open at login"), QString(),
                              [this](bool on) { commands_.setOpensAtLogin(on); });
    keyboardSelections_ = switchRow(bar, "keyboardSelections", QStringLiteral("Also for keyboard selections"),
                                    QStringLiteral("Shift with the arrow keys, or Ctrl+A."),
                                    [&m](bool on) { m.setKeyboardSelections(on); });
    ignoreCodeWords_ = switchRow(
        bar, "ignoreCodeWords", QStringLiteral("Skip double-clicked words in code"),
        QStringLiteral("In code editors and terminals, double-clicking a single word does not open the bar."),
        [&m](bool on) { m.setIgnoreCodeWords(on); });

    // The recorder rows: a press during any recording only ends it.
    const auto recorderRow = [this](Kit::Card* card, const char* name, const QString& title, bool capture,
                                    Kit::RowText*& text, RecorderButton*& button) {
        // The text and the button are handed back through the reference parameters, as refresh()
        // needs both later; the row is returned so that a caller can add more controls to it.
        text = new Kit::RowText(title);
        auto* row = new Kit::Row(text);
        row->setObjectName(QStringLiteral("row-") + QLatin1String(name));
        button = new RecorderButton(title);
        button->setObjectName(QLatin1String(name));
        row->addTrailing(button);
        // With the capture shortcut being recorded, a click on the other button stops that
        // recording and starts none; a second click is needed to start its own.
        connect(button, &QAbstractButton::clicked, this, [this, capture] {
            if (model_.recordingShortcut())
                commands_.stopRecordingShortcut();
            else
                commands_.startRecordingShortcut(window_, capture);
        });
        card->add(row);
        return row;
    };
    Kit::Row* shortcutRow =
        recorderRow(bar, "shortcut", QStringLiteral("Show the bar now"), false, shortcutText_, shortcut_);
    // Stands to the right of the recorder, and refresh() hides it while there is nothing to reset.
    reset_ = new Kit::Pill(QStringLiteral("Reset"), Kit::PillKind::plain);
    reset_->setObjectName(QStringLiteral("resetShortcut"));
    reset_->setAccessibleName(QStringLiteral("Reset the shortcut"));
    shortcutRow->addTrailing(reset_);
    connect(reset_, &QAbstractButton::clicked, this, [&m] { m.setShortcut(BriselModel::defaultShortcut()); });
    recorderRow(bar, "captureShortcut", QStringLiteral("Text from the screen"), true, captureText_, capture_);
    learnFavourites_ = switchRow(bar, "learnFavourites", QStringLiteral("Learn my favourites"),
                                 QStringLiteral("Buttons you use most in each app move to the front."),
                                 [&m](bool on) { m.setLearnFavourites(on); });
    addNote(QStringLiteral("In apps that do not report their selection, such as Chrome, VS Code and Slack, "
                           "Brisel copies it to read it and puts your clipboard back."));

    addHeading(QStringLiteral("Smart tools"));
    Kit::Card* smart = addCard();
    suggestion_ =
        switchRow(smart, "showSuggestion", text("✦ Suggestion"),
                  QStringLiteral("One AI button picked for the moment: Translate, Fix typos, Draft reply "
                                 "in mail and chat apps, or your last AI action."),
                  [&m](bool on) { m.setShowSuggestion(on); });
    for (const SmartTool& tool : smartTools()) {
        // The lambda keeps this copy by value, so it does not depend on the loop variable.
        const QString name = QString::fromUtf8(tool.name);
        tools_.push_back(
            switchRow(smart, tool.name, text(tool.title), text(tool.detail), [&m, name](bool on) {
                // Removed first and stored, then added at the end when switched off.
                m.setSmartOff(switched(m.smartOff(), name, true));
                // Reads the model's list again instead of reusing the earlier one, so the name is
                // appended to what the first write left there.
                if (!on) m.setSmartOff(switched(m.smartOff(), name, false));
            }));
        // Replaces the object name switchRow() gave, because a tool's name may hold a space: "long
        // text" becomes "smart-long-text". The row keeps "row-long text".
        tools_.back()->setObjectName(QStringLiteral("smart-") +
                                     QString(name).replace(QLatin1Char(' '), QLatin1Char('-')));
    }
    addNote(QStringLiteral("Turned off, that kind of selection gets the plain text bar."));

    addHeading(QStringLiteral("Search"));
    Kit::Card* search = addCard();
    Kit::Segmented::Options engines;
    // The length is passed along with the data, so the conversion does not rely on a terminating
    // zero.
    for (const SearchEngine engine : SearchEngine::allCases())
        engines.emplace_back(QString::fromUtf8(engine.id().data(), qsizetype(engine.id().size())),
                             QString::fromUtf8(engine.name().data(), qsizetype(engine.name().size())));
    engine_ = new Kit::Segmented(std::move(engines), QStringLiteral("Search with"));
    engine_->setObjectName(QStringLiteral("searchEngine"));
    auto* searchRow = new Kit::Row(new Kit::RowText(
        QStringLiteral("Search with"), QStringLiteral("Used by Search and by Convert for money.")));
    searchRow->addTrailing(engine_);
    search->add(searchRow);
    connect(engine_, &Kit::Segmented::chosen, this, [&m](const QString& id) {
        // An id that does not parse is ignored and leaves the engine as it was.
        if (const auto engine = SearchEngine::parse(id.toStdString())) m.setSearchEngine(*engine);
    });
    finish();
}

// May run at any time, also from within a switch's own toggled signal, since it writes nothing to
// the model.
void GeneralPage::refresh() {
    const BriselModel& m = model_;
    automatic_->setOn(m.automatic());
    opensAtLogin_->setOn(live_.opensAtLogin());
    keyboardSelections_->setOn(m.keyboardSelections());
    ignoreCodeWords_->setOn(m.ignoreCodeWords());
    learnFavourites_->setOn(m.learnFavourites());
    suggestion_->setOn(m.showSuggestion());
    // smartOff lists what is off, so a tool missing from it, such as a newly added one, shows as
    // on.
    for (size_t i = 0; i < tools_.size(); ++i)
        tools_[i]->setOn(!m.smartOff().contains(QString::fromUtf8(smartTools()[i].name)));
    const SearchEngine engine = m.searchEngine();
    engine_->setSelection(QString::fromUtf8(engine.id().data(), qsizetype(engine.id().size())));

    // The first flag says that a recording runs, the second that it is for the capture shortcut;
    // one button at most shows the prompt.
    const bool recording = m.recordingShortcut(), capture = m.recordingCapture();
    shortcut_->showKeys(m.shortcut(), recording && !capture);
    capture_->showKeys(m.captureShortcut(), recording && capture);
    shortcutText_->setSubtitle(recording
                                   ? kRecording
                                   : QStringLiteral("Works in every app, also those that do not report their "
                                                    "selection. Click to change."));
    captureText_->setSubtitle(
        recording && capture
            ? kRecording
            : QStringLiteral("Drag over any part of the screen (an image, a video, a scanned "
                             "PDF) and get the bar for its text."));
    // One grab serves one combination: equal shortcuts cannot both work.
    const bool same = m.shortcut().keyCode == m.captureShortcut().keyCode &&
                      m.shortcut().modifiers == m.captureShortcut().modifiers;
    // No warning shows during a recording, when the keys are about to change. With equal shortcuts
    // each row names the other one.
    shortcutText_->setWarning(
        recording ? QString() : warning(same, m.hasHotKey(), QStringLiteral("Text from the screen")));
    captureText_->setWarning(
        recording ? QString() : warning(same, m.hasCaptureKey(), QStringLiteral("Show the bar now")));
    // Hidden during a recording as well as when the shortcut already is the default.
    reset_->setHidden(recording || m.shortcut() == BriselModel::defaultShortcut());
}
