// Saving on real file systems with real faults: a full tmpfs, a read-only
// mount, a sync that fails (a preloaded shim), a group member saving in a
// shared folder (privileges dropped with setpriv), another user's link in a
// sticky folder, hard links, pipes, long names, ACLs, a folder's default
// ACL and extended attributes, a full temporary folder, and a saver killed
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
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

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
enum class Disk { Plain, Full, ReadOnly };
enum class Saver { Root, Member, Owner };
enum class Way { Replaced, InPlace };

struct SaveCase {
    const char* name;
    At at;
    Disk disk = Disk::Plain;
    Saver saver = Saver::Root;
    std::size_t newSize = 2000;
    std::string reason = {};  // after "Could not save <path>: "; empty when the save works
    Way way = Way::Replaced;
    mode_t mode = 0640;
    mode_t folderMode = 0755;
    bool longName = false;
    bool attributes = false;  // the file has an ACL and a user attribute
    bool failSync = false;
    bool keepsCopy = false;            // the message names a kept copy of the old text
    bool strangersLink = false;        // the link was planted by kStranger
    bool folderDefaultAcl = false;     // the folder grants kStranger rw by its default ACL
    bool fullTemporaryFolder = false;  // TMPDIR is a full tmpfs
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

const std::string kDenied = "Permission denied.";
const std::string kFull = "No space left on device.";
const std::string kIoError = "Input/output error.";
const std::string kNotAFile = "it is a device, a pipe or a socket, not a file.";
// {tmp} stands for the temporary folder.
const std::string kNotKeptAside = "the old text could not be kept aside in {tmp}: " + kFull;

std::vector<SaveCase> saveCases() {
    std::vector<SaveCase> cases = {
        {.name = "NewFile", .at = At::Nothing},
        {.name = "Mode600Kept", .at = At::File, .mode = 0600},
        {.name = "Mode755Kept", .at = At::File, .mode = 0755},
        {.name = "Mode640AndOwnerKept", .at = At::File, .mode = 0640},
        {.name = "SymlinkKeptTargetSaved", .at = At::Symlink},
        {.name = "DanglingSymlinkCreatesTarget", .at = At::DanglingSymlink},
        {.name = "HardLinkSeesNewText", .at = At::HardLink, .way = Way::InPlace},
        {.name = "Name255Bytes", .at = At::File, .longName = true},
        {.name = "Name255BytesHardLink", .at = At::HardLink, .way = Way::InPlace, .longName = true},
        {.name = "AclAndAttributeKept", .at = At::File, .attributes = true},
        {.name = "AclAndAttributeKeptOnHardLink",
         .at = At::HardLink,
         .way = Way::InPlace,
         .attributes = true},
        {.name = "GroupMemberInSharedFolder",
         .at = At::File,
         .saver = Saver::Member,
         .way = Way::InPlace,
         .mode = 0664,
         .folderMode = 0777},
        {.name = "FifoRefused", .at = At::Fifo, .reason = kNotAFile},
        {.name = "SocketRefused", .at = At::Socket, .reason = kNotAFile},
        {.name = "DeviceRefused", .at = At::Device, .reason = kNotAFile},
        {.name = "FolderRefused", .at = At::Folder, .reason = "it is a folder, not a file."},
        {.name = "ReadOnlyFolder",
         .at = At::File,
         .saver = Saver::Owner,
         .reason = kDenied,
         .mode = 0644,
         .folderMode = 0555},
        {.name = "ReadOnlyFile",
         .at = At::File,
         .saver = Saver::Owner,
         .reason = kDenied,
         .mode = 0444,
         .folderMode = 0755},
        {.name = "ReadOnlyMount",
         .at = At::File,
         .disk = Disk::ReadOnly,
         .reason = "Read-only file system."},
        {.name = "FullDiskSmallText", .at = At::File, .disk = Disk::Full, .reason = kFull},
        {.name = "FullDiskLargeText",
         .at = At::File,
         .disk = Disk::Full,
         .newSize = 300000,
         .reason = kFull},
        {.name = "FullDiskNewFile", .at = At::Nothing, .disk = Disk::Full, .reason = kFull},
        {.name = "FullDiskHardLinkLongerText",
         .at = At::HardLink,
         .disk = Disk::Full,
         .newSize = 300000,
         .reason = kFull},
        {.name = "FullDiskHardLinkShorterText",
         .at = At::HardLink,
         .disk = Disk::Full,
         .newSize = 500,
         .way = Way::InPlace},
        {.name = "SyncFails", .at = At::File, .reason = kIoError, .failSync = true},
        {.name = "SyncFailsOnHardLink",
         .at = At::HardLink,
         .reason = kIoError + " The old text could not be put back; a copy of it is kept in ",
         .failSync = true,
         .keepsCopy = true},
        // The rule of fs.protected_symlinks, whatever the switch says here.
        {.name = "StrangersLinkInStickyFolderRefused",
         .at = At::Symlink,
         .reason = kDenied,
         .folderMode = 01777,
         .strangersLink = true},
        {.name = "StrangersDanglingLinkInStickyFolderRefused",
         .at = At::DanglingSymlink,
         .reason = kDenied,
         .folderMode = 01777,
         .strangersLink = true},
        {.name = "StrangersFolderLinkInStickyFolderRefused",
         .at = At::LinkedFolder,
         .reason = kDenied,
         .folderMode = 01777,
         .strangersLink = true},
        {.name = "StrangersLinkInStickyFolderRefusedToTheFolderOwner",
         .at = At::Symlink,
         .saver = Saver::Owner,
         .reason = kDenied,
         .folderMode = 01777,
         .strangersLink = true},
        {.name = "StrangersLinkInPlainSharedFolderFollowed",
         .at = At::Symlink,
         .folderMode = 0777,
         .strangersLink = true},
        {.name = "OwnLinkInStickyFolderFollowed", .at = At::Symlink, .folderMode = 01777},
        {.name = "FolderLinkFollowed", .at = At::LinkedFolder},
        {.name = "SetGroupIdBitKept", .at = At::File, .mode = 02750},
        {.name = "NoAclFromTheFolderDefaultAcl", .at = At::File, .folderDefaultAcl = true},
        {.name = "AclKeptUnderTheFolderDefaultAcl",
         .at = At::File,
         .attributes = true,
         .folderDefaultAcl = true},
        {.name = "NewFileTakesTheFolderDefaultAcl", .at = At::Nothing, .folderDefaultAcl = true},
        {.name = "FullTemporaryFolderNameTooLongForACopyBeside",
         .at = At::HardLink,
         .reason = kNotKeptAside,
         .longName = true,
         .fullTemporaryFolder = true},
        {.name = "FullDiskAndFullTemporaryFolder",
         .at = At::HardLink,
         .disk = Disk::Full,
         .newSize = 300000,
         .reason = kNotKeptAside,
         .fullTemporaryFolder = true},
    };
    return cases;
}

const std::string kOld = pattern("// the old scene, kept byte for byte\r\n", 1500);

class Save : public ::testing::TestWithParam<SaveCase> {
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
        ::chmod(private_.c_str(), 0777);
    }
    void TearDown() override {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
        if (privateMounted_) ::umount2(private_.c_str(), MNT_DETACH);
        ::chmod(folder_.c_str(), 0755);
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // A tiny tmpfs on a folder, for root only.
    static bool mountDisk(const fs::path& folder, const char* options, bool& mounted) {
        if (!isRoot() || ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options) != 0) return false;
        mounted = true;
        return true;
    }
    static void fillDisk(const fs::path& folder) {
        std::ofstream filler(folder / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), block.size())) filler.flush();
    }

    // Runs the helper on target with the new text; gives its message.
    std::string save(const fs::path& target, const std::string& text, Saver saver, bool failSync,
                     int& status) {
        const fs::path source = root_ / "new-text";
        writeBytes(source, text);
        ::chmod(source.c_str(), 0644);
        std::vector<std::string> args;
        fs::path helper = TORVEK_SAVE_HELPER;
        if (saver != Saver::Root) {
            // Copied to where the other user can run it.
            const fs::path copy = root_ / "torvek_save_helper";
            fs::copy_file(helper, copy);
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
        std::vector<std::string> env = {"TMPDIR=" + private_.string()};
        if (failSync) {
            env.push_back("LD_PRELOAD=" TORVEK_FAIL_SYNC_SHIM);
            env.push_back("TORVEK_FAIL_SYNC=" + folder_.string());
        }
        Child child(args, env);
        if (!child.started()) return "<not started>";
        child.readLine();
        std::string message = child.finish(status);
        fs::remove(source);
        return message;
    }

    fs::path root_, folder_, private_;
    bool mounted_ = false;
    bool privateMounted_ = false;
};

// Runs a program as kStranger, with no groups.
bool runAsStranger(const std::vector<std::string>& command) {
    std::vector<std::string> args = {"setpriv", "--reuid=" + std::to_string(kStranger),
                                     "--regid=" + std::to_string(kStranger), "--clear-groups",
                                     "--"};
    args.insert(args.end(), command.begin(), command.end());
    return run(args);
}

TEST_P(Save, KeepsTheOldFileOrWritesTheNewOneFaithfully) {
    const SaveCase& c = GetParam();
    if ((c.saver != Saver::Root || c.at == At::Device || c.strangersLink) && !isRoot())
        GTEST_SKIP() << "needs root to make the files of other users and device nodes";
    if (c.disk != Disk::Plain && !mountDisk(folder_, "size=256k", mounted_))
        GTEST_SKIP() << "needs root and a mount namespace to mount a tmpfs";
    if (c.fullTemporaryFolder && !mountDisk(private_, "size=64k,mode=0777", privateMounted_))
        GTEST_SKIP() << "needs root and a mount namespace to mount a tmpfs";

    const std::string name = c.longName ? std::string(251, 'a') + ".pov" : "axe.pov";
    const fs::path home = c.at == At::LinkedFolder ? folder_ / "real" : folder_;
    const fs::path file = home / name;  // what holds the text
    fs::path target = file;             // what the save is given
    fs::path link;                      // a link on the way, and where it leads
    std::string linkTarget;
    const fs::path other = folder_ / "other.pov";
    switch (c.at) {
        case At::Nothing:
            break;
        case At::File:
        case At::HardLink:
        case At::Symlink:
        case At::LinkedFolder:
            if (c.at == At::LinkedFolder) fs::create_directory(home);
            writeBytes(file, kOld);
            if (c.at == At::HardLink) fs::create_hard_link(file, other);
            if (c.at == At::Symlink) {
                target = link = folder_ / "link.pov";
                linkTarget = name;
            }
            if (c.at == At::LinkedFolder) {
                link = folder_ / "linked";
                target = link / name;
                linkTarget = "real";
            }
            break;
        case At::DanglingSymlink:
            target = link = folder_ / "link.pov";
            linkTarget = name;
            break;
        case At::Fifo:
            ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
            break;
        case At::Socket: {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, file.c_str(), sizeof address.sun_path - 1);
            ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ::close(fd);
            break;
        }
        case At::Device:
            if (::mknod(file.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
            break;
        case At::Folder:
            fs::create_directory(file);
            break;
    }
    if (!link.empty() && !c.strangersLink) fs::create_symlink(linkTarget, link);
    const bool regular =
        c.at == At::File || c.at == At::HardLink || c.at == At::Symlink || c.at == At::LinkedFolder;
    if (regular) {
        ASSERT_EQ(::chown(file.c_str(), fileOwner(), fileGroup()), 0);
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    }
    if (c.attributes) {
        if (::setxattr(file.c_str(), "user.torvek.note", "axe", 3, 0) != 0)
            GTEST_SKIP() << "user attributes do not work in " << folder_;
        const std::string entries =
            "u:" + std::to_string(kMember) + ":rw,g:" + std::to_string(kGroup + 1) + ":r";
        if (!run({"setfacl", "-m", entries, file.string()}))
            GTEST_SKIP() << "could not run: setfacl -m " << entries << " " << file;
        ASSERT_EQ(attributes(file).count("system.posix_acl_access"), 1U);
    }
    // Set once the file is there, which so has no ACL of its own.
    if (c.folderDefaultAcl) {
        const std::string entry = "u:" + std::to_string(kStranger) + ":rw";
        if (!run({"setfacl", "-d", "-m", entry, home.string()}))
            GTEST_SKIP() << "could not run: setfacl -d -m " << entry << " " << home;
    }
    if (c.saver == Saver::Member || c.saver == Saver::Owner) {
        ASSERT_EQ(::chown(folder_.c_str(), kOwner, kGroup), 0);
    }
    if (c.disk == Disk::Full) fillDisk(folder_);
    if (c.fullTemporaryFolder) fillDisk(private_);
    if (c.disk == Disk::ReadOnly) {
        ASSERT_EQ(::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    }
    ::chmod(folder_.c_str(), c.folderMode);
    if (c.strangersLink) {
        ASSERT_TRUE(runAsStranger({"ln", "-s", linkTarget, link.string()}));
        struct stat st {};
        ASSERT_EQ(::lstat(link.c_str(), &st), 0);
        ASSERT_EQ(st.st_uid, kStranger);
    }

    const struct stat before = statOf(file);
    const auto attributesBefore = attributes(file);
    std::set<std::string> listing = entries(home);
    const std::set<std::string> temporaryListing = entries(private_);
    const std::string text = pattern("// the new scene\n", c.newSize);

    int status = -1;
    const std::string message = save(target, text, c.saver, c.failSync, status);

    const struct stat after = statOf(file);
    if (c.reason.empty()) {
        EXPECT_EQ(message, "");
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(readBytes(file), text);
        listing.insert(name);
    } else {
        std::string reason = c.reason;
        if (const auto at = reason.find("{tmp}"); at != std::string::npos)
            reason.replace(at, 5, private_.string());
        const std::string expected = "Could not save " + target.string() + ": " + reason;
        if (c.keepsCopy) {
            EXPECT_EQ(message.substr(0, expected.size()), expected);
            const fs::path copy =
                message.substr(expected.size(), message.size() - expected.size() - 1);
            EXPECT_EQ(copy.parent_path(), private_);
            EXPECT_EQ(readBytes(copy), kOld);
            fs::remove(copy);
        } else {
            EXPECT_EQ(message, expected);
        }
        EXPECT_EQ(WEXITSTATUS(status), 1);
        if (regular) {
            EXPECT_EQ(readBytes(file), kOld);
        }
    }
    EXPECT_EQ(entries(home), listing) << "no temporary or copy is left behind";
    EXPECT_EQ(entries(private_), temporaryListing);
    if (!link.empty()) {
        EXPECT_TRUE(fs::is_symlink(link));
    }
    if (c.at == At::HardLink) {
        EXPECT_EQ(readBytes(other), readBytes(file));
        EXPECT_EQ(statOf(other).st_ino, after.st_ino);
    }
    if (before.st_ino != 0) {
        // Whatever was there keeps its kind, owner and group.
        EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
    }
    if (regular) {
        EXPECT_EQ(after.st_uid, fileOwner());
        EXPECT_EQ(after.st_gid, fileGroup());
        EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
        // An ACL's mask shows as the group's bits.
        if (!c.attributes) {
            EXPECT_EQ(after.st_mode & 07777, c.mode);
        }
        // Exactly the old ACL, or none: never the folder's default one.
        EXPECT_EQ(attributes(file), attributesBefore);
        if (c.reason.empty()) {
            if (c.way == Way::InPlace) {
                EXPECT_EQ(after.st_ino, before.st_ino) << "written in place";
            } else {
                EXPECT_NE(after.st_ino, before.st_ino) << "replaced by a new file";
            }
        }
    }
    if (c.at == At::Nothing && c.reason.empty()) {
        if (!c.folderDefaultAcl) {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            EXPECT_EQ(after.st_mode & 07777, 0666 & ~mask);
        }
        // As any program's new file in that folder.
        const fs::path reference = home / "reference";
        const int fd = ::open(reference.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        ASSERT_GE(fd, 0);
        ::close(fd);
        EXPECT_EQ(after.st_mode & 07777, statOf(reference).st_mode & 07777);
        EXPECT_EQ(attributes(file), attributes(reference));
        if (c.folderDefaultAcl) {
            EXPECT_EQ(attributes(file).count("system.posix_acl_access"), 1U);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Save, ::testing::ValuesIn(saveCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A save killed at any moment leaves the old file or the complete new one,
// with its owner and mode, and nothing else. Written in place (a hard link),
// a kill while the new bytes go in leaves the copy of the old ones.
class SaveKilled : public ::testing::TestWithParam<bool> {};

TEST_P(SaveKilled, LeavesTheOldFileOrTheNewOneOrACopyOfTheOld) {
    const bool inPlace = GetParam();
    char base[] = "/tmp/torvek-kill-test-XXXXXX";
    ASSERT_NE(::mkdtemp(base), nullptr);
    const fs::path root = base;
    const fs::path folder = root / "scenes";
    const fs::path file = folder / "axe.pov";
    const fs::path other = folder / "other.pov";
    const fs::path copy = folder / "axe.pov.torvek-backup";
    const fs::path source = root / "new-text";
    fs::create_directory(folder);
    const std::string text = pattern("// the new scene, long\n", 16 * 1024 * 1024);
    writeBytes(source, text);

    int whole = 0, copies = 0;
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
        EXPECT_EQ(entries(folder), expected) << when;
        whole += bytes == text;
        const struct stat after = statOf(file);
        EXPECT_EQ(after.st_mode & 07777, 0640);
        EXPECT_EQ(after.st_uid, before.st_uid);
    }
    std::cout << whole << " of 10 killed saves had completed, " << copies
              << " left a copy of the old text\n";
    std::error_code ignored;
    fs::remove_all(root, ignored);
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

class SaveKilledInAWrite : public ::testing::TestWithParam<KilledCase> {};

TEST_P(SaveKilledInAWrite, LeavesAWholeCopyOrNone) {
    const KilledCase& c = GetParam();
    char base[] = "/tmp/torvek-kill-write-test-XXXXXX";
    ASSERT_NE(::mkdtemp(base), nullptr);
    const fs::path root = base;
    const fs::path folder = root / "scenes";
    const fs::path temporary = root / "private";
    const fs::path file = folder / "axe.pov";
    const fs::path copy = folder / "axe.pov.torvek-backup";
    const fs::path source = root / "new-text";
    fs::create_directory(folder);
    fs::create_directory(temporary);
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
            env.push_back("LD_PRELOAD=" TORVEK_KILL_WRITE_SHIM);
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
        // beside the file, where the README says.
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

    std::error_code ignored;
    fs::remove_all(root, ignored);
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
