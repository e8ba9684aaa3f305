// The clean-up of the preview folders a killed Torvek left: it runs on a
// thread of its own, so that the window that starts the preview never
// waits for it, however many names the temporary folder holds; and it
// still removes what it should.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "povray/preview/PreviewFolder.h"

namespace {

// A folder of the test's own, removed with what is left in it.
class Folder {
public:
    Folder() {
        char name[] = "/tmp/torvek-clean-up-test-XXXXXX";
        if (::mkdtemp(name)) path_ = name;
    }
    ~Folder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A preview folder whose owner is gone, as a killed Torvek leaves it.
std::string makeAbandoned(const std::string& parent) {
    const std::string folder = parent + "/" + torvek::PreviewFolder::kPrefix + "999999999-abcdef";
    if (::mkdir(folder.c_str(), 0700) != 0) return {};
    const int mark = ::open((folder + "/" + torvek::PreviewFolder::kMark).c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (mark < 0) return {};
    ::close(mark);
    return folder;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

// The call returns before the clean-up ends: the clean-up's last step (a
// slow one here, which waits for the call to have returned) runs on
// another thread. Were it run on the caller's thread, it would wait for
// good, and the test would fail on the safety limit below.
TEST(PreviewCleanUp, TheCallerDoesNotWaitForIt) {
    Folder parent;
    ASSERT_FALSE(parent.path().empty());
    const std::string abandoned = makeAbandoned(parent.path());
    ASSERT_FALSE(abandoned.empty());

    std::promise<void> returned;
    std::shared_future<void> callReturned = returned.get_future().share();
    std::promise<int> ended;
    std::future<int> removed = ended.get_future();
    const std::thread::id caller = std::this_thread::get_id();
    std::promise<bool> elsewhere;
    std::future<bool> ranElsewhere = elsewhere.get_future();

    torvek::PreviewFolder::removeAbandonedAside(
        QString::fromStdString(parent.path()),
        [callReturned, caller, &ended, &elsewhere](int count) {
            elsewhere.set_value(std::this_thread::get_id() != caller);
            // Only a limit against a test that would hang: the call returns
            // at once.
            const bool waited =
                callReturned.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
            ended.set_value(waited ? count : -1);
        });
    returned.set_value();

    EXPECT_TRUE(ranElsewhere.get());
    EXPECT_EQ(removed.get(), 1) << "-1: the call waited for the clean-up";
    EXPECT_FALSE(exists(abandoned));
}

// What it leaves: a folder of the user's under such a name but without
// the preview's mark is not the preview's.
TEST(PreviewCleanUp, LeavesWhatIsNotAPreviewsFolder) {
    Folder parent;
    ASSERT_FALSE(parent.path().empty());
    const std::string abandoned = makeAbandoned(parent.path());
    ASSERT_FALSE(abandoned.empty());
    const std::string unmarked =
        parent.path() + "/" + torvek::PreviewFolder::kPrefix + "999999998-ghijkl";
    ASSERT_EQ(::mkdir(unmarked.c_str(), 0700), 0);

    std::promise<int> ended;
    std::future<int> removed = ended.get_future();
    torvek::PreviewFolder::removeAbandonedAside(QString::fromStdString(parent.path()),
                                                [&ended](int count) { ended.set_value(count); });
    EXPECT_EQ(removed.get(), 1);
    EXPECT_FALSE(exists(abandoned));
    EXPECT_TRUE(exists(unmarked));
}
