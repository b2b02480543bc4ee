// File services: POSIX calls where the exact steps matter (atomic replace, no-replace rename),
// std::filesystem with error codes elsewhere.
#include "engine/storage/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>

#include "engine/base/log.h"

namespace fs = std::filesystem;

namespace vl::storage {
namespace {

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

FileResult failure(std::string message, bool logIt = true) {
    if (logIt) log::error(message);
    return FileResult{false, std::move(message)};
}

FileResult osFailure(std::string_view what, const fs::path& path, int err, bool logIt = true) {
    std::string message(what);
    message += ' ';
    message += inQuotes(path);
    message += ": ";
    message += osError(err);
    return failure(std::move(message), logIt);
}

fs::path folderOf(const fs::path& path) {
    fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// Best effort: makes a rename or a new name in `folder` survive a power loss.
void syncFolder(const fs::path& folder) {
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
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // The file system lacks the flag: a hard link is created only when the name is free.
    if (::link(from.c_str(), to.c_str()) != 0) return -1;
    ::unlink(from.c_str());
    return 0;
}

std::atomic<unsigned> tempCounter{0};

// Creates a new, empty, uniquely named file next to `target`. Returns the descriptor or -1.
int createTempFile(const fs::path& target, fs::path& tempPath) {
    std::string base = target.filename().string();
    if (base.size() > 100) base.resize(100);  // stays well inside the 255-byte name limit
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "." + base + ".tmp-" + std::to_string(::getpid()) + "-" +
                           std::to_string(tempCounter.fetch_add(1));
        tempPath = folderOf(target) / name;
        int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

bool writeAll(int fd, std::string_view bytes) {
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, std::min<size_t>(left, size_t{1} << 30));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

WriteResult writeAtomic(const fs::path& requested, std::string_view bytes, bool noReplace) {
    if (requested.empty()) return failure("cannot write a file: the path is empty");
    fs::path target = requested;

    // A link is kept and the file it names is replaced.
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(requested, ec))) {
        target = fs::weakly_canonical(requested, ec);
        if (ec)
            return failure("cannot write " + inQuotes(requested) +
                           ": cannot follow the link: " + ec.message());
    }

    struct stat old {};
    bool hadOld = ::stat(target.c_str(), &old) == 0;
    if (hadOld && S_ISDIR(old.st_mode))
        return failure("cannot write " + inQuotes(requested) + ": it is a folder");
    if (hadOld && noReplace)
        return failure("cannot write " + inQuotes(requested) + ": the file already exists");

    fs::path tempPath;
    int fd = createTempFile(target, tempPath);
    if (fd < 0) {
        int err = errno;
        return failure("cannot write " + inQuotes(requested) + " (creating a temporary file in " +
                       inQuotes(folderOf(target)) + "): " + osError(err));
    }

    auto abandon = [&](std::string_view step, int err) {
        ::close(fd);
        ::unlink(tempPath.c_str());
        return failure("cannot write " + inQuotes(requested) + " (" + std::string(step) +
                       "): " + osError(err) + "; the old file is unchanged");
    };

    if (hadOld && ::fchmod(fd, old.st_mode & 07777) != 0)
        log::warning("cannot keep the permissions of " + inQuotes(requested) + ": " +
                     osError(errno));
    if (!writeAll(fd, bytes)) {
        int err = errno;
        return abandon("writing the temporary file", err);
    }
    if (::fsync(fd) != 0) {
        int err = errno;
        return abandon("syncing the temporary file", err);
    }
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tempPath.c_str());
        return failure("cannot write " + inQuotes(requested) + " (closing the temporary file): " +
                       osError(err) + "; the old file is unchanged");
    }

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
    if (fs::is_directory(folder, statEc)) return {};
    std::string reason = ec ? ec.message() : "a file of that name is in the way";
    return failure("cannot create folder " + inQuotes(folder) + ": " + reason, logIt);
}

std::mutex& overrideMutex() {
    static std::mutex m;
    return m;
}
fs::path& overrideFolder() {
    static fs::path p;
    return p;
}

fs::path homeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
        found->pw_dir && *found->pw_dir)
        return found->pw_dir;
    return {};
}

fs::path resolveDataFolder() {
    {
        std::lock_guard lock(overrideMutex());
        if (!overrideFolder().empty()) return overrideFolder();
    }
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // The XDG rules say a relative value is to be ignored.
    if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "vaultline";
    fs::path home = homeFolder();
    if (!home.empty()) return home / ".local" / "share" / "vaultline";
    log::warning("neither XDG_DATA_HOME nor HOME is set; game data goes to ./vaultline-data");
    return fs::path("vaultline-data");
}

std::string normalizedExtension(std::string_view extension) {
    if (extension.empty() || extension.front() == '.') return std::string(extension);
    return "." + std::string(extension);
}

bool nameMatches(const fs::path& path, const std::string& extension) {
    if (extension.empty()) return true;
    const std::string name = path.filename().native();
    return name.size() >= extension.size() &&
           name.compare(name.size() - extension.size(), extension.size(), extension) == 0;
}

void sortPaths(std::vector<fs::path>& paths) {
    std::sort(paths.begin(), paths.end(),
              [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
}

ListResult listFailure(std::string message) {
    ListResult result;
    result.error = std::move(message);
    return result;
}

template <typename Iterator, typename Keep>
ListResult collect(const fs::path& folder, Keep keep) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        if (!fs::exists(folder, ec))
            return listFailure("cannot list " + inQuotes(folder) + ": the folder does not exist");
        return listFailure("cannot list " + inQuotes(folder) + ": it is not a folder");
    }
    ListResult result;
    try {
        Iterator it(folder, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != Iterator(); it.increment(ec)) {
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

fs::path dataFolder() {
    fs::path folder;
    prepareDataFolder(&folder);
    return folder;
}

FileResult prepareDataFolder(fs::path* folder) {
    fs::path resolved = resolveDataFolder();
    if (folder) *folder = resolved;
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
        fs::path absolute = fs::absolute(folder, ec);
        if (!ec) folder = absolute;
    }
    std::lock_guard lock(overrideMutex());
    overrideFolder() = std::move(folder);
}

WriteResult writeFileAtomic(const fs::path& path, std::string_view bytes) {
    return writeAtomic(path, bytes, false);
}

ReadResult readFile(const fs::path& path) {
    ReadResult result;
    if (path.empty()) {
        result.error = "cannot read a file: the path is empty";
        return result;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        result.notFound = err == ENOENT;
        result.error = "cannot read " + inQuotes(path) + ": " + osError(err);
        return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            ::close(fd);
            result.error = "cannot read " + inQuotes(path) + ": it is a folder";
            return result;
        }
        if (info.st_size > 0) result.bytes.reserve(static_cast<size_t>(info.st_size));
    }
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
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
    }
    ::close(fd);
    result.ok = true;
    return result;
}

FileResult createFolder(const fs::path& folder) {
    return createFolderImpl(folder, true);
}

ListResult listFiles(const fs::path& folder, std::string_view extension, Recursion recursion) {
    std::string ext = normalizedExtension(extension);
    auto keep = [&ext](const fs::directory_entry& entry, std::error_code& ec) {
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
    if (::lstat(from.c_str(), &source) != 0) {
        int err = errno;
        return failure(what + ": " + osError(err));
    }
    if (S_ISDIR(source.st_mode)) return failure(what + ": the source is a folder");
    const bool noReplace = ifExists == IfTargetExists::Fail;
    if (!noReplace && isFolder(to)) return failure(what + ": the target is a folder");

    int moved = noReplace ? renameNoReplace(from, to) : ::rename(from.c_str(), to.c_str());
    const int err = errno;
    if (moved == 0) {
        syncFolder(folderOf(to));
        if (folderOf(to) != folderOf(from)) syncFolder(folderOf(from));
        return {};
    }
    if (err == EEXIST) return failure(what + ": the target already exists");
    if (err != EXDEV) return failure(what + ": " + osError(err));

    // Another file system: copy, then remove the source once the copy is safely on disk.
    ReadResult bytes = readFile(from);
    if (!bytes.ok) return failure(what + ": " + bytes.error);
    WriteResult written = writeAtomic(to, bytes.bytes, noReplace);
    if (!written.ok) return failure(what + ": " + written.error, false);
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
    ReadResult bytes = readFile(from);
    if (!bytes.ok) return failure("cannot copy to " + inQuotes(to) + ": " + bytes.error);
    return writeAtomic(to, bytes.bytes, ifExists == IfTargetExists::Fail);
}

FileResult deleteFile(const fs::path& path) {
    if (path.empty()) return failure("cannot delete a file: the path is empty");
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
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
    fs::remove_all(folder, ec);
    if (ec) return failure("cannot delete folder " + inQuotes(folder) + ": " + ec.message());
    return {};
}

}  // namespace vl::storage
