// The main window built with a recording host: its layout at start, the
// load step, the focus chain, the reactions of the design controls and the
// wiring of the five command handlers.

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QComboBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "scene/ChoiceLists.h"
#include "scene/SceneGenerator.h"
#include "tests/support/FakeHost.h"
#include "ui/torvek.h"

using torvek::testing::FakeHost;

namespace {

// Finds the caption by trying one cast after another. QAbstractButton covers push and radio
// buttons alike, and a combo box gives the text now in its field. A kind with no branch, such as a
// scroll bar, gives an empty string, which is why the rows for haftWholeBar and haftTenthsBar
// expect "".
QString textOf(const QWidget* widget) {
    if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    if (auto* box = qobject_cast<const QComboBox*>(widget)) return box->currentText();
    if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
    if (auto* editor = qobject_cast<const QsciScintilla*>(widget)) return editor->text();
    if (auto* frame = qobject_cast<const QGroupBox*>(widget)) return frame->title();
    return {};
}

// Reduces the recorded calls to their operation names in the order they were made, so one
// comparison against a list checks which calls happened, how often and in what sequence.
QStringList namesOf(const std::vector<FakeHost::Call>& calls) {
    QStringList names;
    for (const auto& call : calls) names << QString::fromStdString(call.op);
    return names;
}

// Copies the entries as they stand, with doubles and surrounding blanks kept, since the tests on
// the lists depend on both.
QStringList listItems(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

// The size is passed along because a string_view need not end in a null character; the bytes are
// read as UTF-8.
QStringList asStrings(std::span<const std::string_view> names) {
    QStringList items;
    for (auto name : names) items << QString::fromUtf8(name.data(), qsizetype(name.size()));
    return items;
}

}  // namespace

// Every test gets a new window from init(), which also captures the FakeHost and the HostControls.
// A test then drives the widgets by object name and checks either their state, readDesign() or the
// calls the host recorded. Qt Test pairs a slot with the one of the same name ending in _data and
// runs it once per row, with init() and cleanup() around each row.
class TorvekWindowTest : public QObject {
    Q_OBJECT

private:
    // Owns the widgets the tests look up. It is also given the FakeHost through a unique_ptr, so
    // the host must not be used once the window is gone.
    std::unique_ptr<torvek::torvek> window;
    // Borrowed: the pointer is taken in the factory before ownership passes to the window. It must
    // not be deleted here.
    FakeHost* host = nullptr;
    // What the window passed to the host factory. Its widget pointers lead into the current
    // window, so they are good only between init() and cleanup(); the next init() writes over
    // them.
    torvek::HostControls controls{};

    // Searches the window's whole object tree for a child with both this name and this type. A
    // missing name or a wrong type ends the entire test run through qFatal, so callers may use the
    // result without a null check.
    template <class Widget = QWidget>
    Widget* control(const char* name) const {
        auto* widget = window->findChild<Widget*>(QLatin1String(name));
        if (!widget) qFatal("no control %s", name);
        return widget;
    }
    // A QAction is a QObject but no widget, so the default type of control() would never find one.
    QAction* action(const char* name) const { return control<QAction>(name); }

    // Waits until the window is active, because QApplication::focusWidget() stays null before that
    // and tests on focus or visibility would read a half-shown window.
    void showWindow() {
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    // With no position given, the click lands in the middle of the widget.
    void click(const char* name) { QTest::mouseClick(control(name), Qt::LeftButton); }
    // Selects the old text first, so the first key typed replaces it. An empty text sends no key
    // and leaves the old text selected; typedTextIsKept() deals with that by pressing Delete. The
    // box must be editable, otherwise it has no line edit.
    void typeInto(const char* comboName, const QString& text) {
        QLineEdit* edit = control<QComboBox>(comboName)->lineEdit();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // The focus walk: the name of every control Tab lands on, starting with
    // the one that has the focus now.
    QStringList tabWalk(int steps) {
        QStringList visited;
        for (int i = 0; i < steps; ++i) {
            QWidget* focus = QApplication::focusWidget();
            visited << (focus ? focus->objectName() : QStringLiteral("<none>"));
            QTest::keyClick(focus ? focus : window.get(), Qt::Key_Tab);
        }
        return visited;
    }

private Q_SLOTS:
    // Runs before every test and every data row, so no click or typed text carries over from one
    // to the next.
    void init() {
        // The window calls this factory while it is being built. The raw pointer has to be read
        // before the return, which moves the FakeHost into the window's hands.
        window = std::make_unique<torvek::torvek>([this](const torvek::HostControls& given) {
            controls = given;
            auto fake = std::make_unique<FakeHost>();
            host = fake.get();
            return fake;
        });
    }
    // Runs after a failed test as well. The borrowed pointer is cleared once the window is gone,
    // so nothing can use the old host by mistake.
    void cleanup() {
        window.reset();
        host = nullptr;
    }

    // A failed render reaches the window's report: the box, then the line.
    void failedRenderIsReported() {
        // The window must have supplied a callback. Without this check a missing one would surface
        // only as a failing call further down.
        QVERIFY(controls.renderFailed);
        host->editorFile = "/s/axe.pov";
        // The last field is the line number. It goes in as the number 6 and must arrive at
        // selectEditorLine as the text "6".
        controls.renderFailed({"/s/axe.pov", {"File '/s/axe.pov' line 6: Parse Error: x"}, 6});
        QCOMPARE(namesOf(host->calls), (QStringList{"showMessage", "selectEditorLine"}));
        QCOMPARE(host->calls[0].title, "Torvek Error");
        QCOMPARE(host->calls[1].text, "6");
    }

    void hostGetsTheEditorAndThePictureButton() {
        QCOMPARE(controls.sceneEditor, control<QsciScintilla>("sceneEditor"));
        QCOMPARE(controls.pictureButton, control<QPushButton>("pictureButton"));
        QCOMPARE(controls.window, window.get());
        QVERIFY(host->calls.empty());
    }

    // The trailing underscore keeps this slot apart from the member called window.
    void window_() {
        QCOMPARE(window->objectName(), QStringLiteral("torvek"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Torvek"));
        QCOMPARE(window->centralWidget()->size(), QSize(425, 422));
        showWindow();
        // Equal minimum and maximum sizes mean the user cannot resize the window, which the fixed
        // pixel layout relies on.
        QCOMPARE(window->minimumSize(), window->maximumSize());
        // The menu bar's height depends on the style and font, so it is measured and not written
        // down. With a bar 22 pixels high, for instance, the window is 425 by 444 and the central
        // widget keeps its 422.
        QCOMPARE(window->size(), QSize(425, 422 + window->menuBar()->height()));
        QCOMPARE(window->centralWidget()->geometry().top(),
                 window->menuBar()->geometry().bottom() + 1);
        // Uses the full screen geometry, not the part left free by panels or task bars.
        QCOMPARE(window->pos(), window->screen()->geometry().topLeft());
        const Qt::WindowFlags flags = window->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    }

    // The tag of a row is the object name of the widget, which layout() uses for its lookup. An
    // empty parent stands for the central widget.
    void layout_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("visible");
        // Pixels: the layout's twips divided by 15 (pictureButton's 3231 twips
        // high round to 215).
        QTest::newRow("designFrame") << "QGroupBox"
                                     << "" << QRect(0, 0, 425, 224) << "" << true;
        QTest::newRow("sceneEditor") << "QsciScintilla"
                                     << "" << QRect(0, 228, 425, 194) << "" << true;
        QTest::newRow("bladeTypeLabel")
            << "QLabel"
            << "designFrame" << QRect(8, 12, 57, 13) << "Blade Type" << true;
        QTest::newRow("pictureButton") << "QPushButton"
                                       << "designFrame" << QRect(296, 8, 97, 215) << "" << true;
        QTest::newRow("singleBladeOption")
            << "QRadioButton"
            << "designFrame" << QRect(8, 32, 81, 13) << "Single Blade" << true;
        QTest::newRow("doubleBladeOption")
            << "QRadioButton"
            << "designFrame" << QRect(92, 32, 85, 13) << "Double Blade" << true;
        QTest::newRow("bladeTextureLabel")
            << "QLabel"
            << "designFrame" << QRect(8, 52, 69, 17) << "Blade Texture" << true;
        QTest::newRow("gemLabel") << "QLabel"
                                  << "designFrame" << QRect(168, 52, 69, 17) << "Gem on top?"
                                  << true;
        // Positions count from the parent's corner, so the options inside this frame start again
        // near zero: gemYesOption at (4, 12) lies at (168 + 4, 64 + 12) = (172, 76) in
        // designFrame.
        QTest::newRow("gemFrame") << "QGroupBox"
                                  << "designFrame" << QRect(168, 64, 85, 29) << "" << true;
        QTest::newRow("gemYesOption") << "QRadioButton"
                                      << "gemFrame" << QRect(4, 12, 41, 13) << "Yes" << true;
        QTest::newRow("gemNoOption") << "QRadioButton"
                                     << "gemFrame" << QRect(44, 12, 37, 13) << "No" << true;
        QTest::newRow("bladeTextureBox")
            << "QComboBox"
            << "designFrame" << QRect(8, 72, 145, 21) << "Chrome_Metal" << true;
        // The one row that is hidden at start, since "No" is the chosen gem option then. Its text
        // is set all the same, so "Ruby" is there when the box appears.
        QTest::newRow("gemTextureBox")
            << "QComboBox"
            << "designFrame" << QRect(168, 96, 93, 21) << "Ruby" << false;
        QTest::newRow("backColourLabel")
            << "QLabel"
            << "designFrame" << QRect(8, 104, 93, 13) << "Back Ground Color" << true;
        QTest::newRow("backColourBox")
            << "QComboBox"
            << "designFrame" << QRect(8, 124, 145, 21) << "Black" << true;
        QTest::newRow("haftTextureLabel")
            << "QLabel"
            << "designFrame" << QRect(8, 160, 65, 13) << "Haft Texture" << true;
        QTest::newRow("haftLengthLabel")
            << "QLabel"
            << "designFrame" << QRect(168, 160, 61, 13) << "Haft Length" << true;
        QTest::newRow("haftTextureBox")
            << "QComboBox"
            << "designFrame" << QRect(8, 180, 157, 21) << "T_Wood1" << true;
        QTest::newRow("haftLengthField") << "QLineEdit"
                                         << "designFrame" << QRect(168, 180, 45, 21) << "" << true;
        // The length field covers the columns 168 to 212 and this bar begins at 212, so the two
        // share one column. haftTenthsBar shares column 224 with this bar in the same way.
        QTest::newRow("haftWholeBar") << "QScrollBar"
                                      << "designFrame" << QRect(212, 180, 13, 21) << "" << true;
        QTest::newRow("haftTenthsBar") << "QScrollBar"
                                       << "designFrame" << QRect(224, 180, 13, 21) << "" << true;
    }
    void layout() {
        QFETCH(QString, kind);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(bool, visible);
        // isVisible() is true only once every ancestor is shown, so the visible column means
        // nothing before this.
        showWindow();
        QWidget* widget = control(QTest::currentDataTag());
        // Compares the exact class name, so a widget swapped for a subclass with its own
        // meta-object fails here even if it looks the same.
        QCOMPARE(widget->metaObject()->className(), kind);
        QWidget* expectedParent =
            parent.isEmpty() ? window->centralWidget() : control(parent.toLatin1().constData());
        QCOMPARE(widget->parentWidget(), expectedParent);
        QCOMPARE(widget->geometry(), geometry);
        QCOMPARE(textOf(widget), text);
        QCOMPARE(widget->isVisible(), visible);
        QVERIFY(widget->isEnabled());
    }

    // Every caption shows whole in the place the layout gives it.
    void captionsFit_data() {
        // Nothing fetches this column. Qt Test demands at least one column before a row can be
        // added, while the widget's name travels in the row's tag.
        QTest::addColumn<int>("unused");
        for (const char* name :
             {"backColourLabel", "bladeTextureLabel", "bladeTypeLabel", "haftLengthLabel",
              "haftTextureLabel", "gemLabel", "singleBladeOption", "doubleBladeOption",
              "gemYesOption", "gemNoOption"}) {
            QTest::newRow(name) << 0;
        }
    }
    // Measures the caption with the widget's own font against the width left for text. This
    // depends on the fonts and the style in use, so a larger font alone can make it fail.
    void captionsFit() {
        QWidget* widget = control(QTest::currentDataTag());
        QRect room = widget->contentsRect();
        // A radio button's indicator and the gap beside it take part of the width, so the style is
        // asked for the rest. For gemNoOption the word "No" must fit into less than the full 37
        // pixels.
        if (auto* option = qobject_cast<QRadioButton*>(widget)) {
            QStyleOptionButton style;
            style.initFrom(option);
            style.text = option->text();
            room = option->style()->subElementRect(QStyle::SE_RadioButtonContents, &style, option);
        }
        const QString text = textOf(widget);
        QVERIFY2(widget->fontMetrics().horizontalAdvance(text) <= room.width(), qPrintable(text));
        QVERIFY2(widget->fontMetrics().height() <= widget->height(), qPrintable(text));
    }

    // "Blade Type" keeps its grey in any colour scheme, with black on it.
    void bladeTypeReadsOnItsGrey_data() {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QColor>("text");
        QTest::newRow("light") << QColor(0xEF, 0xEF, 0xEF) << QColor(Qt::black);
        QTest::newRow("dark") << QColor(0x22, 0x20, 0x20) << QColor(Qt::white);
    }
    // The fetched colour named window hides the member of that name, hence this->window
    // throughout.
    void bladeTypeReadsOnItsGrey() {
        QFETCH(QColor, window);
        QFETCH(QColor, text);
        QPalette palette = this->window->palette();
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::WindowText, text);
        // A palette set on a parent reaches its children except for the colours they have set
        // themselves. The label passes only if it sets both of its own: the background for either
        // scheme, and the text colour so that it does not turn white in the dark row.
        this->window->setPalette(palette);
        const QPalette label = control<QLabel>("bladeTypeLabel")->palette();
        QCOMPARE(label.color(QPalette::Window), QColor(192, 192, 192));
        QCOMPARE(label.color(QPalette::WindowText), QColor(Qt::black));
        // A plain label leaves its background to the parent. Without this flag the grey would be
        // in the palette but never painted.
        QVERIFY(control<QLabel>("bladeTypeLabel")->autoFillBackground());
    }

    // Neither blade option is chosen at first, while the gem group begins with an answer.
    void optionsAtStart_data() {
        QTest::addColumn<bool>("checked");
        QTest::newRow("singleBladeOption") << false;
        QTest::newRow("doubleBladeOption") << false;
        QTest::newRow("gemYesOption") << false;
        QTest::newRow("gemNoOption") << true;
    }
    void optionsAtStart() {
        QFETCH(bool, checked);
        // Showing the window puts the focus on doubleBladeOption, and that alone must not choose
        // it.
        showWindow();
        QCOMPARE(control<QRadioButton>(QTest::currentDataTag())->isChecked(), checked);
    }

    void othersAtStart() {
        showWindow();
        QVERIFY(control<QPushButton>("pictureButton")->icon().isNull());
        QCOMPARE(control<QLabel>("bladeTypeLabel")->palette().color(QPalette::Window),
                 QColor(192, 192, 192));
        QVERIFY(control<QLabel>("bladeTypeLabel")->autoFillBackground());
        for (const char* name : {"haftWholeBar", "haftTenthsBar"}) {
            QCOMPARE(control<QScrollBar>(name)->value(), 0);
        }
        // Ties two sets of defaults together: what the untouched controls give and what a default
        // AxeDesign holds. Changing a starting text on one side requires the same change on the
        // other.
        QCOMPARE(window->readDesign(), torvek::AxeDesign{});
    }

    void scrollBars_data() {
        QTest::addColumn<int>("maximum");
        QTest::newRow("haftWholeBar") << 32767;
        // The maximum is 10 although the last digit shown is 9. The extra position gives a step up
        // from 9 somewhere to go, so the window sees it and can wrap to 0; with a maximum of 9 the
        // bar would just stop.
        QTest::newRow("haftTenthsBar") << 10;
    }
    void scrollBars() {
        QFETCH(int, maximum);
        showWindow();
        auto* bar = control<QScrollBar>(QTest::currentDataTag());
        QCOMPARE(bar->orientation(), Qt::Vertical);
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), maximum);
        QCOMPARE(bar->singleStep(), 1);
        // A page step of 1 makes a click in the trough move as far as a click on an arrow.
        QCOMPARE(bar->pageStep(), 1);
        QVERIFY(!bar->invertedAppearance());
        // Without tracking the value changes only when the thumb is released, the rule
        // draggedThumbChangesNothingUntilLetGo() plays through.
        QVERIFY(!bar->hasTracking());
    }

    // The lower arrow raises the value: the minimum is at the top.
    void lowerArrowRaisesTheValue() {
        showWindow();
        auto* bar = control<QScrollBar>("haftTenthsBar");
        // The option is filled in by hand because the scroll bar's own method for it is protected.
        // The style needs the range, position and direction to tell where the arrow lies.
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        option.upsideDown = bar->invertedAppearance();
        const QRect lower = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                         QStyle::SC_ScrollBarAddLine, bar);
        // Guards the click below: the bar is 21 pixels high, so the arrow's middle must lie under
        // row 10. A style that places both arrows at the top fails here.
        QVERIFY(lower.center().y() > bar->height() / 2);
        QTest::mouseClick(bar, Qt::LeftButton, {}, lower.center());
        QCOMPARE(bar->value(), 1);
        QCOMPARE(control<QLineEdit>("haftLengthField")->text(), QStringLiteral("0.1"));
    }

    void editorBox() {
        auto* editor = control<QsciScintilla>("sceneEditor");
        // font() gives the family asked for, not the one the system put in its place, so this
        // holds on machines that lack the font.
        QCOMPARE(editor->font().family(), QStringLiteral("MS Sans Serif"));
        // Read as a floating-point size because the integer form cannot hold the half point.
        QCOMPARE(editor->font().pointSizeF(), 8.5);
        // The editor draws its words with fonts resolved against its own; a
        // narrowed window font must not reach them, or the words drift apart.
        QCOMPARE(editor->font().stretch(), int(QFont::Unstretched));
        // The editor draws its own paper colour and does not simply show the window behind it, so
        // the match has to be set and is checked here.
        QCOMPARE(editor->paper(), window->palette().color(QPalette::Window));
        QVERIFY(editor->text().isEmpty());
        QVERIFY(editor->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff);
    }

    // An empty menu column means the entry sits directly in the menu bar, and an empty key
    // sequence means it has no shortcut.
    void menus_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QKeySequence>(
            "keys");  // the desktop's standard keys, beside the access key
        // The expected keys are asked of the platform, as they differ between desktops. Where a
        // platform defines none, the sequence is empty and the action must have none either.
        QTest::newRow("newAction") << "&New"
                                   << "fileMenu" << QKeySequence(QKeySequence::New);
        QTest::newRow("openAction") << "&Open"
                                    << "fileMenu" << QKeySequence(QKeySequence::Open);
        QTest::newRow("saveAction") << "&Save"
                                    << "fileMenu" << QKeySequence(QKeySequence::Save);
        QTest::newRow("designFromSceneAction") << "&Design from Scene"
                                               << "fileMenu" << QKeySequence();
        QTest::newRow("exitAction") << "E&xit"
                                    << "fileMenu" << QKeySequence(QKeySequence::Quit);
        QTest::newRow("renderAction") << "&Render"
                                      << "" << QKeySequence();
        QTest::newRow("aboutAction") << "&About Torvek"
                                     << "helpMenu" << QKeySequence();
        QTest::newRow("aboutQtAction") << "About &Qt"
                                       << "helpMenu" << QKeySequence();
    }
    void menus() {
        QFETCH(QString, caption);
        QFETCH(QString, menu);
        QFETCH(QKeySequence, keys);
        QAction* item = action(QTest::currentDataTag());
        QCOMPARE(item->text(), caption);
        QCOMPARE(item->shortcut(), keys);
        QVERIFY(!item->isCheckable());
        QVERIFY(item->isEnabled() && item->isVisible());
        // A null menu shows that the entry is a command and does not open a submenu.
        QCOMPARE(item->menu(), nullptr);
        const QList<QAction*> holder = menu.isEmpty()
                                           ? window->menuBar()->actions()
                                           : control<QMenu>(menu.toLatin1().constData())->actions();
        QVERIFY(holder.contains(item));
    }

    // The standard keys reach the menu also from the editor, which takes
    // most keys for itself.
    void standardKeysWorkFromTheEditor_data() {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<int>("dialog");
        QTest::newRow("open") << QKeySequence(QKeySequence::Open)
                              << int(torvek::FileDialogKind::Open);
        QTest::newRow("save") << QKeySequence(QKeySequence::Save)
                              << int(torvek::FileDialogKind::Save);
    }
    void standardKeysWorkFromTheEditor() {
        QFETCH(QKeySequence, keys);
        QFETCH(int, dialog);
        showWindow();
        auto* editor = control<QsciScintilla>("sceneEditor");
        editor->setFocus();
        // The keys are sent to the editor itself, so the shortcut has to win over the editor's own
        // use of them.
        QTest::keySequence(editor, keys);
        // No file is prepared with choose(), so the command stops after the dialog and nothing is
        // loaded or saved. commands() covers the path on which a file is chosen.
        QCOMPARE(namesOf(host->calls), QStringList{"chooseFile"});
        QCOMPARE(int(host->calls[0].kind), dialog);
    }

    void menuBar() {
        auto* file = control<QMenu>("fileMenu");
        QCOMPARE(file->title(), QStringLiteral("&File"));
        const QList<QAction*> top = window->menuBar()->actions();
        // "Render" is a command standing between the menus, so the bar has four entries but only
        // three drop-down menus.
        QCOMPARE(top.size(), 4);
        QCOMPARE(top[0], file->menuAction());
        QCOMPARE(top[1], action("renderAction"));
        QCOMPARE(top[2], control<QMenu>("viewMenu")->menuAction());
        QCOMPARE(top[3], control<QMenu>("helpMenu")->menuAction());
        QCOMPARE(control<QMenu>("helpMenu")->title(), QStringLiteral("&Help"));
        // Open, Save and Exit in their order; New before them, the recent
        // scenes after Open, as in every editor, and Design from Scene
        // after Save.
        auto* recent = control<QMenu>("recentMenu");
        QCOMPARE(recent->title(), QStringLiteral("Open &Recent"));
        // Compares the complete list, so a new entry in this menu must be added here as well. A
        // separator counts as an action too and would also fail.
        QCOMPARE(file->actions(),
                 (QList<QAction*>{action("newAction"), action("openAction"), recent->menuAction(),
                                  action("saveAction"), action("designFromSceneAction"),
                                  action("exitAction")}));
    }

    // Without a preview renderer the live preview cannot be turned on, and
    // the entry says why.
    void viewMenu() {
        auto* view = control<QMenu>("viewMenu");
        QCOMPARE(view->title(), QStringLiteral("&View"));
        QAction* preview = action("livePreviewAction");
        // Live Preview comes first, and the two entries after it complete the menu.
        QCOMPARE(view->actions(), (QList<QAction*>{preview, action("renderSettingsAction"),
                                                   action("rendersAction")}));
        QCOMPARE(preview->text(), QStringLiteral("&Live Preview"));
        QVERIFY(preview->isCheckable());
        QVERIFY(!preview->isChecked());
        QVERIFY(!preview->isEnabled());
        QVERIFY(!preview->toolTip().isEmpty());
        // A menu does not show the tool tips of its entries unless told to, so without this the
        // explanation on the disabled entry would exist but never be seen.
        QVERIFY(view->toolTipsVisible());
    }

    // The expected entries come from ChoiceLists, so an entry lost there would vanish from both
    // sides of the comparison. The count written as a plain number catches that case.
    void lists_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QString>("text");
        QTest::newRow("bladeTextureBox")
            << 37 << asStrings(torvek::ChoiceLists::bladeTextures()) << "Chrome_Metal";
        QTest::newRow("haftTextureBox")
            << 34 << asStrings(torvek::ChoiceLists::haftTextures()) << "T_Wood1";
        QTest::newRow("backColourBox")
            << 9 << asStrings(torvek::ChoiceLists::backColors()) << "Black";
        QTest::newRow("gemTextureBox")
            << 18 << asStrings(torvek::ChoiceLists::gemTextures()) << "Ruby";
    }
    void lists() {
        QFETCH(int, count);
        QFETCH(QStringList, offered);
        QFETCH(QString, text);
        auto* box = control<QComboBox>(QTest::currentDataTag());
        QCOMPARE(box->count(), count);
        QCOMPARE(listItems(box), offered);
        QCOMPARE(box->currentText(), text);
        // typeInto() depends on this, as only an editable box has a line edit.
        QVERIFY(box->isEditable());
    }

    // The same name stands at two places, counted from zero. Removing the double would break this
    // test, shift the later entries and lower the count of 37 that other tests expect.
    void bladeListOffersBrushedAluminumTwice() {
        auto* box = control<QComboBox>("bladeTextureBox");
        QCOMPARE(box->itemText(17), QStringLiteral("Brushed_Aluminum"));
        QCOMPARE(box->itemText(30), QStringLiteral("Brushed_Aluminum"));
    }

    // The list entry has a blank on each side and the starting text has none, so an exact search
    // gives -1. The box must therefore start from a text set in its field, not from a chosen
    // entry.
    void haftTextAtStartIsNoListEntry() {
        auto* box = control<QComboBox>("haftTextureBox");
        QCOMPARE(box->findText(QStringLiteral("T_Wood1"), Qt::MatchExactly), -1);
        QVERIFY(listItems(box).contains(QStringLiteral(" T_Wood1 ")));
    }

    // Typing keeps the user's text exactly: nothing completes it, Enter
    // neither adds it to the list nor swaps it for a list entry of other case.
    void typedTextIsKept_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("other case of an entry") << "chrome_metal";
        QTest::newRow("start of an entry") << "Chrome";
        QTest::newRow("blanks around") << "  Gold_Metal ";
        QTest::newRow("empty") << "";
    }
    void typedTextIsKept() {
        QFETCH(QString, typed);
        showWindow();
        auto* box = control<QComboBox>("bladeTextureBox");
        box->setFocus();
        typeInto("bladeTextureBox", typed);
        // An empty text typed no key, so the old entry is still selected and one Delete removes
        // it.
        if (typed.isEmpty()) QTest::keyClick(box->lineEdit(), Qt::Key_Delete);
        // Enter is where an editable combo box by default appends unknown text to its list, which
        // would make the count below 38.
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        QCOMPARE(box->currentText(), typed);
        QCOMPARE(box->count(), 37);
        // The design gets the text untrimmed: "  Gold_Metal " arrives with both leading blanks and
        // the one at its end.
        QCOMPARE(window->readDesign().bladeTexture, typed.toStdString());
    }

    void focusChain_data() {
        QTest::addColumn<bool>("gemShown");
        QTest::addColumn<QStringList>("order");
        const QStringList head{"doubleBladeOption", "singleBladeOption", "bladeTextureBox",
                               "haftLengthField",   "haftWholeBar",      "haftTenthsBar",
                               "haftTextureBox",    "sceneEditor",       "backColourBox",
                               "pictureButton"};
        // Ends with the control the walk began on, which proves that the chain closes into a ring.
        // Both gem options are stops although one is chosen; by default Qt lets Tab stop only at
        // the chosen button of an exclusive group.
        const QStringList tail{"gemYesOption", "gemNoOption", "doubleBladeOption"};
        QTest::newRow("gem box hidden") << false << head + tail;
        QTest::newRow("gem box shown") << true << head + QStringList{"gemTextureBox"} + tail;
    }
    void focusChain() {
        QFETCH(bool, gemShown);
        QFETCH(QStringList, order);
        showWindow();
        QCOMPARE(QApplication::focusWidget(), control("doubleBladeOption"));
        // Shows the box directly. A click on gemYesOption would move the focus and change the
        // chosen option before the walk starts.
        control("gemTextureBox")->setVisible(gemShown);
        QCOMPARE(tabWalk(int(order.size())), order);
        // The walk passed through the editor, which would normally take Tab as input. Empty text
        // shows that the key moved the focus and typed nothing.
        QVERIFY(control<QsciScintilla>("sceneEditor")->text().isEmpty());
    }

    // Qt delivers Shift+Tab as a key of its own, Key_Backtab, so the way back needs its own test.
    // The stretch chosen crosses the editor, which must let go of this key as well.
    void shiftTabGoesBack() {
        showWindow();
        control("pictureButton")->setFocus();
        QTest::keyClick(control("pictureButton"), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), control("backColourBox"));
        control("backColourBox")->setFocus();
        QTest::keyClick(control("backColourBox"), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), control("sceneEditor"));
        QTest::keyClick(control("sceneEditor"), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), control("haftTextureBox"));
    }

    void neverFocused_data() {
        QTest::addColumn<int>("unused");
        for (const char* name :
             {"designFrame", "gemFrame", "backColourLabel", "bladeTextureLabel", "bladeTypeLabel",
              "haftLengthLabel", "haftTextureLabel", "gemLabel"}) {
            QTest::newRow(name) << 0;
        }
    }
    // The policy alone settles it for both Tab and mouse clicks, so the window need not be shown.
    void neverFocused() { QCOMPARE(control(QTest::currentDataTag())->focusPolicy(), Qt::NoFocus); }

    // The picture follows the blade option clicked last, looked up by index,
    // and a click on the chosen option sets its picture again.
    void pictures_data() {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QStringList>("indexes");
        QTest::newRow("single") << QStringList{"singleBladeOption"} << QStringList{"1"};
        QTest::newRow("double") << QStringList{"doubleBladeOption"} << QStringList{"2"};
        QTest::newRow("single, double, single")
            << QStringList{"singleBladeOption", "doubleBladeOption", "singleBladeOption"}
            << QStringList{"1", "2", "1"};
        // The second click changes no state, so a handler bound to the change of state would
        // record "1" just once. The picture has to follow the click itself.
        QTest::newRow("single twice")
            << QStringList{"singleBladeOption", "singleBladeOption"} << QStringList{"1", "1"};
        QTest::newRow("gem options set no picture")
            << QStringList{"gemYesOption", "gemNoOption"} << QStringList{};
    }
    void pictures() {
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, indexes);
        showWindow();
        for (const QString& name : clicks) click(name.toLatin1().constData());
        QStringList recorded;
        // The calls are not cleared beforehand, so a picture set while the window was being built
        // or shown would appear as an extra entry. Any other kind of call fails at once.
        for (const auto& call : host->calls) {
            QCOMPARE(call.op, std::string("imagePicture"));
            recorded << QString::fromStdString(call.text);
        }
        QCOMPARE(recorded, indexes);
    }

    // A second click on the chosen option must not clear it. Once a blade has been picked, the
    // only way to change it is to pick the other.
    void bladeOptionsCannotBeUnchosen() {
        showWindow();
        click("singleBladeOption");
        click("singleBladeOption");
        QVERIFY(control<QRadioButton>("singleBladeOption")->isChecked());
        click("doubleBladeOption");
        QVERIFY(!control<QRadioButton>("singleBladeOption")->isChecked());
        QVERIFY(control<QRadioButton>("doubleBladeOption")->isChecked());
        QCOMPARE(window->readDesign().bladeType, torvek::BladeType::Double);
    }

    // The gem options sit in gemFrame and the blade options in designFrame. Qt's automatic
    // exclusion works among buttons with the same parent, so putting the four in one parent would
    // let a gem answer clear the blade choice.
    void groupsAreIndependent() {
        showWindow();
        click("doubleBladeOption");
        click("gemYesOption");
        QVERIFY(control<QRadioButton>("doubleBladeOption")->isChecked());
        QVERIFY(control<QRadioButton>("gemYesOption")->isChecked());
        QVERIFY(!control<QRadioButton>("gemNoOption")->isChecked());
        click("singleBladeOption");
        QVERIFY(control<QRadioButton>("gemYesOption")->isChecked());
        click("gemNoOption");
        QVERIFY(control<QRadioButton>("singleBladeOption")->isChecked());
        QVERIFY(!control<QRadioButton>("gemYesOption")->isChecked());
    }

    void gemBoxFollowsTheGemOption() {
        showWindow();
        auto* gem = control<QComboBox>("gemTextureBox");
        click("gemYesOption");
        QVERIFY(gem->isVisible());
        QVERIFY(window->readDesign().gemOnTop);
        // The blank at the end shows whether the text is trimmed anywhere on its way through
        // hiding, reading and showing again.
        typeInto("gemTextureBox", QStringLiteral("Amethyst "));
        click("gemNoOption");
        QVERIFY(!gem->isVisible());
        QVERIFY(!window->readDesign().gemOnTop);
        // The design still carries the gem's texture while gemOnTop is false, so code reading a
        // design must look at gemOnTop and not at whether a texture is given.
        QCOMPARE(window->readDesign().gemTexture, std::string("Amethyst "));
        // A repeated "No" must leave the box hidden, which would fail if the handler merely
        // switched the visibility over.
        click("gemNoOption");
        QVERIFY(!gem->isVisible());
        click("gemYesOption");
        QVERIFY(gem->isVisible());
        QCOMPARE(gem->currentText(), QStringLiteral("Amethyst "));
        // The typed name was not added to the list.
        QCOMPARE(gem->count(), 18);
    }

    // Steps: "name=value" sets a value as the program would, "name+" and
    // "name-" are arrow clicks, "name>" a click in the trough below the thumb.
    void haftLength_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("whole");
        QTest::addColumn<int>("tenths");
        QTest::addColumn<QString>("text");
        // The field is filled only by a change of one of the bars, so it starts empty and not as
        // "0.0".
        QTest::newRow("empty until a change") << QStringList{} << 0 << 0 << "";
        QTest::newRow("first whole step") << QStringList{"haftWholeBar+"} << 1 << 0 << "1.0";
        QTest::newRow("first tenth step") << QStringList{"haftTenthsBar+"} << 0 << 1 << "0.1";
        QTest::newRow("trough click steps one") << QStringList{"haftWholeBar>"} << 1 << 0 << "1.0";
        // Traced: 3 gives "3.0", 9 gives "3.9", and the step takes the tenths to 10, which is put
        // back to 0. The whole part stays 3, so the length drops to "3.0" and does not rise to
        // 4.0.
        QTest::newRow("3.9 stepped to ten wraps without carry")
            << QStringList{"haftWholeBar=3", "haftTenthsBar=9", "haftTenthsBar+"} << 3 << 0
            << "3.0";
        // The bar returns to 0, where it began, yet the field now reads "0.0" and is no longer
        // empty, because a change did take place.
        QTest::newRow("ten set by the program wraps")
            << QStringList{"haftTenthsBar=10"} << 0 << 0 << "0.0";
        QTest::newRow("longest haft")
            << QStringList{"haftWholeBar=32767", "haftTenthsBar=9"} << 32767 << 9 << "32767.9";
        QTest::newRow("whole part stops at its maximum")
            << QStringList{"haftWholeBar=32767", "haftWholeBar+"} << 32767 << 0 << "32767.0";
        // At the minimum a step down changes no value, so no signal comes and the field stays
        // empty.
        QTest::newRow("tenths do not wrap below zero")
            << QStringList{"haftTenthsBar-"} << 0 << 0 << "";
        QTest::newRow("step down")
            << QStringList{"haftWholeBar=12", "haftWholeBar-"} << 11 << 0 << "11.0";
    }
    void haftLength() {
        QFETCH(QStringList, steps);
        QFETCH(int, whole);
        QFETCH(int, tenths);
        QFETCH(QString, text);
        for (const QString& step : steps) {
            // The names hold none of the four signs, so the first one found ends the name.
            // "haftWholeBar=12" splits at 12: the name before it, "=" as the kind of step and "12"
            // as the value.
            const qsizetype split = step.indexOf(QRegularExpression(QStringLiteral("[=+\\->]")));
            auto* bar = control<QScrollBar>(step.left(split).toLatin1().constData());
            const QChar how = step.at(split);
            if (how == u'=') bar->setValue(step.mid(split + 1).toInt());
            // Performs the bar's action directly, so these rows need neither a shown window nor
            // the place of an arrow in the current style.
            if (how == u'+') bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            if (how == u'-') bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
            if (how == u'>') bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        }
        QCOMPARE(control<QScrollBar>("haftWholeBar")->value(), whole);
        QCOMPARE(control<QScrollBar>("haftTenthsBar")->value(), tenths);
        QCOMPARE(control<QLineEdit>("haftLengthField")->text(), text);
    }

    void tenthsNeverShowTen() {
        auto* tenths = control<QScrollBar>("haftTenthsBar");
        auto* text = control<QLineEdit>("haftLengthField");
        // Twenty-five steps pass the wrap twice. Step 9 shows "0.9", step 10 "0.0" and step 11
        // "0.1", and the whole part stays 0 throughout.
        for (int i = 0; i < 25; ++i) {
            tenths->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            QVERIFY2(!text->text().endsWith(QStringLiteral(".10")), qPrintable(text->text()));
            QCOMPARE(text->text(), QStringLiteral("0.%1").arg((i + 1) % 10));
        }
    }

    // Positions set while the slider is held down move the thumb and leave the value alone.
    // Letting go takes over the last position, so 7 becomes the value and 5 never does.
    void draggedThumbChangesNothingUntilLetGo() {
        auto* whole = control<QScrollBar>("haftWholeBar");
        auto* text = control<QLineEdit>("haftLengthField");
        whole->setSliderDown(true);
        whole->setSliderPosition(5);
        whole->setSliderPosition(7);
        QCOMPARE(whole->value(), 0);
        QCOMPARE(text->text(), QString());
        whole->setSliderDown(false);
        QCOMPARE(whole->value(), 7);
        QCOMPARE(text->text(), QStringLiteral("7.0"));
    }

    // Typed text is neither checked nor passed to the bars. The next step writes the field anew
    // from the bars, still at 0 and now 1, so "long" gives way to "0.1".
    void typedHaftTextStaysUntilTheNextChange() {
        showWindow();
        auto* text = control<QLineEdit>("haftLengthField");
        QTest::keyClicks(text, QStringLiteral("long"));
        QCOMPARE(text->text(), QStringLiteral("long"));
        control<QScrollBar>("haftTenthsBar")->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(text->text(), QStringLiteral("0.1"));
    }

    // The picture button reads the design from the controls as they stand.
    void pictureButtonGeneratesFromTheControls() {
        showWindow();
        click("doubleBladeOption");
        // "Yes" shows the gem box so that it can be typed into. The later click on "No" hides it
        // again, and its text must still reach the design.
        click("gemYesOption");
        typeInto("bladeTextureBox", QStringLiteral(" My Metal "));
        typeInto("backColourBox", QStringLiteral("SkyBlue"));
        typeInto("haftTextureBox", QStringLiteral(" T_Wood3 "));
        typeInto("gemTextureBox", QStringLiteral("Amethyst"));
        click("gemNoOption");
        // Drops the picture call made by the blade click, so the first call left comes from the
        // picture button.
        host->calls.clear();
        click("pictureButton");
        const torvek::AxeDesign expected{
            torvek::BladeType::Double, false, " My Metal ", "SkyBlue", " T_Wood3 ", "Amethyst"};
        QCOMPARE(window->readDesign(), expected);
        QVERIFY(!host->calls.empty());
        QCOMPARE(host->calls[0].op, std::string("setEditorText"));
        // The expected scene is composed from the same design, so this checks that the button
        // passes on the controls' state and not whether the scene's wording is right.
        QCOMPARE(host->calls[0].text, torvek::SceneGenerator::composeScene(expected).value());
        QVERIFY(host->editorText.find(" My Metal ") != std::string::npos);
    }

    // Each command handler runs its command on the host and sets the
    // window's caption through it.
    void commands_data() {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QStringList>("ops");
        QTest::newRow("pictureButton") << "pictureButton" << true
                                       << QStringList{"setEditorText", "showMessage", "chooseFile",
                                                      "saveEditorFile", "startProgram"};
        QTest::newRow("openAction")
            << "openAction" << false << QStringList{"chooseFile", "loadEditorFile"};
        QTest::newRow("saveAction")
            << "saveAction" << false << QStringList{"chooseFile", "saveEditorFile"};
        QTest::newRow("renderAction")
            << "renderAction" << true
            << QStringList{"showMessage", "chooseFile", "saveEditorFile", "startProgram"};
    }
    void commands() {
        QFETCH(QString, trigger);
        QFETCH(bool, yes);
        QFETCH(QStringList, ops);
        showWindow();
        click("singleBladeOption");
        // The click above has already recorded an imagePicture call, which must not count among
        // those of the command.
        host->calls.clear();
        // The answer and the file must be ready before the trigger, because the whole command runs
        // inside that one call.
        if (yes) host->answer(torvek::msgbox::IdYes);
        host->choose("/home/ann/my scenes/axe.pov", "axe.pov");
        if (trigger == QStringLiteral("pictureButton")) {
            click("pictureButton");
        } else {
            action(trigger.toLatin1().constData())->trigger();
        }
        QCOMPARE(namesOf(host->calls), ops);
        // The caption shows the short file name, not the path, and this holds for opening, saving
        // and rendering alike.
        QCOMPARE(window->windowTitle(), QStringLiteral("Torvek axe.pov"));
    }

    void exitEndsAtOnceWithoutAQuestion() {
        showWindow();
        // A test runs outside the application's main loop, so it starts one for the quit to end.
        QEventLoop loop;
        // The zero timer fires once the loop is running. Triggered before exec(), the request to
        // quit would find no loop to end.
        QTimer::singleShot(0, action("exitAction"), &QAction::trigger);
        // Turns a hang into a failure: after five seconds the loop ends with 1 where 0 is
        // expected. The loop is the timer's context, so the callback cannot run after it is
        // destroyed.
        QTimer::singleShot(5000, &loop, [&loop] { loop.exit(1); });
        QCOMPARE(loop.exec(), 0);
        // A question about unsaved text would go through the host and appear here as a call.
        QVERIFY(host->calls.empty());
    }
};

// Creates the QApplication that the widgets need and runs the private slots as tests. The include
// after it brings in the meta-object code, needed because the class with Q_OBJECT is defined in a
// source file and not in a header.
QTEST_MAIN(TorvekWindowTest)
#include "torvek_window_test.moc"
