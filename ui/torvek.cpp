#include "torvek.h"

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
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <span>
#include <string_view>
#include <utility>

#include "AccessibleNames.h"
#include "ChoiceLists.h"
#include "Commands.h"
#include "FileDrop.h"
#include "LivePreview.h"
#include "PlatformLimits.h"
#include "RenderReport.h"
#include "RenderSettingsDialog.h"
#include "SceneEditorLook.h"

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

QLabel* makeLabel(QWidget* parent, const char* name, const char* text, const QRect& geometry) {
    auto* label = place(new QLabel(QLatin1String(text), parent), name, geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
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

QRadioButton* makeOption(QWidget* parent, const char* name, const char* text,
                         const QRect& geometry) {
    return place(new OptionButton(QLatin1String(text), parent), name, geometry);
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
    setAccessibleNames({.singleBlade = singleBlade,
                        .doubleBlade = doubleBlade,
                        .bladeTextureBox = bladeTextureBox,
                        .haftLength = haftLength,
                        .haftWholeBar = haftWholeBar,
                        .haftTenthsBar = haftTenthsBar,
                        .haftTextureBox = haftTextureBox,
                        .sceneEditor = sceneEditor,
                        .backColourBox = backColourBox,
                        .pictureButton = pictureButton,
                        .gemTextureBox = gemTextureBox,
                        .gemFrame = gemFrame,
                        .gemYes = gemYes,
                        .gemNo = gemNo,
                        .bladeTypeLabel = bladeTypeLabel,
                        .bladeTextureLabel = bladeTextureLabel,
                        .gemLabel = gemLabel,
                        .backColourLabel = backColourLabel,
                        .haftTextureLabel = haftTextureLabel,
                        .haftLengthLabel = haftLengthLabel});
    host = makeHost(HostControls{sceneEditor, pictureButton, this});
    Q_ASSERT(host);
    wireEvents();
    loadWindow();
    preview = std::make_unique<LivePreview>(
        pictureButton, livePreviewAction, *host, std::move(previewRenderer),
        [this] { return readDesign(); }, this);
    wirePreview();
}

torvek::~torvek() = default;

void torvek::endLivePreview() { preview.reset(); }

void torvek::buildWindow() {
    setObjectName(QStringLiteral("torvek"));
    setWindowTitle(QStringLiteral("Torvek"));
    setFont(windowFont());
    // A fixed dialog border with the close box and the system menu only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    client = new QWidget(this);
    client->setFixedSize(px(6375), px(6330));
    setCentralWidget(client);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void torvek::buildMenus() {
    fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    fileMenu->setObjectName(QStringLiteral("mnufile"));
    openAction = fileMenu->addAction(QStringLiteral("&Open"));
    openAction->setObjectName(QStringLiteral("mnuopen"));
    saveAction = fileMenu->addAction(QStringLiteral("&Save"));
    saveAction->setObjectName(QStringLiteral("mnusave"));
    exitAction = fileMenu->addAction(QStringLiteral("E&xit"));
    exitAction->setObjectName(QStringLiteral("mnuexit"));
    // Render is a command on the menu bar itself and opens no menu.
    renderAction = menuBar()->addAction(QStringLiteral("&Render"));
    renderAction->setObjectName(QStringLiteral("mnurender"));
    viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
    viewMenu->setObjectName(QStringLiteral("mnuview"));
    viewMenu->setToolTipsVisible(true);
    livePreviewAction = viewMenu->addAction(QStringLiteral("&Live Preview"));
    livePreviewAction->setObjectName(QStringLiteral("mnupreview"));
    livePreviewAction->setCheckable(true);
    renderSettingsAction = viewMenu->addAction(QStringLiteral("Render &Settings..."));
    renderSettingsAction->setObjectName(QStringLiteral("mnurendersettings"));
    if (const QString reason = renderSettingsUnavailableReason(); !reason.isEmpty()) {
        renderSettingsAction->setEnabled(false);
        renderSettingsAction->setToolTip(reason);
    }
}

void torvek::buildDesignFrame() {
    designFrame = makeFrame(client, "Frame1", twips(0, 0, 6375, 3360));
    buildBladeControls();
    buildGemControls();
    buildListControls();
    buildHaftControls();
}

void torvek::buildBladeControls() {
    bladeTypeLabel = makeLabel(designFrame, "Label3", "Blade Type", twips(120, 180, 855, 195));
    bladeTypeLabel->setAutoFillBackground(true);
    QPalette palette = bladeTypeLabel->palette();
    palette.setColor(QPalette::Window, QColor(192, 192, 192));
    // The grey stays in a dark colour scheme too, so its text stays black.
    palette.setColor(QPalette::WindowText, Qt::black);
    bladeTypeLabel->setPalette(palette);
    pictureButton = place(new QPushButton(designFrame), "Command1", twips(4440, 120, 1455, 3231));
    singleBlade = makeOption(designFrame, "Option1", "Single Blade", twips(120, 480, 1215, 195));
    doubleBlade = makeOption(designFrame, "Option2", "Double Blade", twips(1380, 480, 1275, 195));
    groupOptions(designFrame, singleBlade, doubleBlade);
    bladeTextureLabel =
        makeLabel(designFrame, "Label2", "Blade Texture", twips(120, 780, 1035, 255));
}

void torvek::buildGemControls() {
    gemLabel = makeLabel(designFrame, "Label6", "Gem on top?", twips(2520, 780, 1035, 255));
    gemFrame = makeFrame(designFrame, "Frame2", twips(2520, 960, 1275, 435));
    gemYes = makeOption(gemFrame, "Option3", "Yes", twips(60, 180, 615, 195));
    gemNo = makeOption(gemFrame, "Option4", "No", twips(660, 180, 555, 195));
    groupOptions(gemFrame, gemYes, gemNo);
    gemNo->setChecked(true);
}

void torvek::buildListControls() {
    bladeTextureBox =
        makeCombo(designFrame, "cbobladetex", "Chrome_Metal", twips(120, 1080, 2175, 315));
    gemTextureBox = makeCombo(designFrame, "cbogem", "Ruby", twips(2520, 1440, 1395, 315));
    gemTextureBox->hide();
    backColourLabel =
        makeLabel(designFrame, "Label1", "Back Ground Color", twips(120, 1560, 1395, 195));
    backColourBox = makeCombo(designFrame, "cbobackcolor", "Black", twips(120, 1860, 2175, 315));
    haftTextureLabel = makeLabel(designFrame, "Label5", "Haft Texture", twips(120, 2400, 975, 195));
    haftTextureBox = makeCombo(designFrame, "cbohafttext", "T_Wood1", twips(120, 2700, 2355, 315));
}

void torvek::buildHaftControls() {
    haftLengthLabel = makeLabel(designFrame, "Label4", "Haft Length", twips(2520, 2400, 915, 195));
    haftLength = place(new QLineEdit(designFrame), "txthaft", twips(2520, 2700, 675, 315));
    haftWholeBar = makeScrollBar(designFrame, "vsbhaft1", 32767, twips(3180, 2700, 195, 315));
    haftTenthsBar = makeScrollBar(designFrame, "vsbhaft2", 10, twips(3360, 2700, 195, 315));
}

void torvek::buildEditor() {
    sceneEditor = place(new QsciScintilla(client), "AxeBox", twips(0, 3420, 6375, 2910));
    // Set before its look, which gives every word style the editor's font.
    sceneEditor->setFont(editorFont());
    sceneEditor->setPaper(palette().color(QPalette::Window));
    setUpSceneEditorLook(*sceneEditor);
    // Tab moves on to the next control, as everywhere else in the window.
    sceneEditor->installEventFilter(this);
}

// Frames and labels take no focus and a hidden gem box is passed over, so
// Tab visits exactly the controls of this chain that can take the focus.
void torvek::chainTabOrder() {
    const QWidget* chain[] = {doubleBlade,   singleBlade,   bladeTextureBox, haftLength,
                              haftWholeBar,  haftTenthsBar, haftTextureBox,  sceneEditor,
                              backColourBox, pictureButton, gemTextureBox,   gemYes,
                              gemNo};
    for (std::size_t i = 1; i < std::size(chain); ++i) {
        QWidget::setTabOrder(const_cast<QWidget*>(chain[i - 1]), const_cast<QWidget*>(chain[i]));
    }
}

void torvek::wireEvents() {
    connect(singleBlade, &QRadioButton::clicked, this, &torvek::singleBladeClicked);
    connect(doubleBlade, &QRadioButton::clicked, this, &torvek::doubleBladeClicked);
    connect(gemYes, &QRadioButton::clicked, this, &torvek::gemYesClicked);
    connect(gemNo, &QRadioButton::clicked, this, &torvek::gemNoClicked);
    connect(haftWholeBar, &QScrollBar::valueChanged, this, &torvek::haftWholeChanged);
    connect(haftTenthsBar, &QScrollBar::valueChanged, this, &torvek::haftTenthsChanged);
    connect(pictureButton, &QPushButton::clicked, this, &torvek::generateScene);
    connect(openAction, &QAction::triggered, this, &torvek::openScene);
    connect(saveAction, &QAction::triggered, this, &torvek::saveScene);
    connect(exitAction, &QAction::triggered, this, &torvek::exitProgram);
    connect(renderAction, &QAction::triggered, this, &torvek::renderScene);
    connect(renderSettingsAction, &QAction::triggered, this, &torvek::editRenderSettings);
    new FileDrop(this, [this](const QString& fullPath) { openSceneFile(fullPath); });
    host->setRenderFailureHandler(
        [this](const RenderFailure& failure) { reportRenderFailure(*host, failure); });
}

// After the window's own handlers: a blade option has put its fixed picture
// on the button by the time the preview hears of the click.
void torvek::wirePreview() {
    LivePreview* live = preview.get();
    connect(singleBlade, &QRadioButton::clicked, live, &LivePreview::bladeTypeChosen);
    connect(doubleBlade, &QRadioButton::clicked, live, &LivePreview::bladeTypeChosen);
    for (QRadioButton* option : {singleBlade, doubleBlade, gemYes}) {
        connect(option, &QRadioButton::toggled, live, &LivePreview::designChanged);
    }
    for (QComboBox* box : {bladeTextureBox, backColourBox, haftTextureBox, gemTextureBox}) {
        connect(box, &QComboBox::currentTextChanged, live, &LivePreview::designChanged);
        connect(box, &QComboBox::editTextChanged, live, &LivePreview::designChanged);
    }
}

bool torvek::eventFilter(QObject* watched, QEvent* event) {
    if (watched == sceneEditor && event->type() == QEvent::KeyPress) {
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
    design.bladeType = singleBlade->isChecked()   ? BladeType::Single
                       : doubleBlade->isChecked() ? BladeType::Double
                                                  : BladeType::None;
    design.gemOnTop = gemYes->isChecked();
    design.bladeTexture = bladeTextureBox->currentText().toStdString();
    design.backColor = backColourBox->currentText().toStdString();
    design.haftTexture = haftTextureBox->currentText().toStdString();
    design.gemTexture = gemTextureBox->currentText().toStdString();
    return design;
}

void torvek::setCaption(const std::string& caption) {
    setWindowTitle(QString::fromStdString(caption));
}

CaptionSetter torvek::captionSetter() {
    return [this](const std::string& caption) { setCaption(caption); };
}

void torvek::showHaftLength() {
    haftLength->setText(
        QStringLiteral("%1.%2").arg(haftWholeBar->value()).arg(haftTenthsBar->value()));
}

void torvek::loadWindow() {
    move(screen()->geometry().topLeft());
    fillList(bladeTextureBox, ChoiceLists::bladeTextures());
    fillList(haftTextureBox, ChoiceLists::haftTextures());
    fillList(backColourBox, ChoiceLists::backColors());
    fillList(gemTextureBox, ChoiceLists::gemTextures());
}

void torvek::singleBladeClicked() { (void)host->imagePicture(1); }

void torvek::doubleBladeClicked() { (void)host->imagePicture(2); }

void torvek::gemYesClicked() {
    if (gemYes->isChecked()) gemTextureBox->show();
}

void torvek::gemNoClicked() {
    if (gemNo->isChecked()) gemTextureBox->hide();
}

void torvek::haftWholeChanged() { showHaftLength(); }

// The tenths run from 0 to 9: a step to 10 lands on 0, with no carry into
// the whole part. Setting 0 raises a nested change that writes the same text.
void torvek::haftTenthsChanged() {
    if (haftTenthsBar->value() == 10) haftTenthsBar->setValue(0);
    showHaftLength();
}

void torvek::generateScene() { runGenerate(readDesign(), *host, captionSetter()); }

void torvek::openScene() { runOpen(*host, captionSetter()); }

void torvek::saveScene() { runSave(*host, captionSetter()); }

// Ends the program; only typed, unsaved changes are asked about first.
void torvek::exitProgram() {
    if (keepTypedWork(*host, captionSetter())) QCoreApplication::exit(0);
}

void torvek::closeEvent(QCloseEvent* event) {
    event->setAccepted(keepTypedWork(*host, captionSetter()));
}

void torvek::renderScene() { runRender(*host, captionSetter()); }

void torvek::editRenderSettings() { RenderSettingsDialog::editKeptSettings(this); }

void torvek::openSceneFile(const QString& fullPath) {
    runOpenFile(QDir::toNativeSeparators(fullPath).toStdString(), *host, captionSetter());
}

}  // namespace torvek
