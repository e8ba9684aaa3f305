#include "tests/scene/povray_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace torvek::render {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string findOnPath(std::string_view name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return {};
    std::istringstream dirs{std::string(path)};
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (dir.empty()) continue;
        const fs::path candidate = fs::path(dir) / name;
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return {};
}

std::vector<std::string> povrayErrorLines(std::string_view log) {
    static constexpr std::array<std::string_view, 5> kErrorMarks = {
        "Parse Error", "Fatal error", "Render failed", "not permitted", "IO Restrictions",
    };
    std::vector<std::string> errors;
    bool continues = false;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string_view::npos) end = log.size();
        const std::string_view line = log.substr(start, end - start);
        start = end + 1;
        // POV-Ray wraps long messages; the rest of one starts with a blank.
        if (continues && !line.empty() && line.front() == ' ') {
            errors.back() += line;
            continue;
        }
        continues = false;
        if (line.find("Possible Parse Error") != std::string_view::npos) continue;
        for (std::string_view mark : kErrorMarks) {
            if (line.find(mark) != std::string_view::npos) {
                errors.emplace_back(line);
                continues = true;
                break;
            }
        }
    }
    return errors;
}

PngInfo readPngInfo(const fs::path& file) {
    // Signature (8 bytes), then the IHDR chunk: length (4), type (4),
    // width (4), height (4), bit depth (1), colour type (1), all big-endian.
    std::ifstream in(file, std::ios::binary);
    std::array<unsigned char, 26> head{};
    if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) return {};
    static constexpr std::array<unsigned char, 8> kSignature = {0x89, 'P',  'N',  'G',
                                                                '\r', '\n', 0x1a, '\n'};
    if (!std::equal(kSignature.begin(), kSignature.end(), head.begin())) return {};
    if (std::string_view(reinterpret_cast<const char*>(&head[12]), 4) != "IHDR") return {};
    const auto be32 = [&](std::size_t at) {
        return (unsigned{head[at]} << 24) | (unsigned{head[at + 1]} << 16) |
               (unsigned{head[at + 2]} << 8) | unsigned{head[at + 3]};
    };
    return {true, be32(16), be32(20), head[25]};
}

namespace {

struct Running {
    std::size_t job;
    pid_t pid;
    Clock::time_point deadline;
};

std::vector<std::string> rendererArguments(const RenderJob& job, const RenderOptions& options) {
    std::vector<std::string> args = {
        options.povray,
        "+I" + (job.folder / "scene.pov").string(),
        "+O" + (job.folder / "scene.png").string(),
        "+FN",  // PNG
        "+W" + std::to_string(options.width),
        "+H" + std::to_string(options.height),
        "-D",    // no preview window: there may be no display at all
        "-P",    // no pause when done
        "+WT1",  // one render thread: the picture is tiny and other renders run beside it
    };
    if (!job.libraryPath.empty()) args.push_back("+L" + job.libraryPath.string());
    return args;
}

// Starts the renderer in the job's folder with its output going to the
// job's log. The program gets an argument list; no shell is involved.
pid_t startRenderer(const RenderJob& job, const RenderOptions& options) {
    const std::vector<std::string> args = rendererArguments(job, options);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const std::string folder = job.folder.string();
    const std::string log = (job.folder / "povray.log").string();

    const pid_t pid = ::fork();
    if (pid != 0) return pid;  // the parent, or -1 when fork failed

    // The child: only calls that are safe between fork and exec.
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = ::open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0 || ::chdir(folder.c_str()) != 0) ::_exit(126);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

// `status` is null when the renderer's end could not be learnt; the outcome
// then keeps its exit code of -1 and so counts as failed.
void finish(const RenderJob& job, const int* status, RenderOutcome& outcome) {
    if (status != nullptr && WIFEXITED(*status)) outcome.exitCode = WEXITSTATUS(*status);
    if (status != nullptr && WIFSIGNALED(*status)) outcome.signal = WTERMSIG(*status);
    std::ifstream in(job.folder / "povray.log", std::ios::binary);
    outcome.log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    outcome.errors = povrayErrorLines(outcome.log);
    outcome.png = readPngInfo(job.folder / "scene.png");
}

}  // namespace

std::vector<RenderOutcome> renderAll(const std::vector<RenderJob>& jobs,
                                     const RenderOptions& options) {
    std::vector<RenderOutcome> outcomes(jobs.size());
    std::vector<Running> running;
    std::size_t next = 0;

    while (next < jobs.size() || !running.empty()) {
        while (next < jobs.size() && running.size() < static_cast<std::size_t>(options.parallel)) {
            const RenderJob& job = jobs[next];
            std::ofstream(job.folder / "scene.pov", std::ios::binary) << job.sceneText;
            const pid_t pid = startRenderer(job, options);
            if (pid > 0) {
                outcomes[next].started = true;
                running.push_back({next, pid, Clock::now() + options.timeout});
            }
            ++next;
        }

        bool reaped = false;
        for (auto it = running.begin(); it != running.end();) {
            int status = 0;
            pid_t done = ::waitpid(it->pid, &status, WNOHANG);
            if (done == 0 && Clock::now() > it->deadline) {
                // A renderer that hangs is ended, by its own id, and counts as failed.
                ::kill(it->pid, SIGKILL);
                done = ::waitpid(it->pid, &status, 0);
                outcomes[it->job].timedOut = true;
            }
            if (done == 0 || (done < 0 && errno == EINTR)) {
                ++it;
                continue;
            }
            finish(jobs[it->job], done > 0 ? &status : nullptr, outcomes[it->job]);
            it = running.erase(it);
            reaped = true;
        }
        if (!reaped && !running.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return outcomes;
}

}  // namespace torvek::render
