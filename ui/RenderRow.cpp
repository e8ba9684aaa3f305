/*
 * Shows one render as a row, from its start to its picture. While the row is Running, progressed
 * feeds the bar and the time estimate; placed or ended, whichever comes first, settles it, and
 * later calls find another state and do nothing. A success goes through finish, which has a
 * separate thread read and decode the picture; thumbnailMade_ brings the result back to the
 * window's thread, where showThumbnail puts it on the row. The picture's handle is kept, so that
 * opening it or its folder can ask where it is at that moment.
 */
#include "ui/RenderRow.h"

#include <thread>

#include <QBuffer>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace torvek {
namespace {

// The bar counts in thousandths of the render rather than in pixels, as QProgressBar holds its
// range and value in int.
constexpr int kBarSteps = 1000;

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

// A path in the file system's own bytes, as the user reads it.
QString shownPath(const std::string& path) {
    // For display only: bytes that are no UTF-8 are decoded by the locale, which may lose some.
    // What is opened goes through localUrl instead.
    const QByteArray bytes = QByteArray::fromStdString(path);
    return QByteArrayView(bytes).isValidUtf8() ? QString::fromUtf8(bytes)
                                               : QFile::decodeName(bytes);
}

// The file URL of a path in the file system's own bytes. A name that is not
// UTF-8 keeps its bytes, percent-encoded, where a QString would have
// replaced them (and named another file).
QUrl localUrl(const std::string& path) {
    const QByteArray bytes = QByteArray::fromStdString(path);
    if (QByteArrayView(bytes).isValidUtf8()) return QUrl::fromLocalFile(QString::fromUtf8(bytes));
    QByteArray encoded = "file://";
    // Letters, digits and a few marks stay, the slash among them, so the path keeps its parts. The
    // rest is encoded: byte 0xE9 becomes %E9, and a percent sign in the name becomes %25, so it
    // cannot be read as the start of an encoded byte.
    for (const char c : bytes) {
        // Where char is signed, 0xE9 would be a negative number and not come out as two
        // hexadecimal digits.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || QByteArrayView("/-._~").contains(c)) {
            encoded += c;
        } else {
            encoded += '%' + QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
        }
    }
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

}  // namespace

RenderRow::RenderRow(const RenderStart& render, QWidget* parent) : QFrame(parent), render_(render) {
    // Times on the row count from here, the making of the row, so they include what POV-Ray does
    // before it counts pixels.
    clock_.start();
    setFrameShape(QFrame::StyledPanel);
    const QString scene = QFileInfo(fromUtf8(render.scenePath)).fileName();

    thumbnail_ = new QLabel(this);
    thumbnail_->setObjectName(QStringLiteral("renderThumbnail"));
    thumbnail_->setFixedSize(kThumbnailWidth, kThumbnailHeight);
    thumbnail_->setAlignment(Qt::AlignCenter);
    name_ = new QLabel(scene, this);
    name_->setObjectName(QStringLiteral("renderScene"));
    name_->setTextFormat(Qt::PlainText);
    name_->setToolTip(fromUtf8(render.scenePath));
    // A long name or setting is cut at the row's edge, whole in its
    // tooltip, rather than widening the row past the window, where its
    // buttons would be out of sight.
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont bold = name_->font();
    bold.setBold(true);
    name_->setFont(bold);
    details_ = new QLabel(this);
    details_->setObjectName(QStringLiteral("renderSettings"));
    details_->setTextFormat(Qt::PlainText);
    // Without a positive width there is no size to show, and the quality is left out with it.
    details_->setText(
        render.width > 0
            ? tr("%1 x %2, %3").arg(render.width).arg(render.height).arg(fromUtf8(render.quality))
            : tr("POV-Ray's own settings"));
    details_->setToolTip(details_->text());
    details_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("renderProgress"));
    bar_->setAccessibleName(tr("Progress of %1").arg(scene));
    // A busy bar until POV-Ray counts pixels.
    bar_->setRange(0, 0);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("renderStatus"));
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    cancel_ = new QPushButton(tr("&Cancel"), this);
    cancel_->setObjectName(QStringLiteral("renderCancel"));
    cancel_->setAccessibleName(tr("Cancel the render of %1").arg(scene));
    open_ = new QPushButton(tr("&Open"), this);
    open_->setObjectName(QStringLiteral("renderOpen"));
    open_->setAccessibleName(tr("Open the picture of %1").arg(scene));
    showFolder_ = new QPushButton(tr("Show in &Folder"), this);
    showFolder_->setObjectName(QStringLiteral("renderShowFolder"));
    showFolder_->setAccessibleName(tr("Show the folder of %1").arg(scene));
    open_->hide();
    showFolder_->hide();
    // A render that came without a cancel function shows the button greyed.
    cancel_->setEnabled(static_cast<bool>(render.cancel));

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cancel_);
    buttons->addWidget(open_);
    buttons->addWidget(showFolder_);
    buttons->addStretch();
    auto* texts = new QVBoxLayout;
    texts->addWidget(name_);
    texts->addWidget(details_);
    texts->addWidget(bar_);
    texts->addWidget(status_);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(thumbnail_, 0, Qt::AlignTop);
    layout->addLayout(texts, 1);
    layout->addLayout(buttons);

    // Asking does not end the row: it stays Running, with "Cancelling..." as its status, until
    // ended or placed settles it. A render that completes all the same is shown as done.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        cancelAsked_ = true;
        cancel_->setEnabled(false);
        showTimes();
        if (render_.cancel) render_.cancel();
    });
    // The result is asked for only if there is one; a future that ended without any leaves the row
    // as finish set it.
    connect(&thumbnailMade_, &QFutureWatcher<Thumbnail>::finished, this, [this] {
        if (thumbnailMade_.future().resultCount() > 0) showThumbnail(thumbnailMade_.result());
    });
    connect(open_, &QPushButton::clicked, this, &RenderRow::openPicture);
    connect(showFolder_, &QPushButton::clicked, this, &RenderRow::showFolder);

    // The state set here also turns away progressed, placed, ended and showTimes, which act only
    // while Running, so the row keeps this text for good.
    if (!render.followed) {
        // Nothing comes back from it: no bar, no times.
        state_ = State::ShownElsewhere;
        bar_->hide();
        cancel_->hide();
        details_->setText(tr("POV-Ray for Windows' own settings"));
        details_->setToolTip(details_->text());
        status_->setText(tr("POV-Ray for Windows shows this render in its own window."));
        return;
    }
    showTimes();
}

// From 0 to 1, or -1 while no total is known: 1200 of 4800 pixels give 0.25. A failed or cancelled
// row keeps the share it had reached. Done gives 1 even if no count ever came.
double RenderRow::fraction() const {
    if (state_ == State::Done) return 1.0;
    if (progress_.total <= 0) return -1.0;
    return static_cast<double>(progress_.done) / static_cast<double>(progress_.total);
}

void RenderRow::progressed(const RenderProgress& progress) {
    // Refusing a total of zero here keeps the division below, and the one in fraction, from
    // dividing by zero.
    if (state_ != State::Running || progress.total <= 0) return;
    progress_ = progress;
    // The first count is the base of the estimate in showTimes. It need not be zero, and the time
    // before it, when no pixels were counted, would make the pace look slower than it is.
    if (firstCountAt_ < 0) {
        firstCountAt_ = clock_.elapsed();
        firstCount_ = progress.done;
    }
    // The first count turns the busy bar into a measuring one.
    if (bar_->maximum() != kBarSteps) bar_->setRange(0, kBarSteps);
    // Multiplied before the division, which is in whole numbers: 1200 of 4800 gives 250 steps,
    // where 1200 / 4800 alone would already be 0.
    bar_->setValue(static_cast<int>(progress.done * kBarSteps / progress.total));
    showTimes();
}

void RenderRow::showTimes() {
    if (state_ != State::Running) return;
    const qint64 elapsed = clock_.elapsed();
    QString text = tr("%1 elapsed").arg(durationText(elapsed));
    const std::int64_t counted = progress_.done - firstCount_;
    // Means nothing while firstCountAt_ is negative, which is why the condition below tests that
    // first. It also waits for a full second of counting, as a shorter stretch gives a poor pace.
    const qint64 counting = elapsed - firstCountAt_;
    // An estimate from the pace since the first count, once there is one.
    if (firstCountAt_ >= 0 && counted > 0 && counting >= 1000) {
        // Time per pixel so far, times the pixels left. With a first count of 1000 at 5 s and 3000
        // of 9000 at 9 s, 2000 pixels took 4000 ms, so the 6000 left take about 12000 ms: "0:09
        // elapsed, about 0:12 left".
        const double left = static_cast<double>(counting) *
                            static_cast<double>(progress_.total - progress_.done) /
                            static_cast<double>(counted);
        text = tr("%1 elapsed, about %2 left")
                   .arg(durationText(elapsed), durationText(static_cast<qint64>(left)));
    }
    if (cancelAsked_) text = tr("Cancelling...");
    status_->setText(text);
}

// When this comes before ended, the row is done here, and the time it shows runs up to the
// picture's placing. A null picture still counts as done, but finish then reports it gone.
void RenderRow::placed(std::shared_ptr<const PlacedPicture> picture) {
    if (state_ == State::Running) finish(std::move(picture));
}

void RenderRow::ended(const RenderEnd& end) {
    if (state_ != State::Running) return;
    switch (end.outcome) {
        case RenderEnd::Outcome::Succeeded:
            finish(end.picture);
            return;
        case RenderEnd::Outcome::Failed:
            state_ = State::Failed;
            status_->setText(tr("Failed: %1").arg(fromUtf8(end.firstError)));
            break;
        case RenderEnd::Outcome::Cancelled:
            state_ = State::Cancelled;
            status_->setText(tr("Cancelled"));
            break;
    }
    // Reached by Failed and Cancelled only; finish takes the time and hides the widgets itself.
    tookMilliseconds_ = clock_.elapsed();
    bar_->hide();
    cancel_->hide();
}

// The picture is in place: its thumbnail, its size and the time it took.
void RenderRow::finish(std::shared_ptr<const PlacedPicture> picture) {
    state_ = State::Done;
    tookMilliseconds_ = clock_.elapsed();
    picture_ = std::move(picture);
    bar_->setRange(0, kBarSteps);
    bar_->setValue(kBarSteps);
    bar_->hide();
    cancel_->hide();
    open_->show();
    showFolder_->show();
    status_->setText(tr("Done in %1").arg(durationText(tookMilliseconds_)));
    // Nothing to read, so no thread is started; the empty image leads showThumbnail to its error
    // text.
    if (!picture_) {
        showThumbnail({{}, {}, tr("it is no longer there")});
        return;
    }
    // Off the window's thread, which goes on answering whatever the
    // reading meets; the row takes the thumbnail when it is made.
    auto promise = std::make_shared<QPromise<Thumbnail>>();
    thumbnailMade_.setFuture(promise->future());
    promise->start();
    try {
        // Nothing waits for this thread, and it may outlast the row. It therefore captures no part
        // of the row, only its own shares of the promise and the picture.
        std::thread([promise, picture = picture_] {
            promise->addResult(makeThumbnail(*picture));
            promise->finish();
        }).detach();
    } catch (const std::system_error&) {
        // std::thread throws when the system can start no thread. The promise is shared, so it can
        // still be finished here, and the error reaches the row the same way a thumbnail would.
        promise->addResult(Thumbnail{{}, {}, tr("no thread could read it")});
        promise->finish();
    }
}

// Runs off the window's thread, so it touches no widget and makes a QImage; the QPixmap is made in
// showThumbnail. It returns either an image with its size or a null image with the error to show.
RenderRow::Thumbnail RenderRow::makeThumbnail(const PlacedPicture& picture) {
    using Problem = PlacedPicture::Problem;
    Thumbnail made;
    const PlacedPicture::Bytes bytes = picture.read(kMostPictureBytes);
    switch (bytes.problem) {
        case Problem::None:
            break;
        case Problem::Gone:
            made.error = tr("it is no longer there");
            return made;
        case Problem::Replaced:
            made.error = tr("another file has taken its place");
            return made;
        case Problem::TooLarge:
            made.error = tr("it is larger than %1 MB").arg(kMostPictureBytes / (1024 * 1024));
            return made;
        case Problem::Unreadable:
            made.error = qt_error_string(bytes.error);
            return made;
    }
    QByteArray data = QByteArray::fromStdString(bytes.data);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    // Four bytes a pixel, in megabytes.
    reader.setAllocationLimit(static_cast<int>(kMostPicturePixels * 4 / (1024 * 1024)));
    const QSize size = reader.size();
    if (!size.isValid()) {
        made.error = reader.errorString();
        return made;
    }
    // Decided on the size the picture claims, before any of it is decoded.
    if (static_cast<qint64>(size.width()) * size.height() > kMostPicturePixels) {
        made.error = tr("its %1 x %2 pixels are more than a thumbnail is made from")
                         .arg(size.width())
                         .arg(size.height());
        return made;
    }
    // Decoded straight to thumbnail size, enlarged if the picture is smaller. A very wide and low
    // picture would be scaled to a height of 0, so each side is kept at 1 or more.
    reader.setScaledSize(size.scaled(kThumbnailWidth, kThumbnailHeight, Qt::KeepAspectRatio)
                             .expandedTo(QSize(1, 1)));
    made.image = reader.read();
    if (made.image.isNull()) {
        made.error = reader.errorString();
        return made;
    }
    // The picture's own size, for the status text, not that of the scaled image.
    made.size = size;
    return made;
}

// A null image is the sign of failure. The row stays Done either way, as the render itself
// succeeded, and its buttons stay.
void RenderRow::showThumbnail(const Thumbnail& thumbnail) {
    const QString took = durationText(tookMilliseconds_);
    if (thumbnail.image.isNull()) {
        thumbnail_->setText(tr("No picture"));
        // Both texts go in by one arg call, so a "%1" within the error would not be taken for a
        // place to fill.
        status_->setText(
            tr("Done in %1, but the picture cannot be read: %2").arg(took, thumbnail.error));
        return;
    }
    thumbnail_->setPixmap(QPixmap::fromImage(thumbnail.image));
    thumbnail_->setAccessibleName(tr("The picture of %1").arg(name_->text()));
    status_->setText(tr("Done: %1 x %2 in %3")
                         .arg(thumbnail.size.width())
                         .arg(thumbnail.size.height())
                         .arg(took));
}

// The desktop is asked only for the picture the render put in place, where
// it is now, and a refusal is said: on Windows a picture no program is set
// up for opens nothing at all.
void RenderRow::openPicture() {
    const QString shown = shownPath(render_.picturePath);
    // A row that finished without a picture is treated as one whose picture is gone.
    const PlacedPicture::Place place =
        picture_ ? picture_->picture() : PlacedPicture::Place{{}, PlacedPicture::Problem::Gone};
    if (place.problem == PlacedPicture::Problem::Replaced) {
        sayNotOpened(tr("Could not open %1: another file has taken the picture's place."), shown);
    } else if (place.problem != PlacedPicture::Problem::None) {
        sayNotOpened(tr("Could not open %1: the picture is no longer there."), shown);
    } else if (!QDesktopServices::openUrl(localUrl(place.path))) {
        sayNotOpened(
            tr("Could not open %1: no program on this computer is set up to open PNG pictures."),
            shownPath(place.path));
    }
}

// The folder the picture is in now, wherever it was moved.
void RenderRow::showFolder() {
    const PlacedPicture::Place place =
        picture_ ? picture_->folder() : PlacedPicture::Place{{}, PlacedPicture::Problem::Gone};
    if (place.problem != PlacedPicture::Problem::None) {
        // There is no present place to name, so the message names the folder the render was to
        // write to.
        sayNotOpened(tr("Could not show %1: the folder is no longer there."),
                     QFileInfo(shownPath(render_.picturePath)).absolutePath());
    } else if (!QDesktopServices::openUrl(localUrl(place.path))) {
        sayNotOpened(tr("Could not show the folder %1."), shownPath(place.path));
    }
}

// In the box every failure is shown in (commands/ErrorBox.h).
void RenderRow::sayNotOpened(const QString& text, const QString& path) {
    QMessageBox box(QMessageBox::Critical, QCoreApplication::translate("Commands", "Torvek Error"),
                    text.arg(QDir::toNativeSeparators(path)), QMessageBox::Ok, window());
    // Otherwise a path with something like a tag in it could be taken for rich text and shown
    // changed.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Part seconds are dropped, and minutes are padded only after hours: 59999 ms gives "0:59", 754000
// ms "12:34" and 3725000 ms "1:02:05".
QString RenderRow::durationText(qint64 milliseconds) {
    const qint64 seconds = milliseconds / 1000;
    const qint64 hours = seconds / 3600;
    const QString minutesAndSeconds = QStringLiteral("%1:%2")
                                          .arg(hours > 0 ? (seconds / 60) % 60 : seconds / 60,
                                               hours > 0 ? 2 : 1, 10, QLatin1Char('0'))
                                          .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QStringLiteral("%1:%2").arg(hours).arg(minutesAndSeconds)
                     : minutesAndSeconds;
}

}  // namespace torvek
