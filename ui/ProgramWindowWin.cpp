#include <QCoreApplication>

#include "povray/interface/PreviewRenderer.h"
#include "ui/ProgramWindow.h"
#include "ui/torvek.h"

namespace torvek {
namespace {

// POV-Ray for Windows renders in its own window only, started on a file:
// there is no povray to render previews with, and the menu entry says so.
class NoPreviewRenderer : public PreviewRenderer {
public:
    std::string unavailableReason() const override {
        return QCoreApplication::translate("ProgramWindow",
                                           "The live preview renders with POV-Ray's povray "
                                           "program, which POV-Ray for Windows does not have.")
            .toStdString();
    }
    void start(std::string, int, int, Done) override {}
    void cancel() override {}
    bool busy() const override { return false; }
};

}  // namespace

std::unique_ptr<torvek> makeProgramWindow() {
    return std::make_unique<torvek>(&makeProgramHost, std::make_unique<NoPreviewRenderer>());
}

}  // namespace torvek
