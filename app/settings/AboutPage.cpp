/*
 * Lays the page out once in the constructor and rewrites its changeable texts, buttons and switch
 * in refresh(). Button handlers never touch the rows' texts: they call the model, the live state,
 * the settings commands or the updater, and refresh() reads the outcome back from those objects.
 * Exporting and importing share transfer(), whose file dialog runs without blocking and reports
 * through signals. The pointer to that dialog doubles as the mark that one is open.
 */
#include "settings/AboutPage.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "base/Version.h"
#include "features/Updater.h"
#include "features/Updates.h"
#include "look/Logo.h"
#include "look/Look.h"
#include "model/BriselModel.h"
#include "model/LiveState.h"
#include "settings/Kit.h"
#include "settings/SettingsCommands.h"
#include "settings/Theme.h"

namespace {

// The logo, the name, the version and the one-line pitch on a glowing dark card.
class IdentityCard : public QWidget {
  public:
    IdentityCard() {
        setObjectName(QStringLiteral("identityCard"));
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(24, 24, 24, 24);
        outer->setSpacing(8);
        outer->setAlignment(Qt::AlignHCenter);
        // Kept as a member, unlike the other labels, because showLogo() swaps its picture later.
        logo_ = new QLabel(this);
        logo_->setObjectName(QStringLiteral("aboutLogo"));
        logo_->setFixedSize(96, 96);
        logo_->setAccessibleName(QStringLiteral("Brisel logo"));
        outer->addWidget(logo_, 0, Qt::AlignHCenter);
        auto* name = Kit::label(QStringLiteral("Brisel"), Kit::font(20, QFont::Bold), Qt::white, this);
        name->setAccessibleName(name->text());
        outer->addWidget(name, 0, Qt::AlignHCenter);
        // An empty version reads "Version dev" on the card.
        const QString version = Version::current();
        auto* line =
            Kit::label(QStringLiteral("Version ") + (version.isEmpty() ? QStringLiteral("dev") : version),
                       Kit::font(13, QFont::Normal), Theme::soft(), this);
        line->setObjectName(QStringLiteral("aboutVersion"));
        line->setAccessibleName(line->text());
        outer->addWidget(line, 0, Qt::AlignHCenter);
        auto* pitch =
            Kit::label(QStringLiteral("Select text anywhere and get the right actions by your pointer."),
                       Kit::font(13, QFont::Normal), QColor(196, 194, 204), this);
        // Wrapping needs the full width, so the pitch is added to the layout without an alignment
        // and centres its own text; the other labels are centred as widgets.
        pitch->setWordWrap(true);
        pitch->setAlignment(Qt::AlignHCenter);
        pitch->setAccessibleName(pitch->text());
        outer->addWidget(pitch);
        showLogo();
    }
    // Called by the constructor and again by each refresh() of the page, so the logo follows a
    // change between light and dark.
    void showLogo() {
        const bool light = Look::isLight();
        // Nothing is drawn again while the look stays the same. On the first call shown_ is empty,
        // so that one always draws.
        if (shown_ && *shown_ == light) return;
        shown_ = light;
        // The pixmap is asked for at 96 points with the screen's pixel ratio; the scaled contents
        // then fit it to the 96 by 96 label whatever its pixel size.
        logo_->setPixmap(
            Logo::pixmap(light ? Logo::Style::paper : Logo::Style::mono, 96, devicePixelRatioF()));
        logo_->setScaledContents(true);
    }

  protected:
    // Painted in layers inside a rounded clip: the dark ground, a purple glow from the top right
    // corner, then a pink one. The outline goes on last.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        const QPainterPath shape = Look::continuousRect(r, 20);
        p.setClipPath(shape);
        p.fillRect(r, QColor(19, 18, 23));
        QColor purple = Theme::purple();
        QRadialGradient corner(r.topRight(), 420);
        purple.setAlphaF(0.42f);
        corner.setColorAt(0, purple);
        // The outer stop is the same purple at zero alpha, so the glow fades out without shifting
        // its hue.
        purple.setAlphaF(0);
        corner.setColorAt(1, purple);
        p.fillRect(r, corner);
        // The pink glow is centred at 70% of the width and a tenth of the height above the top
        // edge, so only its lower part shows. On a card of 600 by 200 that is the point (420,
        // -20).
        QRadialGradient pink(QPointF(r.left() + 0.7 * r.width(), r.top() - 0.1 * r.height()), 300);
        pink.setColorAt(0, QColor(255, 79, 123, int(0.3 * 255)));
        pink.setColorAt(1, QColor(255, 79, 123, 0));
        p.fillRect(r, pink);
        // The clip ends before the outline is drawn, or it would trim the outline's smoothed
        // corners.
        p.setClipping(false);
        QColor edge = Theme::purple();
        edge.setAlphaF(0.28f);
        p.setPen(QPen(edge, 1));
        // A pen one unit wide covers half a unit on both sides of its path. The inset of 0.5
        // therefore keeps the whole line inside the widget.
        p.drawPath(Look::continuousRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 20));
    }

  private:
    QLabel* logo_;
    // The look the current picture was made for; empty until the first one is set.
    std::optional<bool> shown_;
};

// The accessible text can say more than the short title, such as "Export settings" for "Export…".
// The button has no parent yet: the caller has to place it in a row.
Kit::Pill* pill(const QString& title, const QString& name, const QString& accessible, Kit::PillKind kind) {
    auto* button = new Kit::Pill(title, kind);
    button->setObjectName(name);
    button->setAccessibleName(accessible);
    return button;
}

} // namespace

// Standing text of the updates row, used by refresh() when there is no update message. The parts
// are joined with + and not with arg(), so a percent sign in either value stays as it is.
QString AboutPage::updateLine(const QString& version, const QString& repo) {
    return QStringLiteral("Version ") + version + QStringLiteral(". New versions come from github.com/") +
           repo + QStringLiteral(" releases, and are installed only if signed with the same key.");
}

AboutPage::AboutPage(BriselModel& model, LiveState& live, SettingsCommands& commands, Updates* updates,
                     std::function<void()> showFirstRun, QWidget* parent)
    : SettingsPage(model, parent), live_(live), commands_(commands), updates_(updates),
      showFirstRun_(std::move(showFirstRun)) {
    // The handlers below capture m by reference. It is bound to the model and not to this local
    // name, so they keep working after the constructor returns, provided the model outlives the
    // page.
    BriselModel& m = model_;
    auto* cardRoom = new QWidget;
    auto* roomLayout = new QVBoxLayout(cardRoom);
    roomLayout->setContentsMargins(0, 6, 0, 0);
    roomLayout->addWidget(new IdentityCard);
    add(cardRoom);

    addHeading(QStringLiteral("Settings"));
    Kit::Card* card = addCard();
    transferText_ = new Kit::RowText(QStringLiteral("Move settings to another computer"));
    auto* transferRow = new Kit::Row(transferText_);
    auto* exportButton = pill(QStringLiteral("Export…"), QStringLiteral("exportSettings"),
                              QStringLiteral("Export settings"), Kit::PillKind::plain);
    auto* importButton = pill(QStringLiteral("Import…"), QStringLiteral("importSettings"),
                              QStringLiteral("Import settings"), Kit::PillKind::plain);
    transferRow->addTrailing(exportButton);
    transferRow->addTrailing(importButton);
    card->add(transferRow);
    // Both buttons share one path and differ only in the flag, which picks the dialog's mode and
    // the command that gets the file.
    connect(exportButton, &QAbstractButton::clicked, this, [this] { transfer(true); });
    connect(importButton, &QAbstractButton::clicked, this, [this] { transfer(false); });

    updatesText_ = new Kit::RowText(QStringLiteral("Updates"));
    auto* updatesRow = new Kit::Row(updatesText_);
    check_ = pill(QStringLiteral("Check now"), QStringLiteral("checkUpdates"),
                  QStringLiteral("Check for updates now"), Kit::PillKind::plain);
    install_ = pill(QStringLiteral("Install"), QStringLiteral("installUpdate"),
                    QStringLiteral("Install the update"), Kit::PillKind::go);
    updatesRow->addTrailing(check_);
    updatesRow->addTrailing(install_);
    card->add(updatesRow);
    connect(check_, &QAbstractButton::clicked, this, [this] {
        // The message is set before the check starts, so one that is set during the call is not
        // overwritten by "Checking…".
        live_.setUpdateMessage(QStringLiteral("Checking…"));
        if (updates_) updates_->checkForUpdate(false);
    });
    connect(install_, &QAbstractButton::clicked, this, [this] {
        if (updates_) updates_->installUpdate();
    });

    auto* dailyRow = new Kit::Row(new Kit::RowText(QStringLiteral("Check for updates every day")));
    // Kept so that refresh() can hide the whole row, label included, when there is no updater.
    dailyRow_ = dailyRow;
    autoUpdate_ = new Kit::Switch(QStringLiteral("Check for updates every day"));
    autoUpdate_->setObjectName(QStringLiteral("autoUpdate"));
    dailyRow->addTrailing(autoUpdate_);
    card->add(dailyRow);
    connect(autoUpdate_, &QAbstractButton::toggled, this, [&m](bool on) { m.setAutoUpdate(on); });

    auto* feedbackRow = new Kit::Row(
        new Kit::RowText(QStringLiteral("Report a bug or request a feature"),
                         QStringLiteral("Tell us what happened and what you would like instead.")));
    auto* feedback = pill(QStringLiteral("Send feedback"), QStringLiteral("sendFeedback"),
                          QStringLiteral("Send feedback"), Kit::PillKind::plain);
    feedbackRow->addTrailing(feedback);
    card->add(feedbackRow);
    // The form is opened by naming its page in the model; this page holds no link to it.
    connect(feedback, &QAbstractButton::clicked, this,
            [&m] { m.setSettingsPage(QStringLiteral("feedback")); });

    auto* welcomeRow =
        new Kit::Row(new Kit::RowText(QStringLiteral("Welcome screen"),
                                      QStringLiteral("The first-run steps: permission, Claude and a try.")));
    auto* again = pill(QStringLiteral("Show again"), QStringLiteral("showOnboarding"),
                       QStringLiteral("Show the welcome screen again"), Kit::PillKind::plain);
    welcomeRow->addTrailing(again);
    card->add(welcomeRow);
    connect(again, &QAbstractButton::clicked, this, [this] {
        // None in a window made alone.
        if (showFirstRun_) showFirstRun_();
    });
    finish();
}

// Starts an export or an import and returns while the dialog is still open. A second press in that
// time does nothing, because dialog_ stays set until the dialog is destroyed.
void AboutPage::transfer(bool exporting) {
    if (dialog_) return;
    // Not native and not modal to the loop: the page keeps drawing while the user picks.
    dialog_ = new QFileDialog(window(), exporting ? QStringLiteral("Export Settings")
                                                  : QStringLiteral("Import Settings"));
    // A folder that is not there would be taken for a file name: home stands in for it.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    dialog_->setDirectory(QFileInfo(documents).isDir() ? documents : QDir::homePath());
    dialog_->setObjectName(QStringLiteral("transferDialog"));
    dialog_->setOption(QFileDialog::DontUseNativeDialog);
    // The dialog deletes itself when it closes, picked or cancelled, and that leads to the
    // destroyed handler below.
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    dialog_->setNameFilter(QStringLiteral("Settings (*.plist)"));
    if (exporting) {
        dialog_->setAcceptMode(QFileDialog::AcceptSave);
        // Added when the typed name has no suffix: "backup" is saved as "backup.plist".
        dialog_->setDefaultSuffix(QStringLiteral("plist"));
        dialog_->selectFile(QStringLiteral("Brisel settings.plist"));
    } else {
        // An import has to name a file that exists, so the dialog does not accept a mistyped name.
        dialog_->setFileMode(QFileDialog::ExistingFile);
    }
    // The flag is captured by value, since transfer() has returned long before a file is picked.
    // With the page as context, the connection ends when the page goes.
    connect(dialog_, &QFileDialog::fileSelected, this, [this, exporting](const QString& path) {
        if (exporting)
            commands_.exportSettings(path);
        else
            commands_.importSettings(path);
    });
    // A cancelled dialog clears the last outcome.
    connect(dialog_, &QFileDialog::rejected, this, [this] { commands_.clearTransferMessage(); });
    // Without this the pointer would dangle after the dialog is gone, and the check at the top
    // would block every later transfer.
    connect(dialog_, &QObject::destroyed, this, [this] { dialog_ = nullptr; });
    // open() returns at once, so the signals have to be connected before it.
    dialog_->open();
}

// Can run any number of times: every value is read anew and nothing is added to the page.
void AboutPage::refresh() {
    const BriselModel& m = model_;
    // The outcome of the last transfer takes the place of the explanation until it is cleared.
    transferText_->setSubtitle(commands_.transferMessage().value_or(QStringLiteral(
        "Saves your actions, snippets, apps and choices to a file. Your API key stays in the keyring.")));
    const Updates* updates = updates_;
    // Every copy checks; a copy that cannot replace itself says how it is updated instead of
    // offering to.
    const bool pending = updates && live_.update().has_value();
    // pending is already false when there is no updater, so canInstall() is never called through a
    // null pointer.
    const bool installable = pending && updates->canInstall();
    if (pending && !installable)
        updatesText_->setSubtitle(QStringLiteral("Version %1 is available. %2")
                                      .arg(live_.update()->version, updates->howToUpdate()));
    else
        updatesText_->setSubtitle(
            live_.updateMessage().value_or(updateLine(Updater::currentVersion(), m.updateRepo())));
    // At most one of the two buttons shows. Without an updater both are hidden; with an update
    // that can be installed only Install is there; otherwise, also for an update this copy cannot
    // install, only Check now.
    check_->setHidden(!updates || installable);
    install_->setHidden(!installable);
    dailyRow_->setHidden(!updates);
    if (installable) {
        // installable implies that update() holds a value, so it can be read here without a test.
        // The text grows from "Install" to, say, "Install 1.3", and updateGeometry() tells the
        // layout to give the button its new width.
        install_->setText(QStringLiteral("Install ") + live_.update()->version);
        install_->setAccessibleName(install_->text());
        install_->updateGeometry();
    }
    autoUpdate_->setOn(m.autoUpdate());
    // The card is not kept as a member, so it is looked up by object name. The cast relies on that
    // name belonging to an IdentityCard alone.
    if (auto* card = findChild<QWidget*>(QStringLiteral("identityCard")))
        static_cast<IdentityCard*>(card)->showLogo();
}
