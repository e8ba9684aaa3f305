// The contract of a PreviewRenderer, as a table of calls, run on the tests'
// scripted renderer and on the real one with povray: which renders are told,
// and whether the renderer is busy after each call. The widget tests trust
// the scripted one to keep the contract the real one keeps; this is where
// that is checked. Then the real renderer's povray through its states, call
// by call and event by event.

#include <signal.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QStandardPaths>
#include <QTest>

#include "povray/preview/PovrayPreviewRenderer.h"
#include "tests/support/FakePreviewRenderer.h"
#include "tests/support/TestProcesses.h"

using torvek::PovrayPreviewRenderer;
using torvek::PreviewPicture;
using torvek::PreviewRenderer;
using torvek::PreviewRunState;
using torvek::testing::FakePreviewRenderer;

namespace {

constexpr int kTimeout = 20000;
constexpr int kSize = 30;

const std::string kScene =
    "#version 3.7;\n"
    "camera { location <0, 0, -4> look_at 0 }\n"
    "light_source { <2, 4, -3> rgb 1 }\n"
    "sphere { 0, 1 pigment { rgb <1, 0, 0> } }\n";
const std::string kEndless = kScene + "#while (true) #end\n";

// One renderer under test, and how its renders come to an end.
struct Subject {
    std::unique_ptr<PreviewRenderer> renderer;
    std::shared_ptr<FakePreviewRenderer::Record> record;  // the scripted one's

    // Lets every render still running come to its end: the scripted one is
    // told a picture, the real one is waited for.
    bool finish() {
        if (record) {
            for (std::size_t i = 0; i < record->renders.size(); ++i)
                record->finish(i, QImage(kSize, kSize, QImage::Format_RGB32));
            return true;
        }
        return QTest::qWaitFor([this] { return !renderer->busy(); }, kTimeout);
    }
};

Subject makeSubject(bool real) {
    Subject subject;
    if (real) {
        subject.renderer = std::make_unique<PovrayPreviewRenderer>();
    } else {
        subject.record = std::make_shared<FakePreviewRenderer::Record>();
        subject.renderer = std::make_unique<FakePreviewRenderer>(subject.record);
    }
    return subject;
}

}  // namespace

class PreviewRendererContractTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable("povray").isEmpty())
            QSKIP("povray (POV-Ray 3.7) is not installed");
    }

    // The calls, one letter each: p prepare, s start (an endless scene but
    // for the last start), c cancel, f let the renders come to their end.
    // `told` has a letter for each start: 1 when its outcome was told.
    // `busy` has a letter for each call: 1 when busy after it.
    void eachCallAsTheContractSays_data() {
        QTest::addColumn<bool>("real");
        QTest::addColumn<QString>("calls");
        QTest::addColumn<QString>("told");
        QTest::addColumn<QString>("busy");
        struct Row {
            const char* name;
            const char* calls;
            const char* told;
            const char* busy;
        };
        const Row rows[] = {
            {"a render is told", "sf", "1", "10"},
            {"a newer start ends the older", "ssf", "01", "110"},
            {"three in a row: only the last", "sssf", "001", "1110"},
            {"cancelled, nothing is told", "scf", "0", "100"},
            {"a start after a cancel is told", "scsf", "01", "1010"},
            {"prepared first", "psf", "1", "010"},
            {"prepared, cancelled, started", "pcsf", "1", "0010"},
        };
        for (const bool real : {false, true}) {
            for (const Row& row : rows) {
                QTest::newRow(
                    qPrintable(QString("%1: %2").arg(real ? "real" : "scripted", row.name)))
                    << real << row.calls << row.told << row.busy;
            }
        }
    }
    void eachCallAsTheContractSays() {
        QFETCH(bool, real);
        QFETCH(QString, calls);
        QFETCH(QString, told);
        QFETCH(QString, busy);
        Subject subject = makeSubject(real);
        PreviewRenderer& renderer = *subject.renderer;
        const int starts = static_cast<int>(calls.count('s'));
        std::vector<int> outcomes(starts, 0);
        bool insideStart = false, toldInsideStart = false;
        QString busyAfter;
        int started = 0;
        for (const QChar call : calls) {
            switch (call.toLatin1()) {
                case 'p':
                    renderer.prepare(kSize, kSize);
                    break;
                case 's': {
                    const int index = started++;
                    insideStart = true;
                    renderer.start(
                        index + 1 == starts ? kScene : kEndless, kSize, kSize,
                        [&, index](const PreviewPicture& picture) {
                            toldInsideStart = toldInsideStart || insideStart;
                            if (picture.ok() && picture.image.size() == QSize(kSize, kSize))
                                ++outcomes[index];
                            else
                                outcomes[index] += 100;
                        });
                    insideStart = false;
                    break;
                }
                case 'c':
                    renderer.cancel();
                    break;
                case 'f':
                    QVERIFY(subject.finish());
                    break;
            }
            busyAfter += renderer.busy() ? '1' : '0';
        }
        // An ended render that would still be told comes from the event loop.
        QTest::qWait(0);
        QString toldNow;
        for (const int n : outcomes) toldNow += QString::number(n);
        QCOMPARE(toldNow, told);
        QCOMPARE(busyAfter, busy);
        QVERIFY(!toldInsideStart);
    }

    // The real renderer's povray through its states: each step is a call
    // or an event it waits for, then the states of its povray, oldest
    // first.
    void povrayGoesThroughItsStates() {
        PovrayPreviewRenderer renderer;
        bool told = false;
        auto start = [&](const std::string& scene) {
            renderer.start(scene, kSize, kSize, [&](const PreviewPicture&) { told = true; });
            return true;
        };
        auto states = [&] { return renderer.runStates(); };
        using S = PreviewRunState;
        struct Step {
            const char* what;
            std::function<bool()> act;
            std::vector<S> after;
        };
        const Step steps[] = {
            {"prepared: one povray started ahead",
             [&] {
                 renderer.prepare(kSize, kSize);
                 return QTest::qWaitFor(
                     [&] { return torvek::testing::waitsInFifo(renderer.waitingProcessId()); },
                     kTimeout);
             },
             {S::Waiting}},
            {"a scene: it is fed, and the next one is started ahead",
             [&] { return start(kEndless); },
             {S::Fed, S::Waiting}},
            {"the scene opened: it renders",
             [&] {
                 return QTest::qWaitFor([&] { return states().front() == S::Rendering; }, kTimeout);
             },
             {S::Rendering, S::Waiting}},
            {"a newer scene: the older render ends, the one ahead is fed",
             [&] { return start(kScene); },
             {S::Ending, S::Fed}},
            {"its picture told, the ended povray reaped: one waits again",
             [&] {
                 return QTest::qWaitFor(
                     [&] { return told && states() == std::vector<S>{S::Waiting}; }, kTimeout);
             },
             {S::Waiting}},
            {"cancelled: it ends",
             [&] {
                 renderer.cancel();
                 return true;
             },
             {S::Ending}},
            {"reaped: none left",
             [&] { return QTest::qWaitFor([&] { return states().empty(); }, kTimeout); },
             {}},
        };
        for (const Step& step : steps) {
            QVERIFY2(step.act(), step.what);
            QVERIFY2(states() == step.after, step.what);
        }
    }

    // A povray started ahead comes back only with prepare or a render:
    // after a cancel, none waits until the next prepare (a render alone
    // starts none ahead); one that went by itself (it might go again at
    // once) is started ahead again after the next render; without prepare,
    // none ever is.
    void povrayAheadComesBackOnlyWithARenderOrPrepare_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("waitsAfterARender");
        QTest::newRow("cancelled") << "cancel" << false;
        QTest::newRow("went by itself") << "kill" << true;
        QTest::newRow("never prepared") << "none" << false;
    }
    void povrayAheadComesBackOnlyWithARenderOrPrepare() {
        QFETCH(QString, before);
        QFETCH(bool, waitsAfterARender);
        PovrayPreviewRenderer renderer;
        if (before != "none") {
            renderer.prepare(kSize, kSize);
            QVERIFY(QTest::qWaitFor(
                [&] { return torvek::testing::waitsInFifo(renderer.waitingProcessId()); },
                kTimeout));
        }
        if (before == "cancel") renderer.cancel();
        if (before == "kill") QCOMPARE(::kill(pid_t(renderer.waitingProcessId()), SIGKILL), 0);
        QVERIFY(QTest::qWaitFor([&] { return renderer.processIds().empty(); }, kTimeout));
        QVERIFY(renderer.runStates().empty());
        bool told = false;
        renderer.start(kScene, kSize, kSize, [&](const PreviewPicture& p) { told = p.ok(); });
        QVERIFY(QTest::qWaitFor([&] { return told; }, kTimeout));
        if (waitsAfterARender) {
            QVERIFY(QTest::qWaitFor(
                [&] { return torvek::testing::waitsInFifo(renderer.waitingProcessId()); },
                kTimeout));
            // The plain run is reaped after its picture.
            QVERIFY(QTest::qWaitFor(
                [&] {
                    return renderer.runStates() ==
                           std::vector<PreviewRunState>{PreviewRunState::Waiting};
                },
                kTimeout));
        } else {
            QVERIFY(QTest::qWaitFor([&] { return renderer.processIds().empty(); }, kTimeout));
            QVERIFY(renderer.runStates().empty());
        }
    }
};

QTEST_GUILESS_MAIN(PreviewRendererContractTest)
#include "preview_renderer_contract_test.moc"
