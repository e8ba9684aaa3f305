// What the live preview reads back from povray: its PPM, whole or not, and
// its messages when it failed. A picture is the middle of the render at
// the size asked for, or none when the bytes are no whole PPM; a failure
// tells povray's first error as povray wrote it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <QBuffer>
#include <QColorSpace>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>

#include "fuzz/FuzzInput.h"
#include "povray/preview/PreviewRun.h"
#include "povray/render/PovrayMessages.h"

using torvek::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    torvek::fuzz::Input input(data, size);
    const int width = static_cast<int>(input.take(48)) + 1;
    const int height = static_cast<int>(input.take(48)) + 1;
    const std::size_t cut = input.take(256);
    const QByteArray bytes(input.rest().data(), static_cast<qsizetype>(input.rest().size()));
    const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));

    // The bytes as povray's picture.
    const QImage any = torvek::previewPicture(bytes, width, height);
    if (!bytes.startsWith("P6")) check(any.isNull(), "no picture from what is no PPM");
    if (!any.isNull())
        check(any.size() == QSize(width, height), "a picture has the size asked for");

    // A render of the bytes' colours, as a PPM: its middle, exactly.
    const int renderWidth = torvek::previewRenderWidth(width, height);
    check(renderWidth >= width, "the render is no narrower than the picture");
    QImage render(renderWidth, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < renderWidth; ++x) {
            const std::size_t at = static_cast<std::size_t>(y * renderWidth + x) * 3;
            const auto byte = [&](std::size_t i) {
                return view.empty() ? 0 : static_cast<unsigned char>(view[(at + i) % view.size()]);
            };
            render.setPixel(x, y, qRgb(byte(0), byte(1), byte(2)));
        }
    QByteArray ppm;
    QBuffer buffer(&ppm);
    buffer.open(QIODevice::WriteOnly);
    check(render.save(&buffer, "PPM"), "the render is written");
    const QImage picture = torvek::previewPicture(ppm, width, height);
    // The picture is in sRGB, as POV-Ray writes it.
    QImage middle = render.copy((renderWidth - width) / 2, 0, width, height);
    middle.setColorSpace(QColorSpace::SRgb);
    check(picture.convertToFormat(QImage::Format_RGB32) == middle, "the picture is the render's middle");
    // povray still writing it: no picture yet.
    const QByteArray part =
        ppm.left(ppm.size() - 1 - static_cast<qsizetype>(cut) % (ppm.size() - 1));
    check(torvek::previewPicture(part, width, height).isNull(), "no picture from a part of one");

    // The bytes as what a failed povray said.
    const std::string output(view);
    const QProcess process;
    const std::string text =
        torvek::povrayFailureText(output, "#version 3.7;\nsphere {0, 1}\n", process);
    const std::vector<torvek::PovrayMessage> errors = torvek::povrayErrors(output);
    if (errors.empty())
        check(text == "POV-Ray wrote no picture.", "a povray that said nothing wrote no picture");
    else
        check(text.starts_with(torvek::describe(errors.front())), "the first error is told");
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    return 0;
}
