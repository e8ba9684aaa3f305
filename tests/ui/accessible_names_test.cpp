// What a screen reader finds in the window: every control that takes the
// focus has a name of its own (not its current value), the labels are tied
// to the controls they name, and the controls that say little by themselves
// carry a description. Read through QAccessible, as a screen reader does.

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>
#include <memory>

#include "tests/support/FakeHost.h"
#include "ui/torvek.h"

using torvek::testing::FakeHost;

namespace {

QAccessibleInterface* accessible(QObject* object) {
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(object);
    if (!interface) qFatal("no accessible interface for %s", qPrintable(object->objectName()));
    return interface;
}

// What a screen reader reads out as the control's value.
QString valueOf(QAccessibleInterface* interface) {
    if (QAccessibleValueInterface* value = interface->valueInterface()) {
        return value->currentValue().toString();
    }
    if (QAccessibleTextInterface* text = interface->textInterface()) {
        return text->text(0, text->characterCount());
    }
    return interface->text(QAccessible::Value);
}

// The control a widget belongs to: the text field of a combo box speaks
// for its box.
QWidget* owner(QWidget* widget) {
    if (auto* box = qobject_cast<QComboBox*>(widget->parentWidget())) return box;
    return widget;
}

}  // namespace

class AccessibleNamesTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<torvek::torvek> window;

    QWidget* control(const char* name) const {
        auto* widget = window->findChild<QWidget*>(QLatin1String(name));
        if (!widget) qFatal("no control %s", name);
        return widget;
    }

    // Every widget of the window that Tab or a click can give the focus,
    // the gem box included although it starts hidden; the drop-down lists
    // are windows of their own.
    QList<QWidget*> focusable() const {
        QList<QWidget*> widgets;
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            if (widget->focusPolicy() != Qt::NoFocus && !widget->focusProxy() &&
                widget->window() == window.get()) {
                widgets << widget;
            }
            // The text field of a combo box passes the focus to its box, but
            // a screen reader reaches it on its own.
            if (auto* box = qobject_cast<QComboBox*>(widget); box && box->lineEdit()) {
                widgets << box->lineEdit();
            }
        }
        return widgets;
    }

private Q_SLOTS:
    void init() {
        window = std::make_unique<torvek::torvek>(
            [](const torvek::HostControls&) { return std::make_unique<FakeHost>(); });
        // A design that shows values in every control, so that a name taken
        // from the value would show.
        control("haftWholeBar")->setProperty("value", 12);
        control("haftTenthsBar")->setProperty("value", 3);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup() { window.reset(); }

    void everyFocusableControlHasANameOfItsOwn() {
        const QList<QWidget*> widgets = focusable();
        // The thirteen controls of the focus chain and the four combo boxes'
        // text fields.
        QCOMPARE(widgets.size(), 17);
        QHash<QString, QWidget*> byName;
        for (QWidget* widget : widgets) {
            QAccessibleInterface* interface = accessible(widget);
            const QString name = interface->text(QAccessible::Name);
            const QString what = widget->objectName() + " " + widget->metaObject()->className();
            QVERIFY2(!name.trimmed().isEmpty(), qPrintable(what + " has no name"));
            const QString value = valueOf(interface);
            QVERIFY2(name != value, qPrintable(what + " is named by its value " + value));
            QWidget*& first = byName[name];
            QVERIFY2(!first || owner(first) == owner(widget),
                     qPrintable(what + " shares the name " + name));
            first = widget;
        }
    }

    void labelsAreTiedToTheirControls_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("controlName");
        QTest::newRow("Blade Type") << "bladeTypeLabel"
                                    << "doubleBladeOption";
        QTest::newRow("Blade Texture") << "bladeTextureLabel"
                                       << "bladeTextureBox";
        QTest::newRow("Back Ground Color") << "backColourLabel"
                                           << "backColourBox";
        QTest::newRow("Haft Texture") << "haftTextureLabel"
                                      << "haftTextureBox";
        QTest::newRow("Haft Length") << "haftLengthLabel"
                                     << "haftLengthField";
    }
    void labelsAreTiedToTheirControls() {
        QFETCH(QString, label);
        QFETCH(QString, controlName);
        QAccessibleInterface* labelled = accessible(control(qPrintable(controlName)));
        QAccessibleInterface* labelling = accessible(control(qPrintable(label)));
        bool tied = false;
        for (const auto& relation : labelled->relations(QAccessible::Label)) {
            tied = tied || relation.first == labelling;
        }
        QVERIFY(tied);
        // The caption is the one the window shows, with no access key.
        QVERIFY(!labelling->text(QAccessible::Name).contains('&'));
        QCOMPARE(labelling->text(QAccessible::Name), QString::fromUtf8(QTest::currentDataTag()));
    }

    void comboTextFieldsAreNamedByTheirLabels_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("name");
        QTest::newRow("bladeTextureBox") << "bladeTextureBox"
                                         << "Blade Texture";
        QTest::newRow("backColourBox") << "backColourBox"
                                       << "Back Ground Color";
        QTest::newRow("haftTextureBox") << "haftTextureBox"
                                        << "Haft Texture";
        QTest::newRow("gemTextureBox") << "gemTextureBox"
                                       << "Gem texture";
    }
    void comboTextFieldsAreNamedByTheirLabels() {
        QFETCH(QString, box);
        QFETCH(QString, name);
        auto* combo = qobject_cast<QComboBox*>(control(qPrintable(box)));
        QCOMPARE(accessible(combo)->text(QAccessible::Name), name);
        QAccessibleInterface* iface = accessible(combo);
        QCOMPARE(iface->childCount(), 2);
        QCOMPARE(iface->child(1)->text(QAccessible::Name), name);
        QCOMPARE(iface->child(1)->object(), combo->lineEdit());
        QCOMPARE(iface->text(QAccessible::Value), combo->currentText());
        // The drop-down list, made when first asked for.
        QCOMPARE(iface->child(0)->object(), static_cast<QObject*>(combo->view()));
        QCOMPARE(iface->child(0)->text(QAccessible::Name), name + " list");
    }

    void controlsThatSayLittleAreDescribed_data() {
        QTest::addColumn<QString>("name");
        for (const char* name : {"pictureButton", "haftLengthField", "haftWholeBar",
                                 "haftTenthsBar", "sceneEditor", "gemYesOption", "gemNoOption"}) {
            QTest::newRow(name) << name;
        }
    }
    void controlsThatSayLittleAreDescribed() {
        QFETCH(QString, name);
        QVERIFY(!accessible(control(qPrintable(name)))->text(QAccessible::Description).isEmpty());
    }

    void gemOptionsBelongToTheGemQuestion() {
        QAccessibleInterface* frame = accessible(control("gemFrame"));
        QCOMPARE(frame->text(QAccessible::Name), QStringLiteral("Gem on top?"));
        for (const char* name : {"gemYesOption", "gemNoOption"}) {
            QAccessibleInterface* option = accessible(control(name));
            QCOMPARE(option->parent(), frame);
            QVERIFY(option->text(QAccessible::Description).startsWith("Gem on top"));
        }
    }
};

QTEST_MAIN(AccessibleNamesTest)
#include "accessible_names_test.moc"
