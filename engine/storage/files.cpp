// File services: POSIX calls where the exact steps matter (atomic replace, no-replace rename),
// std::filesystem with error codes elsewhere.
#include "engine/storage/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <system_error>

#include "engine/base/log.h"

namespace fs = std::filesystem;

namespace vl::storage {
namespace {

// Returning a std::string copies the text before the local buffer goes away.
std::string osError(int err) {
    char buffer[256];
    // The GNU strerror_r returns a pointer that may or may not be the buffer.
    return strerror_r(err, buffer, sizeof buffer);
}

std::string inQuotes(const fs::path& path) {
    std::string text;
    text.reserve(path.native().size() + 2);
    text += '"';
    text += path.native();
    text += '"';
    return text;
}

// Logs by default. createFolderImpl() passes its caller's choice through, and writeAtomic() hides
// this function behind a local one that does not log.
FileResult failure(std::string message, bool logIt = true) {
    if (logIt) log::error(message);
    return FileResult{false, std::move(message)};
}

// err is taken by value, so the string building below cannot disturb it. A result reads like:
// cannot delete "a.sav": Permission denied.
FileResult osFailure(std::string_view what, const fs::path& path, int err, bool logIt = true) {
    std::string message(what);
    message += ' ';
    message += inQuotes(path);
    message += ": ";
    message += osError(err);
    return failure(std::move(message), logIt);
}

// Why a file of this kind is not read as data.
std::string describeKind(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder";
    if (S_ISFIFO(mode)) return "it is a FIFO (named pipe), not a regular file";
    if (S_ISCHR(mode)) return "it is a character device, not a regular file";
    if (S_ISBLK(mode)) return "it is a block device, not a regular file";
    if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
    return "it is not a regular file";
}

// A bare name such as "a.sav" has an empty parent, and open("") fails, so the current folder is
// spelled out as ".".
fs::path folderOf(const fs::path& path) {
    fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// Best effort: makes a rename or a new name in `folder` survive a power loss.
void syncFolder(const fs::path& folder) {
    // Callers get here after their rename or unlink has taken effect, so trouble in this function
    // is logged as a warning and does not turn their result into a failure.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        log::warning("cannot open folder " + inQuotes(folder) + " to sync it: " + osError(errno));
        return;
    }
    // Some file systems cannot sync a folder and say EINVAL; the rename itself has happened.
    if (::fsync(fd) != 0 && errno != EINVAL)
        log::warning("cannot sync folder " + inQuotes(folder) + ": " + osError(errno));
    ::close(fd);
}

// rename() that fails with EEXIST instead of replacing an existing target.
int renameNoReplace(const fs::path& from, const fs::path& to) {
    // The kernel tests the target name and renames in one step, so no other process can slip a
    // file in between. Like rename(), this function returns -1 with errno set, which the callers
    // read.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // EINVAL and ENOSYS mean the flag or the call is not supported here. Other errors, EEXIST
    // among them, are the real answer and must not lead to the fallback.
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // The file system lacks the flag: a hard link is created only when the name is free.
    if (::link(from.c_str(), to.c_str()) != 0) return -1;
    ::unlink(from.c_str());
    return 0;
}

// Shared by all writes in the process. Being atomic, it hands two threads writing the same target
// different numbers, while the process id in the name keeps processes apart.
std::atomic<unsigned> tempCounter{0};

// tempName() writes this marker and tempFileWriter() searches for it. If the two disagree,
// removeStaleTemporaryFiles() no longer recognises leftovers.
constexpr std::string_view kTempMarker = ".tmp-";

// The temporary name of a write to `target`: ".<name>.tmp-<pid>-<n>".
std::string tempName(const fs::path& target, unsigned counter) {
    std::string base = target.filename().string();
    if (base.size() > 100) base.resize(100);  // stays well inside the 255-byte name limit
    // For target "slot1.sav", process 4321 and counter 7 this gives ".slot1.sav.tmp-4321-7". With
    // a base cut to 100 bytes and ten digits for each number, the longest name is 1 + 100 + 5 + 10
    // + 1 + 10 = 127 bytes.
    return "." + base + std::string(kTempMarker) + std::to_string(::getpid()) + "-" +
           std::to_string(counter);
}

bool allDigits(std::string_view s) {
    return !s.empty() && s.size() <= 19 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The writer's process id when `name` has the pattern of tempName(), else -1.
long long tempFileWriter(std::string_view name) {
    if (name.size() < 2 || name.front() != '.') return -1;
    // The search runs from the end because the target's own name may contain the marker. At least
    // one character must stand between the leading dot and the marker, so ".a.tmp-1-2" (marker at
    // 2) passes and "..tmp-1-2" (marker at 1) does not.
    const size_t marker = name.rfind(kTempMarker);
    if (marker == std::string_view::npos || marker < 2) return -1;
    std::string_view rest = name.substr(marker + kTempMarker.size());
    // The id ends at the first dash, and all that follows must be digits too. "4321-7" is
    // accepted, while "4321-7-8" fails because "7-8" is not all digits.
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos) return -1;
    std::string_view pid = rest.substr(0, dash);
    if (!allDigits(pid) || !allDigits(rest.substr(dash + 1))) return -1;
    // Nineteen digits can still be beyond a long long: such a name is left alone.
    long long writer = -1;
    const auto [end, error] = std::from_chars(pid.data(), pid.data() + pid.size(), writer);
    return error == std::errc() && end == pid.data() + pid.size() ? writer : -1;
}

bool processRuns(long long pid) {
    // kill() treats zero and negative ids as process groups, and a larger number would change in
    // the cast to pid_t, so neither may reach it.
    if (pid <= 0 || pid > INT32_MAX) return false;
    // Signal 0 delivers nothing and only checks that the process exists. EPERM means it exists but
    // belongs to another user, which still counts as running.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Creates a new, empty, uniquely named file next to `target`. Returns the descriptor or -1.
int createTempFile(const fs::path& target, fs::path& tempPath) {
    // Only a name clash is worth another try, and each try draws a new counter value. Any other
    // error returns at once with errno intact for the caller. On success tempPath holds the name
    // that the caller must rename or unlink.
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = folderOf(target) / tempName(target, tempCounter.fetch_add(1));
        // O_EXCL makes open() fail on an existing name instead of opening it, even if that name is
        // a link. The umask narrows 0666, as for any newly created file.
        int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// write() may take fewer bytes than asked, so the loop moves on by what was accepted. On false,
// errno tells why and part of the data may be in the file. Empty input succeeds without a call.
bool writeAll(int fd, std::string_view bytes) {
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, std::min<size_t>(left, size_t{1} << 30));
        if (n < 0) {
            // A signal arrived before anything was written, so the same range is tried again.
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Never logs: the public operations decide whether a failure is logged.
WriteResult writeAtomic(const fs::path& requested, std::string_view bytes, bool noReplace) {
    auto failure = [](std::string message) { return FileResult{false, std::move(message)}; };
    if (requested.empty()) return failure("cannot write a file: the path is empty");
    fs::path target = requested;

    // A link is kept and the file it names is replaced.
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(requested, ec))) {
        // rename() acts on a link itself and would replace it, so the write aims at the resolved
        // path. The temporary file then lands in the real file's folder too.
        target = fs::weakly_canonical(requested, ec);
        if (ec)
            return failure("cannot write " + inQuotes(requested) +
                           ": cannot follow the link: " + ec.message());
    }

    struct stat old {};
    // A failed stat() is treated as "no old file"; if the cause is a real problem such as a
    // missing folder, creating the temporary file reports it. The old mode is needed again for
    // fchmod() below.
    bool hadOld = ::stat(target.c_str(), &old) == 0;
    // Renaming over a FIFO, socket or device node would silently swap it for a regular file, so
    // these are turned away first.
    if (hadOld && !S_ISREG(old.st_mode))
        return failure("cannot write " + inQuotes(requested) + ": " + describeKind(old.st_mode));
    // This early answer saves writing the data for nothing. The binding check is renameNoReplace()
    // further down, since the file may still appear in between.
    if (hadOld && noReplace)
        return failure("cannot write " + inQuotes(requested) + ": the file already exists");

    fs::path tempPath;
    int fd = createTempFile(target, tempPath);
    if (fd < 0) {
        // Saved first, because building the message allocates memory and may change errno. The
        // other error paths follow the same order.
        int err = errno;
        return failure("cannot write " + inQuotes(requested) + " (creating a temporary file in " +
                       inQuotes(folderOf(target)) + "): " + osError(err));
    }

    // For failures while fd is still open. The caller passes its saved error, so close() and
    // unlink() cannot overwrite the cause.
    auto abandon = [&](std::string_view step, int err) {
        ::close(fd);
        ::unlink(tempPath.c_str());
        return failure("cannot write " + inQuotes(requested) + " (" + std::string(step) +
                       "): " + osError(err) + "; the old file is unchanged");
    };

    // The new file starts with default permissions, so a save kept at 0600 could become readable
    // by others after the rename. The mode is set before any data is written, and a failure here
    // costs only a warning.
    if (hadOld && ::fchmod(fd, old.st_mode & 07777) != 0)
        log::warning("cannot keep the permissions of " + inQuotes(requested) + ": " +
                     osError(errno));
    if (!writeAll(fd, bytes)) {
        int err = errno;
        return abandon("writing the temporary file", err);
    }
    // The data must be on disk before the rename. Otherwise a power loss could leave the target's
    // name pointing at an empty or partial file.
    if (::fsync(fd) != 0) {
        int err = errno;
        return abandon("syncing the temporary file", err);
    }
    // Some file systems report a write error only at close. abandon() is not used here, since it
    // would close the descriptor a second time and could hit one that another thread has just been
    // given.
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tempPath.c_str());
        return failure("cannot write " + inQuotes(requested) + " (closing the temporary file): " +
                       osError(err) + "; the old file is unchanged");
    }

    // The rename is the moment the new content appears: a reader opening the target gets either
    // the whole old file or the whole new one. It works because the temporary file sits in the
    // same folder, hence on the same file system.
    int renamed =
        noReplace ? renameNoReplace(tempPath, target) : ::rename(tempPath.c_str(), target.c_str());
    if (renamed != 0) {
        int err = errno;
        ::unlink(tempPath.c_str());
        if (err == EEXIST)
            return failure("cannot write " + inQuotes(requested) + ": the file already exists");
        return failure("cannot write " + inQuotes(requested) +
                       " (renaming the temporary file over it): " + osError(err) +
                       "; the old file is unchanged");
    }
    syncFolder(folderOf(target));
    return {};
}

FileResult createFolderImpl(const fs::path& folder, bool logIt) {
    if (folder.empty()) return failure("cannot create a folder: the path is empty", logIt);
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::error_code statEc;
    // The outcome is judged by whether the folder is there now, not by ec, so one that already
    // existed or that another process has just made counts as success.
    if (fs::is_directory(folder, statEc)) return {};
    std::string reason = ec ? ec.message() : "a file of that name is in the way";
    return failure("cannot create folder " + inQuotes(folder) + ": " + reason, logIt);
}

// A function-local static is built on first use, so the override also works when called during the
// start-up of other static objects.
std::mutex& overrideMutex() {
    static std::mutex m;
    return m;
}
// Access needs overrideMutex() held. An empty path means no override is set.
fs::path& overrideFolder() {
    static fs::path p;
    return p;
}

fs::path homeFolder() {
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset, and the user database is asked instead.
    if (home && *home) return home;
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    // getpwuid_r() returns 0 with found left null when the user has no entry, so both are checked.
    // The strings live in buffer, and returning a path copies them out.
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
        found->pw_dir && *found->pw_dir)
        return found->pw_dir;
    return {};
}

fs::path resolveDataFolder() {
    {
        std::lock_guard lock(overrideMutex());
        // The path is copied while the lock is still held, so setDataFolderOverride() cannot
        // change it halfway through.
        if (!overrideFolder().empty()) return overrideFolder();
    }
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // The XDG rules say a relative value is to be ignored.
    if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "vaultline";
    // The environment is read anew on each call. XDG_DATA_HOME=/srv/data gives
    // /srv/data/vaultline, while a relative value such as "data" falls through to the home folder.
    fs::path home = homeFolder();
    if (!home.empty()) return home / ".local" / "share" / "vaultline";
    log::warning("neither XDG_DATA_HOME nor HOME is set; game data goes to ./vaultline-data");
    return fs::path("vaultline-data");
}

std::string normalizedExtension(std::string_view extension) {
    // "sav" becomes ".sav" and ".sav" stays as it is. Empty stays empty, which nameMatches() takes
    // as "every file".
    if (extension.empty() || extension.front() == '.') return std::string(extension);
    return "." + std::string(extension);
}

bool nameMatches(const fs::path& path, const std::string& extension) {
    if (extension.empty()) return true;
    const std::string name = path.filename().native();
    // A plain, case-sensitive comparison of the name's end, so ".tar.gz" works as an extension
    // although path::extension() would yield only ".gz".
    return name.size() >= extension.size() &&
           name.compare(name.size() - extension.size(), extension.size(), extension) == 0;
}

// Directory iteration has no defined order, so sorting makes listings repeatable. The order is by
// bytes: "slot10" comes before "slot2".
void sortPaths(std::vector<fs::path>& paths) {
    std::sort(paths.begin(), paths.end(),
              [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
}

ListResult listFailure(std::string message) {
    ListResult result;
    result.error = std::move(message);
    return result;
}

// The caller picks a flat or recursive walk through Iterator. The listing is all or nothing: an
// iteration error drops the paths found so far, though folders closed to us by permissions are
// skipped without an error.
template <typename Iterator, typename Keep>
ListResult collect(const fs::path& folder, Keep keep) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        if (!fs::exists(folder, ec))
            return listFailure("cannot list " + inQuotes(folder) + ": the folder does not exist");
        return listFailure("cannot list " + inQuotes(folder) + ": it is not a folder");
    }
    ListResult result;
    // The error codes cover the file system calls, but copying paths and growing the vector can
    // still throw.
    try {
        Iterator it(folder, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != Iterator(); it.increment(ec)) {
            // A separate error code keeps a failed type check on one entry from ending the loop;
            // that entry is simply left out.
            std::error_code typeEc;
            if (keep(*it, typeEc)) result.paths.push_back(it->path());
        }
        if (ec) return listFailure("cannot list " + inQuotes(folder) + ": " + ec.message());
    } catch (const std::exception& e) {
        return listFailure("cannot list " + inQuotes(folder) + ": " + e.what());
    }
    sortPaths(result.paths);
    result.ok = true;
    return result;
}

}  // namespace

// Follows the same environment rules as the data folder but knows no override, does not create the
// folder, and returns an empty path when no home is found.
fs::path cacheFolder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "vaultline";
    fs::path home = homeFolder();
    if (!home.empty()) return home / ".cache" / "vaultline";
    return {};
}

// The path comes back even when the folder could not be created; by then prepareDataFolder() has
// logged the reason.
fs::path dataFolder() {
    fs::path folder;
    prepareDataFolder(&folder);
    return folder;
}

FileResult prepareDataFolder(fs::path* folder) {
    fs::path resolved = resolveDataFolder();
    // Filled in before creation is tried, so the caller has the path on failure too.
    if (folder) *folder = resolved;
    // Logging is switched off here so that the problem is logged once, below, with its consequence
    // added.
    FileResult result = createFolderImpl(resolved, false);
    if (!result.ok) {
        result.error = "the data folder is unusable, nothing will be saved: " + result.error;
        log::error(result.error);
    }
    return result;
}

void setDataFolderOverride(fs::path folder) {
    if (!folder.empty()) {
        std::error_code ec;
        // Made absolute now, so a later change of the working directory does not move the data. An
        // empty path skips this and clears the override.
        fs::path absolute = fs::absolute(folder, ec);
        if (!ec) folder = absolute;
    }
    std::lock_guard lock(overrideMutex());
    overrideFolder() = std::move(folder);
}

WriteResult writeFileAtomic(const fs::path& path, std::string_view bytes, FailureLog report) {
    WriteResult result = writeAtomic(path, bytes, false);
    if (!result.ok && report == FailureLog::Error) log::error(result.error);
    return result;
}

// On success the caller owns the descriptor and must close it. status.ok is not set here, so
// success is told by fd, as readFile() does.
OpenedFile openForReading(const fs::path& path, std::size_t maxBytes) {
    OpenedFile opened;
    ReadResult& result = opened.status;
    if (path.empty()) {
        result.error = "cannot read a file: the path is empty";
        return opened;
    }
    // Marks a file that could be opened but is turned down for its kind or size, which callers can
    // tell apart from an operating system error.
    auto refuse = [&](int fd, std::string why) {
        ::close(fd);
        result.refused = true;
        result.error = "cannot read " + inQuotes(path) + ": " + std::move(why);
        return opened;
    };
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        int err = errno;
        result.notFound = err == ENOENT;
        result.error = "cannot read " + inQuotes(path) + ": " + osError(err);
        return opened;
    }
    struct stat info {};
    // Asking the descriptor rather than the path ensures that the file checked is the one read,
    // even if another is renamed over it meanwhile.
    if (::fstat(fd, &info) != 0) {
        int err = errno;
        ::close(fd);
        result.error = "cannot read " + inQuotes(path) + ": " + osError(err);
        return opened;
    }
    if (!S_ISREG(info.st_mode)) return refuse(fd, describeKind(info.st_mode));
    // A file of exactly maxBytes is accepted.
    if (static_cast<std::uintmax_t>(info.st_size) > maxBytes)
        return refuse(fd, "it holds " + std::to_string(info.st_size) + " bytes, more than the " +
                              std::to_string(maxBytes) + " allowed for this file");
    // A regular file reads the same with or without the flag; clear it all the same.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    opened.fd = fd;
    opened.size = static_cast<std::uintmax_t>(info.st_size);
    return opened;
}

fs::path asideName(const fs::path& file) {
    fs::path candidate = file.string() + ".corrupt";
    // Tries "a.sav.corrupt", then "a.sav.corrupt-2" up to "a.sav.corrupt-9999"; that last name is
    // returned without a check. The name is looked up, not reserved.
    for (int n = 2; pathExists(candidate) && n < 10000; ++n)
        candidate = file.string() + ".corrupt-" + std::to_string(n);
    return candidate;
}

ReadResult readFile(const fs::path& path, std::size_t maxBytes) {
    OpenedFile opened = openForReading(path, maxBytes);
    if (opened.fd < 0) return std::move(opened.status);
    const int fd = opened.fd;
    ReadResult result;
    // Empties the buffer as well, so a refused read does not hand out partial data.
    auto refuse = [&](std::string why) {
        ::close(fd);
        result.refused = true;
        result.bytes.clear();
        result.error = "cannot read " + inQuotes(path) + ": " + std::move(why);
        return result;
    };
    result.bytes.reserve(static_cast<size_t>(opened.size));
    char buffer[65536];
    for (;;) {
        // One byte past the limit is enough to tell a file that grew meanwhile.
        const size_t left = maxBytes - std::min(maxBytes, result.bytes.size());
        // With a limit of 100 and 100 bytes read, left is 0 and room is 1: one more byte makes 101
        // and the file is refused, while end of file accepts it. Adding 1 to SIZE_MAX would wrap
        // to 0, and a zero-length read looks like end of file.
        const size_t room = left == SIZE_MAX ? left : left + 1;
        ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, room));
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            result.bytes.clear();
            result.error = "cannot read " + inQuotes(path) + ": " + osError(err);
            return result;
        }
        result.bytes.append(buffer, static_cast<size_t>(n));
        if (result.bytes.size() > maxBytes)
            return refuse("it grew past the " + std::to_string(maxBytes) +
                                  " bytes allowed for this file while being read");
    }
    ::close(fd);
    result.ok = true;
    return result;
}

FileResult createFolder(const fs::path& folder, FailureLog report) {
    return createFolderImpl(folder, report == FailureLog::Error);
}

std::size_t removeStaleTemporaryFiles(const fs::path& folder) {
    // A write takes milliseconds; these margins leave any write in progress alone.
    constexpr std::time_t kStaleAfterSeconds = 60;
    constexpr std::time_t kStaleWhateverTheWriterSeconds = 3600;
    std::size_t removed = 0;
    std::error_code ec;
    // A folder that cannot be opened sets ec, so the loop is skipped and the result is 0.
    fs::directory_iterator it(folder, ec);
    const std::time_t now = std::time(nullptr);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path path = it->path();
        const long long writer = tempFileWriter(path.filename().native());
        if (writer < 0) continue;
        struct stat info {};
        // lstat() does not follow links, so a link that happens to bear such a name is left alone.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        const std::time_t age = now - info.st_mtime;
        // A modification time in the future gives a negative age, which also keeps the file.
        if (age < kStaleAfterSeconds) continue;
        // Our own id counts as gone, because after a minute such a file stems from an earlier
        // process that had the same number. At 90 seconds a dead writer's file is removed, while
        // one whose id is running stays until it is an hour old, since that id may have been
        // reused.
        const bool gone = writer == ::getpid() || !processRuns(writer);
        if (!gone && age < kStaleWhateverTheWriterSeconds) continue;
        if (::unlink(path.c_str()) != 0) {
            log::warning("cannot remove the stale temporary file " + inQuotes(path) + ": " +
                         osError(errno));
            continue;
        }
        log::info("removed " + inQuotes(path) + ", left by a write that was interrupted");
        ++removed;
    }
    return removed;
}

ListResult listFiles(const fs::path& folder, std::string_view extension, Recursion recursion) {
    std::string ext = normalizedExtension(extension);
    auto keep = [&ext](const fs::directory_entry& entry, std::error_code& ec) {
        // The type check follows links, so a link to a regular file is listed. Temporary files end
        // in digits and drop out when an extension such as ".sav" is given, but not when it is
        // empty.
        return entry.is_regular_file(ec) && nameMatches(entry.path(), ext);
    };
    if (recursion == Recursion::IncludeSubfolders)
        return collect<fs::recursive_directory_iterator>(folder, keep);
    return collect<fs::directory_iterator>(folder, keep);
}

ListResult listFolders(const fs::path& folder) {
    return collect<fs::directory_iterator>(
        folder, [](const fs::directory_entry& entry, std::error_code& ec) {
            return entry.is_directory(ec);
        });
}

// Links are followed, so a link to nothing gives false. An error such as a folder that may not be
// searched also gives false, so false does not prove that the name is free.
bool pathExists(const fs::path& path) noexcept {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool isFile(const fs::path& path) noexcept {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool isFolder(const fs::path& path) noexcept {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

FileResult moveFile(const fs::path& from, const fs::path& to, IfTargetExists ifExists) {
    if (from.empty() || to.empty()) return failure("cannot move a file: a path is empty");
    const std::string what = "cannot move " + inQuotes(from) + " to " + inQuotes(to);
    struct stat source {};
    // lstat() looks at the link itself, which is what rename() moves, so a link whose target is
    // missing can still be moved.
    if (::lstat(from.c_str(), &source) != 0) {
        int err = errno;
        return failure(what + ": " + osError(err));
    }
    if (S_ISDIR(source.st_mode)) return failure(what + ": the source is a folder");
    const bool noReplace = ifExists == IfTargetExists::Fail;
    if (!noReplace && isFolder(to)) return failure(what + ": the target is a folder");

    int moved = noReplace ? renameNoReplace(from, to) : ::rename(from.c_str(), to.c_str());
    // Taken before syncFolder() can change errno. It has meaning only when the move failed.
    const int err = errno;
    if (moved == 0) {
        syncFolder(folderOf(to));
        // A move between folders changes both, and each needs its own sync for the move to survive
        // a power loss.
        if (folderOf(to) != folderOf(from)) syncFolder(folderOf(from));
        return {};
    }
    if (err == EEXIST) return failure(what + ": the target already exists");
    // EXDEV, a move across file systems, is the one error that copying can get round.
    if (err != EXDEV) return failure(what + ": " + osError(err));

    // Another file system: copy, then remove the source once the copy is safely on disk.
    ReadResult bytes = readFile(from, kMaxCopiedFileBytes);
    // Neither readFile() nor writeAtomic() logs its failure, so failure() does it here, with both
    // paths in the message.
    if (!bytes.ok) return failure(what + ": " + bytes.error);
    WriteResult written = writeAtomic(to, bytes.bytes, noReplace);
    if (!written.ok) return failure(what + ": " + written.error);
    // A source that has vanished by now is fine, since removing it was the goal. With any other
    // error both files exist and the move is reported as failed.
    if (::unlink(from.c_str()) != 0 && errno != ENOENT) {
        int unlinkErr = errno;
        return failure(what + ": the copy was written but the source could not be removed: " +
                       osError(unlinkErr));
    }
    syncFolder(folderOf(from));
    return {};
}

FileResult copyFile(const fs::path& from, const fs::path& to, IfTargetExists ifExists) {
    if (from.empty() || to.empty()) return failure("cannot copy a file: a path is empty");
    // The whole file is held in memory, which is why kMaxCopiedFileBytes limits it. The target is
    // touched only after the source has been read completely.
    ReadResult bytes = readFile(from, kMaxCopiedFileBytes);
    if (!bytes.ok) return failure("cannot copy to " + inQuotes(to) + ": " + bytes.error);
    WriteResult written = writeAtomic(to, bytes.bytes, ifExists == IfTargetExists::Fail);
    if (!written.ok) log::error(written.error);
    return written;
}

FileResult deleteFile(const fs::path& path) {
    if (path.empty()) return failure("cannot delete a file: the path is empty");
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        // A missing file counts as deleted, so repeating the call does no harm. The unlink() below
        // accepts ENOENT for the same reason, in case another process was faster.
        if (errno == ENOENT) return {};
        return osFailure("cannot delete", path, errno);
    }
    if (S_ISDIR(info.st_mode))
        return failure("cannot delete " + inQuotes(path) + ": it is a folder, not a file");
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return osFailure("cannot delete", path, errno);
    syncFolder(folderOf(path));
    return {};
}

FileResult deleteFolder(const fs::path& folder) {
    const fs::path normal = folder.lexically_normal();
    // The path is judged after its dots are resolved as text: "saves/.." becomes ".", "a/../.."
    // becomes "..", and "../.." still ends in "..". A root such as "/" has no relative part.
    if (normal.empty() || normal.relative_path().empty() || normal == "." || normal == ".." ||
        normal.filename() == "..")
        return failure("refusing to delete the folder " + inQuotes(folder) +
                       ": the path is empty, a root, or names a parent folder");
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        if (errno == ENOENT) return {};
        return osFailure("cannot delete folder", folder, errno);
    }
    if (!S_ISDIR(info.st_mode))
        return failure("cannot delete folder " + inQuotes(folder) + ": it is not a folder");
    std::error_code ec;
    // Links inside the folder are removed without touching what they point to. If an error stops
    // the work, whatever was deleted before it stays deleted.
    fs::remove_all(folder, ec);
    if (ec) return failure("cannot delete folder " + inQuotes(folder) + ": " + ec.message());
    return {};
}

}  // namespace vl::storage
