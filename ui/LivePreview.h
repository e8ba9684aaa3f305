#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QTimer>

#include "host/interface/HostServices.h"
#include "povray/interface/PreviewRenderer.h"
#include "scene/AxeDesign.h"

class QAction;
class QPushButton;

namespace torvek {

// The live preview on the picture button. While it is on and a blade type
// is chosen, the button shows the design ray-traced: the scene composeScene
// gives for it is rendered in the background, one render at a time, a
// newer design ending an older render. A change after a quiet moment is
// rendered at once; changes in quick succession are gathered until they
// pause. A design POV-Ray cannot render leaves the last good
// preview on the button, greyed as out of date, with POV-Ray's message in
// the button's tooltip. Until a preview arrives, and while the preview is
// off, the button shows the fixed blade picture, as without it.
//
// While the preview is on, the renderer is told to get ready for the
// button's pictures, but only once the window's first frame is on the
// screen: the start-up waits for nothing of the preview's. Turned off, the
// renderer is cancelled and nothing of it runs.
//
// The choice is kept between runs in the settings ("view/livePreview").
class LivePreview : public QObject {
    Q_OBJECT

public:
    using DesignReader = std::function<AxeDesign()>;

    static constexpr int kGatherMilliseconds = 150;

    // `toggle` is the checkable menu entry that turns the preview on and
    // off. Without a renderer, or one that cannot render, the entry is
    // disabled and its tooltip says why.
    LivePreview(QPushButton* button, QAction* toggle, HostServices& host,
                std::unique_ptr<PreviewRenderer> renderer, DesignReader readDesign,
                QObject* parent = nullptr);
    ~LivePreview() override;

    bool isOn() const { return on_; }

    // Any change of the design.
    void designChanged();
    // A blade option was clicked and has put its fixed picture on the button.
    void bladeTypeChosen();
    // The design is back in its first state (File > New): no blade type,
    // so the button is blank and no earlier preview comes back on it.
    void designReset();

Q_SIGNALS:
    // A render's outcome, a picture or a message, is on the button.
    void updated();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setOn(bool on);
    void firstFrameShown();
    QSize pictureSize() const;
    void render();
    void showOutcome(const PreviewPicture& outcome, BladeType bladeType, qreal pixelRatio);
    void showPicture(const QPixmap& picture, BladeType bladeType);
    void showFixedPicture();
    void setMessage(const QString& text);

    QPushButton* button_;
    QAction* toggle_;
    HostServices& host_;
    std::unique_ptr<PreviewRenderer> renderer_;
    DesignReader readDesign_;
    const QString description_;  // the button's accessible description without a message
    QTimer gather_{this};        // a child, so that it can be found by its name

    bool on_ = false;
    bool framed_ = false;    // the window's first frame is on the screen
    std::string requested_;  // the scene rendered last or being rendered
    QPixmap good_;           // the last preview rendered
    BladeType goodBlade_ = BladeType::None;
    QPixmap shown_;  // the preview on the button now, or null for the fixed picture
    BladeType shownBlade_ = BladeType::None;
};

}  // namespace torvek
