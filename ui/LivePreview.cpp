#include "ui/LivePreview.h"

#include <optional>
#include <utility>

#include <QAction>
#include <QColor>
#include <QCoreApplication>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QTextDocument>

#include "commands/Commands.h"
#include "scene/SceneGenerator.h"

namespace torvek {
namespace {

const QString kSetting = QStringLiteral("view/livePreview");

// The steps of a render as they happen, for the preview benchmark; off
// unless its debug messages are turned on.
Q_LOGGING_CATEGORY(previewStages, "torvek.preview.stages", QtWarningMsg)

// The picture greyed and faded: it no longer shows the design.
QPixmap outOfDate(const QPixmap& picture) {
    QImage image = picture.toImage()
                       .convertToFormat(QImage::Format_Grayscale8)
                       .convertToFormat(QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(255, 255, 255, 120));
    painter.end();
    QPixmap faded = QPixmap::fromImage(image);
    faded.setDevicePixelRatio(picture.devicePixelRatio());
    return faded;
}

// A tooltip shows text as it is, never as markup, and wraps long lines.
QString plainTooltip(const QString& text) {
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

}  // namespace

LivePreview::LivePreview(QPushButton* button, QAction* toggle, HostServices& host,
                         std::unique_ptr<PreviewRenderer> renderer, DesignReader readDesign,
                         QObject* parent)
    : QObject(parent),
      button_(button),
      toggle_(toggle),
      host_(host),
      renderer_(std::move(renderer)),
      readDesign_(std::move(readDesign)),
      description_(button->accessibleDescription()) {
    gather_.setObjectName(QStringLiteral("livePreviewGather"));
    gather_.setSingleShot(true);
    gather_.setInterval(kGatherMilliseconds);
    connect(&gather_, &QTimer::timeout, this, &LivePreview::render);

    toggle_->setCheckable(true);
    const QString unavailable = !renderer_
                                    ? tr("The live preview is not available in this program.")
                                    : QString::fromStdString(renderer_->unavailableReason());
    if (!unavailable.isEmpty()) {
        toggle_->setEnabled(false);
        toggle_->setToolTip(unavailable);
        return;
    }
    button_->installEventFilter(this);
    // Kept on from the last run: the first render comes with a blade type.
    on_ = QSettings().value(kSetting, false).toBool();
    toggle_->setChecked(on_);
    connect(toggle_, &QAction::toggled, this, [this](bool on) {
        QSettings().setValue(kSetting, on);
        setOn(on);
    });
}

LivePreview::~LivePreview() = default;

// The button is painted with the window's first frame; what follows its
// paint event comes once that frame is on the screen.
bool LivePreview::eventFilter(QObject* watched, QEvent* event) {
    if (watched == button_ && event->type() == QEvent::Paint && !framed_) {
        button_->removeEventFilter(this);
        QMetaObject::invokeMethod(this, &LivePreview::firstFrameShown, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void LivePreview::firstFrameShown() {
    if (framed_) return;
    framed_ = true;
    if (on_) renderer_->prepare(pictureSize().width(), pictureSize().height());
}

// The button's size in device pixels: sharp on any screen.
QSize LivePreview::pictureSize() const {
    const qreal ratio = button_->devicePixelRatioF();
    return {qRound(button_->width() * ratio), qRound(button_->height() * ratio)};
}

// A change after a quiet moment (a click, a pick from a list) renders at
// once; the changes that follow it closely (typing) are gathered until they
// pause, and only the last of them is rendered.
void LivePreview::designChanged() {
    if (!on_) return;
    const bool quiet = !gather_.isActive();
    gather_.start();
    if (quiet) render();
}

void LivePreview::bladeTypeChosen() {
    if (!on_) return;
    // A second click on the chosen blade keeps its preview; another blade
    // type shows its fixed picture until its own preview comes.
    if (!shown_.isNull() && shownBlade_ == readDesign_().bladeType) {
        showPicture(shown_, shownBlade_);
    } else {
        shown_ = QPixmap();
    }
    designChanged();
}

// A render still running for the old design ends on a blade type that is
// no longer chosen, and is not shown.
void LivePreview::designReset() {
    gather_.stop();
    requested_.clear();
    good_ = shown_ = QPixmap();
    goodBlade_ = shownBlade_ = BladeType::None;
    setMessage({});
    showFixedPicture();
}

void LivePreview::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    if (on_) {
        if (framed_) renderer_->prepare(pictureSize().width(), pictureSize().height());
        render();
        return;
    }
    gather_.stop();
    renderer_->cancel();
    requested_.clear();
    good_ = shown_ = QPixmap();
    setMessage({});
    showFixedPicture();
}

void LivePreview::render() {
    if (!on_) return;
    const AxeDesign design = readDesign_();
    std::optional<std::string> scene = SceneGenerator::composeScene(design);
    if (!scene || *scene == requested_) return;
    requested_ = *scene;
    qCDebug(previewStages, "scene composed");
    const qreal ratio = button_->devicePixelRatioF();
    const QSize size = pictureSize();
    renderer_->start(std::move(*scene), size.width(), size.height(),
                     [this, blade = design.bladeType, ratio](const PreviewPicture& outcome) {
                         showOutcome(outcome, blade, ratio);
                     });
}

void LivePreview::showOutcome(const PreviewPicture& outcome, BladeType bladeType,
                              qreal pixelRatio) {
    // A render of the other blade type, finished while its successor was
    // being gathered, would replace the chosen blade's fixed picture.
    if (bladeType != readDesign_().bladeType) return;
    if (outcome.ok() && !outcome.image.isNull()) {
        QPixmap picture = QPixmap::fromImage(outcome.image);
        picture.setDevicePixelRatio(pixelRatio);
        good_ = picture;
        goodBlade_ = bladeType;
        showPicture(good_, bladeType);
        setMessage({});
        qCDebug(previewStages, "picture on the button");
    } else {
        if (!good_.isNull() && goodBlade_ == bladeType) showPicture(outOfDate(good_), bladeType);
        const QString reason = outcome.ok() ? tr("POV-Ray's picture cannot be read.")
                                            : QString::fromStdString(outcome.error);
        setMessage(tr("This preview is out of date: POV-Ray cannot render the "
                      "design.\n") +
                   reason);
    }
    Q_EMIT updated();
}

void LivePreview::showPicture(const QPixmap& picture, BladeType bladeType) {
    shown_ = picture;
    shownBlade_ = bladeType;
    button_->setIcon(QIcon(picture));
    button_->setIconSize(picture.deviceIndependentSize().toSize());
}

void LivePreview::showFixedPicture() {
    if (const int picture = bladePicture(readDesign_().bladeType)) {
        (void)host_.imagePicture(picture);
    } else {
        button_->setIcon(QIcon());
    }
}

// The message follows the button's own description.
void LivePreview::setMessage(const QString& text) {
    button_->setToolTip(plainTooltip(text));
    if (text.isEmpty() || description_.isEmpty()) {
        button_->setAccessibleDescription(text.isEmpty() ? description_ : text);
    } else {
        button_->setAccessibleDescription(description_ + QStringLiteral(". ") + text);
    }
}

}  // namespace torvek
