#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QImage>

#include "povray/interface/PreviewRenderer.h"

namespace torvek::testing {

// A PreviewRenderer that records every call and renders nothing by
// itself: the test finishes the renders, in any order it likes, with a
// picture or a message. It keeps the contract of the real one: a newer
// start ends the render before it (whose `done` is never called), cancel
// ends the render, and `done` is never called from inside start.
//
// The record lives apart from the renderer, so that a test can read it
// once the renderer is handed to the window (and after the window is gone).
class FakePreviewRenderer : public PreviewRenderer {
public:
    struct Call {
        std::string op;  // "prepare", "start" or "cancel"
        std::string scene;
        int width = 0;
        int height = 0;
    };
    // One render that was started: `ended` once a newer start or a cancel
    // ended it, `told` once its outcome went back.
    struct Render {
        std::string scene;
        int width = 0;
        int height = 0;
        Done done;
        bool ended = false;
        bool told = false;
    };
    struct Record {
        std::string unavailable;  // what unavailableReason gives
        std::vector<Call> calls;
        std::vector<Render> renders;

        std::vector<std::string> ops() const {
            std::vector<std::string> out;
            for (const Call& call : calls) out.push_back(call.op);
            return out;
        }
        int count(const std::string& op) const {
            int n = 0;
            for (const Call& call : calls) n += call.op == op ? 1 : 0;
            return n;
        }
        // Tells render `index` (counted from 0) its picture or its failure,
        // as a late outcome would come; an ended render is never told.
        bool finish(std::size_t index, const QImage& image, const std::string& error = {}) {
            if (index >= renders.size() || renders[index].ended || renders[index].told)
                return false;
            renders[index].told = true;
            const Done done = renders[index].done;
            done(PreviewPicture{image, error});
            return true;
        }
        bool finishLast(const QImage& image, const std::string& error = {}) {
            return !renders.empty() && finish(renders.size() - 1, image, error);
        }
        // Whether a render is running: started, not ended, not told.
        bool rendering() const {
            return !renders.empty() && !renders.back().ended && !renders.back().told;
        }
    };

    explicit FakePreviewRenderer(std::shared_ptr<Record> record) : record_(std::move(record)) {}

    std::string unavailableReason() const override { return record_->unavailable; }
    void prepare(int width, int height) override {
        record_->calls.push_back({"prepare", {}, width, height});
    }
    void start(std::string sceneText, int width, int height, Done done) override {
        endRunning();
        record_->calls.push_back({"start", sceneText, width, height});
        record_->renders.push_back({std::move(sceneText), width, height, std::move(done)});
    }
    void cancel() override {
        endRunning();
        record_->calls.push_back({"cancel", {}, 0, 0});
    }
    bool busy() const override { return record_->rendering(); }

private:
    void endRunning() {
        if (record_->rendering()) record_->renders.back().ended = true;
    }

    std::shared_ptr<Record> record_;
};

}  // namespace torvek::testing
