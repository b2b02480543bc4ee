// Atomic replace (including real failures), reads, listing, moves, deletes and the data folder.
#include "engine/storage/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include "engine/base/log.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/raw_file.h"
#include "tests/support/temp_folder.h"

namespace vl::storage {
namespace {

namespace fs = std::filesystem;
using test::readRaw;
using test::TempFolder;
using test::writeRaw;

// Names in `folder` that look like our temporary files.
std::vector<std::string> leftovers(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // With an error code, a folder that cannot be opened gives the end iterator instead of an
    // exception, so the result is an empty list. Subfolders are not searched.
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().filename().string().find(".tmp-") != std::string::npos)
            names.push_back(entry.path().filename().string());
    return names;
}

// Makes the listed paths relative to `base`, so a test can expect "sub/d.vr" whatever the
// temporary folder is called. The order of the list is kept, which lets callers check sorting too.
std::vector<std::string> names(const ListResult& list, const fs::path& base) {
    std::vector<std::string> out;
    for (const auto& p : list.paths) out.push_back(p.lexically_relative(base).string());
    return out;
}

TEST(AtomicWrite, CreatesAndReplacesWithoutLeavingTemporaryFiles) {
    TempFolder dir;
    const fs::path file = dir / "record.txt";
    ASSERT_TRUE(writeFileAtomic(file, "first").ok);
    EXPECT_EQ(readRaw(file), "first");

    // The explicit length keeps the zero byte in the middle: the five bytes are a, zero, b, 0xff
    // and newline. Without it the string would end after "a".
    std::string binary("a\0b\xff\n", 5);
    ASSERT_TRUE(writeFileAtomic(file, binary).ok);
    EXPECT_EQ(readRaw(file), binary);
    // Empty contents are a real write, not a request to do nothing: the five bytes from before
    // must be gone.
    ASSERT_TRUE(writeFileAtomic(file, "").ok);
    EXPECT_EQ(readRaw(file), "");
    EXPECT_TRUE(leftovers(dir.path()).empty());
}

TEST(AtomicWrite, KeepsPermissionsAndWritesThroughALink) {
    TempFolder dir;
    const fs::path file = dir / "secret.txt";
    writeRaw(file, "old");
    // The mode is set by hand so that the check at the end does not depend on the umask of whoever
    // runs the test.
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    const fs::path link = dir / "link.txt";
    fs::create_symlink(file, link);

    ASSERT_TRUE(writeFileAtomic(link, "new").ok);
    // Renaming a temporary file over the link itself would turn the link into a regular file. The
    // link must survive, and the file behind it must receive the new bytes.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readRaw(file), "new");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries, leaving the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Each case prepares a target the write must refuse; the case's `check` confirms nothing was
// lost. These fail for root too, unlike permission bits.
struct WriteFailureCase {
    const char* name;
    // Builds the obstacle inside the test's folder and returns the path to write to. It may rely
    // on keep.txt, which the test creates beforehand.
    std::function<fs::path(const TempFolder&)> prepare;
    const char* reason;  // part of the OS message
};

void PrintTo(const WriteFailureCase& c, std::ostream* out) {
    *out << c.name;
}

class AtomicWriteFailure : public testing::TestWithParam<WriteFailureCase> {};

TEST_P(AtomicWriteFailure, ReportsThePathAndReasonAndChangesNothing) {
    TempFolder dir;
    // This must come before prepare(): the ParentIsARegularFile case uses keep.txt as if it were a
    // folder.
    writeRaw(dir / "keep.txt", "keep me");
    const fs::path target = GetParam().prepare(dir);

    log::Capture capture;
    WriteResult result = writeFileAtomic(target, "new bytes");
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find(target.string()), std::string::npos) << result.error;
    EXPECT_NE(result.error.find(GetParam().reason), std::string::npos) << result.error;
    // The log must carry the same text as the returned error, so whoever reads either one learns
    // the path and the reason.
    EXPECT_TRUE(capture.contains("error: " + result.error)) << capture.text();
    EXPECT_EQ(readRaw(dir / "keep.txt"), "keep me");
    EXPECT_TRUE(leftovers(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AtomicWriteFailure,
    testing::Values(
        WriteFailureCase{"TargetIsAFolder",
                         [](const TempFolder& d) {
                             fs::create_directory(d / "folder");
                             writeRaw(d / "folder" / "inside.txt", "inside");
                             return d / "folder";
                         },
                         "it is a folder"},
        WriteFailureCase{"ParentIsARegularFile",
                         [](const TempFolder& d) { return d / "keep.txt" / "child.txt"; },
                         "Not a directory"},
        WriteFailureCase{"FolderIsMissing",
                         [](const TempFolder& d) { return d / "missing" / "child.txt"; },
                         "No such file or directory"}),
    [](const testing::TestParamInfo<WriteFailureCase>& info) { return info.param.name; });

// The parameterised folder case looks at the error and at keep.txt; this one looks at the file
// inside the folder that was refused.
TEST(AtomicWrite, FolderTargetKeepsItsContents) {
    TempFolder dir;
    fs::create_directory(dir / "folder");
    writeRaw(dir / "folder" / "inside.txt", "inside");
    log::Capture capture;
    EXPECT_FALSE(writeFileAtomic(dir / "folder", "x").ok);
    EXPECT_EQ(readRaw(dir / "folder" / "inside.txt"), "inside");
}

// A write that runs out of room halfway: the file-size limit makes write() fail with EFBIG
// after part of the data went into the temporary file, as a full disk would.
TEST(AtomicWrite, FailureHalfwayLeavesTheOldFileWhole) {
    TempFolder dir;
    const fs::path file = dir / "big.bin";
    const std::string old = "the old contents";
    writeRaw(file, old);

    log::Capture capture;
    log::setSink([](log::Level, std::string_view) {});  // nothing may write a file meanwhile
    WriteResult result;
    {
        // The limit is 64 KiB and the data 1 MiB, so at most a sixteenth can be written before
        // write() fails. The inner block ends the limit's life before the checks, whose own output
        // could otherwise run into it.
        test::FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.ok());
        result = writeFileAtomic(file, std::string(1 << 20, 'x'));
    }
    log::setSink(nullptr);

    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("File too large"), std::string::npos) << result.error;
    // The message makes a promise about the old file, and the comparison with `old` below holds it
    // to that.
    EXPECT_NE(result.error.find("old file is unchanged"), std::string::npos) << result.error;
    EXPECT_TRUE(capture.contains(result.error));
    EXPECT_EQ(readRaw(file), old);
    EXPECT_TRUE(leftovers(dir.path()).empty());
}

TEST(AtomicWrite, ReadOnlyFolderIsRefusedForOrdinaryUsers) {
    if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
    TempFolder dir;
    writeRaw(dir / "file.txt", "old");
    // Mode 0500 allows listing and entering the folder but not adding or renaming entries. The
    // file itself stays writable, so the refusal comes from the folder.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0500), 0);
    log::Capture capture;
    // The result is stored and checked after the permissions are restored, because a folder
    // without write permission could not be emptied when `dir` goes away.
    WriteResult result = writeFileAtomic(dir / "file.txt", "new");
    ::chmod(dir.path().c_str(), 0700);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("Permission denied"), std::string::npos) << result.error;
    EXPECT_EQ(readRaw(dir / "file.txt"), "old");
}

TEST(ReadFile, ReadsBytesAndTellsMissingFromOtherFailures) {
    TempFolder dir;
    std::string bytes("x\0y", 3);
    writeRaw(dir / "a.bin", bytes);
    // The second argument is the most bytes the caller accepts; 16 leaves ample room for these
    // three, so size plays no part here.
    ReadResult ok = readFile(dir / "a.bin", 16);
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.bytes, bytes);

    ReadResult missing = readFile(dir / "none.bin", 16);
    EXPECT_FALSE(missing.ok);
    // This flag separates a file that is not there from one that cannot be read: the folder below
    // fails too, but with notFound false.
    EXPECT_TRUE(missing.notFound);
    EXPECT_NE(missing.error.find("none.bin"), std::string::npos);

    ReadResult folder = readFile(dir.path(), 16);
    EXPECT_FALSE(folder.ok);
    EXPECT_FALSE(folder.notFound);
    EXPECT_NE(folder.error.find("it is a folder"), std::string::npos);
}

TEST(CreateFolder, CreatesParentsAndAcceptsExistingFolders) {
    TempFolder dir;
    // The trailing slash gives the path an empty last element, which must not turn a successful
    // creation into an error.
    const fs::path nested = dir / "a" / "b" / "LevelEditor/";
    EXPECT_TRUE(createFolder(nested).ok);
    EXPECT_TRUE(isFolder(nested));
    EXPECT_TRUE(createFolder(nested).ok);

    writeRaw(dir / "file", "x");
    log::Capture capture;
    FileResult blocked = createFolder(dir / "file" / "sub");
    EXPECT_FALSE(blocked.ok);
    EXPECT_NE(blocked.error.find("file/sub"), std::string::npos) << blocked.error;
    // An existing path counts as success when it is a folder; a regular file of that name is still
    // an error.
    EXPECT_FALSE(createFolder(dir / "file").ok);
    EXPECT_TRUE(capture.contains("error: cannot create folder"));
}

class Listing : public testing::Test {
  protected:
    void SetUp() override {
        // The names are out of order to show sorting, and include near misses for the filter:
        // "notvr" has the letters but no dot, and "A.VR" differs in case.
        for (const char* name : {"b.vr", "a.vr", "c.txt", "notvr", "A.VR"})
            writeRaw(dir / name, "x");
        fs::create_directory(dir / "sub");
        writeRaw(dir / "sub" / "d.vr", "x");
        fs::create_directory(dir / "e.vr");  // a folder, never listed as a file
    }
    TempFolder dir;
};

TEST_F(Listing, FiltersByExtensionAndSortsByName) {
    using V = std::vector<std::string>;
    EXPECT_EQ(names(listFiles(dir.path(), ".vr"), dir.path()), (V{"a.vr", "b.vr"}));
    // The dot is optional in the argument, yet "notvr" stays out: the whole extension is compared,
    // not the end of the name.
    EXPECT_EQ(names(listFiles(dir.path(), "vr"), dir.path()), (V{"a.vr", "b.vr"}));
    // Without an extension all regular files are listed. Sorting goes by character code, so "A.VR"
    // (65) comes before "a.vr" (97).
    EXPECT_EQ(names(listFiles(dir.path()), dir.path()),
              (V{"A.VR", "a.vr", "b.vr", "c.txt", "notvr"}));
    // Files in subfolders are matched by the same filter, while the folder e.vr stays out although
    // its name fits.
    EXPECT_EQ(names(listFiles(dir.path(), ".vr", Recursion::IncludeSubfolders), dir.path()),
              (V{"a.vr", "b.vr", "sub/d.vr"}));
    EXPECT_EQ(names(listFolders(dir.path()), dir.path()), (V{"e.vr", "sub"}));
}

// A caller must be able to tell a folder with nothing in it from one that could not be listed, so
// neither case may pass as an empty success.
TEST_F(Listing, MissingFolderOrAFileIsAnError) {
    ListResult missing = listFiles(dir / "nothing");
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("does not exist"), std::string::npos);
    ListResult file = listFolders(dir / "c.txt");
    EXPECT_FALSE(file.ok);
    EXPECT_NE(file.error.find("not a folder"), std::string::npos);
}

TEST(Delete, MissingIsFineFoldersAndFilesAreNotConfused) {
    TempFolder dir;
    // Deleting what is not there succeeds, since the wanted state already holds; a caller need not
    // check for existence first.
    EXPECT_TRUE(deleteFile(dir / "never-there.txt").ok);
    EXPECT_TRUE(deleteFolder(dir / "never-there").ok);

    writeRaw(dir / "f.txt", "x");
    fs::create_directories(dir / "tree" / "deep");
    writeRaw(dir / "tree" / "deep" / "g.txt", "x");

    log::Capture capture;
    // Each function refuses the other's kind. std::filesystem::remove_all would accept a plain
    // file as well, so the kind has to be checked explicitly.
    EXPECT_FALSE(deleteFile(dir / "tree").ok);
    EXPECT_FALSE(deleteFolder(dir / "f.txt").ok);
    EXPECT_TRUE(pathExists(dir / "tree/deep/g.txt"));
    EXPECT_TRUE(pathExists(dir / "f.txt"));

    EXPECT_TRUE(deleteFile(dir / "f.txt").ok);
    EXPECT_FALSE(pathExists(dir / "f.txt"));
    EXPECT_TRUE(deleteFolder(dir / "tree").ok);
    EXPECT_FALSE(pathExists(dir / "tree"));
}

TEST(Delete, RefusesRootsAndEmptyPaths) {
    log::Capture capture;
    // The last path normalises to "..", so comparing the raw text with a few forbidden names would
    // not catch it.
    for (const char* path : {"", "/", ".", "..", "a/../.."}) {
        // These are real paths on the machine running the test, including its root and working
        // folder. The refusal must come before anything is removed, so take care when changing
        // deleteFolder.
        FileResult result = deleteFolder(path);
        EXPECT_FALSE(result.ok) << path;
        EXPECT_NE(result.error.find("refusing"), std::string::npos) << result.error;
    }
    EXPECT_TRUE(isFolder("/"));
}

TEST(Move, RenamesReplacesOrRefusesAnExistingTarget) {
    TempFolder dir;
    writeRaw(dir / "a.vr", "A");
    writeRaw(dir / "b.vr", "B");
    log::Capture capture;

    FileResult refused = moveFile(dir / "a.vr", dir / "b.vr", IfTargetExists::Fail);
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.error.find("already exists"), std::string::npos) << refused.error;
    EXPECT_EQ(readRaw(dir / "a.vr"), "A");
    EXPECT_EQ(readRaw(dir / "b.vr"), "B");

    // A file moved onto itself finds its target already there, so Fail refuses it, and the file
    // must survive the attempt.
    EXPECT_FALSE(moveFile(dir / "a.vr", dir / "a.vr", IfTargetExists::Fail).ok);
    EXPECT_EQ(readRaw(dir / "a.vr"), "A");

    // Without a third argument the move replaces the target: b.vr now holds "A" and the source is
    // gone.
    EXPECT_TRUE(moveFile(dir / "a.vr", dir / "b.vr").ok);
    EXPECT_FALSE(pathExists(dir / "a.vr"));
    EXPECT_EQ(readRaw(dir / "b.vr"), "A");

    fs::create_directory(dir / "other");
    EXPECT_TRUE(moveFile(dir / "b.vr", dir / "other" / "c.vr", IfTargetExists::Fail).ok);
    EXPECT_EQ(readRaw(dir / "other" / "c.vr"), "A");

    FileResult missing = moveFile(dir / "gone.vr", dir / "x.vr");
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("gone.vr"), std::string::npos);
    // rename() could move a folder as well, but moveFile takes files and must refuse one.
    EXPECT_FALSE(moveFile(dir / "other", dir / "moved").ok);
}

// /dev/shm is a separate tmpfs on most Linux machines; rename() then fails with EXDEV.
TEST(Move, AcrossFileSystemsCopiesAndRemovesTheSource) {
    TempFolder dir;
    // mkdtemp overwrites the six X characters in place, so the string must be modifiable, and
    // afterwards it holds the name of the new folder.
    std::string pattern = "/dev/shm/vl_storage_XXXXXX";
    if (!fs::is_directory("/dev/shm") || !::mkdtemp(pattern.data())) GTEST_SKIP() << "no /dev/shm";
    const fs::path other = pattern;
    struct stat a {};
    struct stat b {};
    ::stat(dir.path().c_str(), &a);
    ::stat(other.c_str(), &b);
    // On one file system rename() would simply work and the copying path would go untested, so the
    // test is skipped. The new folder is removed first because no TempFolder owns it.
    if (a.st_dev == b.st_dev) {
        fs::remove_all(other);
        GTEST_SKIP() << "the temporary folder and /dev/shm are one file system";
    }

    writeRaw(dir / "level.vr", "level text");
    writeRaw(other / "taken.vr", "taken");
    log::Capture capture;
    // The ban on replacing must hold on this path too, and a refused move must leave the source in
    // place.
    EXPECT_FALSE(moveFile(dir / "level.vr", other / "taken.vr", IfTargetExists::Fail).ok);
    EXPECT_EQ(readRaw(other / "taken.vr"), "taken");
    EXPECT_TRUE(pathExists(dir / "level.vr"));

    FileResult moved = moveFile(dir / "level.vr", other / "level.vr", IfTargetExists::Fail);
    EXPECT_TRUE(moved.ok) << moved.error;
    EXPECT_FALSE(pathExists(dir / "level.vr"));
    EXPECT_EQ(readRaw(other / "level.vr"), "level text");
    EXPECT_TRUE(leftovers(other).empty());
    // Removed by hand, since `other` is a plain path. The checks above use EXPECT, which carries
    // on after a failure; an ASSERT there could return early and leave the folder behind.
    fs::remove_all(other);
}

TEST(Copy, KeepsTheSourceAndHonoursIfTargetExists) {
    TempFolder dir;
    writeRaw(dir / "a", "A");
    writeRaw(dir / "b", "B");
    log::Capture capture;
    EXPECT_FALSE(copyFile(dir / "a", dir / "b", IfTargetExists::Fail).ok);
    EXPECT_EQ(readRaw(dir / "b"), "B");
    // Replacing is the default for copies as it is for moves.
    EXPECT_TRUE(copyFile(dir / "a", dir / "b").ok);
    EXPECT_EQ(readRaw(dir / "b"), "A");
    EXPECT_EQ(readRaw(dir / "a"), "A");
}

// Sets or clears an environment variable for the life of the object.
class ScopedEnv {
  public:
    // A null `value` unsets the variable, which is different from setting it to an empty string.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied because a later setenv may invalidate the pointer from getenv. A
        // variable that was not set leaves old_ empty.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Restores what the constructor found, so objects for the same variable must be destroyed in
    // reverse order of creation, as local scopes do.
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    // The pointer is kept without a copy, so the name must outlive the object; a string literal
    // does.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DataFolder, OverrideThenXdgThenHome) {
    TempFolder dir;
    const std::string xdg = (dir / "xdg").string();
    const std::string home = (dir / "home").string();
    // Both variables point into the temporary folder, so the fallbacks under test cannot create
    // anything in the user's real data folder.
    ScopedEnv setXdg("XDG_DATA_HOME", xdg.c_str());
    ScopedEnv setHome("HOME", home.c_str());

    setDataFolderOverride(dir / "override");
    EXPECT_EQ(dataFolder(), dir / "override");
    EXPECT_TRUE(isFolder(dir / "override"));

    // An empty path clears the override, and the lookup moves on to XDG_DATA_HOME.
    setDataFolderOverride({});
    EXPECT_EQ(dataFolder(), dir / "xdg" / "vaultline");
    EXPECT_TRUE(isFolder(dir / "xdg" / "vaultline"));

    // A relative XDG_DATA_HOME is skipped as if it were unset, so the result comes from HOME.
    ScopedEnv relativeXdg("XDG_DATA_HOME", "relative/path");
    EXPECT_EQ(dataFolder(), dir / "home" / ".local" / "share" / "vaultline");
    {
        // At the end of this block the variable is "relative/path" again; at the end of the test
        // relativeXdg puts back the xdg folder, and setXdg the value from outside.
        ScopedEnv noXdg("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(dataFolder(), dir / "home" / ".local" / "share" / "vaultline");
    }
    EXPECT_TRUE(isFolder(dir / "home" / ".local" / "share" / "vaultline"));
}

TEST(DataFolder, AFolderThatCannotBeCreatedIsReported) {
    TempFolder dir;
    writeRaw(dir / "file", "x");
    // The parent is a regular file, so creating the folder fails for root as well.
    setDataFolderOverride(dir / "file" / "data");
    log::Capture capture;
    fs::path folder;
    FileResult result = prepareDataFolder(&folder);
    // The override outlives this test unless cleared, so it is reset before the checks.
    setDataFolderOverride({});
    EXPECT_FALSE(result.ok);
    // The path is filled in even on failure, so the caller can still say which folder was meant.
    EXPECT_EQ(folder, dir / "file" / "data");
    EXPECT_NE(result.error.find("data folder"), std::string::npos) << result.error;
    EXPECT_NE(result.error.find((dir / "file" / "data").string()), std::string::npos);
    EXPECT_TRUE(capture.contains("error: the data folder"));
}

}  // namespace
}  // namespace vl::storage
