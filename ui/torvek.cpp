#include "ui/torvek.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFontInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <span>
#include <string_view>
#include <utility>

#include "commands/Commands.h"
#include "commands/DesignFromScene.h"
#include "commands/RenderReport.h"
#include "scene/ChoiceLists.h"
#include "ui/AboutBox.h"
#include "ui/AccessibleNames.h"
#include "ui/DesignOnControls.h"
#include "ui/FileDrop.h"
#include "ui/LivePreview.h"
#include "ui/PlatformLimits.h"
#include "ui/RecentScenes.h"
#include "ui/RenderSettingsDialog.h"
#include "ui/RendersWindow.h"
#include "ui/SceneEditorLook.h"

namespace torvek {
namespace {

// The layout is laid out in twips; 15 twips make one device-independent
// pixel.
constexpr int px(int twips) { return (twips + 7) / 15; }

QRect twips(int left, int top, int width, int height) {
    return {px(left), px(top), px(width), px(height)};
}

template <class Widget>
Widget* place(Widget* widget, const char* name, const QRect& geometry) {
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

QGroupBox* makeFrame(QWidget* parent, const char* name, const QRect& geometry) {
    auto* frame = place(new QGroupBox(parent), name, geometry);
    frame->setFocusPolicy(Qt::NoFocus);
    return frame;
}

// A translated text may be wider than the place laid out for the English
// one: its control then grows to the right to show it whole, and so does a
// frame around it. English keeps the layout as it is.
void fitTranslation(QWidget* control, const char* english) {
    const QString text = control->property("text").toString();
    if (text == QLatin1String(english)) return;
    const int width = control->sizeHint().width();
    if (width <= control->width()) return;
    control->resize(width, control->height());
    // The frame keeps as much room on the right as it has on the left.
    auto* frame = qobject_cast<QGroupBox*>(control->parentWidget());
    if (!frame) return;
    const int needed = control->geometry().right() + 1 + frame->childrenRect().left();
    if (needed > frame->width()) frame->resize(needed, frame->height());
}

// The controls' texts are English in the code, and torvek::tr gives them in
// the user's language.
QLabel* makeLabel(QWidget* parent, const char* name, const char* english, const QRect& geometry) {
    auto* label = place(new QLabel(torvek::tr(english), parent), name, geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    fitTranslation(label, english);
    return label;
}

// An option button that stays a tab stop of its own. Qt would take the Tab
// stop from the other buttons of the group whenever one gets the focus.
class OptionButton : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    void focusInEvent(QFocusEvent* event) override { QWidget::focusInEvent(event); }
};

QRadioButton* makeOption(QWidget* parent, const char* name, const char* english,
                         const QRect& geometry) {
    QRadioButton* option = place(new OptionButton(torvek::tr(english), parent), name, geometry);
    fitTranslation(option, english);
    return option;
}

// The two buttons of a frame form one exclusive group. Qt's own grouping by
// parent would also take in the buttons of a frame inside the frame.
void groupOptions(QWidget* frame, QRadioButton* first, QRadioButton* second) {
    auto* group = new QButtonGroup(frame);
    group->addButton(first);
    group->addButton(second);
}

// An editable drop-down list whose text is exactly what the user typed or
// picked: no completion, no case folding on Enter, and the list never grows.
QComboBox* makeCombo(QWidget* parent, const char* name, const char* text, const QRect& geometry) {
    auto* box = place(new QComboBox(parent), name, geometry);
    box->setEditable(true);
    box->setCompleter(nullptr);
    box->setDuplicatesEnabled(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setEditText(QLatin1String(text));
    return box;
}

// Minimum at the top; the value changes on arrow and trough clicks and when
// a dragged thumb is let go, not while it moves.
QScrollBar* makeScrollBar(QWidget* parent, const char* name, int maximum, const QRect& geometry) {
    auto* bar = place(new QScrollBar(Qt::Vertical, parent), name, geometry);
    bar->setRange(0, maximum);
    bar->setSingleStep(1);
    bar->setPageStep(1);
    bar->setTracking(false);
    bar->setFocusPolicy(Qt::StrongFocus);
    return bar;
}

// Appends the names to the list and keeps the text the box showed.
void fillList(QComboBox* box, std::span<const std::string_view> names) {
    const QString text = box->currentText();
    QStringList items;
    items.reserve(static_cast<qsizetype>(names.size()));
    for (std::string_view name : names) {
        items.append(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    }
    box->addItems(items);
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

// The layout is measured for "MS Sans Serif" at 8 points. Where the system
// has no such font its sans-serif stands in, narrowed to about the same
// widths, so that no caption is cut off.
constexpr int kNarrowed = 84;  // percent of the normal width

QFont windowFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    if (QFontInfo(font).family() != font.family()) font.setStretch(kNarrowed);
    return font;
}

QFont editorFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.5);
    // Set explicitly, or the window's narrowed stand-in would be inherited
    // when the editor draws, while it measures its words unnarrowed: the
    // words would drift apart.
    font.setStretch(QFont::Unstretched);
    return font;
}

}  // namespace

torvek::torvek(HostFactory makeHost, QWidget* parent)
    : torvek(std::move(makeHost), nullptr, parent) {}

torvek::torvek(HostFactory makeHost, std::unique_ptr<PreviewRenderer> previewRenderer,
               QWidget* parent)
    : QMainWindow(parent) {
    buildWindow();
    buildMenus();
    buildDesignFrame();
    buildEditor();
    chainTabOrder();
    setAccessibleNames({.singleBlade = singleBlade_,
                        .doubleBlade = doubleBlade_,
                        .bladeTextureBox = bladeTextureBox_,
                        .haftLength = haftLength_,
                        .haftWholeBar = haftWholeBar_,
                        .haftTenthsBar = haftTenthsBar_,
                        .haftTextureBox = haftTextureBox_,
                        .sceneEditor = sceneEditor_,
                        .backColourBox = backColourBox_,
                        .pictureButton = pictureButton_,
                        .gemTextureBox = gemTextureBox_,
                        .gemFrame = gemFrame_,
                        .gemYes = gemYes_,
                        .gemNo = gemNo_,
                        .bladeTypeLabel = bladeTypeLabel_,
                        .bladeTextureLabel = bladeTextureLabel_,
                        .gemLabel = gemLabel_,
                        .backColourLabel = backColourLabel_,
                        .haftTextureLabel = haftTextureLabel_,
                        .haftLengthLabel = haftLengthLabel_});
    rendersWindow_ = new RendersWindow(this);
    host_ = makeHost(
        HostControls{sceneEditor_, pictureButton_, this,
                     [this](const RenderFailure& failure) { reportRenderFailure(*host_, failure); },
                     rendersWindow_});
    Q_ASSERT(host_);
    wireEvents();
    loadWindow();
    preview_ = std::make_unique<LivePreview>(
        pictureButton_, livePreviewAction_, *host_, std::move(previewRenderer),
        [this] { return readDesign(); }, this);
    wirePreview();
}

torvek::~torvek() = default;

void torvek::endLivePreview() { preview_.reset(); }

void torvek::buildWindow() {
    setObjectName(QStringLiteral("torvek"));
    setWindowTitle(tr("Torvek"));
    setFont(windowFont());
    // A fixed dialog border with the close box and the system menu only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    client_ = new QWidget(this);
    client_->setFixedSize(px(6375), px(6330));
    setCentralWidget(client_);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// Each entry's status tip says what it does; screen readers read it as the
// entry's description.
QAction* describe(QAction* entry, const char* name, const QString& description) {
    entry->setObjectName(QLatin1String(name));
    entry->setStatusTip(description);
    return entry;
}

void torvek::buildMenus() {
    fileMenu_ = menuBar()->addMenu(tr("&File"));
    fileMenu_->setObjectName(QStringLiteral("fileMenu"));
    newAction_ = describe(fileMenu_->addAction(tr("&New")), "newAction",
                          tr("Starts a new design: the controls as at the start and an empty "
                             "scene"));
    newAction_->setShortcut(QKeySequence::New);
    openAction_ = fileMenu_->addAction(tr("&Open"));
    openAction_->setShortcut(QKeySequence::Open);
    openAction_->setObjectName(QStringLiteral("openAction"));
    recentMenu_ = fileMenu_->addMenu(tr("Open &Recent"));
    recentMenu_->setObjectName(QStringLiteral("recentMenu"));
    recentMenu_->menuAction()->setObjectName(QStringLiteral("recentAction"));
    recentMenu_->menuAction()->setStatusTip(tr("Opens one of the last scenes opened or saved"));
    saveAction_ = fileMenu_->addAction(tr("&Save"));
    saveAction_->setShortcut(QKeySequence::Save);
    saveAction_->setObjectName(QStringLiteral("saveAction"));
    designFromSceneAction_ =
        describe(fileMenu_->addAction(tr("&Design from Scene")), "designFromSceneAction",
                 tr("Puts the design of the scene in the editor on the controls, when Torvek "
                    "wrote that scene as it stands"));
    exitAction_ = fileMenu_->addAction(tr("E&xit"));
    exitAction_->setShortcut(QKeySequence::Quit);
    exitAction_->setObjectName(QStringLiteral("exitAction"));
    // Render is a command on the menu bar itself and opens no menu.
    renderAction_ = menuBar()->addAction(tr("&Render"));
    renderAction_->setObjectName(QStringLiteral("renderAction"));
    viewMenu_ = menuBar()->addMenu(tr("&View"));
    viewMenu_->setObjectName(QStringLiteral("viewMenu"));
    viewMenu_->setToolTipsVisible(true);
    livePreviewAction_ = viewMenu_->addAction(tr("&Live Preview"));
    livePreviewAction_->setObjectName(QStringLiteral("livePreviewAction"));
    livePreviewAction_->setCheckable(true);
    renderSettingsAction_ = viewMenu_->addAction(tr("Render &Settings..."));
    renderSettingsAction_->setObjectName(QStringLiteral("renderSettingsAction"));
    if (const QString reason = renderSettingsUnavailableReason(); !reason.isEmpty()) {
        renderSettingsAction_->setEnabled(false);
        renderSettingsAction_->setToolTip(reason);
    }
    rendersAction_ = viewMenu_->addAction(tr("&Renders"));
    rendersAction_->setObjectName(QStringLiteral("rendersAction"));
    buildHelpMenu();
}

void torvek::buildHelpMenu() {
    helpMenu_ = menuBar()->addMenu(tr("&Help"));
    helpMenu_->setObjectName(QStringLiteral("helpMenu"));
    aboutAction_ =
        describe(helpMenu_->addAction(tr("&About Torvek")), "aboutAction",
                 tr("Shows Torvek's version, what it runs on and renders with, and its licences"));
    aboutAction_->setMenuRole(QAction::AboutRole);
    aboutQtAction_ = describe(helpMenu_->addAction(tr("About &Qt")), "aboutQtAction",
                              tr("Shows the version and licence of Qt"));
    aboutQtAction_->setMenuRole(QAction::AboutQtRole);
}

void torvek::buildDesignFrame() {
    designFrame_ = makeFrame(client_, "designFrame", twips(0, 0, 6375, 3360));
    buildBladeControls();
    buildGemControls();
    buildListControls();
    buildHaftControls();
}

void torvek::buildBladeControls() {
    bladeTypeLabel_ = makeLabel(designFrame_, "bladeTypeLabel", QT_TR_NOOP("Blade Type"),
                                twips(120, 180, 855, 195));
    bladeTypeLabel_->setAutoFillBackground(true);
    QPalette palette = bladeTypeLabel_->palette();
    palette.setColor(QPalette::Window, QColor(192, 192, 192));
    // The grey stays in a dark colour scheme too, so its text stays black.
    palette.setColor(QPalette::WindowText, Qt::black);
    bladeTypeLabel_->setPalette(palette);
    pictureButton_ =
        place(new QPushButton(designFrame_), "pictureButton", twips(4440, 120, 1455, 3231));
    singleBlade_ = makeOption(designFrame_, "singleBladeOption", QT_TR_NOOP("Single Blade"),
                              twips(120, 480, 1215, 195));
    doubleBlade_ = makeOption(designFrame_, "doubleBladeOption", QT_TR_NOOP("Double Blade"),
                              twips(1380, 480, 1275, 195));
    groupOptions(designFrame_, singleBlade_, doubleBlade_);
    bladeTextureLabel_ = makeLabel(designFrame_, "bladeTextureLabel", QT_TR_NOOP("Blade Texture"),
                                   twips(120, 780, 1035, 255));
}

void torvek::buildGemControls() {
    gemLabel_ =
        makeLabel(designFrame_, "gemLabel", QT_TR_NOOP("Gem on top?"), twips(2520, 780, 1035, 255));
    gemFrame_ = makeFrame(designFrame_, "gemFrame", twips(2520, 960, 1275, 435));
    gemYes_ = makeOption(gemFrame_, "gemYesOption", QT_TR_NOOP("Yes"), twips(60, 180, 615, 195));
    gemNo_ = makeOption(gemFrame_, "gemNoOption", QT_TR_NOOP("No"), twips(660, 180, 555, 195));
    groupOptions(gemFrame_, gemYes_, gemNo_);
    gemNo_->setChecked(true);
}

void torvek::buildListControls() {
    bladeTextureBox_ =
        makeCombo(designFrame_, "bladeTextureBox", "Chrome_Metal", twips(120, 1080, 2175, 315));
    gemTextureBox_ = makeCombo(designFrame_, "gemTextureBox", "Ruby", twips(2520, 1440, 1395, 315));
    gemTextureBox_->hide();
    backColourLabel_ = makeLabel(designFrame_, "backColourLabel", QT_TR_NOOP("Back Ground Color"),
                                 twips(120, 1560, 1395, 195));
    backColourBox_ = makeCombo(designFrame_, "backColourBox", "Black", twips(120, 1860, 2175, 315));
    haftTextureLabel_ = makeLabel(designFrame_, "haftTextureLabel", QT_TR_NOOP("Haft Texture"),
                                  twips(120, 2400, 975, 195));
    haftTextureBox_ =
        makeCombo(designFrame_, "haftTextureBox", "T_Wood1", twips(120, 2700, 2355, 315));
}

void torvek::buildHaftControls() {
    haftLengthLabel_ = makeLabel(designFrame_, "haftLengthLabel", QT_TR_NOOP("Haft Length"),
                                 twips(2520, 2400, 915, 195));
    haftLength_ =
        place(new QLineEdit(designFrame_), "haftLengthField", twips(2520, 2700, 675, 315));
    haftWholeBar_ = makeScrollBar(designFrame_, "haftWholeBar", 32767, twips(3180, 2700, 195, 315));
    haftTenthsBar_ = makeScrollBar(designFrame_, "haftTenthsBar", 10, twips(3360, 2700, 195, 315));
}

void torvek::buildEditor() {
    sceneEditor_ = place(new QsciScintilla(client_), "sceneEditor", twips(0, 3420, 6375, 2910));
    // Set before its look, which gives every word style the editor's font.
    sceneEditor_->setFont(editorFont());
    sceneEditor_->setPaper(palette().color(QPalette::Window));
    setUpSceneEditorLook(*sceneEditor_);
    // Tab moves on to the next control, as everywhere else in the window.
    sceneEditor_->installEventFilter(this);
}

// Frames and labels take no focus and a hidden gem box is passed over, so
// Tab visits exactly the controls of this chain that can take the focus.
void torvek::chainTabOrder() {
    const QWidget* chain[] = {doubleBlade_,   singleBlade_,   bladeTextureBox_, haftLength_,
                              haftWholeBar_,  haftTenthsBar_, haftTextureBox_,  sceneEditor_,
                              backColourBox_, pictureButton_, gemTextureBox_,   gemYes_,
                              gemNo_};
    for (std::size_t i = 1; i < std::size(chain); ++i) {
        QWidget::setTabOrder(const_cast<QWidget*>(chain[i - 1]), const_cast<QWidget*>(chain[i]));
    }
}

void torvek::wireEvents() {
    connect(singleBlade_, &QRadioButton::clicked, this, &torvek::singleBladeClicked);
    connect(doubleBlade_, &QRadioButton::clicked, this, &torvek::doubleBladeClicked);
    connect(gemYes_, &QRadioButton::clicked, this, &torvek::gemYesClicked);
    connect(gemNo_, &QRadioButton::clicked, this, &torvek::gemNoClicked);
    connect(haftWholeBar_, &QScrollBar::valueChanged, this, &torvek::haftWholeChanged);
    connect(haftTenthsBar_, &QScrollBar::valueChanged, this, &torvek::haftTenthsChanged);
    connect(pictureButton_, &QPushButton::clicked, this, &torvek::generateScene);
    connect(newAction_, &QAction::triggered, this, &torvek::newDesign);
    connect(openAction_, &QAction::triggered, this, &torvek::openScene);
    recentScenes_ = new RecentScenes(
        recentMenu_, [this](const QByteArray& name) { openSceneFile(name); }, this);
    connect(aboutAction_, &QAction::triggered, this, &torvek::showAbout);
    connect(aboutQtAction_, &QAction::triggered, this, &torvek::showAboutQt);
    connect(saveAction_, &QAction::triggered, this, &torvek::saveScene);
    connect(designFromSceneAction_, &QAction::triggered, this, &torvek::designFromScene);
    connect(exitAction_, &QAction::triggered, this, &torvek::exitProgram);
    connect(renderAction_, &QAction::triggered, this, &torvek::renderScene);
    connect(renderSettingsAction_, &QAction::triggered, this, &torvek::editRenderSettings);
    connect(rendersAction_, &QAction::triggered, this, &torvek::showRenders);
    new FileDrop(this, [this](const QByteArray& name) { openSceneFile(name); });
}

// After the window's own handlers: a blade option has put its fixed picture
// on the button by the time the preview hears of the click.
void torvek::wirePreview() {
    LivePreview* live = preview_.get();
    connect(singleBlade_, &QRadioButton::clicked, live, &LivePreview::bladeTypeChosen);
    connect(doubleBlade_, &QRadioButton::clicked, live, &LivePreview::bladeTypeChosen);
    for (QRadioButton* option : {singleBlade_, doubleBlade_, gemYes_}) {
        connect(option, &QRadioButton::toggled, live, &LivePreview::designChanged);
    }
    for (QComboBox* box : {bladeTextureBox_, backColourBox_, haftTextureBox_, gemTextureBox_}) {
        connect(box, &QComboBox::currentTextChanged, live, &LivePreview::designChanged);
        connect(box, &QComboBox::editTextChanged, live, &LivePreview::designChanged);
    }
}

bool torvek::eventFilter(QObject* watched, QEvent* event) {
    if (watched == sceneEditor_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = (key->modifiers() & ~Qt::ShiftModifier) == Qt::NoModifier;
        if (plain && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
            return focusNextPrevChild(key->key() == Qt::Key_Tab);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

AxeDesign torvek::readDesign() const {
    AxeDesign design;
    design.bladeType = singleBlade_->isChecked()   ? BladeType::Single
                       : doubleBlade_->isChecked() ? BladeType::Double
                                                   : BladeType::None;
    design.gemOnTop = gemYes_->isChecked();
    design.bladeTexture = bladeTextureBox_->currentText().toStdString();
    design.backColor = backColourBox_->currentText().toStdString();
    design.haftTexture = haftTextureBox_->currentText().toStdString();
    design.gemTexture = gemTextureBox_->currentText().toStdString();
    return design;
}

void torvek::setCaption(const std::string& caption) {
    setWindowTitle(QString::fromStdString(caption));
}

// A command names a file in the caption ("Torvek axe.pov") right after it
// opened or saved it: that file goes to the top of the recent scenes. The
// bare "Torvek" of File > New names none.
CaptionSetter torvek::captionSetter() {
    return [this](const std::string& caption) {
        setCaption(caption);
        if (caption.starts_with("Torvek "))
            recentScenes_->noteScene(QByteArray::fromStdString(host_->editorFilePath()));
    };
}

DesignWidgets torvek::designWidgets() const {
    return {singleBlade_,     doubleBlade_,   gemYes_,         gemNo_,
            bladeTextureBox_, backColourBox_, haftTextureBox_, gemTextureBox_,
            haftLength_,      haftWholeBar_,  haftTenthsBar_};
}

DesignControls torvek::designControls() {
    const DesignWidgets widgets = designWidgets();
    return {[this] { return readDesign(); },
            [widgets](const AxeDesign& design) { showDesign(widgets, design); }};
}

void torvek::showHaftLength() {
    haftLength_->setText(
        QStringLiteral("%1.%2").arg(haftWholeBar_->value()).arg(haftTenthsBar_->value()));
}

void torvek::loadWindow() {
    move(screen()->geometry().topLeft());
    fillList(bladeTextureBox_, ChoiceLists::bladeTextures());
    fillList(haftTextureBox_, ChoiceLists::haftTextures());
    fillList(backColourBox_, ChoiceLists::backColors());
    fillList(gemTextureBox_, ChoiceLists::gemTextures());
}

void torvek::singleBladeClicked() { (void)host_->imagePicture(bladePicture(BladeType::Single)); }

void torvek::doubleBladeClicked() { (void)host_->imagePicture(bladePicture(BladeType::Double)); }

void torvek::gemYesClicked() {
    if (gemYes_->isChecked()) gemTextureBox_->show();
}

void torvek::gemNoClicked() {
    if (gemNo_->isChecked()) gemTextureBox_->hide();
}

void torvek::haftWholeChanged() { showHaftLength(); }

// The tenths run from 0 to 9: a step to 10 lands on 0, with no carry into
// the whole part. Setting 0 raises a nested change that writes the same text.
void torvek::haftTenthsChanged() {
    if (haftTenthsBar_->value() == 10) haftTenthsBar_->setValue(0);
    showHaftLength();
}

void torvek::generateScene() { runGenerate(readDesign(), *host_, captionSetter()); }

void torvek::newDesign() {
    const DesignWidgets widgets = designWidgets();
    runNew(*host_, captionSetter(), [this, widgets] {
        resetDesign(widgets);
        preview_->designReset();
    });
}

void torvek::openScene() { runOpen(*host_, captionSetter()); }

void torvek::saveScene() { runSave(*host_, captionSetter()); }

void torvek::designFromScene() { runDesignFromScene(*host_, designControls()); }

// Every end goes through the window's close, the close box's too; only
// typed, unsaved changes are asked about first, and not when the session
// ends the program. Once the window is closed, the event loop is left.
void torvek::closeAndEnd() {
    if (close()) QCoreApplication::exit(0);
}

void torvek::exitProgram() { closeAndEnd(); }

void torvek::endForSession() {
    sessionEnds_ = true;
    closeAndEnd();
}

void torvek::closeEvent(QCloseEvent* event) {
    event->setAccepted(sessionEnds_ || keepTypedWork(*host_, captionSetter()));
}

void torvek::renderScene() { runRender(*host_, captionSetter()); }

void torvek::editRenderSettings() { RenderSettingsDialog::editKeptSettings(this); }

void torvek::showRenders() { rendersWindow_->showWindow(); }

void torvek::openSceneFile(const QByteArray& name) {
    // A name that is no UTF-8 is opened as it is; its caption shows U+FFFD.
    const std::string path = QByteArrayView(name).isValidUtf8()
                                 ? QDir::toNativeSeparators(QString::fromUtf8(name)).toStdString()
                                 : name.toStdString();
    runOpenFile(path, *host_, captionSetter());
}

void torvek::setRenderingProgram(std::function<QString()> findProgram) {
    findRenderingProgram_ = std::move(findProgram);
}

void torvek::showAbout() {
    auto* box = new AboutBox(findRenderingProgram_ ? findRenderingProgram_() : QString(), this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void torvek::showAboutQt() { QMessageBox::aboutQt(this, tr("About Qt")); }

}  // namespace torvek
