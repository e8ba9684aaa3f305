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

#include "ChoiceLists.h"
#include "FakeHost.h"
#include "SceneGenerator.h"
#include "torvek.h"

using torvek::testing::FakeHost;

namespace {

QString textOf(const QWidget* widget) {
    if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    if (auto* box = qobject_cast<const QComboBox*>(widget)) return box->currentText();
    if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
    if (auto* editor = qobject_cast<const QsciScintilla*>(widget)) return editor->text();
    if (auto* frame = qobject_cast<const QGroupBox*>(widget)) return frame->title();
    return {};
}

QStringList namesOf(const std::vector<FakeHost::Call>& calls) {
    QStringList names;
    for (const auto& call : calls) names << QString::fromStdString(call.op);
    return names;
}

QStringList listItems(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

QStringList asStrings(std::span<const std::string_view> names) {
    QStringList items;
    for (auto name : names) items << QString::fromUtf8(name.data(), qsizetype(name.size()));
    return items;
}

}  // namespace

class TorvekWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<torvek::torvek> window;
    FakeHost* host = nullptr;
    torvek::HostControls controls{};

    template <class Widget = QWidget>
    Widget* control(const char* name) const {
        auto* widget = window->findChild<Widget*>(QLatin1String(name));
        if (!widget) qFatal("no control %s", name);
        return widget;
    }
    QAction* action(const char* name) const { return control<QAction>(name); }

    void showWindow() {
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    void click(const char* name) { QTest::mouseClick(control(name), Qt::LeftButton); }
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
    void init() {
        window = std::make_unique<torvek::torvek>([this](const torvek::HostControls& given) {
            controls = given;
            auto fake = std::make_unique<FakeHost>();
            host = fake.get();
            return fake;
        });
    }
    void cleanup() {
        window.reset();
        host = nullptr;
    }

    // A failed render reaches the window's report: the box, then the line.
    void failedRenderIsReported() {
        QVERIFY(controls.renderFailed);
        host->editorFile = "/s/axe.pov";
        controls.renderFailed({"/s/axe.pov", {"File '/s/axe.pov' line 6: Parse Error: x"}, 6});
        QCOMPARE(namesOf(host->calls), (QStringList{"showMessage", "selectEditorLine"}));
        QCOMPARE(host->calls[0].title, "Torvek Error");
        QCOMPARE(host->calls[1].text, "6");
    }

    void hostGetsTheEditorAndThePictureButton() {
        QCOMPARE(controls.sceneEditor, control<QsciScintilla>("AxeBox"));
        QCOMPARE(controls.pictureButton, control<QPushButton>("Command1"));
        QCOMPARE(controls.window, window.get());
        QVERIFY(host->calls.empty());
    }

    void window_() {
        QCOMPARE(window->objectName(), QStringLiteral("torvek"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Torvek"));
        QCOMPARE(window->centralWidget()->size(), QSize(425, 422));
        showWindow();
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QCOMPARE(window->size(), QSize(425, 422 + window->menuBar()->height()));
        QCOMPARE(window->centralWidget()->geometry().top(),
                 window->menuBar()->geometry().bottom() + 1);
        QCOMPARE(window->pos(), window->screen()->geometry().topLeft());
        const Qt::WindowFlags flags = window->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    }

    void layout_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("visible");
        // Pixels: the layout's twips divided by 15 (pictureButton's 3231 twips
        // high round to 215).
        QTest::newRow("Frame1") << "QGroupBox"
                                << "" << QRect(0, 0, 425, 224) << "" << true;
        QTest::newRow("AxeBox") << "QsciScintilla"
                                << "" << QRect(0, 228, 425, 194) << "" << true;
        QTest::newRow("Label3") << "QLabel"
                                << "Frame1" << QRect(8, 12, 57, 13) << "Blade Type" << true;
        QTest::newRow("Command1") << "QPushButton"
                                  << "Frame1" << QRect(296, 8, 97, 215) << "" << true;
        QTest::newRow("Option1") << "QRadioButton"
                                 << "Frame1" << QRect(8, 32, 81, 13) << "Single Blade" << true;
        QTest::newRow("Option2") << "QRadioButton"
                                 << "Frame1" << QRect(92, 32, 85, 13) << "Double Blade" << true;
        QTest::newRow("Label2") << "QLabel"
                                << "Frame1" << QRect(8, 52, 69, 17) << "Blade Texture" << true;
        QTest::newRow("Label6") << "QLabel"
                                << "Frame1" << QRect(168, 52, 69, 17) << "Gem on top?" << true;
        QTest::newRow("Frame2") << "QGroupBox"
                                << "Frame1" << QRect(168, 64, 85, 29) << "" << true;
        QTest::newRow("Option3") << "QRadioButton"
                                 << "Frame2" << QRect(4, 12, 41, 13) << "Yes" << true;
        QTest::newRow("Option4") << "QRadioButton"
                                 << "Frame2" << QRect(44, 12, 37, 13) << "No" << true;
        QTest::newRow("cbobladetex") << "QComboBox"
                                     << "Frame1" << QRect(8, 72, 145, 21) << "Chrome_Metal" << true;
        QTest::newRow("cbogem") << "QComboBox"
                                << "Frame1" << QRect(168, 96, 93, 21) << "Ruby" << false;
        QTest::newRow("Label1") << "QLabel"
                                << "Frame1" << QRect(8, 104, 93, 13) << "Back Ground Color" << true;
        QTest::newRow("cbobackcolor") << "QComboBox"
                                      << "Frame1" << QRect(8, 124, 145, 21) << "Black" << true;
        QTest::newRow("Label5") << "QLabel"
                                << "Frame1" << QRect(8, 160, 65, 13) << "Haft Texture" << true;
        QTest::newRow("Label4") << "QLabel"
                                << "Frame1" << QRect(168, 160, 61, 13) << "Haft Length" << true;
        QTest::newRow("cbohafttext") << "QComboBox"
                                     << "Frame1" << QRect(8, 180, 157, 21) << "T_Wood1" << true;
        QTest::newRow("txthaft") << "QLineEdit"
                                 << "Frame1" << QRect(168, 180, 45, 21) << "" << true;
        QTest::newRow("vsbhaft1") << "QScrollBar"
                                  << "Frame1" << QRect(212, 180, 13, 21) << "" << true;
        QTest::newRow("vsbhaft2") << "QScrollBar"
                                  << "Frame1" << QRect(224, 180, 13, 21) << "" << true;
    }
    void layout() {
        QFETCH(QString, kind);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(bool, visible);
        showWindow();
        QWidget* widget = control(QTest::currentDataTag());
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
        QTest::addColumn<int>("unused");
        for (const char* name : {"Label1", "Label2", "Label3", "Label4", "Label5", "Label6",
                                 "Option1", "Option2", "Option3", "Option4"}) {
            QTest::newRow(name) << 0;
        }
    }
    void captionsFit() {
        QWidget* widget = control(QTest::currentDataTag());
        QRect room = widget->contentsRect();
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
    void bladeTypeReadsOnItsGrey() {
        QFETCH(QColor, window);
        QFETCH(QColor, text);
        QPalette palette = this->window->palette();
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::WindowText, text);
        this->window->setPalette(palette);
        const QPalette label = control<QLabel>("Label3")->palette();
        QCOMPARE(label.color(QPalette::Window), QColor(192, 192, 192));
        QCOMPARE(label.color(QPalette::WindowText), QColor(Qt::black));
        QVERIFY(control<QLabel>("Label3")->autoFillBackground());
    }

    void optionsAtStart_data() {
        QTest::addColumn<bool>("checked");
        QTest::newRow("Option1") << false;
        QTest::newRow("Option2") << false;
        QTest::newRow("Option3") << false;
        QTest::newRow("Option4") << true;
    }
    void optionsAtStart() {
        QFETCH(bool, checked);
        showWindow();
        QCOMPARE(control<QRadioButton>(QTest::currentDataTag())->isChecked(), checked);
    }

    void othersAtStart() {
        showWindow();
        QVERIFY(control<QPushButton>("Command1")->icon().isNull());
        QCOMPARE(control<QLabel>("Label3")->palette().color(QPalette::Window),
                 QColor(192, 192, 192));
        QVERIFY(control<QLabel>("Label3")->autoFillBackground());
        for (const char* name : {"vsbhaft1", "vsbhaft2"}) {
            QCOMPARE(control<QScrollBar>(name)->value(), 0);
        }
        QCOMPARE(window->readDesign(), torvek::AxeDesign{});
    }

    void scrollBars_data() {
        QTest::addColumn<int>("maximum");
        QTest::newRow("vsbhaft1") << 32767;
        QTest::newRow("vsbhaft2") << 10;
    }
    void scrollBars() {
        QFETCH(int, maximum);
        showWindow();
        auto* bar = control<QScrollBar>(QTest::currentDataTag());
        QCOMPARE(bar->orientation(), Qt::Vertical);
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), maximum);
        QCOMPARE(bar->singleStep(), 1);
        QCOMPARE(bar->pageStep(), 1);
        QVERIFY(!bar->invertedAppearance());
        QVERIFY(!bar->hasTracking());
    }

    // The lower arrow raises the value: the minimum is at the top.
    void lowerArrowRaisesTheValue() {
        showWindow();
        auto* bar = control<QScrollBar>("vsbhaft2");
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
        QVERIFY(lower.center().y() > bar->height() / 2);
        QTest::mouseClick(bar, Qt::LeftButton, {}, lower.center());
        QCOMPARE(bar->value(), 1);
        QCOMPARE(control<QLineEdit>("txthaft")->text(), QStringLiteral("0.1"));
    }

    void editorBox() {
        auto* editor = control<QsciScintilla>("AxeBox");
        QCOMPARE(editor->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(editor->font().pointSizeF(), 8.5);
        // The editor draws its words with fonts resolved against its own; a
        // narrowed window font must not reach them, or the words drift apart.
        QCOMPARE(editor->font().stretch(), int(QFont::Unstretched));
        QCOMPARE(editor->paper(), window->palette().color(QPalette::Window));
        QVERIFY(editor->text().isEmpty());
        QVERIFY(editor->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff);
    }

    void menus_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QKeySequence>(
            "keys");  // the desktop's standard keys, beside the access key
        QTest::newRow("mnuopen") << "&Open"
                                 << "mnufile" << QKeySequence(QKeySequence::Open);
        QTest::newRow("mnusave") << "&Save"
                                 << "mnufile" << QKeySequence(QKeySequence::Save);
        QTest::newRow("mnuexit") << "E&xit"
                                 << "mnufile" << QKeySequence(QKeySequence::Quit);
        QTest::newRow("mnurender") << "&Render"
                                   << "" << QKeySequence();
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
        auto* editor = control<QsciScintilla>("AxeBox");
        editor->setFocus();
        QTest::keySequence(editor, keys);
        QCOMPARE(namesOf(host->calls), QStringList{"chooseFile"});
        QCOMPARE(int(host->calls[0].kind), dialog);
    }

    void menuBar() {
        auto* file = control<QMenu>("mnufile");
        QCOMPARE(file->title(), QStringLiteral("&File"));
        const QList<QAction*> top = window->menuBar()->actions();
        QCOMPARE(top.size(), 3);
        QCOMPARE(top[0], file->menuAction());
        QCOMPARE(top[1], action("mnurender"));
        QCOMPARE(top[2], control<QMenu>("mnuview")->menuAction());
        QCOMPARE(file->actions(),
                 (QList<QAction*>{action("mnuopen"), action("mnusave"), action("mnuexit")}));
    }

    // Without a preview renderer the live preview cannot be turned on, and
    // the entry says why.
    void viewMenu() {
        auto* view = control<QMenu>("mnuview");
        QCOMPARE(view->title(), QStringLiteral("&View"));
        QAction* preview = action("mnupreview");
        QCOMPARE(view->actions(), (QList<QAction*>{preview, action("mnurendersettings"),
                                                    action("mnurenders")}));
        QCOMPARE(preview->text(), QStringLiteral("&Live Preview"));
        QVERIFY(preview->isCheckable());
        QVERIFY(!preview->isChecked());
        QVERIFY(!preview->isEnabled());
        QVERIFY(!preview->toolTip().isEmpty());
        QVERIFY(view->toolTipsVisible());
    }

    void lists_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QString>("text");
        QTest::newRow("cbobladetex")
            << 37 << asStrings(torvek::ChoiceLists::bladeTextures()) << "Chrome_Metal";
        QTest::newRow("cbohafttext")
            << 34 << asStrings(torvek::ChoiceLists::haftTextures()) << "T_Wood1";
        QTest::newRow("cbobackcolor")
            << 9 << asStrings(torvek::ChoiceLists::backColors()) << "Black";
        QTest::newRow("cbogem") << 18 << asStrings(torvek::ChoiceLists::gemTextures()) << "Ruby";
    }
    void lists() {
        QFETCH(int, count);
        QFETCH(QStringList, offered);
        QFETCH(QString, text);
        auto* box = control<QComboBox>(QTest::currentDataTag());
        QCOMPARE(box->count(), count);
        QCOMPARE(listItems(box), offered);
        QCOMPARE(box->currentText(), text);
        QVERIFY(box->isEditable());
    }

    void bladeListOffersBrushedAluminumTwice() {
        auto* box = control<QComboBox>("cbobladetex");
        QCOMPARE(box->itemText(17), QStringLiteral("Brushed_Aluminum"));
        QCOMPARE(box->itemText(30), QStringLiteral("Brushed_Aluminum"));
    }

    void haftTextAtStartIsNoListEntry() {
        auto* box = control<QComboBox>("cbohafttext");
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
        auto* box = control<QComboBox>("cbobladetex");
        box->setFocus();
        typeInto("cbobladetex", typed);
        if (typed.isEmpty()) QTest::keyClick(box->lineEdit(), Qt::Key_Delete);
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        QCOMPARE(box->currentText(), typed);
        QCOMPARE(box->count(), 37);
        QCOMPARE(window->readDesign().bladeTexture, typed.toStdString());
    }

    void focusChain_data() {
        QTest::addColumn<bool>("gemShown");
        QTest::addColumn<QStringList>("order");
        const QStringList head{"Option2",      "Option1",  "cbobladetex", "txthaft",
                               "vsbhaft1",     "vsbhaft2", "cbohafttext", "AxeBox",
                               "cbobackcolor", "Command1"};
        const QStringList tail{"Option3", "Option4", "Option2"};
        QTest::newRow("gem box hidden") << false << head + tail;
        QTest::newRow("gem box shown") << true << head + QStringList{"cbogem"} + tail;
    }
    void focusChain() {
        QFETCH(bool, gemShown);
        QFETCH(QStringList, order);
        showWindow();
        QCOMPARE(QApplication::focusWidget(), control("Option2"));
        control("cbogem")->setVisible(gemShown);
        QCOMPARE(tabWalk(int(order.size())), order);
        QVERIFY(control<QsciScintilla>("AxeBox")->text().isEmpty());
    }

    void shiftTabGoesBack() {
        showWindow();
        control("Command1")->setFocus();
        QTest::keyClick(control("Command1"), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), control("cbobackcolor"));
        control("cbobackcolor")->setFocus();
        QTest::keyClick(control("cbobackcolor"), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), control("AxeBox"));
        QTest::keyClick(control("AxeBox"), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), control("cbohafttext"));
    }

    void neverFocused_data() {
        QTest::addColumn<int>("unused");
        for (const char* name :
             {"Frame1", "Frame2", "Label1", "Label2", "Label3", "Label4", "Label5", "Label6"}) {
            QTest::newRow(name) << 0;
        }
    }
    void neverFocused() { QCOMPARE(control(QTest::currentDataTag())->focusPolicy(), Qt::NoFocus); }

    // The picture follows the blade option clicked last, looked up by index,
    // and a click on the chosen option sets its picture again.
    void pictures_data() {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QStringList>("indexes");
        QTest::newRow("single") << QStringList{"Option1"} << QStringList{"1"};
        QTest::newRow("double") << QStringList{"Option2"} << QStringList{"2"};
        QTest::newRow("single, double, single")
            << QStringList{"Option1", "Option2", "Option1"} << QStringList{"1", "2", "1"};
        QTest::newRow("single twice") << QStringList{"Option1", "Option1"} << QStringList{"1", "1"};
        QTest::newRow("gem options set no picture")
            << QStringList{"Option3", "Option4"} << QStringList{};
    }
    void pictures() {
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, indexes);
        showWindow();
        for (const QString& name : clicks) click(name.toLatin1().constData());
        QStringList recorded;
        for (const auto& call : host->calls) {
            QCOMPARE(call.op, std::string("imagePicture"));
            recorded << QString::fromStdString(call.text);
        }
        QCOMPARE(recorded, indexes);
    }

    void bladeOptionsCannotBeUnchosen() {
        showWindow();
        click("Option1");
        click("Option1");
        QVERIFY(control<QRadioButton>("Option1")->isChecked());
        click("Option2");
        QVERIFY(!control<QRadioButton>("Option1")->isChecked());
        QVERIFY(control<QRadioButton>("Option2")->isChecked());
        QCOMPARE(window->readDesign().bladeType, torvek::BladeType::Double);
    }

    void groupsAreIndependent() {
        showWindow();
        click("Option2");
        click("Option3");
        QVERIFY(control<QRadioButton>("Option2")->isChecked());
        QVERIFY(control<QRadioButton>("Option3")->isChecked());
        QVERIFY(!control<QRadioButton>("Option4")->isChecked());
        click("Option1");
        QVERIFY(control<QRadioButton>("Option3")->isChecked());
        click("Option4");
        QVERIFY(control<QRadioButton>("Option1")->isChecked());
        QVERIFY(!control<QRadioButton>("Option3")->isChecked());
    }

    void gemBoxFollowsTheGemOption() {
        showWindow();
        auto* gem = control<QComboBox>("cbogem");
        click("Option3");
        QVERIFY(gem->isVisible());
        QVERIFY(window->readDesign().gemOnTop);
        typeInto("cbogem", QStringLiteral("Amethyst "));
        click("Option4");
        QVERIFY(!gem->isVisible());
        QVERIFY(!window->readDesign().gemOnTop);
        QCOMPARE(window->readDesign().gemTexture, std::string("Amethyst "));
        click("Option4");
        QVERIFY(!gem->isVisible());
        click("Option3");
        QVERIFY(gem->isVisible());
        QCOMPARE(gem->currentText(), QStringLiteral("Amethyst "));
        QCOMPARE(gem->count(), 18);
    }

    // Steps: "name=value" sets a value as the program would, "name+" and
    // "name-" are arrow clicks, "name>" a click in the trough below the thumb.
    void haftLength_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("whole");
        QTest::addColumn<int>("tenths");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty until a change") << QStringList{} << 0 << 0 << "";
        QTest::newRow("first whole step") << QStringList{"vsbhaft1+"} << 1 << 0 << "1.0";
        QTest::newRow("first tenth step") << QStringList{"vsbhaft2+"} << 0 << 1 << "0.1";
        QTest::newRow("trough click steps one") << QStringList{"vsbhaft1>"} << 1 << 0 << "1.0";
        QTest::newRow("3.9 stepped to ten wraps without carry")
            << QStringList{"vsbhaft1=3", "vsbhaft2=9", "vsbhaft2+"} << 3 << 0 << "3.0";
        QTest::newRow("ten set by the program wraps")
            << QStringList{"vsbhaft2=10"} << 0 << 0 << "0.0";
        QTest::newRow("longest haft")
            << QStringList{"vsbhaft1=32767", "vsbhaft2=9"} << 32767 << 9 << "32767.9";
        QTest::newRow("whole part stops at its maximum")
            << QStringList{"vsbhaft1=32767", "vsbhaft1+"} << 32767 << 0 << "32767.0";
        QTest::newRow("tenths do not wrap below zero") << QStringList{"vsbhaft2-"} << 0 << 0 << "";
        QTest::newRow("step down") << QStringList{"vsbhaft1=12", "vsbhaft1-"} << 11 << 0 << "11.0";
    }
    void haftLength() {
        QFETCH(QStringList, steps);
        QFETCH(int, whole);
        QFETCH(int, tenths);
        QFETCH(QString, text);
        for (const QString& step : steps) {
            const qsizetype split = step.indexOf(QRegularExpression(QStringLiteral("[=+\\->]")));
            auto* bar = control<QScrollBar>(step.left(split).toLatin1().constData());
            const QChar how = step.at(split);
            if (how == u'=') bar->setValue(step.mid(split + 1).toInt());
            if (how == u'+') bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            if (how == u'-') bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
            if (how == u'>') bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        }
        QCOMPARE(control<QScrollBar>("vsbhaft1")->value(), whole);
        QCOMPARE(control<QScrollBar>("vsbhaft2")->value(), tenths);
        QCOMPARE(control<QLineEdit>("txthaft")->text(), text);
    }

    void tenthsNeverShowTen() {
        auto* tenths = control<QScrollBar>("vsbhaft2");
        auto* text = control<QLineEdit>("txthaft");
        for (int i = 0; i < 25; ++i) {
            tenths->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            QVERIFY2(!text->text().endsWith(QStringLiteral(".10")), qPrintable(text->text()));
            QCOMPARE(text->text(), QStringLiteral("0.%1").arg((i + 1) % 10));
        }
    }

    void draggedThumbChangesNothingUntilLetGo() {
        auto* whole = control<QScrollBar>("vsbhaft1");
        auto* text = control<QLineEdit>("txthaft");
        whole->setSliderDown(true);
        whole->setSliderPosition(5);
        whole->setSliderPosition(7);
        QCOMPARE(whole->value(), 0);
        QCOMPARE(text->text(), QString());
        whole->setSliderDown(false);
        QCOMPARE(whole->value(), 7);
        QCOMPARE(text->text(), QStringLiteral("7.0"));
    }

    void typedHaftTextStaysUntilTheNextChange() {
        showWindow();
        auto* text = control<QLineEdit>("txthaft");
        QTest::keyClicks(text, QStringLiteral("long"));
        QCOMPARE(text->text(), QStringLiteral("long"));
        control<QScrollBar>("vsbhaft2")->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(text->text(), QStringLiteral("0.1"));
    }

    // The picture button reads the design from the controls as they stand.
    void pictureButtonGeneratesFromTheControls() {
        showWindow();
        click("Option2");
        click("Option3");
        typeInto("cbobladetex", QStringLiteral(" My Metal "));
        typeInto("cbobackcolor", QStringLiteral("SkyBlue"));
        typeInto("cbohafttext", QStringLiteral(" T_Wood3 "));
        typeInto("cbogem", QStringLiteral("Amethyst"));
        click("Option4");
        host->calls.clear();
        click("Command1");
        const torvek::AxeDesign expected{
            torvek::BladeType::Double, false, " My Metal ", "SkyBlue", " T_Wood3 ", "Amethyst"};
        QCOMPARE(window->readDesign(), expected);
        QVERIFY(!host->calls.empty());
        QCOMPARE(host->calls[0].op, std::string("setEditorText"));
        QCOMPARE(host->calls[0].text, torvek::SceneGenerator::composeScene(expected).value());
        QVERIFY(host->editorText.find(" My Metal ") != std::string::npos);
    }

    // Each command handler runs its command on the host and sets the
    // window's caption through it.
    void commands_data() {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QStringList>("ops");
        QTest::newRow("Command1") << "Command1" << true
                                  << QStringList{"setEditorText", "showMessage", "chooseFile",
                                                 "saveEditorFile", "startProgram"};
        QTest::newRow("mnuopen") << "mnuopen" << false
                                 << QStringList{"chooseFile", "loadEditorFile"};
        QTest::newRow("mnusave") << "mnusave" << false
                                 << QStringList{"chooseFile", "saveEditorFile"};
        QTest::newRow("mnurender")
            << "mnurender" << true
            << QStringList{"showMessage", "chooseFile", "saveEditorFile", "startProgram"};
    }
    void commands() {
        QFETCH(QString, trigger);
        QFETCH(bool, yes);
        QFETCH(QStringList, ops);
        showWindow();
        click("Option1");
        host->calls.clear();
        if (yes) host->answer(torvek::msgbox::IdYes);
        host->choose("/home/ann/my scenes/axe.pov", "axe.pov");
        if (trigger == QStringLiteral("Command1")) {
            click("Command1");
        } else {
            action(trigger.toLatin1().constData())->trigger();
        }
        QCOMPARE(namesOf(host->calls), ops);
        QCOMPARE(window->windowTitle(), QStringLiteral("Torvek axe.pov"));
    }

    void exitEndsAtOnceWithoutAQuestion() {
        showWindow();
        QEventLoop loop;
        QTimer::singleShot(0, action("mnuexit"), &QAction::trigger);
        QTimer::singleShot(5000, &loop, [&loop] { loop.exit(1); });
        QCOMPARE(loop.exec(), 0);
        QVERIFY(host->calls.empty());
    }
};

QTEST_MAIN(TorvekWindowTest)
#include "torvek_window_test.moc"
