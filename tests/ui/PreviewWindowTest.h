#pragma once

// What the live preview's tests of the window share: the window, its
// controls by name, and the picture on the button in device pixels.

#include <memory>

#include <QAction>
#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QObject>
#include <QPixmap>
#include <QPushButton>
#include <QtTest>

#include "torvek.h"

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
protected:
    std::unique_ptr<torvek> window;

    template <class Widget = QWidget>
    Widget* control(const char* name) const {
        auto* widget = window->findChild<Widget*>(QLatin1String(name));
        if (!widget) qFatal("no control %s", name);
        return widget;
    }
    QPushButton* button() const { return control<QPushButton>("Command1"); }
    QAction* toggle() const { return control<QAction>("mnupreview"); }

    // The picture on the button, in device pixels.
    QImage picture() const {
        const QIcon icon = button()->icon();
        if (icon.isNull()) return {};
        return imageOf(icon.pixmap(button()->iconSize(), button()->devicePixelRatioF()));
    }
    void setBladeTexture(const QString& text) {
        QLineEdit* edit = control<QComboBox>("cbobladetex")->lineEdit();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
};

}  // namespace torvek::testing
