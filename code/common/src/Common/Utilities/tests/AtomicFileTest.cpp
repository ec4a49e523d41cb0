/*
 * Exercises replaceFileAtomically() on real files in a scratch folder: resulting mode and owner,
 * links, failures, the order of syncs and the in-place fallback. The tests are mostly tables whose
 * rows start from a folder refilled by prepare() and end by comparing content and the names left
 * in it. A wrapper around fsync injects failures and records folder syncs through the globals
 * below. Ownership checks and the fallback test need root; without it the former are left out and
 * the latter is skipped.
 */
#include "Utilities/AtomicFile.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "RunAsUser.h"

// Linked with --wrap=fsync: the helper's syncs come here, and the test can make the next ones fail
// and see which folders were synced.
namespace {
// How many of the coming fsync calls fail. Each failed call uses one up, and a test that sets it
// must put it back to 0, since later tests share it.
std::atomic<int> failingSyncs{0};

// Device and inode identify the folder however its path was spelled when it was opened.
struct FolderSync
{
    dev_t device;
    ino_t inode;
    std::string watchedText; // what the watched file held when the folder was synced
};
// Guards watchedFile and folderSyncs, which the tests set and the fsync wrapper uses.
std::mutex syncsMutex;
std::string watchedFile;
std::vector<FolderSync> folderSyncs;
}

extern "C" int __real_fsync(int fd);
// The linker sends calls to fsync here and resolves __real_fsync to the library's own function. An
// injected failure returns before anything is recorded, so folderSyncs holds no folder whose sync
// was made to fail here.
extern "C" int __wrap_fsync(int fd)
{
    if (failingSyncs.load() > 0)
    {
        --failingSyncs;
        // The failed sync test looks for this error's text in the exception message.
        errno = EIO;
        return -1;
    }
    struct stat status{};
    // Only folders are recorded; syncs of regular files go straight through.
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode))
    {
        std::lock_guard<std::mutex> lock(syncsMutex);
        // Reading the watched file at this moment reveals the order of steps: the new text means
        // that the rename came before this sync, while the old text, or an empty one for a file
        // not there yet, means that it did not.
        std::ifstream in(watchedFile, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        folderSyncs.push_back({status.st_dev, status.st_ino, text.str()});
    }
    return __real_fsync(fd);
}

namespace {

namespace fs = std::filesystem;
using Utilities::AtomicFileError;
using Utilities::AtomicFileOptions;

// Options without a forced mode: an existing file is expected to keep its mode, and a new one to
// get the given mode less the umask.
AtomicFileOptions keepOrCreate(mode_t mode, bool followLink = false)
{
    AtomicFileOptions options;
    options.mode = mode;
    options.followLink = followLink;
    return options;
}

// Options whose mode is expected exactly, whatever the umask or the old file's mode says.
AtomicFileOptions forced(mode_t mode, bool followLink = false)
{
    AtomicFileOptions options = keepOrCreate(mode, followLink);
    options.forceMode = true;
    return options;
}

// Gives each test its own folder and a known umask. The helpers take names relative to that
// folder.
class AtomicFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(QUILOX_UTILITIES_TEST_SCRATCH);
        std::string pattern = std::string(QUILOX_UTILITIES_TEST_SCRATCH) + "/atomic-XXXXXX";
        // mkdtemp replaces the trailing XXXXXX inside the string, so dir_ can be taken from
        // pattern only after this call.
        ASSERT_NE(nullptr, ::mkdtemp(pattern.data()));
        dir_ = pattern;
        // The expected modes rest on this mask: 0666 less 022 is 0644. The mask belongs to the
        // whole process, so TearDown() restores it.
        oldMask_ = ::umask(022);
    }
    void TearDown() override
    {
        ::umask(oldMask_);
        fs::remove_all(dir_);
    }

    std::string at(const std::string& name) const { return (dir_ / name).string(); }
    void write(const std::string& name, const std::string& text, mode_t mode) const
    {
        std::ofstream(at(name), std::ios::binary) << text;
        // chmod is not subject to the umask, and as it follows the writing it can also leave a
        // file read-only.
        ASSERT_EQ(0, ::chmod(at(name).c_str(), mode));
    }
    std::string read(const std::string& name) const
    {
        std::ifstream in(at(name), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    struct stat statusOf(const std::string& name, bool link = false) const
    {
        struct stat status{};
        // With link set, a symbolic link is described itself instead of the file it names.
        EXPECT_EQ(0, link ? ::lstat(at(name).c_str(), &status) : ::stat(at(name).c_str(), &status)) << name;
        return status;
    }
    // Empties the folder, runs setup in it and returns what it then holds.
    std::set<std::string> prepare(const std::function<void()>& setup) const
    {
        // The folder comes back under the same path but is a new one, with default permissions in
        // place of the 0700 that mkdtemp gave, so nothing of an earlier row carries over.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        setup();
        return names();
    }
    // Every name in the folder, hidden temporaries included.
    std::set<std::string> names() const
    {
        std::set<std::string> found;
        // The iterator does not descend, so files inside subfolders have to be checked separately.
        for (const auto& entry : fs::directory_iterator(dir_))
        {
            found.insert(entry.path().filename().string());
        }
        return found;
    }

    fs::path dir_;
    mode_t oldMask_ = 0;
};

// Each row replaces one path and then checks the content, file type, mode, owner, link and folder
// listing.
TEST_F(AtomicFile, ReplacesWithTheRequestedModeAndOwner)
{
    const bool root = ::geteuid() == 0;
    // The explicit length of 12 keeps the zero byte and what follows it; built from the pointer
    // alone, the string would end after "new". A replacement that treated the data as a C string
    // would fail here.
    const std::string content("new\0content\n", 12);
    struct Case
    {
        const char* label;
        std::function<void()> setup;
        const char* path;
        AtomicFileOptions options;
        const char* replaced; // the regular file that must hold the new content
        mode_t mode;
        bool ownerKept;       // the replaced file was owned by 4321:4322 and still is
        bool linkKept;        // "link" is still a symbolic link naming "real"
    };
    // Builds a setup step that makes "real" with the given mode. Only root may give a file away,
    // so the rows that expect the owner to be kept use root as that flag.
    const auto existing = [&](mode_t mode) {
        return [this, mode, root] {
            write("real", "old", mode);
            if (root)
            {
                ASSERT_EQ(0, ::chown(at("real").c_str(), 4321, 4322));
            }
        };
    };
    const auto linked = [&](mode_t mode) {
        return [this, existing, mode] {
            existing(mode)();
            // The target is relative, so it is resolved from the link's own folder, and the same
            // text must still be there when a followed link is kept.
            ASSERT_EQ(0, ::symlink("real", at("link").c_str()));
        };
    };
    // The pairs to compare are kept and forced modes: over an existing 0640 file a requested 0666
    // has no effect, while a forced 0600 over 0644 wins. For an unfollowed link the link's own
    // name becomes the regular file.
    const Case cases[] = {
        {"new file gets the mode less the umask", [] {}, "real", keepOrCreate(0666), "real", 0644, false, false},
        {"new file gets a forced mode exactly", [] {}, "real", forced(0600), "real", 0600, false, false},
        {"forced mode ignores the umask", [] {}, "real", forced(0666), "real", 0666, false, false},
        {"existing file keeps mode and owner", existing(0640), "real", keepOrCreate(0666), "real", 0640, root,
         false},
        {"existing read-only file keeps its mode", existing(0400), "real", keepOrCreate(0666), "real", 0400, root,
         false},
        {"forced mode applies on replace", existing(0644), "real", forced(0600), "real", 0600, false, false},
        {"followed link keeps the link and the target's mode", linked(0640), "link", keepOrCreate(0666, true),
         "real", 0640, root, true},
        {"forced mode through a followed link", linked(0644), "link", forced(0600, true), "real", 0600, false,
         true},
        {"unfollowed link is itself replaced", linked(0640), "link", forced(0600), "link", 0600, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const std::set<std::string> before = prepare(c.setup);

        Utilities::replaceFileAtomically(at(c.path), content.data(), content.size(), c.options);

        EXPECT_EQ(content, read(c.replaced));
        // Looks at the name itself without following it, so a link left where a regular file is
        // expected fails the next check.
        const struct stat status = statusOf(c.replaced, true);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        // The mask drops the file type bits and keeps the permissions with the set-user, set-group
        // and sticky bits.
        EXPECT_EQ(c.mode, status.st_mode & 07777);
        if (c.ownerKept)
        {
            EXPECT_EQ(4321u, status.st_uid);
            EXPECT_EQ(4322u, status.st_gid);
        }
        if (c.linkKept)
        {
            EXPECT_TRUE(S_ISLNK(statusOf("link", true).st_mode));
            EXPECT_EQ("real", fs::read_symlink(at("link")).string());
        }
        if (std::string(c.path) == "link" && !c.linkKept)
        {
            EXPECT_EQ("old", read("real")) << "the link's old target is untouched";
        }
        std::set<std::string> expected = before;
        // Adds the name only if it was not there before, so new and replaced files share one
        // check.
        expected.insert(c.path);
        EXPECT_EQ(expected, names()) << "no temporary file left behind";
    }
}

// Each row must fail at the named step and leave the folder's names as they were.
TEST_F(AtomicFile, FailureLeavesTheOldStateAndNoTemporary)
{
    struct Case
    {
        const char* label;
        std::function<void()> setup;
        const char* path;
        AtomicFileOptions options;
        AtomicFileError::Step step;
    };
    // The file inside makes the folder non-empty and shows whether the failed call touched what
    // the folder holds.
    const auto folderWithFile = [this] {
        fs::create_directory(at("target"));
        write("target/inside", "old", 0644);
    };
    // A folder as the path is refused in Prepare when the existing mode is to be kept, but only at
    // Rename with a forced mode. The dangling link must fail as well and not create the file it
    // names.
    const Case cases[] = {
        {"path is a folder", folderWithFile, "target", keepOrCreate(0666), AtomicFileError::Step::Prepare},
        {"path is a folder, forced mode", folderWithFile, "target", forced(0600), AtomicFileError::Step::Rename},
        {"followed link names a folder", [&] {
             folderWithFile();
             ASSERT_EQ(0, ::symlink("target", at("link").c_str()));
         }, "link", keepOrCreate(0666, true), AtomicFileError::Step::Prepare},
        {"followed link names nothing", [&] { ASSERT_EQ(0, ::symlink("missing", at("link").c_str())); }, "link",
         forced(0600, true), AtomicFileError::Step::Prepare},
        {"folder does not exist", [] {}, "missing/file", forced(0600), AtomicFileError::Step::Prepare},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        const std::set<std::string> before = prepare(c.setup);
        try
        {
            Utilities::replaceFileAtomically(at(c.path), "new", 3, c.options);
            // ADD_FAILURE records the error and goes on, so the folder is still checked when no
            // exception came.
            ADD_FAILURE() << "no error";
        }
        catch (const AtomicFileError& e)
        {
            EXPECT_EQ(c.step, e.step()) << e.what();
        }
        EXPECT_EQ(before, names()) << "no temporary file left behind";
        // Only the rows built with folderWithFile have this file. names() does not look into
        // subfolders, so a temporary left in "target" would be found only by the listing below.
        if (fs::exists(at("target/inside")))
        {
            EXPECT_EQ("old", read("target/inside"));
            EXPECT_EQ(std::set<std::string>{"inside"}, [&] {
                std::set<std::string> inside;
                for (const auto& entry : fs::directory_iterator(at("target")))
                {
                    inside.insert(entry.path().filename().string());
                }
                return inside;
            }());
        }
    }
}

// The first sync of a replacement must be the one for the new content: it takes the single
// injected failure, and the reported step has to be Write with the old file still in place.
TEST_F(AtomicFile, FailedSyncOfTheNewContentKeepsTheOldFile)
{
    for (const AtomicFileOptions& options : {keepOrCreate(0666), forced(0600)})
    {
        SCOPED_TRACE(options.forceMode ? "forced mode" : "kept mode");
        const std::set<std::string> before = prepare([this] { write("real", "old", 0644); });
        failingSyncs = 1;
        try
        {
            Utilities::replaceFileAtomically(at("real"), "new", 3, options);
            ADD_FAILURE() << "no error";
        }
        catch (const AtomicFileError& e)
        {
            EXPECT_EQ(AtomicFileError::Step::Write, e.step()) << e.what();
            EXPECT_NE(std::string(e.what()).find("Input/output error"), std::string::npos) << e.what();
        }
        // Takes back a failure that was not used, which would otherwise hit the next row or test.
        failingSyncs = 0;
        EXPECT_EQ("old", read("real"));
        EXPECT_EQ(before, names()) << "no temporary file left behind";
    }
}

// The rename lasts only once the folder that holds the new name is synced, after the rename.
TEST_F(AtomicFile, TheFolderIsSyncedAfterTheRenameInEveryModeThatRenames)
{
    struct Case
    {
        const char* label;
        std::function<void()> setup;
        const char* path;
        AtomicFileOptions options;
        const char* replaced; // the file renamed over, in the folder to be synced
    };
    const auto existing = [this] { write("real", "old", 0644); };
    // Puts the link and its target into different folders, so syncing only the link's folder does
    // not satisfy the rows that follow the link.
    const auto linkedElsewhere = [this] {
        fs::create_directory(at("elsewhere"));
        write("elsewhere/real", "old", 0644);
        ASSERT_EQ(0, ::symlink("elsewhere/real", at("link").c_str()));
    };
    const Case cases[] = {
        {"new file", [] {}, "real", keepOrCreate(0666), "real"},
        {"existing file keeps its mode", existing, "real", keepOrCreate(0666), "real"},
        {"new file, forced mode", [] {}, "real", forced(0600), "real"},
        {"existing file, forced mode", existing, "real", forced(0600), "real"},
        {"followed link into another folder", linkedElsewhere, "link", keepOrCreate(0666, true), "elsewhere/real"},
        {"followed link, forced mode", linkedElsewhere, "link", forced(0600, true), "elsewhere/real"},
        {"unfollowed link", linkedElsewhere, "link", forced(0600), "link"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        prepare(c.setup);
        {
            // The lock must end with this block, because the fsync wrapper takes the same mutex
            // during the replacement. Clearing the list after prepare() leaves only syncs made for
            // this row.
            std::lock_guard<std::mutex> lock(syncsMutex);
            watchedFile = at(c.replaced);
            folderSyncs.clear();
        }
        Utilities::replaceFileAtomically(at(c.path), "new", 3, c.options);

        const fs::path folder = fs::path(at(c.replaced)).parent_path();
        struct stat expected{};
        ASSERT_EQ(0, ::stat(folder.c_str(), &expected));
        std::lock_guard<std::mutex> lock(syncsMutex);
        // One matching sync is enough; syncs of other folders, or earlier ones of the same folder,
        // do no harm.
        EXPECT_TRUE(std::any_of(folderSyncs.begin(), folderSyncs.end(), [&](const FolderSync& sync) {
            return sync.device == expected.st_dev && sync.inode == expected.st_ino && sync.watchedText == "new";
        })) << "the folder of " << c.replaced << " is synced once it holds the new file";
    }
}

// Runs the replacement as an ordinary user; "ok" or the failed step's number.
std::string replaceAsUser(const std::string& path, const AtomicFileOptions& options, int failSyncs)
{
    // These ids are the owner and group that the fallback test gives the file, so this user may
    // write the file itself.
    return runAsUser(4321, 4322, [&]() -> std::string {
        failingSyncs = failSyncs;
        // Tells a scratch folder that this user cannot enter from a real failure; the caller skips
        // the test in that case.
        if (::access(path.c_str(), F_OK) != 0)
        {
            return "unreachable";
        }
        try
        {
            Utilities::replaceFileAtomically(path, "new", 3, options);
        }
        catch (const AtomicFileError& e)
        {
            return std::to_string(static_cast<int>(e.step()));
        }
        return "ok";
    });
}

// The folder belongs to root with mode 0755, so the user can reach the file but cannot create a
// temporary beside it. Owning the file, he can still overwrite it in place, which must happen only
// when the option asks for it.
TEST_F(AtomicFile, InPlaceFallbackForAFolderTheCallerMayNotWrite)
{
    if (::geteuid() != 0)
    {
        GTEST_SKIP() << "needs root to run the replacement as another user";
    }
    AtomicFileOptions fallback = keepOrCreate(0666);
    fallback.inPlaceFallback = true;
    struct Case
    {
        const char* label;
        AtomicFileOptions options;
        int failSyncs;
        std::string result;
        const char* content;
    };
    // A null content in the last row means that the text is not checked, as the file has already
    // been opened for overwriting when the sync fails.
    const Case cases[] = {
        {"without the fallback the save is refused", keepOrCreate(0666), 0,
         std::to_string(static_cast<int>(AtomicFileError::Step::Prepare)), "old content"},
        {"the fallback overwrites and cuts the file", fallback, 0, "ok", "new"},
        {"a failed sync is reported", fallback, 1, std::to_string(static_cast<int>(AtomicFileError::Step::Write)),
         nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        prepare([this] {
            // The old text is longer than the new one on purpose: without cutting the file, "new"
            // over "old content" would leave "new content".
            write("real", "old content", 0644);
            ASSERT_EQ(0, ::chown(at("real").c_str(), 4321, 4322));
            ASSERT_EQ(0, ::chmod(dir_.c_str(), 0755));
        });
        // A rename would put another inode under this name, so an equal number afterwards shows
        // that the file itself was kept.
        const ino_t inode = statusOf("real").st_ino;
        const std::string result = replaceAsUser(at("real"), c.options, c.failSyncs);
        if (result == "unreachable")
        {
            GTEST_SKIP() << "the scratch folder lies where an ordinary user cannot reach it";
        }
        EXPECT_EQ(c.result, result);
        if (c.content != nullptr)
        {
            EXPECT_EQ(c.content, read("real"));
        }
        EXPECT_EQ(inode, statusOf("real").st_ino);
        EXPECT_EQ(std::set<std::string>{"real"}, names());
    }
}

} // namespace
