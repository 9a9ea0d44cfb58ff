#include "shell/BriselApp.h"
#include "settings/BusReading.h"
#include "settings/SettingsCommands.h"

#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QSystemTrayIcon>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "bar/BarController.h"
#include "claude/HookProtocol.h"
#include "claude/HookServer.h"
#include "desktop/Accessibility.h"
#include "desktop/Applications.h"
#include "desktop/Clipboard.h"
#include "desktop/DisplayCheck.h"
#include "desktop/FloatingPanel.h"
#include "desktop/x11/X11TrayHost.h"
#include "look/IconStyle.h"
#include "look/Logo.h"
#include "look/Look.h"
#include "model/BriselModel.h"
#include "model/LiveState.h"
#include "shell/App.h"
#include "shell/Instance.h"
#include "shell/LinuxServices.h"
#include "shell/Windows.h"

namespace {

// The self-pipe: the handler only writes the signal's number, the event loop does the rest.
int signalPipe[2] = {-1, -1};

void onSignal(int number) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

void line(const char* text) {
    std::fprintf(stderr, "%s\n", text);
}

// Qt's xcb platform aborts without a display; look first and say so plainly.
bool displayOpens() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb")) return true;
    return DisplayCheck::opens();
}

} // namespace

int BriselApp::main(int argc, char** argv) {
    if (!displayOpens()) {
        line(qEnvironmentVariableIsEmpty("DISPLAY")
                 ? "Brisel: no X11 display (DISPLAY is not set); start it inside an X11 desktop session."
                 : "Brisel: cannot open the X11 display named by DISPLAY.");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brisel"));
    QApplication::setDesktopFileName(QStringLiteral("brisel"));
    // A tray application: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    // Before any hot key is grabbed: a second launch only asks the first for its settings.
    const auto failed = [](const QString& why) {
        std::fprintf(stderr, "Brisel: %s\n", qPrintable(why));
        return 1;
    };
    const auto folder = Instance::privateFolder();
    if (!folder) return failed(folder.error());
    // Said through the log once it is there, so that it reaches the log file too.
    const auto noteOnly = [&] {
        if (!folder->note.isEmpty()) std::fprintf(stderr, "Brisel: %s\n", qPrintable(folder->note));
    };
    auto claimed = Instance::claim(folder->path);
    if (!claimed) {
        noteOnly();
        return failed(claimed.error());
    }
    if (!claimed.value()) {
        noteOnly();
        line("Brisel is already running: asked it to open its settings window.");
        return 0;
    }

    auto linux = LinuxServices::open();
    if (!linux) {
        noteOnly();
        return failed(linux.error());
    }
    linux.value()->hookServer().setFolder(folder->path);
    if (!folder->note.isEmpty())
        linux.value()->platform().log->warning(QStringLiteral("Brisel: ") + folder->note);
    int status = 0;
    {
        BriselApp brisel(std::move(linux).value(), std::move(claimed).value());
        brisel.start();
        status = QApplication::exec();
    }
    return status;
}

BriselApp::BriselApp(std::unique_ptr<LinuxServices> linux, std::unique_ptr<Instance> instance)
    : instance_(std::move(instance)) {
    Look::readSettingsFrom(&linux->settings());
    app_ = std::make_unique<App>(std::move(linux), this);
    model_ = &app_->model();
    windows_ = std::make_unique<Windows>(Windows::contextOf(*app_));
    bus_ = new BusReading(
        *app_->platform().accessibilityBus, [this](auto) { rebuildMenu(); }, this);
    connect(instance_.get(), &Instance::settingsAsked, this, [this] {
        app_->platform().log->line(QStringLiteral("Brisel: another launch asked for the settings window."));
        windows_->openSettings();
    });

    menu_ = std::make_unique<QMenu>();
    menu_->setAccessibleName(QStringLiteral("Brisel"));
    rebuildMenu();
    // The bus may be switched by anyone at any time: asked again each time the menu opens,
    // and the open menu shows the answer.
    connect(menu_.get(), &QMenu::aboutToShow, this, [this] { bus_->read(); });
    app_->platform().accessibilityBus->onSwitch(this, [this] { bus_->read(); });
    menu_->installEventFilter(this);
    panelCheck_.setSingleShot(true);
    connect(&panelCheck_, &QTimer::timeout, this, &BriselApp::readPanel);
    if (QGuiApplication::platformName().startsWith(QLatin1String("xcb"))) trayHost_ = X11TrayHost::open();
    dock();
    if (!tray_)
        app_->platform().log->line(QStringLiteral(
            "Brisel: no system tray on this desktop yet; start Brisel again to open its settings."));
    if (trayHost_)
        // At login the panel often comes up after the programs started with the session.
        connect(trayHost_.get(), &TrayHost::changed, this, [this] {
            if (!tray_) {
                dock();
                if (tray_)
                    app_->platform().log->line(
                        QStringLiteral("Brisel: a system tray came up; docked in it."));
            }
            followPanel();
        });
    // Once the tray's window has an icon of its own.
    set(IconStyle::current());
    pauseEnd_.setSingleShot(true);
    connect(&pauseEnd_, &QTimer::timeout, this, &BriselApp::rebuildMenu);
    // Once per event-loop turn that changed the model or the live state.
    connect(model_, &BriselModel::updated, this, &BriselApp::rebuildMenu);
    connect(&app_->live(), &LiveState::updated, this, &BriselApp::rebuildMenu);
    watchSignals();
}

BriselApp::~BriselApp() {
    // The tray and the menu go before the model whose values they show.
    delete tray_;
    menu_.reset();
    windows_.reset();
    model_ = nullptr;
    app_.reset();
    if (signals_) {
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }
}

void BriselApp::set(Style style) {
    QApplication::setWindowIcon(Logo::icon(style));
}

void BriselApp::dock() {
    if (tray_) return;
    // Made only once a tray runs: Qt chooses between a StatusNotifierItem and an XEmbed icon
    // when the first icon is made and keeps that choice for the run.
    if (!(trayHost_ ? trayHost_->present() : QSystemTrayIcon::isSystemTrayAvailable())) return;
    ink_ = inkNow();
    tray_ = new QSystemTrayIcon(Logo::trayIcon(ink_), this);
    tray_->setToolTip(QStringLiteral("Brisel"));
    tray_->setContextMenu(menu_.get());
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) menu_->popup(QCursor::pos());
    });
    tray_->show();
    // Every window shown is looked at: the tray's may come later than this, and again.
    qApp->installEventFilter(this);
    keepOwnIcon();
}

void BriselApp::keepOwnIcon() {
    // The tray host shows what the tray's window draws, never that window's icon.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->inherits("QSystemTrayIconSys") && window != trayWindow_) {
            window->setWindowIcon(FloatingPanel::unseenIcon());
            trayWindow_ = window;
            // Another panel behind it, perhaps of another colour: read anew once it shows.
            panel_.reset();
            followPanel();
        }
}

bool BriselApp::lightPalette() {
    // The desktop theme's colours stand for its panel's where nothing better is known.
    return QGuiApplication::palette().color(QPalette::Window).lightness() >= 128;
}

QColor BriselApp::inkNow() const {
    return Logo::trayInk(trayHost_ ? trayHost_->foreground() : std::nullopt, panel_, lightPalette());
}

void BriselApp::followPanel() {
    if (!tray_) return;
    const QColor ink = inkNow();
    if (ink == ink_) return;
    ink_ = ink;
    tray_->setIcon(Logo::trayIcon(ink));
}

void BriselApp::readPanel() {
    if (!tray_ || !trayWindow_ || !trayWindow_->isVisible()) return;
    const QRect at = tray_->geometry();
    QScreen* screen = at.isEmpty() ? nullptr : QGuiApplication::screenAt(at.center());
    if (!screen) return;
    // What the tray shows around the glyph: the pixels the icon, drawn as Qt draws it, leaves
    // clear (the embedding window's background, or what the tray painted behind it).
    const QPoint origin = at.topLeft() - screen->geometry().topLeft();
    const QImage shot = screen->grabWindow(0, origin.x(), origin.y(), at.width(), at.height()).toImage();
    QImage glyph(shot.size(), QImage::Format_ARGB32_Premultiplied);
    glyph.fill(Qt::transparent);
    {
        QPainter p(&glyph);
        tray_->icon().paint(&p, glyph.rect());
    }
    const std::optional<QColor> panel = Logo::panelBehind(shot, glyph);
    if (!panel) return;
    panel_ = panel;
    followPanel();
}

bool BriselApp::eventFilter(QObject* watched, QEvent* event) {
    // The desktop switched between light and dark: the glyph follows.
    if (watched == menu_.get() && event->type() == QEvent::PaletteChange) followPanel();
    // A new tray window (a tray came up or restarted).
    if (event->type() == QEvent::Show && watched != trayWindow_ && watched->isWidgetType() &&
        watched->inherits("QSystemTrayIconSys"))
        keepOwnIcon();
    // Drawn again (docked, exposed, a new glyph): the panel behind it is read once it shows.
    if (watched == trayWindow_ && event->type() == QEvent::Paint) panelCheck_.start(150);
    return QObject::eventFilter(watched, event);
}

BriselModel& BriselApp::model() {
    return *model_;
}

void BriselApp::start() {
    app_->start();
    takeBusName();
    if (!model_->onboarded()) windows_->showOnboarding();
    bus_->read();
}

void BriselApp::takeBusName() {
    // The desktop's name for the application (its AppStream id); asked without waiting, and
    // without queueing behind or replacing another owner. Nothing else depends on it.
    QDBusMessage request = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("RequestName"));
    constexpr uint kDoNotQueue = 4;
    constexpr uint kPrimaryOwner = 1;
    request << QString::fromLatin1(HookProtocol::kService) << kDoNotQueue;
    auto* pending = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(request), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<uint> reply = *call;
        if (!reply.isValid() || reply.value() != kPrimaryOwner)
            app_->platform().log->line(QStringLiteral("Brisel: the session bus name %1 is not ours (%2).")
                                           .arg(QString::fromLatin1(HookProtocol::kService),
                                                reply.isValid() ? QStringLiteral("another program holds it")
                                                                : reply.error().message()));
        call->deleteLater();
    });
}

QCoro::Task<> BriselApp::turnBusOn() {
    const QPointer<BriselApp> self(this);
    if (const Outcome turned = co_await bus_->turnOn(); !turned && self)
        app_->platform().log->warning(QStringLiteral("Brisel: ") + turned.error());
}

void BriselApp::quit(const QString& why) {
    if (quitting_) return;
    quitting_ = true;
    app_->platform().log->line(QStringLiteral("Brisel: quitting (%1)").arg(why));
    const Clipboard* clipboard = borrowingClipboard();
    if (clipboard && clipboard->busy())
        app_->platform().log->line(QStringLiteral("Brisel: quitting once the clipboard is given back."));
    afterBorrow(clipboard, kClipboardWait, this, [] { QCoreApplication::quit(); });
}

void BriselApp::afterBorrow(const Clipboard* clipboard, std::chrono::milliseconds limit, QObject* context,
                            std::function<void()> done) {
    if (!clipboard || !clipboard->busy()) {
        done();
        return;
    }
    // Whichever comes first; the other finds `fired` set.
    auto fired = std::make_shared<bool>(false);
    auto once = [fired, done] {
        if (*fired) return;
        *fired = true;
        done();
    };
    QObject::connect(clipboard, &Clipboard::released, context, [clipboard, once] {
        if (!clipboard->busy()) once();
    });
    QTimer::singleShot(limit, context, once);
}

const Clipboard* BriselApp::borrowingClipboard() const {
    return model_ ? app_->platform().clipboard : nullptr;
}

TrayMenu::Input BriselApp::menuInput() const {
    TrayMenu::Input in;
    in.trusted = app_->live().trusted();
    in.busOff = bus_->state() == AccessibilityBus::State::off;
    in.automatic = model_->automatic();
    in.pausedUntil = app_->live().pausedUntil();
    in.now = app_->platform().clock->now();
    in.sessions = model_->sessions();
    in.hookStatus = app_->live().hookStatus();
    return in;
}

void BriselApp::rebuildMenu() {
    const TrayMenu::Input in = menuInput();
    TrayMenu::fill(*menu_, TrayMenu::items(in), [this](const TrayMenu::Item& item) { choose(item); });
    // Runs only while paused, so that the menu offers the pause again when it ends.
    if (in.pausedUntil && *in.pausedUntil > in.now)
        pauseEnd_.start(std::chrono::duration_cast<std::chrono::milliseconds>(*in.pausedUntil - in.now) +
                        std::chrono::milliseconds(50));
    else
        pauseEnd_.stop();
}

void BriselApp::choose(const TrayMenu::Item& item) {
    using TrayMenu::Command;
    switch (item.command) {
    case Command::none:
        return;
    case Command::grantAccess:
    case Command::turnOnAccessibility:
        turnBusOn();
        return;
    case Command::toggleAutomatic:
        model_->setAutomatic(!model_->automatic());
        return;
    case Command::resume:
        app_->live().setPausedUntil(std::nullopt);
        return;
    case Command::pause:
        app_->live().setPausedUntil(app_->platform().clock->now() + std::chrono::seconds(3600));
        app_->bar().hide();
        return;
    case Command::session:
        if (item.appPID) app_->platform().applications->activate(*item.appPID);
        return;
    case Command::updateHooks:
        app_->settingsCommands().installHooks();
        return;
    case Command::settings:
        windows_->openSettings();
        return;
    case Command::quit:
        quit(QStringLiteral("Quit Brisel in the menu"));
        return;
    }
}

void BriselApp::watchSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) {
        app_->platform().log->line(QStringLiteral("Brisel: cannot watch for quit signals."));
        return;
    }
    signals_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(signals_, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0, last = 0;
        while (::read(signalPipe[0], &byte, 1) == 1)
            last = byte;
        quit(last == SIGINT   ? QStringLiteral("SIGINT")
             : last == SIGHUP ? QStringLiteral("SIGHUP")
                              : QStringLiteral("SIGTERM"));
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        sigaction(number, &action, nullptr);
}
