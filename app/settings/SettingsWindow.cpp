#include "settings/SettingsWindow.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "look/Look.h"
#include "model/BriselModel.h"
#include "model/LiveState.h"
#include "settings/AboutPage.h"
#include "settings/AppIndex.h"
#include "settings/AppearancePage.h"
#include "settings/AppsPage.h"
#include "settings/ClaudeCodePage.h"
#include "settings/ClaudePage.h"
#include "settings/ClipboardPage.h"
#include "settings/FeedbackPage.h"
#include "settings/GeneralPage.h"
#include "settings/Kit.h"
#include "settings/PermissionsPage.h"
#include "settings/SettingsCommands.h"
#include "settings/SettingsPage.h"
#include "settings/Sidebar.h"
#include "settings/StatsPage.h"
#include "settings/Theme.h"

namespace {

// The page panel: rounded, filled and outlined.
class Panel : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = Look::continuousRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18);
        p.fillPath(shape, Theme::panel());
        p.setPen(QPen(Theme::panelEdge(), 1));
        p.drawPath(shape);
    }
};

// A slim bar of the dark look: a rounded thumb and no arrows.
class PageScrollBar : public QScrollBar {
  public:
    explicit PageScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
        setObjectName(QStringLiteral("pageScrollBar"));
        setAccessibleName(QStringLiteral("Scroll the page"));
    }
    QSize sizeHint() const override { return {10, 100}; }
    static constexpr double kEnds = 8;

  protected:
    void paintEvent(QPaintEvent*) override {
        if (maximum() <= minimum()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double range = maximum() - minimum() + pageStep();
        const double length = std::max(24.0, (height() - 2 * kEnds) * pageStep() / range);
        // Clear of the panel's rounded corners at both ends.
        const double room = height() - 2 * kEnds;
        const double top = kEnds + (room - length) * (value() - minimum()) / double(maximum() - minimum());
        const QColor thumb = isSliderDown() ? Theme::soft() : Theme::label();
        p.setPen(Qt::NoPen);
        p.setBrush(thumb);
        p.drawRoundedRect(QRectF(2, top + 2, 6, length - 4), 3, 3);
    }
    void mousePressEvent(QMouseEvent* event) override {
        // Anywhere on the track drags the thumb there.
        const double range = maximum() - minimum();
        setSliderDown(true);
        setValue(minimum() + int(range * std::clamp(event->position().y() / height(), 0.0, 1.0)));
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!isSliderDown()) return;
        const double range = maximum() - minimum();
        setValue(minimum() + int(range * std::clamp(event->position().y() / height(), 0.0, 1.0)));
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        setSliderDown(false);
        update();
    }
};

} // namespace

SettingsWindow::SettingsWindow(Context context, std::function<void()> showFirstRun, QWidget* parent)
    : QWidget(parent, Qt::Window), c_(std::move(context)), showFirstRun_(std::move(showFirstRun)),
      apps_(std::make_unique<AppIndex>()) {
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(QStringLiteral("Brisel Settings"));
    setAccessibleName(windowTitle());
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(880, 600);
    setPalette(Kit::darkPalette());
    setAutoFillBackground(true);
    setFont(Kit::font(13, QFont::Normal));
    // Nothing starts focused: the window itself holds the focus until the user tabs.
    setFocusPolicy(Qt::StrongFocus);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    sidebar_ = new Sidebar(c_.model, c_.commands, this);
    layout->addWidget(sidebar_);

    auto* panelRoom = new QWidget(this);
    auto* roomLayout = new QVBoxLayout(panelRoom);
    roomLayout->setContentsMargins(0, 10, 10, 10);
    panel_ = new Panel(panelRoom);
    panel_->setObjectName(QStringLiteral("pagePanel"));
    roomLayout->addWidget(panel_);
    auto* panelLayout = new QVBoxLayout(panel_);
    // Inside the 1-point edge; the scroll area is clipped to the panel's rounding (resizeEvent),
    // so a scrolled page slides under the rounded top rather than a flat cut.
    panelLayout->setContentsMargins(1, 1, 1, 1);
    // Made before the scroll area though shown below it: among the window's children the
    // page's own notes come after it.
    saveProblem_ = new Kit::Note(QString(), true, panel_);
    scroll_ = new QScrollArea(panel_);
    scroll_->setObjectName(QStringLiteral("pageScroll"));
    scroll_->setAccessibleName(QStringLiteral("Page"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setAutoFillBackground(false);
    panelLayout->addWidget(scroll_);
    // Under the page, whatever is scrolled: why the last change did not reach the file.
    saveProblem_->setObjectName(QStringLiteral("saveProblem"));
    saveProblem_->layout()->setContentsMargins(27, 8, 27, 12);
    saveProblem_->hide();
    panelLayout->addWidget(saveProblem_);
    scroll_->setVerticalScrollBar(new PageScrollBar(scroll_));
    scroll_->installEventFilter(this);
    layout->addWidget(panelRoom, 1);

    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* close = new QShortcut(keys, this);
        close->setContext(Qt::WindowShortcut);
        connect(close, &QShortcut::activated, this, &QWidget::close);
    }

    const auto redraw = [this] {
        if (isVisible()) refresh();
    };
    connect(&c_.model, &BriselModel::updated, this, redraw);
    connect(&c_.live, &LiveState::updated, this, redraw);
    refresh();
    Kit::pinStyle(this);
}

SettingsWindow::~SettingsWindow() {
    scroll_->takeWidget();
    for (auto& [id, page] : pages_)
        delete page;
}

QString SettingsWindow::pageFor(const QString& settingsPage) {
    return Sidebar::item(settingsPage) ? settingsPage : QStringLiteral("general");
}

SettingsPage* SettingsWindow::page(const QString& id) const {
    const auto it = pages_.find(id);
    return it == pages_.end() ? nullptr : it->second;
}

SettingsPage* SettingsWindow::build(const QString& id) {
    // `pageFor` gives only the pages below; anything else is the General page.
    SettingsPage* made = nullptr;
    if (id == QLatin1String("stats"))
        made = new StatsPage(c_.model, c_.desktop.clock);
    else if (id == QLatin1String("clipboard"))
        made = new ClipboardPage(c_.model, c_.live, c_.commands);
    else if (id == QLatin1String("apps"))
        made = new AppsPage(c_.model, *apps_, c_.desktop.workspace);
    else if (id == QLatin1String("code"))
        made = new ClaudeCodePage(
            c_.model, c_.live, c_.commands,
            {c_.desktop.hooks, c_.desktop.clock, c_.desktop.applications, c_.desktop.processRuns});
    else if (id == QLatin1String("ai"))
        made = new ClaudePage(c_.model, c_.live, c_.commands, *apps_, c_.desktop.claude);
    else if (id == QLatin1String("about"))
        made = new AboutPage(c_.model, c_.live, c_.commands, c_.updates, showFirstRun_);
    else if (id == QLatin1String("appearance"))
        made = new AppearancePage(c_.model, c_.bar);
    else if (id == QLatin1String("feedback"))
        made = new FeedbackPage(c_.model, c_.feedbackForm);
    else if (id == QLatin1String("permissions"))
        made = new PermissionsPage(c_.model, c_.commands, c_.desktop.accessibilityBus,
                                   c_.desktop.accessibility, c_.desktop.notifier);
    else
        made = new GeneralPage(c_.model, c_.live, c_.commands, this);
    made->setObjectName(QStringLiteral("page-") + id);
    made->setAutoFillBackground(false);
    Kit::pinStyle(made);
    return made;
}

void SettingsWindow::showPage(const QString& id) {
    if (id == current_) return;
    // A recording goes on across pages: only a key, Escape or closing the window ends it.
    if (QWidget* old = scroll_->takeWidget()) {
        old->hide();
        old->setParent(this);
        old->hide();
    }
    SettingsPage*& slot = pages_[id];
    if (!slot) slot = build(id);
    slot->refresh();
    scroll_->setWidget(slot);
    // setWidget turns the page's background filling on: the panel's colour shows through.
    slot->setAutoFillBackground(false);
    slot->show();
    scroll_->verticalScrollBar()->setValue(0);
    current_ = id;
}

void SettingsWindow::refresh() {
    sidebar_->refresh();
    const std::optional<QString>& problem = c_.model.saveProblem();
    if (problem) saveProblem_->setText(*problem);
    saveProblem_->setVisible(problem.has_value());
    const QString id = pageFor(c_.model.settingsPage());
    if (id != current_)
        showPage(id);
    else if (SettingsPage* shown = page(current_))
        shown->refresh();
}

void SettingsWindow::endRecording() {
    if (c_.model.recordingShortcut()) c_.commands.stopRecordingShortcut();
}

void SettingsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    // The window itself holds the focus, so activating it focuses no control.
    setFocus(Qt::OtherFocusReason);
    apps_->refresh();
    refresh();
    c_.commands.checkClaude();
}

bool SettingsWindow::focusNextPrevChild(bool next) {
    tabbed_ = true;
    return QWidget::focusNextPrevChild(next);
}

void SettingsWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    tabbed_ = false;
    if (!event->spontaneous()) endRecording();
}

void SettingsWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) return;
    // Another window in front: its keys are not for the recorder.
    if (!isActiveWindow()) {
        endRecording();
        return;
    }
    // Activation focuses the first control; until the user tabs, the window keeps it.
    if (!tabbed_ && focusWidget() != this) setFocus(Qt::ActiveWindowFocusReason);
}

bool SettingsWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_ && event->type() == QEvent::Resize) {
        // The panel's rounded shape less its 1-point edge, in the scroll area's coordinates.
        const QPainterPath shape = Look::continuousRect(QRectF(scroll_->rect()), 17);
        scroll_->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsWindow::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Theme::window());
}
