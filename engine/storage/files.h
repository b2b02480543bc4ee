// File services of the engine: the game's data folder, whole-file reads, atomic file replacement
// and the few file and folder operations the game needs. Nothing here throws; every operation
// returns a result whose message names the path and the operating system's reason. Operations
// that change the disk also write a log::error line when they fail; reads leave that to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vl::storage {

struct FileResult {
    bool ok = true;
    std::string error;  // empty when ok
    explicit operator bool() const noexcept { return ok; }
};
using WriteResult = FileResult;

struct ReadResult {
    bool ok = false;
    std::string bytes;
    std::string error;
    bool notFound = false;  // the file does not exist (ok is false too)
    // The file exists but was not read: not a regular file (a folder, FIFO, device or socket),
    // or larger than the reader allows (ok is false too).
    bool refused = false;
    explicit operator bool() const noexcept { return ok; }
};

struct ListResult {
    bool ok = false;
    std::vector<std::filesystem::path> paths;  // full paths, sorted by their text byte by byte
    std::string error;
    explicit operator bool() const noexcept { return ok; }
};

// Whether a failing operation writes its log::error line itself. Quiet is for callers that
// retry and report a repeated failure once (the preference store's saving).
enum class FailureLog { Error, Quiet };

// The folder for everything the game keeps between runs: the override when one is set, else
// $XDG_DATA_HOME/vaultline (when that is an absolute path), else $HOME/.local/share/vaultline.
// The folder is created when missing; a failure is logged and the path is returned anyway, so
// later writes fail with their own clear messages.
std::filesystem::path dataFolder();
// Same resolution, but reports whether the folder exists or could be created (for start-up).
FileResult prepareDataFolder(std::filesystem::path* folder = nullptr);
// Set by the --data-dir flag; an empty path removes the override.
void setDataFolderOverride(std::filesystem::path folder);

// The folder for files the game can make again when they are lost (the sound bank):
// $XDG_CACHE_HOME/vaultline (when that is an absolute path), else $HOME/.cache/vaultline;
// empty when neither is known. It is not created here, and --data-dir does not move it.
std::filesystem::path cacheFolder();

// Replaces `path` with `bytes` so that a reader sees either the whole old file or the whole new
// one, also after a crash or power loss: a temporary file in the same folder is written, synced
// and renamed over the target, then the folder is synced. On failure the old file is untouched
// and the temporary file is removed. A target that is a symbolic link has the file it points to
// replaced; an existing target keeps its permission bits. An existing target that is not a
// regular file (a folder, FIFO, device or socket, also behind a link) is refused untouched.
WriteResult writeFileAtomic(const std::filesystem::path& path, std::string_view bytes,
                            FailureLog report = FailureLog::Error);

// Reads a whole regular file of at most `maxBytes` bytes; every reader of outside input comes
// through here with a limit of its own (a named constant beside the reader). The file is
// opened without blocking, so a FIFO in its place is refused at once instead of waiting for a
// writer; a folder, FIFO, device or socket is refused, and so is a file above the limit (also
// one that grows past it while being read), each with a message naming the file. A link to a
// regular file is read as that file.
ReadResult readFile(const std::filesystem::path& path, std::size_t maxBytes);

// The same checks, for a reader that reads the file its own way (the sound bank cache reads
// straight into its sample block): `fd` is the opened file, of `size` bytes and ready for
// blocking reads, and the caller closes it. When the file was not opened `fd` is -1 and
// `status` says why as readFile would (`bytes` stays empty).
struct OpenedFile {
    int fd = -1;
    std::uintmax_t size = 0;
    ReadResult status;
};
OpenedFile openForReading(const std::filesystem::path& path, std::size_t maxBytes);

// A free name beside `file` for keeping a damaged copy of it: "<file>.corrupt", else
// "<file>.corrupt-2", "-3" and so on.
std::filesystem::path asideName(const std::filesystem::path& file);

// Size limit for files copied or moved between file systems (level files and kept-aside
// copies; far above any file the game writes).
inline constexpr std::size_t kMaxCopiedFileBytes = std::size_t{64} << 20;

// Removes temporary files that an interrupted atomic write left in `folder` (not in its
// sub-folders): only names of the pattern writeFileAtomic uses (".<name>.tmp-<pid>-<n>"), and
// only stale ones: older than a minute and written by a process that no longer runs (or by
// this process's id, which then belonged to an earlier run), or older than an hour whatever
// the process. Returns how many were removed; each removal is logged.
std::size_t removeStaleTemporaryFiles(const std::filesystem::path& folder);

// Creates the folder and any missing parents; an existing folder is fine.
FileResult createFolder(const std::filesystem::path& folder, FailureLog report = FailureLog::Error);

enum class Recursion { TopOnly, IncludeSubfolders };
// Regular files of `folder` whose name ends with `extension` (".vr" or "vr"; case matters; empty
// lists every file). Symbolic links count as what they point to.
ListResult listFiles(const std::filesystem::path& folder, std::string_view extension = {},
                     Recursion recursion = Recursion::TopOnly);
// Direct sub-folders of `folder`.
ListResult listFolders(const std::filesystem::path& folder);

bool pathExists(const std::filesystem::path& path) noexcept;
bool isFile(const std::filesystem::path& path) noexcept;
bool isFolder(const std::filesystem::path& path) noexcept;

enum class IfTargetExists { Replace, Fail };
// Moves a file by renaming it; between file systems the file is copied (atomically) and the
// source removed. With IfTargetExists::Fail an existing target (also the source itself) makes
// the move fail and nothing changes.
FileResult moveFile(const std::filesystem::path& from, const std::filesystem::path& to,
                    IfTargetExists ifExists = IfTargetExists::Replace);
// Copies a file's bytes to `to` by an atomic write.
FileResult copyFile(const std::filesystem::path& from, const std::filesystem::path& to,
                    IfTargetExists ifExists = IfTargetExists::Replace);
// Removes a file; a missing file is not an error, a folder is.
FileResult deleteFile(const std::filesystem::path& path);
// Removes a folder and everything in it; a missing folder is not an error, a file is. Refuses
// an empty path and a file-system root.
FileResult deleteFolder(const std::filesystem::path& folder);

}  // namespace vl::storage
