// Saving on real file systems with real faults: a full tmpfs, a read-only
// mount, a sync that fails (a preloaded shim), a group member saving in a
// shared folder (privileges dropped with setpriv), another user's link in a
// sticky folder, another member's hard link swapped in the instant a save
// begins, hard links, pipes, long names, ACLs, a folder's default ACL and
// extended attributes, a full temporary folder, and a saver killed
// half-way. Every save runs in a helper process, as a user's save would.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <sched.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/TmpfsMount.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using torvek::testing::TmpfsMount;

constexpr uid_t kOwner = 4001;   // owns the files
constexpr uid_t kMember = 4002;  // another member of their group
constexpr gid_t kGroup = 4050;
constexpr uid_t kStranger = 4242;  // plants links, is granted access by ACLs

bool isRoot() { return ::geteuid() == 0; }

// Root gives the files away, as they would be in a user's folder; anyone
// else keeps them.
uid_t fileOwner() { return isRoot() ? kOwner : ::geteuid(); }
gid_t fileGroup() { return isRoot() ? kGroup : ::getegid(); }

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<unreadable>";
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string pattern(const std::string& word, std::size_t size) {
    std::string text;
    while (text.size() < size) text += word;
    text.resize(size);
    return text;
}

std::set<std::string> entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// Every extended attribute, ACLs included, by name.
std::map<std::string, std::string> attributes(const fs::path& path) {
    std::map<std::string, std::string> out;
    std::string keys(65536, '\0');
    const ssize_t size = ::listxattr(path.c_str(), keys.data(), keys.size());
    for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(&keys[at])) + 1) {
        std::string value(65536, '\0');
        const ssize_t n = ::getxattr(path.c_str(), &keys[at], value.data(), value.size());
        value.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
        out[&keys[at]] = value;
    }
    return out;
}

struct stat statOf(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) st.st_ino = 0;
    return st;
}

// The environment that preloads `shim` into a child. Under AddressSanitizer
// the shim comes before its run-time in the library list, which it
// would refuse; the child's own environment comes first, so it wins.
std::vector<std::string> preloading(const char* shim) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {std::string("LD_PRELOAD=") + shim,
            std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0"};
}

// A started process whose output is read through a pipe.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> env = extraEnv;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        std::vector<char*> argv, envp;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        if (::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        out_ = out[0];
    }
    ~Child() {
        if (out_ >= 0) ::close(out_);
    }

    bool started() const { return pid_ > 0; }
    void kill() { ::kill(pid_, SIGKILL); }

    std::string readLine() {
        std::string line;
        char c;
        while (::read(out_, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    // The rest of the output, and the exit status.
    std::string finish(int& status) {
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(out_, buffer, sizeof buffer)) > 0) text.append(buffer, n);
        ::waitpid(pid_, &status, 0);
        return text;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

// Runs a program to its end; true when it exits 0.
bool run(const std::vector<std::string>& command) {
    Child child(command, {});
    if (!child.started()) return false;
    int status = -1;
    child.finish(status);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const std::string kOld = pattern("// the old scene, kept byte for byte\r\n", 1500);

const std::string kDenied = "Permission denied.";
const std::string kStrangersLink =
    "a link on the way belongs to another user, in a folder that others can write to, so it is "
    "not followed.";
const std::string kFull = "No space left on device.";
const std::string kIoError = "Input/output error.";
const std::string kNotAFile = "it is a device, a pipe or a socket, not a file.";
const std::string kSwapped =
    "another file was put under its name while it was saved, in a folder that others can "
    "write to; nothing was written.";
// {tmp} stands for the temporary folder.
const std::string kNotKeptAside = "the old text could not be kept aside in {tmp}: " + kFull;

// What is there before the save, under the name the save is given.
// LinkedFolder: the file is saved through a link to its folder.
enum class At {
    Nothing,
    File,
    Symlink,
    DanglingSymlink,
    LinkedFolder,
    HardLink,
    Fifo,
    Socket,
    Device,
    Folder
};
enum class Saver { Root, Member, Owner };
enum class Way { Replaced, InPlace };

// The files of a save, as a test laid them out.
struct Place {
    std::string name;        // the file's own name
    fs::path home;           // the folder that holds the file
    fs::path file;           // what holds the text
    fs::path target;         // what the save is given
    fs::path link;           // a link on the way, if any
    std::string linkTarget;  // and where it leads
    fs::path other;          // the file's second hard link, if any
    bool regular = false;    // a plain file with the old text
};

// A save's message and exit status, and what was there before and after.
struct Saved {
    std::string text;  // the new text
    std::string message;
    int status = -1;
    struct stat before {};
    struct stat after {};
    std::map<std::string, std::string> attributesBefore;
    std::set<std::string> listing;           // the file's folder, before
    std::set<std::string> temporaryListing;  // the temporary folder, before
};

// A folder of the test's own with the scenes folder, where the files are
// saved, and the private temporary folder, the saves' TMPDIR; the helper
// that saves as another user, and the checks every save must pass.
class SaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        char base[] = "/tmp/torvek-save-test-XXXXXX";
        ASSERT_NE(::mkdtemp(base), nullptr);
        root_ = base;
        ::chmod(root_.c_str(), 0755);
        folder_ = root_ / "scenes";
        private_ = root_ / "private";
        fs::create_directory(folder_);
        fs::create_directory(private_);
        ::chmod(folder_.c_str(), 0755);
        ::chmod(private_.c_str(), 01777);  // as /tmp: others cannot rename in it
    }
    void TearDown() override {
        privateDisk_.reset();
        disk_.reset();
        ::chmod(folder_.c_str(), 0755);
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // A tiny tmpfs on the scenes folder, or on the temporary folder.
    bool mountDisk() {
        disk_.emplace(folder_.string(), "size=256k");
        ::chmod(folder_.c_str(), 0755);
        return disk_->mounted();
    }
    bool mountTemporaryDisk() {
        privateDisk_.emplace(private_.string(), "size=64k,mode=1777");
        return privateDisk_->mounted();
    }

    // Lays out what is there before the save, with the old text in a file,
    // owned by the files' owner with `mode`.
    void lay(Place& p, At at, mode_t mode = 0640, bool longName = false) {
        p.name = longName ? std::string(251, 'a') + ".pov" : "axe.pov";
        p.home = at == At::LinkedFolder ? folder_ / "real" : folder_;
        p.file = p.target = p.home / p.name;
        switch (at) {
            case At::Nothing:
                break;
            case At::File:
                writeBytes(p.file, kOld);
                break;
            case At::HardLink:
                writeBytes(p.file, kOld);
                p.other = folder_ / "other.pov";
                fs::create_hard_link(p.file, p.other);
                break;
            case At::Symlink:
                writeBytes(p.file, kOld);
                [[fallthrough]];
            case At::DanglingSymlink:
                p.target = p.link = folder_ / "link.pov";
                p.linkTarget = p.name;
                fs::create_symlink(p.linkTarget, p.link);
                break;
            case At::LinkedFolder:
                fs::create_directory(p.home);
                writeBytes(p.file, kOld);
                p.link = folder_ / "linked";
                p.target = p.link / p.name;
                p.linkTarget = "real";
                fs::create_symlink(p.linkTarget, p.link);
                break;
            case At::Fifo:
                ASSERT_EQ(::mkfifo(p.file.c_str(), 0644), 0);
                break;
            case At::Socket: {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::strncpy(address.sun_path, p.file.c_str(), sizeof address.sun_path - 1);
                ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
                ::close(fd);
                break;
            }
            case At::Device:
                if (::mknod(p.file.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                    GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
                break;
            case At::Folder:
                fs::create_directory(p.file);
                break;
        }
        p.regular =
            at == At::File || at == At::HardLink || at == At::Symlink || at == At::LinkedFolder;
        if (p.regular) {
            ASSERT_EQ(::chown(p.file.c_str(), fileOwner(), fileGroup()), 0);
            ASSERT_EQ(::chmod(p.file.c_str(), mode), 0);
        }
    }

    // An ACL for another user and group, and a user attribute.
    void giveAclAndAttribute(const fs::path& file) {
        if (::setxattr(file.c_str(), "user.torvek.note", "axe", 3, 0) != 0)
            GTEST_SKIP() << "user attributes do not work in " << folder_;
        const std::string entries =
            "u:" + std::to_string(kMember) + ":rw,g:" + std::to_string(kGroup + 1) + ":r";
        if (!run({"setfacl", "-m", entries, file.string()}))
            GTEST_SKIP() << "could not run: setfacl -m " << entries << " " << file;
        ASSERT_EQ(attributes(file).count("system.posix_acl_access"), 1U);
    }

    // The folder grants kStranger rw by its default ACL.
    void giveDefaultAcl(const fs::path& folder) {
        const std::string entry = "u:" + std::to_string(kStranger) + ":rw";
        if (!run({"setfacl", "-d", "-m", entry, folder.string()}))
            GTEST_SKIP() << "could not run: setfacl -d -m " << entry << " " << folder;
    }

    // Saves a text of `size` bytes through the helper, as `saver`, with
    // fsync failing where `failSync`; notes what was there before.
    Saved save(const Place& p, std::size_t size = 2000, Saver saver = Saver::Root,
               bool failSync = false) {
        Saved s;
        s.before = statOf(p.file);
        s.attributesBefore = attributes(p.file);
        s.listing = entries(p.home);
        s.temporaryListing = entries(private_);
        s.text = pattern("// the new scene\n", size);
        s.message = runHelper(p.target, s.text, saver, failSync, s.status);
        s.after = statOf(p.file);
        return s;
    }

    // The save worked: the new text is in the file, nothing else is left
    // in its folder, and the file was written in place or replaced.
    void expectSaved(const Place& p, const Saved& s, Way way) {
        EXPECT_EQ(s.message, "");
        EXPECT_EQ(WEXITSTATUS(s.status), 0);
        EXPECT_EQ(readBytes(p.file), s.text);
        std::set<std::string> listing = s.listing;
        listing.insert(p.name);
        EXPECT_EQ(entries(p.home), listing) << "no temporary or copy is left behind";
        if (p.regular) {
            if (way == Way::InPlace) {
                EXPECT_EQ(s.after.st_ino, s.before.st_ino) << "written in place";
            } else {
                EXPECT_NE(s.after.st_ino, s.before.st_ino) << "replaced by a new file";
            }
        }
    }

    // The save failed with "Could not save <target>: <reason>", and the old
    // text is still there, alone in its folder.
    void expectRefused(const Place& p, const Saved& s, const std::string& reason) {
        EXPECT_EQ(s.message, couldNotSave(p, reason));
        expectOldTextKept(p, s);
    }

    // As refused, and the message names a copy of the old text, kept in the
    // temporary folder (which the test then removes).
    void expectRefusedKeepingACopy(const Place& p, const Saved& s, const std::string& reason) {
        const std::string expected = couldNotSave(p, reason);
        EXPECT_EQ(s.message.substr(0, expected.size()), expected);
        const fs::path copy =
            s.message.substr(expected.size(), s.message.size() - expected.size() - 1);
        EXPECT_EQ(copy.parent_path(), private_);
        EXPECT_EQ(readBytes(copy), kOld);
        fs::remove(copy);
        expectOldTextKept(p, s);
    }

    // Whatever the outcome: no temporary is left, links stay links, a hard
    // link sees the file's text, and the file keeps its kind, owner, group,
    // mode (`mode` unless an ACL's mask shows in it) and exactly its old
    // attributes and ACL, never the folder's default one.
    void expectTheRestKept(const Place& p, const Saved& s, mode_t mode, bool withAcl = false) {
        EXPECT_EQ(entries(private_), s.temporaryListing);
        if (!p.link.empty()) {
            EXPECT_TRUE(fs::is_symlink(p.link));
        }
        if (!p.other.empty()) {
            EXPECT_EQ(readBytes(p.other), readBytes(p.file));
            EXPECT_EQ(statOf(p.other).st_ino, s.after.st_ino);
        }
        if (s.before.st_ino != 0) {
            EXPECT_EQ(s.after.st_mode & S_IFMT, s.before.st_mode & S_IFMT);
            EXPECT_EQ(s.after.st_uid, s.before.st_uid);
            EXPECT_EQ(s.after.st_gid, s.before.st_gid);
        }
        if (p.regular) {
            EXPECT_EQ(s.after.st_uid, fileOwner());
            EXPECT_EQ(s.after.st_gid, fileGroup());
            EXPECT_EQ(s.after.st_mode & 07777, s.before.st_mode & 07777);
            if (!withAcl) {
                EXPECT_EQ(s.after.st_mode & 07777, mode);
            }
            EXPECT_EQ(attributes(p.file), s.attributesBefore);
        }
    }

    // A new file has the mode and ACL of any program's new file there.
    void expectLikeAnyNewFile(const Place& p, const Saved& s) {
        const fs::path reference = p.home / "reference";
        const int fd = ::open(reference.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        ASSERT_GE(fd, 0);
        ::close(fd);
        EXPECT_EQ(s.after.st_mode & 07777, statOf(reference).st_mode & 07777);
        EXPECT_EQ(attributes(p.file), attributes(reference));
    }

    fs::path root_, folder_, private_;
    // The saves' TMPDIR when not the private temporary folder.
    fs::path temporaryFolder_;
    // More of the helper's environment.
    std::vector<std::string> helperEnv_;
    std::optional<TmpfsMount> disk_, privateDisk_;

private:
    std::string couldNotSave(const Place& p, std::string reason) const {
        if (const auto at = reason.find("{tmp}"); at != std::string::npos)
            reason.replace(at, 5, private_.string());
        return "Could not save " + p.target.string() + ": " + reason;
    }
    void expectOldTextKept(const Place& p, const Saved& s) {
        EXPECT_EQ(WEXITSTATUS(s.status), 1);
        if (p.regular) {
            EXPECT_EQ(readBytes(p.file), kOld);
        }
        EXPECT_EQ(entries(p.home), s.listing) << "no temporary or copy is left behind";
    }

    // Runs the helper on target with the new text; gives its message.
    std::string runHelper(const fs::path& target, const std::string& text, Saver saver,
                          bool failSync, int& status) {
        const fs::path source = root_ / "new-text";
        writeBytes(source, text);
        ::chmod(source.c_str(), 0644);
        std::vector<std::string> args;
        fs::path helper = TORVEK_SAVE_HELPER;
        if (saver != Saver::Root) {
            // Copied to where the other user can run it.
            const fs::path copy = root_ / "torvek_save_helper";
            fs::copy_file(helper, copy, fs::copy_options::overwrite_existing);
            ::chmod(copy.c_str(), 0755);
            helper = copy;
            const uid_t uid = saver == Saver::Member ? kMember : kOwner;
            const gid_t gid = saver == Saver::Member ? kMember : kGroup;
            args = {"setpriv", "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid),
                    "--groups=" + std::to_string(kGroup), "--"};
        }
        args.push_back(helper);
        args.push_back(target);
        args.push_back(source);
        std::vector<std::string> env = {
            "TMPDIR=" + (temporaryFolder_.empty() ? private_ : temporaryFolder_).string()};
        if (failSync) {
            for (std::string& e : preloading(TORVEK_FAIL_SYNC_SHIM)) env.push_back(std::move(e));
            env.push_back("TORVEK_FAIL_SYNC=" + folder_.string());
        }
        env.insert(env.end(), helperEnv_.begin(), helperEnv_.end());
        Child child(args, env);
        if (!child.started()) return "<not started>";
        child.readLine();
        std::string message = child.finish(status);
        fs::remove(source);
        return message;
    }
};

// Runs a program as kStranger, with no groups.
bool runAsStranger(const std::vector<std::string>& command) {
    std::vector<std::string> args = {"setpriv", "--reuid=" + std::to_string(kStranger),
                                     "--regid=" + std::to_string(kStranger), "--clear-groups",
                                     "--"};
    args.insert(args.end(), command.begin(), command.end());
    return run(args);
}

const char* const kNeedsRoot = "needs root to make the files of other users and device nodes";
const char* const kNeedsMount = "needs root and a mount namespace to mount a tmpfs";

template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// A save over what is there keeps its mode, owner, group, attributes and
// ACL, its links and its hard links (written in place), also under the
// longest name a file may have.
struct KeptCase {
    const char* name;
    At at;
    mode_t mode = 0640;
    Way way = Way::Replaced;
    bool longName = false;
    bool aclAndAttribute = false;
};

void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }

class SaveKeeps : public SaveTest, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(SaveKeeps, WhatWasThere) {
    const KeptCase& c = GetParam();
    Place p;
    ASSERT_NO_FATAL_FAILURE(lay(p, c.at, c.mode, c.longName));
    if (IsSkipped()) return;
    if (c.aclAndAttribute) {
        ASSERT_NO_FATAL_FAILURE(giveAclAndAttribute(p.file));
        if (IsSkipped()) return;
    }
    const Saved s = save(p);
    expectSaved(p, s, c.way);
    expectTheRestKept(p, s, c.mode, c.aclAndAttribute);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, SaveKeeps, ::testing::Values(
    KeptCase{.name = "Mode600Kept", .at = At::File, .mode = 0600},
    KeptCase{.name = "Mode755Kept", .at = At::File, .mode = 0755},
    KeptCase{.name = "Mode640AndOwnerKept", .at = At::File, .mode = 0640},
    KeptCase{.name = "SetGroupIdBitKept", .at = At::File, .mode = 02750},
    KeptCase{.name = "SymlinkKeptTargetSaved", .at = At::Symlink},
    KeptCase{.name = "DanglingSymlinkCreatesTarget", .at = At::DanglingSymlink},
    KeptCase{.name = "FolderLinkFollowed", .at = At::LinkedFolder},
    KeptCase{.name = "HardLinkSeesNewText", .at = At::HardLink, .way = Way::InPlace},
    KeptCase{.name = "Name255Bytes", .at = At::File, .longName = true},
    KeptCase{.name = "Name255BytesHardLink", .at = At::HardLink, .way = Way::InPlace,
             .longName = true},
    KeptCase{.name = "AclAndAttributeKept", .at = At::File, .aclAndAttribute = true},
    KeptCase{.name = "AclAndAttributeKeptOnHardLink", .at = At::HardLink, .way = Way::InPlace,
             .aclAndAttribute = true}),
    caseName<KeptCase>);
// clang-format on

// A new file is made as any program's new file in its folder: the umask's
// mode, or the folder's default ACL.
class SaveMakesANewFile : public SaveTest {};

TEST_F(SaveMakesANewFile, WithTheUmasksMode) {
    Place p;
    ASSERT_NO_FATAL_FAILURE(lay(p, At::Nothing));
    const Saved s = save(p);
    expectSaved(p, s, Way::Replaced);
    expectTheRestKept(p, s, 0640);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(s.after.st_mode & 07777, 0666 & ~mask);
    expectLikeAnyNewFile(p, s);
}

TEST_F(SaveMakesANewFile, WithTheFolderDefaultAcl) {
    Place p;
    ASSERT_NO_FATAL_FAILURE(lay(p, At::Nothing));
    ASSERT_NO_FATAL_FAILURE(giveDefaultAcl(p.home));
    if (IsSkipped()) return;
    const Saved s = save(p);
    expectSaved(p, s, Way::Replaced);
    expectTheRestKept(p, s, 0640);
    expectLikeAnyNewFile(p, s);
    EXPECT_EQ(attributes(p.file).count("system.posix_acl_access"), 1U);
}

// A file that already has its ACL keeps exactly that one under a folder's
// default ACL, and a file without one gets none.
struct DefaultAclCase {
    const char* name;
    bool aclAndAttribute;
};

void PrintTo(const DefaultAclCase& c, std::ostream* os) { *os << c.name; }

class SaveUnderAFolderDefaultAcl : public SaveTest,
                                   public ::testing::WithParamInterface<DefaultAclCase> {};

TEST_P(SaveUnderAFolderDefaultAcl, KeepsTheFilesOwnAcl) {
    const DefaultAclCase& c = GetParam();
    Place p;
    ASSERT_NO_FATAL_FAILURE(lay(p, At::File));
    if (c.aclAndAttribute) {
        ASSERT_NO_FATAL_FAILURE(giveAclAndAttribute(p.file));
        if (IsSkipped()) return;
    }
    // Set once the file is there, which so has no ACL of its own.
    ASSERT_NO_FATAL_FAILURE(giveDefaultAcl(p.home));
    if (IsSkipped()) return;
    const Saved s = save(p);
    expectSaved(p, s, Way::Replaced);
    expectTheRestKept(p, s, 0640, c.aclAndAttribute);
}

INSTANTIATE_TEST_SUITE_P(Table, SaveUnderAFolderDefaultAcl,
                         ::testing::Values(DefaultAclCase{"NoAclFromTheFolderDefaultAcl", false},
                                           DefaultAclCase{"AclKeptUnderTheFolderDefaultAcl", true}),
                         caseName<DefaultAclCase>);

// Something else than a file under the name is refused, and left alone.
struct NotAFileCase {
    const char* name;
    At at;
    std::string reason;
};

void PrintTo(const NotAFileCase& c, std::ostream* os) { *os << c.name; }

class SaveRefusesWhatIsNotAFile : public SaveTest,
                                  public ::testing::WithParamInterface<NotAFileCase> {};

TEST_P(SaveRefusesWhatIsNotAFile, AndLeavesItAlone) {
    const NotAFileCase& c = GetParam();
    if (c.at == At::Device && !isRoot()) GTEST_SKIP() << kNeedsRoot;
    Place p;
    ASSERT_NO_FATAL_FAILURE(lay(p, c.at));
    if (IsSkipped()) return;
    const Saved s = save(p);
    expectRefused(p, s, c.reason);
    expectTheRestKept(p, s, 0640);
}

INSTANTIATE_TEST_SUITE_P(Table, SaveRefusesWhatIsNotAFile,
                         ::testing::Values(NotAFileCase{"FifoRefused", At::Fifo, kNotAFile},
                                           NotAFileCase{"SocketRefused", At::Socket, kNotAFile},
                                           NotAFileCase{"DeviceRefused", At::Device, kNotAFile},
                                           NotAFileCase{"FolderRefused", At::Folder,
                                                        "it is a folder, not a file."}),
                         caseName<NotAFileCase>);

// Another user saves in a folder of the files' owner: a member of their
// group in a shared folder writes in place, and the owner is refused where
// the folder or the file is read-only.
struct OtherUserCase {
    const char* name;
    Saver saver;
    mode_t mode;
    mode_t folderMode;
    std::string reason;  // empty when the save works
};

void PrintTo(const OtherUserCase& c, std::ostream* os) { *os << c.name; }

class SaveAsAnotherUser : public SaveTest, public ::testing::WithParamInterface<OtherUserCase> {
protected:
    void SetUp() override {
        SaveTest::SetUp();
        if (!isRoot()) GTEST_SKIP() << kNeedsRoot;
    }
};

TEST_P(SaveAsAnotherUser, MayWriteWhatTheFolderAndTheFileAllow) {
    const OtherUserCase& c = GetParam();
    Place p;
    ASSERT_NO_FATAL_FAILURE(lay(p, At::File, c.mode));
    ASSERT_EQ(::chown(folder_.c_str(), kOwner, kGroup), 0);
    ::chmod(folder_.c_str(), c.folderMode);
    const Saved s = save(p, 2000, c.saver);
    if (c.reason.empty()) {
        expectSaved(p, s, Way::InPlace);
    } else {
        expectRefused(p, s, c.reason);
    }
    expectTheRestKept(p, s, c.mode);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SaveAsAnotherUser,
    ::testing::Values(OtherUserCase{"GroupMemberInSharedFolder", Saver::Member, 0664, 0777, ""},
                      OtherUserCase{"ReadOnlyFolder", Saver::Owner, 0644, 0555, kDenied},
                      OtherUserCase{"ReadOnlyFile", Saver::Owner, 0444, 0755, kDenied}),
    caseName<OtherUserCase>);

// A link another user planted in a folder that others can write to is not
// followed, whoever saves and wherever it leads, sticky folder or not and
// whoever owns the folder: stricter than fs.protected_symlinks, and
// whatever that switch says here. In a folder only its owner and root can
// write to, anyone's link is followed.
struct StrangersLinkCase {
    const char* name;
    At at;
    Saver saver;
    mode_t folderMode;
    std::string reason;     // empty when the save works
    uid_t folderOwner = 0;  // 0: as laid (root's, or the owner's for Saver::Owner)
};

void PrintTo(const StrangersLinkCase& c, std::ostream* os) { *os << c.name; }

class SaveThroughAStrangersLink : public SaveTest,
                                  public ::testing::WithParamInterface<StrangersLinkCase> {
protected:
    void SetUp() override {
        SaveTest::SetUp();
        if (!isRoot()) GTEST_SKIP() << kNeedsRoot;
    }

    // The link of the place, made again by kStranger.
    void plantAsStranger(const Place& p) {
        fs::remove(p.link);
        ASSERT_TRUE(runAsStranger({"ln", "-s", p.linkTarget, p.link.string()}));
        struct stat st {};
        ASSERT_EQ(::lstat(p.link.c_str(), &st), 0);
        ASSERT_EQ(st.st_uid, kStranger);
    }
};

TEST_P(SaveThroughAStrangersLink, IsFollowedOnlyWhereNobodyElseCanWrite) {
    const StrangersLinkCase& c = GetParam();
    Place p;
    ASSERT_NO_FATAL_FAILURE(lay(p, c.at));
    if (c.saver == Saver::Owner) {
        ASSERT_EQ(::chown(folder_.c_str(), kOwner, kGroup), 0);
    }
    if (c.folderOwner != 0) {
        ASSERT_EQ(::chown(folder_.c_str(), c.folderOwner, kGroup), 0);
    }
    // Planted while the stranger may write there; then the folder's mode.
    ::chmod(folder_.c_str(), 0777);
    ASSERT_NO_FATAL_FAILURE(plantAsStranger(p));
    ::chmod(folder_.c_str(), c.folderMode);
    const Saved s = save(p, 2000, c.saver);
    if (c.reason.empty()) {
        expectSaved(p, s, Way::Replaced);
    } else {
        expectRefused(p, s, c.reason);
    }
    expectTheRestKept(p, s, 0640);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, SaveThroughAStrangersLink, ::testing::Values(
    StrangersLinkCase{"StrangersLinkInStickyFolderRefused",
                      At::Symlink, Saver::Root, 01777, kStrangersLink},
    StrangersLinkCase{"StrangersDanglingLinkInStickyFolderRefused",
                      At::DanglingSymlink, Saver::Root, 01777, kStrangersLink},
    StrangersLinkCase{"StrangersFolderLinkInStickyFolderRefused",
                      At::LinkedFolder, Saver::Root, 01777, kStrangersLink},
    StrangersLinkCase{"StrangersLinkInStickyFolderRefusedToTheFolderOwner",
                      At::Symlink, Saver::Owner, 01777, kStrangersLink},
    // Where the kernel's rule lets it through: the link's owner owns the
    // sticky folder; a sticky folder only the group may write to.
    StrangersLinkCase{"StrangersLinkInTheirOwnStickyFolderRefused",
                      At::Symlink, Saver::Root, 01777, kStrangersLink, kStranger},
    StrangersLinkCase{"StrangersLinkInGroupWritableStickyFolderRefused",
                      At::Symlink, Saver::Root, 01770, kStrangersLink},
    StrangersLinkCase{"StrangersLinkInPlainSharedFolderRefused",
                      At::Symlink, Saver::Root, 0777, kStrangersLink},
    StrangersLinkCase{"StrangersFolderLinkInGroupWritableFolderRefused",
                      At::LinkedFolder, Saver::Root, 0770, kStrangersLink},
    StrangersLinkCase{"StrangersLinkInAFolderNobodyElseWritesFollowed",
                      At::Symlink, Saver::Root, 0755, ""}),
    caseName<StrangersLinkCase>);
// clang-format on

// One's own link in a sticky folder is followed.
class SaveThroughOwnLink : public SaveTest {};

TEST_F(SaveThroughOwnLink, InStickyFolderFollowed) {
    Place p;
    ASSERT_NO_FATAL_FAILURE(lay(p, At::Symlink));
    ::chmod(folder_.c_str(), 01777);
    const Saved s = save(p);
    expectSaved(p, s, Way::Replaced);
    expectTheRestKept(p, s, 0640);
}

// In a folder others can write to, a save that writes in place (a group
// member's save of another member's file, which a new file could not stand
// in for) writes into no file but the one it opened. Another member who,
// the instant the save's new file appears (on a file system without
// unnamed files, a preloaded shim, which also holds the saver back until
// they are done), moves the file away and puts a hard link to a private
// file of the saver's under its name gets nothing written into it: with
// fs.protected_hardlinks as the machine has it and off. The save is
// refused and the file it opened keeps its old text.
class SaveInPlaceWhereOthersCanWrite : public SaveTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        SaveTest::SetUp();
        if (!isRoot()) GTEST_SKIP() << "needs root to act as other users and set kernel switches";
    }
    void TearDown() override {
        if (!switchWas_.empty()) setHardlinkSwitch(switchWas_);
        SaveTest::TearDown();
    }
    static constexpr const char* kSwitch = "/proc/sys/fs/protected_hardlinks";
    static bool setHardlinkSwitch(const std::string& value) {
        std::ofstream out(kSwitch);
        out << value;
        out.flush();
        return static_cast<bool>(out);
    }
    std::string switchWas_;
};

TEST_P(SaveInPlaceWhereOthersCanWrite, WritesOnlyIntoTheFileItOpened) {
    if (GetParam()) {
        switchWas_ = readBytes(kSwitch);
        if (switchWas_ == "<unreadable>" || !setHardlinkSwitch("0\n"))
            GTEST_SKIP() << "cannot set fs.protected_hardlinks here";
    }
    const fs::path mine = root_ / "member";
    fs::create_directory(mine);
    ASSERT_EQ(::chown(mine.c_str(), kMember, kMember), 0);
    ::chmod(mine.c_str(), 0755);
    const fs::path precious = mine / "precious";
    const std::string kPrecious = "a private file of the saver's\n";
    writeBytes(precious, kPrecious);
    ASSERT_EQ(::chown(precious.c_str(), kMember, kMember), 0);
    ::chmod(precious.c_str(), 0600);
    ASSERT_EQ(::chown(folder_.c_str(), kOwner, kGroup), 0);
    ::chmod(folder_.c_str(), 02775);
    Place p;
    ASSERT_NO_FATAL_FAILURE(lay(p, At::File, 0664));
    const fs::path moved = folder_ / (p.name + ".moved");
    helperEnv_ = preloading(TORVEK_NO_TMPFILE_SHIM);
    helperEnv_.push_back("TORVEK_HOLD_UNTIL=" + (folder_ / (p.name + ".done")).string());

    Child stranger(
        {"setpriv", "--reuid=" + std::to_string(kStranger), "--regid=" + std::to_string(kStranger),
         "--groups=" + std::to_string(kGroup), "--", TORVEK_RACE_STRANGER, "link-over",
         folder_.string(), p.name, precious.string()},
        {});
    ASSERT_TRUE(stranger.started());
    // Ended however the test ends.
    struct Ending {
        Child& child;
        std::string said = {};
        bool ended = false;
        void end() {
            if (ended) return;
            ended = true;
            child.kill();
            int status = 0;
            said = child.finish(status);
        }
        ~Ending() { end(); }
    } ending{stranger};
    ASSERT_EQ(stranger.readLine(), "ready");
    const Saved s = save(p, 2000, Saver::Member);
    ending.end();
    const std::string& said = ending.said;

    EXPECT_EQ(readBytes(precious), kPrecious) << said;
    EXPECT_EQ(readBytes(moved), kOld) << said;
    const bool linked = said.find("could not link") == std::string::npos;
    EXPECT_EQ(s.message, "Could not save " + p.target.string() + ": " +
                             (linked ? kSwapped : std::string("No such file or directory.")))
        << said;
}

INSTANTIATE_TEST_SUITE_P(Switches, SaveInPlaceWhereOthersCanWrite, ::testing::Values(false, true),
                         [](const auto& info) {
                             return info.param ? "HardlinksSwitchOff" : "SwitchesAsTheyAre";
                         });

// A disk that is full or read-only for real (a tiny tmpfs): the save is
// refused with the system's reason and the old text stays whole, but for a
// shorter text written in place, which fits where the old one was.
enum class Disk { Full, ReadOnly };

struct DiskCase {
    const char* name;
    At at;
    Disk disk;
    std::size_t newSize;
    std::string reason;  // empty when the save works
};

void PrintTo(const DiskCase& c, std::ostream* os) { *os << c.name; }

class SaveOnAFaultyDisk : public SaveTest, public ::testing::WithParamInterface<DiskCase> {
protected:
    void SetUp() override {
        SaveTest::SetUp();
        if (!mountDisk()) GTEST_SKIP() << kNeedsMount;
    }
};

TEST_P(SaveOnAFaultyDisk, KeepsTheOldText) {
    const DiskCase& c = GetParam();
    Place p;
    ASSERT_NO_FATAL_FAILURE(lay(p, c.at));
    if (c.disk == Disk::Full) {
        ASSERT_TRUE(disk_->fill());
    } else {
        ASSERT_TRUE(disk_->remountReadOnly());
    }
    const Saved s = save(p, c.newSize);
    if (c.reason.empty()) {
        expectSaved(p, s, Way::InPlace);
    } else {
        expectRefused(p, s, c.reason);
    }
    expectTheRestKept(p, s, 0640);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, SaveOnAFaultyDisk, ::testing::Values(
    DiskCase{"ReadOnlyMount", At::File, Disk::ReadOnly, 2000, "Read-only file system."},
    DiskCase{"FullDiskSmallText", At::File, Disk::Full, 2000, kFull},
    DiskCase{"FullDiskLargeText", At::File, Disk::Full, 300000, kFull},
    DiskCase{"FullDiskNewFile", At::Nothing, Disk::Full, 2000, kFull},
    DiskCase{"FullDiskHardLinkLongerText", At::HardLink, Disk::Full, 300000, kFull},
    DiskCase{"FullDiskHardLinkShorterText", At::HardLink, Disk::Full, 500, ""}),
    caseName<DiskCase>);
// clang-format on

// A sync that fails (a preloaded shim): the save is refused, the old text
// stays; written in place, it could not be put back, and the message
// names the copy of it that is kept.
class SaveWhenSyncFails : public SaveTest {};

TEST_F(SaveWhenSyncFails, KeepsTheOldText) {
    Place p;
    ASSERT_NO_FATAL_FAILURE(lay(p, At::File));
    const Saved s = save(p, 2000, Saver::Root, true);
    expectRefused(p, s, kIoError);
    expectTheRestKept(p, s, 0640);
}

TEST_F(SaveWhenSyncFails, OnAHardLinkNamesTheCopyOfTheOldText) {
    Place p;
    ASSERT_NO_FATAL_FAILURE(lay(p, At::HardLink));
    const Saved s = save(p, 2000, Saver::Root, true);
    expectRefusedKeepingACopy(
        p, s, kIoError + " The old text could not be put back; a copy of it is kept in ");
    expectTheRestKept(p, s, 0640);
}

// A hard-linked file, written in place, first has its old text copied
// aside: beside it where the name leaves room, else in the temporary
// folder. When that folder is full too, the save is refused before it
// touches the file.
struct FullTemporaryCase {
    const char* name;
    bool longName;  // no room for a copy's name beside the file
    bool fullDisk;
    std::size_t newSize;
};

void PrintTo(const FullTemporaryCase& c, std::ostream* os) { *os << c.name; }

class SaveWithAFullTemporaryFolder : public SaveTest,
                                     public ::testing::WithParamInterface<FullTemporaryCase> {
protected:
    void SetUp() override {
        SaveTest::SetUp();
        if (GetParam().fullDisk && !mountDisk()) GTEST_SKIP() << kNeedsMount;
        if (!mountTemporaryDisk()) GTEST_SKIP() << kNeedsMount;
    }
};

TEST_P(SaveWithAFullTemporaryFolder, RefusesBeforeItTouchesTheFile) {
    const FullTemporaryCase& c = GetParam();
    Place p;
    ASSERT_NO_FATAL_FAILURE(lay(p, At::HardLink, 0640, c.longName));
    if (c.fullDisk) {
        ASSERT_TRUE(disk_->fill());
    }
    ASSERT_TRUE(privateDisk_->fill());
    const Saved s = save(p, c.newSize);
    expectRefused(p, s, kNotKeptAside);
    expectTheRestKept(p, s, 0640);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SaveWithAFullTemporaryFolder,
    ::testing::Values(FullTemporaryCase{"FullTemporaryFolderNameTooLongForACopyBeside", true, false,
                                        2000},
                      FullTemporaryCase{"FullDiskAndFullTemporaryFolder", false, true, 300000}),
    caseName<FullTemporaryCase>);

// A $TMPDIR that does not exist: the copy of the old text that finds no
// room beside the file goes to /tmp, as the system's own tools would put it.
class SaveWithoutATemporaryFolder : public SaveTest {};

TEST_F(SaveWithoutATemporaryFolder, KeepsTheOldTextAsideInTmp) {
    temporaryFolder_ = "/nonexistent/torvek";
    Place p;
    ASSERT_NO_FATAL_FAILURE(lay(p, At::HardLink, 0640, true));
    const Saved s = save(p);
    expectSaved(p, s, Way::InPlace);
}

// A save killed at any moment leaves the old file or the complete new one,
// with its owner and mode, and nothing else. Written in place (a hard link),
// a kill while the new bytes go in leaves the copy of the old ones. The new
// file is named only for the instant between taking a name and the rename
// over the old one: a kill just then leaves the old file as it was and the
// whole new text under that name beside it.
class SaveKilled : public SaveTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SaveKilled, LeavesTheOldFileOrTheNewOneOrACopyOfTheOld) {
    const bool inPlace = GetParam();
    const fs::path& root = root_;
    const fs::path& folder = folder_;
    const fs::path file = folder / "axe.pov";
    const fs::path other = folder / "other.pov";
    const fs::path copy = folder / "axe.pov.torvek-backup";
    const fs::path source = root / "new-text";
    const std::string text = pattern("// the new scene, long\n", 16 * 1024 * 1024);
    writeBytes(source, text);

    int whole = 0, copies = 0, named = 0;
    for (int delay : {0, 1, 2, 5, 10, 20, 40, 80, 160, 320}) {
        for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
        writeBytes(file, kOld);
        ::chmod(file.c_str(), 0640);
        if (inPlace) fs::create_hard_link(file, other);
        const struct stat before = statOf(file);
        Child child({TORVEK_SAVE_HELPER, file.string(), source.string()},
                    {"TMPDIR=" + root.string()});
        ASSERT_TRUE(child.started());
        ASSERT_EQ(child.readLine(), "ready");
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        child.kill();
        int status = 0;
        child.finish(status);

        const std::string when = "killed after " + std::to_string(delay) + " ms";
        std::set<std::string> expected = {"axe.pov"};
        if (inPlace) expected.insert("other.pov");
        const std::string bytes = readBytes(file);
        const bool oldOrNew = bytes == kOld || bytes == text;
        if (inPlace && fs::exists(copy)) {
            expected.insert(copy.filename());
            ++copies;
            EXPECT_TRUE(oldOrNew || readBytes(copy) == kOld) << when;
        } else {
            EXPECT_TRUE(oldOrNew) << when;
        }
        for (const std::string& name : entries(folder)) {
            if (inPlace || expected.contains(name) || !name.starts_with(".torvek-") ||
                !name.ends_with(".tmp")) {
                continue;
            }
            EXPECT_EQ(bytes, kOld) << when << ": " << name << " beside a replaced file";
            EXPECT_TRUE(readBytes(folder / name) == text) << when << ": " << name << " not whole";
            expected.insert(name);
            ++named;
        }
        EXPECT_EQ(entries(folder), expected) << when;
        whole += bytes == text;
        const struct stat after = statOf(file);
        EXPECT_EQ(after.st_mode & 07777, 0640);
        EXPECT_EQ(after.st_uid, before.st_uid);
    }
    std::cout << whole << " of 10 killed saves had completed, " << copies
              << " left a copy of the old text, " << named << " the named new file\n";
}

INSTANTIATE_TEST_SUITE_P(Ways, SaveKilled, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "InPlace" : "Replaced"; });

// A save killed in the middle of a write at a known step (a preloaded shim):
// while the old text is copied aside, or while the new text goes in. Under
// the copy's name there is a whole copy or none, and the next save keeps
// its copy beside the file again, also where an earlier crash left one.
struct KilledCase {
    const char* name;
    bool inPlace;    // the file has a second hard link
    bool staleCopy;  // a copy from an earlier crash is there
};

void PrintTo(const KilledCase& c, std::ostream* os) { *os << c.name; }

class SaveKilledInAWrite : public SaveTest, public ::testing::WithParamInterface<KilledCase> {};

TEST_P(SaveKilledInAWrite, LeavesAWholeCopyOrNone) {
    const KilledCase& c = GetParam();
    const fs::path& root = root_;
    const fs::path& folder = folder_;
    const fs::path& temporary = private_;
    const fs::path file = folder / "axe.pov";
    const fs::path copy = folder / "axe.pov.torvek-backup";
    const fs::path source = root / "new-text";
    writeBytes(file, kOld);
    std::set<std::string> listing = {"axe.pov"};
    if (c.inPlace) {
        fs::create_hard_link(file, folder / "other.pov");
        listing.insert("other.pov");
    }
    const std::string stale = "// a copy an earlier crash left\n";
    if (c.staleCopy) writeBytes(copy, stale);
    const std::string text = pattern("// the new scene\n", 4000);
    writeBytes(source, text);

    // Gives the exit status of a save, killed in the given write if any.
    auto save = [&](const char* killedWriting) {
        std::vector<std::string> env = {"TMPDIR=" + temporary.string()};
        if (killedWriting) {
            for (std::string& e : preloading(TORVEK_KILL_WRITE_SHIM)) env.push_back(std::move(e));
            env.push_back("TORVEK_KILL_FILE=" + file.string());
            env.push_back(std::string("TORVEK_KILL_WRITING=") + killedWriting);
        }
        Child child({TORVEK_SAVE_HELPER, file.string(), source.string()}, env);
        int status = -1;
        if (child.started()) child.finish(status);
        return status;
    };

    // Killed while copying the old text aside, or writing the new file.
    int status = save("other");
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(readBytes(file), kOld);
    std::set<std::string> expected = listing;
    if (c.staleCopy) expected.insert(copy.filename());
    EXPECT_EQ(entries(folder), expected) << "no part of a copy under any name";
    if (c.staleCopy) {
        EXPECT_EQ(readBytes(copy), stale);
    }
    EXPECT_EQ(entries(temporary), std::set<std::string>{});

    if (c.inPlace) {
        // Killed while the new text goes in: the old text is in the copy
        // beside the file, where docs/files.md says.
        status = save("file");
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_NE(readBytes(file), kOld);
        EXPECT_EQ(readBytes(copy), kOld);
        expected = listing;
        expected.insert(copy.filename());
        EXPECT_EQ(entries(folder), expected);
        EXPECT_EQ(entries(temporary), std::set<std::string>{});
    }

    // A save that runs to its end leaves the new text and nothing else.
    status = save(nullptr);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(readBytes(file), text);
    EXPECT_EQ(entries(folder), listing);
    EXPECT_EQ(entries(temporary), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SaveKilledInAWrite,
    ::testing::Values(KilledCase{"Replaced", false, false}, KilledCase{"InPlace", true, false},
                      KilledCase{"InPlaceOverAnEarlierCrashsCopy", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Mounts made by the tests stay in a namespace of this process and its
    // helpers, and go away with them.
    if (isRoot() && ::unshare(CLONE_NEWNS) == 0)
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    return RUN_ALL_TESTS();
}
