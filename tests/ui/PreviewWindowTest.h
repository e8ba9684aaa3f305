#pragma once

// What the live preview's tests of the window share: the window, opened
// on the screen, its controls by name, and the picture on the button in
// device pixels. Each test starts without the settings an earlier one left
// (the preview's choice is kept there), and leaves none.

#include <memory>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QObject>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

#include "ui/torvek.h"

namespace torvek::testing {

// Pixels only: the picture's scale is checked apart.
inline QImage imageOf(const QPixmap& pixmap) {
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(1);
    return image;
}

inline bool isGrey(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)) return false;
        }
    }
    return true;
}

class PreviewWindowTest : public QObject {
    Q_OBJECT

protected:
    std::unique_ptr<torvek> window;

    // The window with the preview's renderer of the test.
    virtual std::unique_ptr<torvek> makeWindow() = 0;
    // What else a test needs fresh, before it builds its window.
    virtual void startTest() {}

    void build() { window = makeWindow(); }
    // The window on the screen, and what its first frame set off done.
    void open() {
        if (!window) build();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::sendPostedEvents();
    }

    template <class Widget = QWidget>
    Widget* control(const char* name) const {
        auto* widget = window->findChild<Widget*>(QLatin1String(name));
        if (!widget) qFatal("no control %s", name);
        return widget;
    }
    QPushButton* button() const { return control<QPushButton>("pictureButton"); }
    QAction* toggle() const { return control<QAction>("livePreviewAction"); }

    // The picture on the button, in device pixels.
    QImage picture() const {
        const QIcon icon = button()->icon();
        if (icon.isNull()) return {};
        return imageOf(icon.pixmap(button()->iconSize(), button()->devicePixelRatioF()));
    }
    void setBladeTexture(const QString& text) {
        QLineEdit* edit = control<QComboBox>("bladeTextureBox")->lineEdit();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

private Q_SLOTS:
    void init() {
        QSettings().clear();
        startTest();
    }
    void cleanup() {
        window.reset();
        QSettings().clear();
    }
};

}  // namespace torvek::testing
