// Makes writes fail as on a full disk, also for root: while a FileSizeLimit lives, the
// process's file-size limit is `bytes` and SIGXFSZ is ignored, so a write() past the limit
// fails with EFBIG. Log lines meanwhile should not go to a file.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace vl::test {

class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &previous_);
        struct rlimit small = saved_;
        small.rlim_cur = bytes;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::sigaction(SIGXFSZ, &previous_, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // False when the limit could not be set.
    bool ok() const { return ok_; }

  private:
    struct rlimit saved_ {};
    struct sigaction previous_ {};
    bool ok_ = false;
};

}  // namespace vl::test
