#pragma once

#include <memory>

#include <QElapsedTimer>
#include <QFrame>
#include <QFutureWatcher>
#include <QImage>
#include <QString>

#include "povray/interface/RenderWatcher.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace torvek {

// One render in the list of renders (RendersWindow.h):
//
//   [thumbnail]  axe.pov                              [Cancel]
//                1600 x 1200, High (antialiasing 0.1, depth 3)
//                [=========>                    ] 34%
//                0:12 elapsed, about 0:23 left
//
// Running, it shows POV-Ray's progress (a busy bar until POV-Ray counts
// pixels) and its times; done, the picture's thumbnail, its size and how
// long it took, with Open and Show in Folder (a picture or a folder gone
// since, or one the desktop cannot open, is said in a "Torvek Error" box);
// failed, the first line of POV-Ray's error; cancelled, "Cancelled".
//
// The thumbnail is made from the picture the render put in place, as the
// render holds it (PlacedPicture, RenderWatcher.h), never from its path:
// read and decoded off the window's thread, from a regular file only, at
// most kMostPictureBytes of it and kMostPicturePixels decoded. Open and
// Show in Folder name the picture and its folder where they are now.
class RenderRow : public QFrame {
    Q_OBJECT

public:
    enum class State { Running, Done, Failed, Cancelled, ShownElsewhere };

    static constexpr int kThumbnailWidth = 96;
    static constexpr int kThumbnailHeight = 72;
    static constexpr std::size_t kMostPictureBytes = 256 * 1024 * 1024;
    static constexpr qint64 kMostPicturePixels = 64 * 1024 * 1024;

    // A thumbnail as it is made, on any thread: its picture and the
    // picture's size, or why there is none.
    struct Thumbnail {
        QImage image;
        QSize size;
        QString error;
    };
    static Thumbnail makeThumbnail(const PlacedPicture& picture);

    explicit RenderRow(const RenderStart& render, QWidget* parent = nullptr);

    State state() const { return state_; }
    // How far it is, 0 to 1; below 0 while nothing is counted yet.
    double fraction() const;

    void progressed(const RenderProgress& progress);
    void placed(std::shared_ptr<const PlacedPicture> picture);
    void ended(const RenderEnd& end);
    // Shows the times again; called once a second while it runs.
    void showTimes();

    // Shows a length of time as "0:07", "12:34" or "1:02:03".
    static QString durationText(qint64 milliseconds);

private:
    void finish(std::shared_ptr<const PlacedPicture> picture);
    void showThumbnail(const Thumbnail& thumbnail);
    void openPicture();
    void showFolder();
    void sayNotOpened(const QString& text, const QString& path);

    RenderStart render_;
    std::shared_ptr<const PlacedPicture> picture_;
    QFutureWatcher<Thumbnail> thumbnailMade_;
    State state_ = State::Running;
    RenderProgress progress_;
    QElapsedTimer clock_;
    qint64 tookMilliseconds_ = 0;
    bool cancelAsked_ = false;
    // The first count seen, from which the time left is estimated.
    qint64 firstCountAt_ = -1;
    std::int64_t firstCount_ = 0;

    QLabel* thumbnail_ = nullptr;
    QLabel* name_ = nullptr;
    QLabel* details_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* showFolder_ = nullptr;
};

}  // namespace torvek
