/*
 * Builds the cards for clipboard history, snippets and the places notes and to-dos go, and keeps
 * them in step with the model. The constructor makes the fixed widgets and wires them to model
 * setters and commands; refresh() is the way back, copying model and live state into the widgets.
 * Snippet typing takes a detour: edit() leaves a changed copy of the list in edited_, and flush()
 * hands it to the model after a pause, on leaving a field, on hiding or on destruction. Until then
 * snippets() answers with the pending copy, so a handler that changes the model's list calls
 * flush() first.
 */
#include "settings/ClipboardPage.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QTextBoundaryFinder>

#include <algorithm>

#include "model/BriselModel.h"
#include "model/LiveState.h"
#include "settings/Kit.h"
#include "settings/SettingsCommands.h"

namespace {

// Has no trailing slash, since both users append a path that begins with one: the page field's
// hint and the token row's instructions.
const QString kNotion = QStringLiteral("https://www.notion.so");

// Says where a saved note ends up. The file path comes after the switch, so it also serves a value
// outside the enumerators.
QString subtitleFor(NotesTarget target) {
    switch (target) {
    case NotesTarget::obsidian:
        return QStringLiteral("Added to the note “Brisel Notes” in your vault.");
    case NotesTarget::notion:
        return QStringLiteral("Added to the end of a Notion page.");
    case NotesTarget::appleNotes: // read as the Markdown file here
    case NotesTarget::markdown:
        break;
    }
    return QStringLiteral("Documents/Brisel Notes.md");
}

QString nameOf(std::string_view name) {
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

} // namespace

QString ClipboardPage::countLine(const std::vector<Clip>& clips) {
    const auto pinned = std::count_if(clips.begin(), clips.end(), [](const Clip& c) { return c.pinned; });
    QString line = QString::number(clips.size()) + QStringLiteral(" copies");
    if (pinned > 0) line += QStringLiteral(", ") + QString::number(pinned) + QStringLiteral(" pinned");
    return line;
}

// Line feeds are replaced before counting, so each one uses three of the sixty characters: an “a”
// and a “b” on two lines become “a ⏎ b”, five long. A clip without text reads “Image”.
QString ClipboardPage::lastLine(const Clip& newest) {
    QString text = newest.text ? *newest.text : QStringLiteral("Image");
    text.replace(QLatin1Char('\n'), QStringLiteral(" ⏎ "));
    // Sixty characters as a reader counts them: an emoji of several code points is one.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // Stays at the full length when the text ends before the sixtieth boundary. The finder reports
    // UTF-16 positions, the unit left() takes, so 60 emoji of two units each are cut at 120.
    qsizetype cut = text.size();
    while (graphemes.toNextBoundary() != -1)
        if (++count == 60) {
            cut = graphemes.position();
            break;
        }
    return QStringLiteral("Last: ") + text.left(cut);
}

// The page keeps references to the model, the live state and the commands, so these must outlive
// it; the destructor still writes to the model.
ClipboardPage::ClipboardPage(BriselModel& model, const LiveState& live, SettingsCommands& commands,
                             QWidget* parent)
    : SettingsPage(model, parent), live_(live), commands_(commands) {
    BriselModel& m = model_;
    // Single shot, and edit() starts it again at each change: the list is stored 700 ms after the
    // last keystroke, not every 700 ms.
    pause_.setSingleShot(true);
    pause_.setInterval(700);
    connect(&pause_, &QTimer::timeout, this, &ClipboardPage::flush);

    addTitle(QStringLiteral("Clipboard & snippets"));
    addHeading(QStringLiteral("Clipboard history"));
    Kit::Card* history = addCard();
    auto* historyRow = new Kit::Row(new Kit::RowText(
        QStringLiteral("Keep clipboard history"),
        QStringLiteral(
            "Your last 30 copies, text and images, under ▾ → Clipboard in the bar, with search. Kept in "
            "memory only, except what you pin; passwords from password managers are skipped.")));
    history_ = new Kit::Switch(QStringLiteral("Keep clipboard history"));
    history_->setObjectName(QStringLiteral("keepClipboardHistory"));
    historyRow->addTrailing(history_);
    history->add(historyRow);
    connect(history_, &QAbstractButton::toggled, this, [&m](bool on) { m.setKeepClipboardHistory(on); });
    countText_ = new Kit::RowText(QString());
    count_ = new Kit::Row(countText_);
    count_->setObjectName(QStringLiteral("row-clips"));
    auto* clear = new Kit::Pill(QStringLiteral("Clear"), Kit::PillKind::danger);
    clear->setObjectName(QStringLiteral("clearClips"));
    clear->setAccessibleName(QStringLiteral("Clear the history"));
    unpin_ = new Kit::Pill(QStringLiteral("Unpin all"), Kit::PillKind::plain);
    unpin_->setObjectName(QStringLiteral("unpinAll"));
    count_->addTrailing(clear);
    count_->addTrailing(unpin_);
    history->add(count_);
    // Clearing spares the pinned clips: of 12 copies with 2 pinned, those 2 stay, in the same
    // order.
    connect(clear, &QAbstractButton::clicked, this, [&m] {
        std::vector<Clip> kept;
        for (const Clip& c : m.clips())
            if (c.pinned) kept.push_back(c);
        m.setClips(std::move(kept));
    });
    connect(unpin_, &QAbstractButton::clicked, this, [&m] {
        std::vector<Clip> clips = m.clips();
        for (Clip& c : clips)
            c.pinned = false;
        m.setClips(std::move(clips));
    });

    addHeading(QStringLiteral("Snippets"));
    snippetCard_ = addCard();
    auto* onRow = new Kit::Row(new Kit::RowText(
        QStringLiteral("Expand snippets as I type"),
        QStringLiteral(
            "Type a trigger anywhere and it turns into its text. In the text, {date}, {time}, "
            "{date:yyyy-MM-dd} and {clipboard} are filled in, and {cursor} is where the cursor ends up.")));
    snippetsOn_ = new Kit::Switch(QStringLiteral("Expand snippets as I type"));
    snippetsOn_->setObjectName(QStringLiteral("snippetsOn"));
    onRow->addTrailing(snippetsOn_);
    snippetCard_->add(onRow);
    connect(snippetsOn_, &QAbstractButton::toggled, this, [&m](bool on) { m.setSnippetsOn(on); });
    auto* addRow = new Kit::Row(new Kit::RowText(
        QStringLiteral("Add a snippet"), QStringLiteral("Start triggers with ; so they never turn up in "
                                                        "normal writing.")));
    auto* add = new Kit::Pill(QStringLiteral("Add"), Kit::PillKind::go);
    add->setObjectName(QStringLiteral("addSnippet"));
    add->setAccessibleName(QStringLiteral("Add a snippet"));
    addRow->addTrailing(add);
    snippetCard_->add(addRow);
    // Flushing first puts pending edits in the model before its list is copied. Otherwise a later
    // flush would store edited_, which lacks the new entry, and the added snippet would disappear.
    connect(add, &QAbstractButton::clicked, this, [this] {
        flush();
        std::vector<Snippet> list = model_.snippets();
        list.emplace_back(";", "");
        model_.setSnippets(std::move(list));
    });

    addHeading(QStringLiteral("Save note"));
    Kit::Card* notes = addCard();
    notesText_ = new Kit::RowText(QStringLiteral("Save notes to"));
    auto* notesRow = new Kit::Row(notesText_);
    Kit::Segmented::Options targets;
    // The segment ids are made with name(), so the id that comes back from chosen can be parsed
    // into a target again.
    for (const auto& [target, title] :
         {std::pair{NotesTarget::markdown, "Markdown"}, std::pair{NotesTarget::obsidian, "Obsidian"},
          std::pair{NotesTarget::notion, "Notion"}})
        targets.emplace_back(nameOf(name(target)), QString::fromUtf8(title));
    notes_ = new Kit::Segmented(std::move(targets), QStringLiteral("Save notes to"));
    notes_->setObjectName(QStringLiteral("notesTarget"));
    notesRow->addTrailing(notes_);
    notes->add(notesRow);
    connect(notes_, &Kit::Segmented::chosen, this, [&m](const QString& id) {
        if (const auto target = parse<NotesTarget>(id.toStdString())) m.setNotesTarget(*target);
    });
    vault_ = new Kit::DarkField(QStringLiteral("My vault"), QStringLiteral("Obsidian vault"));
    vault_->setObjectName(QStringLiteral("obsidianVault"));
    vault_->setFixedWidth(200);
    vaultRow_ = new Kit::Row(new Kit::RowText(QStringLiteral("Obsidian vault"),
                                              QStringLiteral("Its name, as Obsidian shows it.")));
    vaultRow_->addTrailing(vault_);
    notes->add(vaultRow_);
    // QLineEdit emits textEdited for the user's typing, not for text set by code, so refresh()
    // filling the field does not write back. Unlike the snippets, this text goes to the model at
    // each keystroke.
    connect(vault_, &QLineEdit::textEdited, this, [&m](const QString& text) { m.setObsidianVault(text); });
    tokenText_ = new Kit::RowText(QStringLiteral("Notion token"));
    tokenRow_ = new Kit::Row(tokenText_);
    paste_ = new Kit::Pill(QStringLiteral("Paste token"), Kit::PillKind::go);
    paste_->setObjectName(QStringLiteral("pasteNotionToken"));
    removeToken_ = new Kit::Pill(QStringLiteral("Remove"), Kit::PillKind::danger);
    removeToken_->setObjectName(QStringLiteral("removeNotionToken"));
    removeToken_->setAccessibleName(QStringLiteral("Remove the Notion token"));
    tokenRow_->addTrailing(paste_);
    tokenRow_->addTrailing(removeToken_);
    notes->add(tokenRow_);
    connect(paste_, &QAbstractButton::clicked, this, [this] { commands_.pasteNotionKey(); });
    connect(removeToken_, &QAbstractButton::clicked, this, [this] { commands_.removeNotionKey(); });
    notionPage_ = new Kit::DarkField(kNotion + QStringLiteral("/…"), QStringLiteral("Notion page"));
    notionPage_->setObjectName(QStringLiteral("notionPage"));
    notionPage_->setFixedWidth(260);
    pageRow_ = new Kit::Row(new Kit::RowText(
        QStringLiteral("Notion page"), QStringLiteral("Paste the page's link. In Notion, ••• → Connections → "
                                                      "add your integration.")));
    pageRow_->addTrailing(notionPage_);
    notes->add(pageRow_);
    connect(notionPage_, &QLineEdit::textEdited, this, [&m](const QString& text) { m.setNotionPage(text); });

    addHeading(QStringLiteral("To-dos"));
    Kit::Card* todos = addCard();
    auto* tasksRow = new Kit::Row(
        new Kit::RowText(QStringLiteral("Send to-dos to"), QStringLiteral("+ To-do and Extract's to-dos.")));
    Kit::Segmented::Options lists;
    for (const auto& [target, title] :
         {std::pair{TaskTarget::reminders, "Task list"}, std::pair{TaskTarget::todoist, "Todoist"}})
        lists.emplace_back(nameOf(name(target)), QString::fromUtf8(title));
    tasks_ = new Kit::Segmented(std::move(lists), QStringLiteral("Send to-dos to"));
    tasks_->setObjectName(QStringLiteral("taskTarget"));
    tasksRow->addTrailing(tasks_);
    todos->add(tasksRow);
    connect(tasks_, &Kit::Segmented::chosen, this, [&m](const QString& id) {
        if (const auto target = parse<TaskTarget>(id.toStdString())) m.setTaskTarget(*target);
    });
    addNote(QStringLiteral("Under the bar's ▾: Clipboard, Share (by email) and Save note."));
    finish();
}

// Edits made less than 700 ms before the page is destroyed would otherwise be lost with the timer.
ClipboardPage::~ClipboardPage() {
    flush();
}

// The list to show and to edit: the pending copy while there is one, else the model's. The
// reference must not be held across edit() or flush(), which replace or empty edited_.
const std::vector<Snippet>& ClipboardPage::snippets() const {
    return edited_ ? *edited_ : model_.snippets();
}

// With no edit pending this only stops the timer, so callers need not check first.
void ClipboardPage::flush() {
    pause_.stop();
    if (!edited_) return;
    // The list is moved out and edited_ emptied before the model is told. A refresh() during
    // setSnippets then reads the model through snippets(), not a moved-from list, and a nested
    // flush() finds nothing to store.
    std::vector<Snippet> list = std::move(*edited_);
    edited_.reset();
    model_.setSnippets(std::move(list));
}

void ClipboardPage::hideEvent(QHideEvent* event) {
    SettingsPage::hideEvent(event);
    flush();
}

// Changes one field in a copy of the current list, so edits to several snippets within one pause
// add up. The flag picks the field: true for the trigger, false for the text.
void ClipboardPage::edit(const std::string& id, bool trigger, const QString& value) {
    std::vector<Snippet> list = snippets();
    // By id: after a removal an index would name another snippet.
    const auto it = std::find_if(list.begin(), list.end(), [&](const Snippet& s) { return s.id == id; });
    // An id that is no longer in the list is dropped without starting the timer.
    if (it == list.end()) return;
    (trigger ? it->trigger : it->text) = value.toStdString();
    edited_ = std::move(list);
    pause_.start();
}

// Builds the widgets of one row but leaves the fields empty: refresh() fills them and places the
// row. The handlers copy the id, since the row outlives the caller's string.
ClipboardPage::SnippetRow ClipboardPage::makeRow(const std::string& id) {
    auto* fields = new QWidget;
    auto* layout = new QHBoxLayout(fields);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    SnippetRow row{};
    row.trigger = new Kit::DarkField(QStringLiteral(";sig"), QStringLiteral("Trigger"), true);
    row.trigger->setObjectName(QStringLiteral("trigger-") + QString::fromStdString(id));
    row.trigger->setFixedWidth(90);
    row.text = new Kit::DarkField(QStringLiteral("What it expands to"), QStringLiteral("Snippet text"));
    row.text->setObjectName(QStringLiteral("text-") + QString::fromStdString(id));
    layout->addWidget(row.trigger);
    layout->addWidget(row.text, 1);
    fields->setAccessibleName(QStringLiteral("Snippet"));
    row.row = new Kit::Row(fields);
    row.row->setObjectName(QStringLiteral("snippet-") + QString::fromStdString(id));
    auto* remove = new Kit::Pill(QStringLiteral("Remove"), Kit::PillKind::danger);
    remove->setObjectName(QStringLiteral("removeSnippet-") + QString::fromStdString(id));
    remove->setAccessibleName(QStringLiteral("Remove the snippet"));
    row.row->addTrailing(remove);
    connect(row.trigger, &QLineEdit::textEdited, this, [this, id](const QString& t) { edit(id, true, t); });
    connect(row.text, &QLineEdit::textEdited, this, [this, id](const QString& t) { edit(id, false, t); });
    // Return or leaving the field stores the edit at once rather than after the pause.
    connect(row.trigger, &QLineEdit::editingFinished, this, &ClipboardPage::flush);
    connect(row.text, &QLineEdit::editingFinished, this, &ClipboardPage::flush);
    // The flush keeps pending edits to other snippets and empties edited_, which would otherwise
    // bring the removed snippet back when stored later. Every entry with this id goes, so
    // duplicates that share one row are removed with it.
    connect(remove, &QAbstractButton::clicked, this, [this, id] {
        flush();
        std::vector<Snippet> list = model_.snippets();
        std::erase_if(list, [&](const Snippet& s) { return s.id == id; });
        model_.setSnippets(std::move(list));
    });
    return row;
}

std::vector<std::string> ClipboardPage::snippetRows() const {
    return order_;
}

void ClipboardPage::refresh() {
    const BriselModel& m = model_;
    history_->setOn(m.keepClipboardHistory());
    count_->setHidden(m.clips().empty());
    if (!m.clips().empty()) {
        countText_->setTitle(countLine(m.clips()));
        countText_->setSubtitle(lastLine(m.clips().front()));
    }
    unpin_->setHidden(
        std::none_of(m.clips().begin(), m.clips().end(), [](const Clip& c) { return c.pinned; }));

    snippetsOn_->setOn(m.snippetsOn());
    // Rows by snippet id, between the switch row and the add row, in list order.
    std::vector<std::string> order;
    std::map<std::string, SnippetRow> kept;
    // Position 0 is the switch row. Two snippets take positions 1 and 2, which leaves the add row
    // after them.
    int index = 1;
    // Reads the pending copy when there is one, so a refresh during typing does not put the older
    // stored text back into the fields.
    for (const Snippet& s : snippets()) {
        if (kept.contains(s.id)) continue; // a duplicated id edits its first entry
        auto it = rows_.find(s.id);
        SnippetRow row = it != rows_.end() ? it->second : makeRow(s.id);
        // A reused row leaves rows_, so what remains there after the loop belongs to snippets that
        // are gone. Reuse also keeps the field being typed in the same widget.
        if (it != rows_.end()) rows_.erase(it);
        row.trigger->showText(QString::fromStdString(s.trigger));
        row.text->showText(QString::fromStdString(s.text));
        Kit::place(snippetCard_->rows(), row.row, index++);
        kept.emplace(s.id, row);
        order.push_back(s.id);
    }
    for (auto& [id, gone] : rows_)
        Kit::retire(snippetCard_->rows(), gone.row);
    // rows_ now holds exactly the rows shown; order_ keeps the list order, which a map sorted by
    // id cannot give.
    rows_ = std::move(kept);
    order_ = std::move(order);

    const NotesTarget target = m.notesTarget();
    notes_->setSelection(nameOf(name(target)));
    notesText_->setSubtitle(subtitleFor(target));
    vaultRow_->setHidden(target != NotesTarget::obsidian);
    vault_->showText(m.obsidianVault());
    const bool notion = target == NotesTarget::notion;
    tokenRow_->setHidden(!notion);
    pageRow_->setHidden(!notion);
    notionPage_->showText(m.notionPage());
    const bool hasKey = live_.hasNotionKey();
    paste_->setText(hasKey ? QStringLiteral("Replace") : QStringLiteral("Paste token"));
    paste_->setAccessibleName(hasKey ? QStringLiteral("Replace the Notion token")
                                     : QStringLiteral("Paste token"));
    paste_->setKind(hasKey ? Kit::PillKind::plain : Kit::PillKind::go);
    paste_->updateGeometry();
    removeToken_->setHidden(!hasKey);
    // A message from the commands comes before both standing texts, whether or not a token is
    // stored.
    tokenText_->setSubtitle(commands_.notesMessage() ? *commands_.notesMessage()
                            : hasKey
                                ? QStringLiteral("Saved in your keyring.")
                                : QStringLiteral("Make an integration at ") + kNotion +
                                      QStringLiteral("/profile/integrations, copy its token, then paste."));
    tasks_->setSelection(nameOf(name(m.taskTarget())));
    snippetCard_->update();
}
