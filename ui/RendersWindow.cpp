/*
 * Keeps one RenderRow for each render, found by its id, and passes the watcher's calls on to that
 * row. After each of these calls the overall progress is worked out afresh from the rows' own
 * states, so no separate count of running renders can get out of step. renderStarted() has to come
 * first for an id, since the later calls change no row for an id they do not find. The clock timer
 * starts with a running render and is stopped by showOverallProgress() when none runs.
 */
#include "ui/RendersWindow.h"

#include <algorithm>

#include <QCheckBox>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QVBoxLayout>

#include "ui/RenderRow.h"
#include "ui/TaskbarProgress.h"

namespace torvek {
namespace {

const QString kOpenSetting = QStringLiteral("view/openRenders");

}  // namespace

RendersWindow::RendersWindow(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Window), taskbar_(std::make_unique<TaskbarProgress>(mainWindow)) {
    setObjectName(QStringLiteral("rendersWindow"));
    setWindowTitle(tr("Renders"));
    resize(520, 360);

    auto* list = new QWidget;
    rows_ = new QVBoxLayout(list);
    none_ = new QLabel(tr("No render was started in this session."), list);
    none_->setObjectName(QStringLiteral("noRenders"));
    rows_->addWidget(none_);
    // The stretch stays last and takes up the spare height, so that a few rows sit together at the
    // top; renderStarted() inserts above it.
    rows_->addStretch();
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("renderList"));
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);

    opensByItself_ = new QCheckBox(tr("Open this window when a &render starts"), this);
    opensByItself_->setObjectName(QStringLiteral("openRendersBox"));
    // Set before the connection is made, so that restoring the choice does not write it back to
    // the settings. Without a kept value the window opens by itself.
    opensByItself_->setChecked(QSettings().value(kOpenSetting, true).toBool());
    connect(opensByItself_, &QCheckBox::toggled, this,
            [](bool on) { QSettings().setValue(kOpenSetting, on); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addWidget(opensByItself_);

    clockTimer_.setObjectName(QStringLiteral("renderClockTimer"));
    clockTimer_.setInterval(1000);
    connect(&clockTimer_, &QTimer::timeout, this, &RendersWindow::tick);
}

RendersWindow::~RendersWindow() = default;

void RendersWindow::showWindow() {
    // renderStarted() may have left this attribute on, and show() would then not give the window
    // the focus.
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    placeBesideTheMainWindow();
    show();
    raise();
    activateWindow();
}

void RendersWindow::renderStarted(const RenderStart& render) {
    none_->hide();
    // The row belongs to the list widget, which deletes it; byId_ only points to it. Rows stay
    // after their render has ended.
    auto* added = new RenderRow(render, rows_->parentWidget());
    rows_->insertWidget(0, added);
    byId_[render.id] = added;
    // A row can begin in a state other than Running and then needs no clock. This comes before
    // showOverallProgress(), which stops the timer again if no row runs.
    if (added->state() == RenderRow::State::Running) clockTimer_.start();
    showOverallProgress();
    if (!isVisible() && opensByItself_->isChecked()) {
        // The user goes on working in the main window.
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        placeBesideTheMainWindow();
        show();
    }
}

// The first time, beside the main window where the screen has room, so
// that it covers none of the design's controls; later where the user put it.
void RendersWindow::placeBesideTheMainWindow() {
    // move() sets WA_Moved too, so the placing below happens once and later calls leave the window
    // where it is.
    if (testAttribute(Qt::WA_Moved) || !parentWidget()) return;
    const QRect main = parentWidget()->window()->frameGeometry();
    const QScreen* screen = parentWidget()->window()->screen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    QPoint place = main.topRight() + QPoint(8, 0);
    // With a main window ending at x 1500, a screen from 0 to 1919 and a width of 520, 1508 + 520
    // passes the edge, so x becomes 1919 - 520 = 1399. The max keeps the left edge on the screen
    // when the window is wider than the room.
    if (room.isValid() && place.x() + width() > room.right())
        place.setX(std::max(room.left(), room.right() - width()));
    move(place);
}

void RendersWindow::renderProgressed(int id, const RenderProgress& progress) {
    if (RenderRow* found = row(id)) found->progressed(progress);
    showOverallProgress();
}

void RendersWindow::renderPlaced(int id, std::shared_ptr<const PlacedPicture> picture) {
    if (RenderRow* found = row(id)) found->placed(std::move(picture));
    showOverallProgress();
}

void RendersWindow::renderEnded(int id, const RenderEnd& end) {
    if (RenderRow* found = row(id)) found->ended(end);
    showOverallProgress();
}

RenderRow* RendersWindow::row(int id) const {
    const auto found = byId_.find(id);
    return found == byId_.end() ? nullptr : found->second;
}

void RendersWindow::tick() {
    for (const auto& [id, shown] : byId_) shown->showTimes();
}

// The taskbar shows the running renders together: how much of all the
// pixels they count is done; busy while one of them counts none yet.
void RendersWindow::showOverallProgress() {
    int running = 0;
    bool uncounted = false;
    double done = 0;
    for (const auto& [id, shown] : byId_) {
        if (shown->state() != RenderRow::State::Running) continue;
        ++running;
        const double fraction = shown->fraction();
        if (fraction < 0)
            uncounted = true;
        else
            done += fraction;
    }
    if (running == 0) {
        clockTimer_.stop();
        taskbar_->hide();
    } else {
        // Each running render weighs the same, whatever its size: 0.5 and 0.25 give 0.75 / 2 =
        // 0.375. running is at least 1 here, so the division is defined.
        taskbar_->show(uncounted ? -1.0 : done / running);
    }
}

}  // namespace torvek
