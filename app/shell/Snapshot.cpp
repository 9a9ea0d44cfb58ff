#include "shell/Snapshot.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <limits>

#include <nlohmann/json.hpp>

#include "ai/Transcript.h"
#include "bar/BarController.h"
#include "bar/BarView.h"
#include "bar/UndoToast.h"
#include "base/Disk.h"
#include "base/PrivateFolder.h"
#include "claude/AlertView.h"
#include "claude/ClaudeHook.h"
#include "desktop/AccessibilityBus.h"
#include "desktop/Cld2Language.h"
#include "desktop/EnchantSpellChecker.h"
#include "desktop/ReaderLanguages.h"
#include "look/Fonts.h"
#include "look/Look.h"
#include "model/BriselModel.h"
#include "records/Records.h"
#include "services/SettingsStore.h"
#include "shell/App.h"
#include "shell/FakePlatform.h"
#include "shell/LinuxServices.h"

namespace {

using Sub = BarState::Sub;

const QString kAlexMail = QStringLiteral("alex@example.com");
class QuietLog final : public Log {
  public:
    void line(const QString&) override {}
};

// The fake platform, reaching nothing outside: no key tap, no hot key grabbed, no clipboard,
// no window watched, no keyring asked, no network; the user's Claude Code settings and login
// item neither read nor changed. What it logs is not the run's output: only the written
// pictures are printed. The bar reads its text with the real spelling and language.
struct SnapshotPlatform {
    SnapshotPlatform(const QString& folder, Clock& shownClock, std::vector<std::string> languages)
        : fake(folder), shownClock(shownClock), readerLanguages(std::move(languages)) {
        fake.keyTaps.available = false;
        // Drawn as on a compositing desktop: round corners over the black.
        fake.panels.composite = true;
        fake.hooks.failure = kRefused;
        fake.loginItem.failure = kRefused;
        fake.accessibilityBus.current = AccessibilityBus::State::unknown;
        fake.accessibilityBus.failure = QStringLiteral("there is no accessibility bus on this desktop");
    }

    Services platform() {
        Services s = fake.platform();
        s.clock = &shownClock;
        s.log = &quiet;
        s.claude = &claude;
        s.spelling = &spelling;
        s.recognizer = &recognizer;
        s.readerLanguages = readerLanguages;
        s.web = &web;
        return s;
    }

    static inline const QString kRefused = QStringLiteral("not while rendering snapshots");
    FakePlatform fake;
    Clock& shownClock;
    QuietLog quiet;
    ClaudeAccessService claude{ClaudeAccess{fake.store, fake.secrets, fake.network}};
    std::vector<std::string> readerLanguages;
    Cld2Language recognizer{readerLanguages};
    EnchantSpellChecker spelling{recognizer, readerLanguages};
    NoWeb web;
};

void errorLine(const QString& text) {
    std::fprintf(stderr, "Brisel: %s\n", text.toLocal8Bit().constData());
}

// Copies one regular file; a FIFO or device would block the copy or never end it.
bool copyRegular(const QString& from, const QString& to) {
    const QFileInfo info(from);
    if (!info.exists()) return true;
    if (!info.isFile() || info.size() > SettingsStore::kMaxFileBytes) return false;
    return QFile::copy(from, to);
}

// The model writes back what it loads, so the user's file is never its store: it gets a
// copy of the settings file and of the side files that hold its large values (kept beside
// the file a link points to).
bool copySettings(const QString& userFolder, const QString& to) {
    const QString file = SettingsStore(userFolder).filePath();
    bool ok = copyRegular(file, to + QStringLiteral("/settings.json"));
    const QFileInfo target(QFileInfo(file).canonicalFilePath());
    const QDir side(target.absolutePath() + QStringLiteral("/settings.data"));
    if (target.exists() && side.exists()) {
        ok = QDir(to).mkdir(QStringLiteral("settings.data")) && ok;
        for (const QString& name : side.entryList(QDir::Files | QDir::Hidden))
            ok = copyRegular(side.filePath(name), to + QStringLiteral("/settings.data/") + name) && ok;
    }
    return ok;
}

std::unique_ptr<QWidget> barView(App& app, const BarState& state) {
    std::unique_ptr<BarView> view = app.bar().newView();
    view->draw(state);
    return view;
}

BarState newState(App& app, const QString& text) {
    return app.bar().newState(text, std::nullopt);
}

} // namespace

ResultRow Snapshot::grammarRow() {
    return {QStringLiteral("Fix grammar"), kCorrected, true, true, RowKind{}, std::nullopt, std::nullopt};
}

std::vector<Clip> Snapshot::demoClips(Instant now) {
    std::vector<Clip> clips;
    const auto add = [&clips, now](const QString& text, bool pinned) {
        clips.push_back({QString::fromStdString(Records::newUuid()), text, std::nullopt, pinned, now});
    };
    add(QStringLiteral("Meeting notes for Friday"), true);
    add(QStringLiteral("maya@example.com"), false);
    add(QStringLiteral("https://example.com/pricing"), false);
    return clips;
}

Snapshot::DemoAlert Snapshot::permissionAlert() {
    const nlohmann::json input = {{"file_path", "/home/me/app/src/BarView.cpp"},
                                  {"old_string", "let x = 1"},
                                  {"new_string", "let x = 2"}};
    DemoAlert alert;
    alert.title = QStringLiteral("Claude wants to use Edit");
    alert.message = QString::fromStdString(ClaudeHook::describe("Edit", input));
    alert.requestID = QStringLiteral("x");
    alert.rule = QString::fromStdString(PermissionRule::rule("Edit", input));
    alert.finished = false;
    return alert;
}

Snapshot::DemoAlert Snapshot::finishedAlert() {
    DemoAlert alert;
    alert.title = QStringLiteral("Claude finished in brisel");
    alert.message =
        QStringLiteral("Changed BarView.cpp, Features.cpp · 2 commands\nThe dropdown now shows on one line.");
    alert.finished = false;
    return alert;
}

namespace {

// A card as the model shows it, for the application "Terminal", its buttons doing nothing.
std::unique_ptr<QWidget> alertCard(ClaudeHook::Alert alert) {
    return std::make_unique<AlertView>(std::move(alert), QStringLiteral("Terminal"),
                                       AlertView::Callbacks{[] {}, [] {}, [](const QString&) {}});
}

} // namespace

std::vector<Snapshot::View> Snapshot::specialViews() {
    return {
        {QStringLiteral("diff"),
         [](App& app) {
             BarState state = newState(app, kPlain);
             ResultRow row = grammarRow();
             row.diffFrom = kPlain;
             state.results = {row};
             state.showDiff = true;
             return barView(app, state);
         }},
        {QStringLiteral("focus"),
         [](App& app) {
             // The keyboard focus on the third control.
             app.bar().setFocus(2);
             return barView(app, newState(app, kShort));
         }},
        {QStringLiteral("last-ai"),
         [](App& app) {
             BriselModel& model = app.model();
             app.bar().setFocus(std::nullopt);
             model.setLastAI(QStringLiteral("aiFix"));
             return barView(app, newState(app, kShort));
         }},
        {QStringLiteral("toast"),
         [](App&) -> std::unique_ptr<QWidget> { return std::make_unique<UndoToast>([] {}, false); }},
        {QStringLiteral("error"),
         [](App& app) {
             return barView(app,
                            newState(app, QStringLiteral("TypeError: Cannot read properties of undefined "
                                                         "(reading 'map')")));
         }},
        {QStringLiteral("clips"),
         [](App& app) {
             BriselModel& model = app.model();
             model.setClips(demoClips(app.platform().clock->now()));
             BarState state = newState(app, kShort);
             state.open = Sub::clips;
             return barView(app, state);
         }},
        {QStringLiteral("follow"),
         [](App& app) {
             BarState state = newState(app, kShort);
             state.asking = true;
             state.followBase = QStringLiteral("There are two new mockups.");
             return barView(app, state);
         }},
        {QStringLiteral("alert"), [](App&) { return alertCard(permissionAlert()); }},
        {QStringLiteral("finished"), [](App&) { return alertCard(finishedAlert()); }},
    };
}

std::vector<std::pair<QString, BarState>> Snapshot::barStates(App& app) {
    const BarController& bar = app.bar();
    std::vector<std::pair<QString, BarState>> out;
    const auto add = [&out, &bar](const char* name, const QString& text) -> BarState& {
        out.emplace_back(QString::fromLatin1(name), bar.newState(text, std::nullopt));
        return out.back().second;
    };
    add("text", kPlain);
    {
        BarState& state = add("text-ai", kPlain);
        state.open = Sub::ai;
        state.results = {grammarRow()};
    }
    add("text-more", kPlain).open = Sub::more;
    {
        BarState& state =
            add("extract",
                QStringLiteral("Demo with Alex (%1) on Friday at 4pm, send slides before.").arg(kAlexMail));
        const ResultRow todo{QStringLiteral("To-do"),  QStringLiteral("Send slides"),  false,       false,
                             RowKind{RowKind::Todo{}}, QStringLiteral("Dec 17, 2026"), std::nullopt};
        const ResultRow event{QStringLiteral("Event"),
                              QStringLiteral("Demo with Alex"),
                              false,
                              false,
                              RowKind{RowKind::Event{app.platform().clock->now(), false}},
                              QStringLiteral("Dec 18, 2026 at 4:00 PM"),
                              std::nullopt};
        state.results = {
            event,
            todo,
            {QStringLiteral("Contact"), QStringLiteral("Alex"), false, false,
             RowKind{RowKind::Contact{kAlexMail, QString()}}, kAlexMail, std::nullopt},
        };
        // The to-do already added, the other two offering their add buttons.
        state.added.insert(todo.id());
    }
    add("ask", kPlain).asking = true;
    add("foreign", QStringLiteral("Hola, ¿nos vemos mañana en la oficina para revisar el diseño?"));
    add("address", QStringLiteral("350 Fifth Avenue, New York, NY 10118"));
    QStringList review;
    for (int i = 0; i < 8; ++i)
        review << QStringLiteral(
            "The quarterly review covers revenue, hiring and the roadmap for next year.");
    add("long", review.join(QLatin1Char(' ')));
    add("email", QStringLiteral("maya@example.com"));
    add("link", QStringLiteral("example.com/pricing?utm_source=mail&fbclid=x81"));
    add("date", QStringLiteral("Dec 18 at 4 PM"));
    add("phone", QStringLiteral("+1 (415) 555-0199"));
    add("path", QStringLiteral("Sources/Brisel/BarView.cpp:42"));
    add("json", QStringLiteral(R"({"name": "Brisel", "tags": ["mac", "ai"]})"));
    add("word", QStringLiteral("serendipity"));
    add("typos", QStringLiteral("Their is two new mockpus for you to reveiw."));
    return out;
}

QImage Snapshot::image(QWidget& view) {
    // On a canvas of its own, laid out and shown as on screen, yet shown on no display. As
    // a child, not a window, its fixed size is no hint to a window system.
    QWidget canvas;
    canvas.setAttribute(Qt::WA_DontShowOnScreen);
    QWidget* const parent = view.parentWidget();
    view.setParent(&canvas);
    view.move(kPadding, kPadding);
    view.show();
    canvas.show();
    QCoreApplication::sendPostedEvents();
    view.adjustSize();
    canvas.resize(view.size() + QSize(2 * kPadding, 2 * kPadding));
    QImage out(canvas.size() * kScale, QImage::Format_RGB32);
    if (!out.isNull()) {
        out.setDevicePixelRatio(kScale);
        out.fill(Qt::black);
        canvas.render(&out, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    // The caller keeps the view.
    view.hide();
    view.setParent(parent);
    return out;
}

namespace {

// Writes one image per view into `out`; 1 when any could not be written.
int writeAll(App& app, const QDir& out, const std::function<void(const QString&)>& wrote) {
    BriselModel& model = app.model();
    int status = 0;
    const auto write = [&](const QString& name, QWidget& view) {
        const QString path = out.filePath(name + QStringLiteral(".png"));
        const QImage picture = Snapshot::image(view);
        QByteArray png;
        QBuffer buffer(&png);
        std::optional<QString> failed;
        if (picture.isNull())
            failed = QStringLiteral("the view did not draw");
        else if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG"))
            failed = QStringLiteral("the image could not be encoded");
        else if (const Outcome written = Disk::replace(path, png, {.newMode = 0666}); !written)
            // Whatever stood at the name (a planted link above all) is replaced, never
            // written through.
            failed = written.error();
        if (failed) {
            errorLine(QStringLiteral("could not write %1: %2").arg(path, *failed));
            status = 1;
            return;
        }
        wrote(path);
    };
    const std::vector<std::pair<QString, BarState>> states = Snapshot::barStates(app);
    // The special views change these; putting them back leaves the stored last AI action
    // and pinned clips as they were.
    const std::optional<QString> lastAI = model.lastAI();
    const std::vector<Clip> clips = model.clips();
    for (const Snapshot::View& view : Snapshot::specialViews())
        write(view.name, *view.make(app));
    model.setLastAI(lastAI);
    model.setClips(clips);
    app.bar().setFocus(std::nullopt);
    for (const auto& [name, state] : states)
        write(name, *barView(app, state));
    return status;
}

} // namespace

namespace {

// The settings copies of runs that were killed: folders named for a process that is gone.
void clearLeftovers(const QString& base) {
    const QDir dir(base);
    for (const QString& name : dir.entryList({QStringLiteral("snapshot-*")},
                                             QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        bool ok = false;
        const qint64 pid = name.section(QLatin1Char('-'), 1, 1).toLongLong(&ok);
        if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max()) continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        QDir(dir.filePath(name)).removeRecursively();
    }
}

} // namespace

int Snapshot::run(const QString& folder, Inputs inputs) {
    // An empty argument would mean the working folder, which nobody asks for that way.
    if (folder.isEmpty()) {
        errorLine(QStringLiteral("--snapshot needs the folder to write the images into"));
        return 1;
    }
    const QDir out(QDir(folder).absolutePath());
    if (!QDir().mkpath(out.path())) {
        errorLine(QStringLiteral("could not make the folder %1").arg(out.path()));
        return 1;
    }
    // The copy of the settings lives in our private folder, named for this process, so that
    // the copy a killed run left is found and cleared by the next one.
    const QString privateBase = PrivateFolder::path();
    if (privateBase.isEmpty()) {
        errorLine(QStringLiteral("no private folder for a copy of the settings"));
        return 1;
    }
    clearLeftovers(privateBase);
    const QTemporaryDir privateFolder(
        privateBase + QStringLiteral("/snapshot-%1-XXXXXX").arg(QCoreApplication::applicationPid()));
    if (!privateFolder.isValid()) {
        errorLine(QStringLiteral("no private folder for a copy of the settings: %1")
                      .arg(privateFolder.errorString()));
        return 1;
    }
    if (!copySettings(inputs.settingsFolder, privateFolder.path()))
        errorLine(QStringLiteral("could not copy the settings in %1; the images show what could be read")
                      .arg(inputs.settingsFolder));
    SystemClock systemClock;
    SnapshotPlatform platform(privateFolder.path(), inputs.clock ? *inputs.clock : systemClock,
                              inputs.readerLanguages.value_or(ReaderLanguages::current()));
    Look::readSettingsFrom(&platform.fake.store);
    const QFont appFont = QApplication::font();
    QApplication::setFont(Fonts::make(13, QFont::Normal));
    const auto print = [](const QString& path) {
        std::printf("%s\n", path.toLocal8Bit().constData());
        std::fflush(stdout);
    };
    int status = 0;
    {
        App app(platform.platform());
        status = writeAll(app, out, inputs.wrote ? inputs.wrote : print);
    }
    QApplication::setFont(appFont);
    Look::readSettingsFrom(nullptr);
    return status;
}

int Snapshot::main(int argc, char** argv, const QString& folder) {
    // Whatever the desktop, the images come out the same: no display, our own fonts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Standard output is the list of written files; Qt's own warnings stay out of both.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brisel"));
    Fonts::load();
    return run(folder, {});
}
