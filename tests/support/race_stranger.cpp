// Another user's hands, for the tests of what a second user on the machine
// can do in a folder they may write to: started as that user (setpriv), it
// watches a folder with inotify and acts the instant the entry it waits for
// appears, as an attacker would, never after a fixed wait. It prints
// "ready" once it watches, and one line for each thing it did.
//
//   race_stranger link DIR PREFIX TARGET
//       every entry whose name starts with PREFIX is replaced by a link to
//       TARGET, again and again, until the program is ended.
//   race_stranger rename-over DIR NAME REPLACEMENT
//       once NAME lands in DIR (renamed there or written and closed),
//       REPLACEMENT is renamed over it; then the program ends.
//   race_stranger swap-folder DIR FOLDER NAME TARGET
//       once NAME lands in DIR/FOLDER, FOLDER is renamed to FOLDER.gone and
//       a link to TARGET takes its place; then the program ends.
//   race_stranger swap-folder-fifo DIR FOLDER NAME FIFO
//       once NAME lands in DIR/FOLDER, FOLDER is renamed to FOLDER.gone and
//       a new folder FOLDER holding a FIFO named FIFO takes its place; then
//       the program ends.
//   race_stranger plant DIR SUFFIX SOURCE PLANTED
//       once an entry whose name ends in SUFFIX lands in DIR, SOURCE is
//       renamed to DIR/PLANTED; then the program ends.
//   race_stranger link-over DIR NAME TARGET
//       once any other entry lands in DIR (a save's temporary file, its
//       copy of the old text), NAME is renamed to NAME.moved and a hard
//       link to TARGET takes its place; then NAME.done is made, for a test
//       that holds the saver back until then, and the program ends.
// A step that fails is said too ("could not ...").
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Calls `act` with the name of each entry that lands in `dir`, until it
// gives false.
template <typename Act>
int watch(const std::string& dir, Act act) {
    const int fd = ::inotify_init1(IN_CLOEXEC);
    if (fd < 0 ||
        ::inotify_add_watch(fd, dir.c_str(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
        std::perror("inotify");
        return 1;
    }
    say("ready");
    alignas(inotify_event) char buffer[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return 1;
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            at += sizeof(inotify_event) + event->len;
            if (event->len == 0) continue;
            if (!act(std::string(event->name), event->mask)) return 0;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) return 2;
    const std::string mode = argv[1];
    const std::string dir = argv[2];
    if (mode == "link") {
        const std::string prefix = argv[3];
        const std::string target = argv[4];
        return watch(dir, [&](const std::string& name, uint32_t mask) {
            if (name.rfind(prefix, 0) != 0 || (mask & (IN_CREATE | IN_MOVED_TO)) == 0) return true;
            const std::string path = dir + "/" + name;
            if (::unlink(path.c_str()) == 0 && ::symlink(target.c_str(), path.c_str()) == 0)
                say("linked " + name);
            return true;
        });
    }
    if (mode == "rename-over") {
        const std::string name = argv[3];
        const std::string replacement = argv[4];
        return watch(dir, [&](const std::string& landed, uint32_t mask) {
            if (landed != name || (mask & (IN_MOVED_TO | IN_CLOSE_WRITE)) == 0) return true;
            say(::rename(replacement.c_str(), (dir + "/" + name).c_str()) == 0
                    ? "renamed over " + name
                    : "could not rename over " + name);
            return false;
        });
    }
    if (mode == "swap-folder" && argc >= 6) {
        const std::string folder = dir + "/" + argv[3];
        const std::string name = argv[4];
        const std::string target = argv[5];
        return watch(folder, [&](const std::string& landed, uint32_t mask) {
            if (landed != name || (mask & (IN_MOVED_TO | IN_CLOSE_WRITE)) == 0) return true;
            if (::rename(folder.c_str(), (folder + ".gone").c_str()) == 0 &&
                ::symlink(target.c_str(), folder.c_str()) == 0)
                say("swapped " + folder);
            return false;
        });
    }
    if (mode == "swap-folder-fifo" && argc >= 6) {
        const std::string folder = dir + "/" + argv[3];
        const std::string name = argv[4];
        const std::string fifo = argv[5];
        return watch(folder, [&](const std::string& landed, uint32_t mask) {
            if (landed != name || (mask & (IN_MOVED_TO | IN_CLOSE_WRITE)) == 0) return true;
            if (::rename(folder.c_str(), (folder + ".gone").c_str()) == 0 &&
                ::mkdir(folder.c_str(), 0755) == 0 &&
                ::mkfifo((folder + "/" + fifo).c_str(), 0644) == 0)
                say("swapped " + folder + " for a FIFO " + fifo);
            else
                say("could not swap " + folder);
            return false;
        });
    }
    if (mode == "plant" && argc >= 6) {
        const std::string suffix = argv[3];
        const std::string source = argv[4];
        const std::string planted = dir + "/" + argv[5];
        return watch(dir, [&](const std::string& landed, uint32_t mask) {
            const bool ends =
                landed.size() >= suffix.size() &&
                landed.compare(landed.size() - suffix.size(), suffix.size(), suffix) == 0;
            if (!ends || (mask & (IN_MOVED_TO | IN_CLOSE_WRITE)) == 0) return true;
            say(::rename(source.c_str(), planted.c_str()) == 0 ? "planted " + planted
                                                               : "could not plant " + planted);
            return false;
        });
    }
    if (mode == "link-over") {
        const std::string name = argv[3];
        const std::string target = argv[4];
        return watch(dir, [&](const std::string& landed, uint32_t) {
            if (landed == name || landed == name + ".moved") return true;
            const std::string path = dir + "/" + name;
            if (::rename(path.c_str(), (path + ".moved").c_str()) == 0) say("moved " + name);
            say(::link(target.c_str(), path.c_str()) == 0 ? "linked " + name
                                                          : "could not link " + name);
            (void)std::fclose(std::fopen((path + ".done").c_str(), "w"));
            return false;
        });
    }
    return 2;
}
