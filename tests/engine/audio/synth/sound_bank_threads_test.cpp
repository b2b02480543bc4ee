// The sound bank when the system refuses it threads (a process at its thread limit): the bank
// is still whole, built on the threads that did start and the calling one, and its loader
// loads it on the calling thread.
//
// This executable puts its own pthread_create in front of the C library's, so that a test can
// make thread starts fail the way they fail at the limit (EAGAIN, which std::thread reports as
// std::system_error). It is an executable of its own so that no other test runs with it.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

#include "engine/audio/synth/sound_bank.h"
#include "engine/audio/synth/sound_bank_loader.h"
#include "engine/base/log.h"

namespace {

// Thread starts still allowed; negative: no limit.
std::atomic<int> gStartsLeft{-1};

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr,
                              void* (*start)(void*), void* arg) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    int left = gStartsLeft.load();
    while (left > 0 && !gStartsLeft.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 0) return EAGAIN;
    return real(thread, attr, start, arg);
}

namespace vl {
namespace {

// Limits thread starts while it lives.
class ThreadLimit {
  public:
    explicit ThreadLimit(int starts) { gStartsLeft = starts; }
    ~ThreadLimit() { gStartsLeft = -1; }
    ThreadLimit(const ThreadLimit&) = delete;
    ThreadLimit& operator=(const ThreadLimit&) = delete;
};

// The clips of a bank built on the calling thread alone, for comparison.
class SoundBankThreads : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { reference_ = new SoundBank({}, 1); }
    static void TearDownTestSuite() {
        delete reference_;
        reference_ = nullptr;
    }

    static void expectWhole(const SoundBank& bank) {
        ASSERT_EQ(bank.clips().size(), SoundBank::catalogue().size());
        ASSERT_EQ(bank.clips().size(), reference_->clips().size());
        for (std::size_t i = 0; i < bank.clips().size(); ++i) {
            SCOPED_TRACE(SoundBank::catalogue()[i].name);
            ASSERT_TRUE(bank.clips()[i]);
            const auto x = bank.clips()[i]->samples();
            const auto y = reference_->clips()[i]->samples();
            ASSERT_TRUE(std::equal(x.begin(), x.end(), y.begin(), y.end()));
        }
    }

  private:
    static SoundBank* reference_;
};
SoundBank* SoundBankThreads::reference_ = nullptr;

TEST_F(SoundBankThreads, ThreadsRefusedByTheSystemLeaveTheWorkToTheOthers) {
    {
        ThreadLimit limit(0);
        EXPECT_THROW(std::thread([] {}).join(), std::system_error) << "the limit is in force";
    }
    // No helper starts, or one does and the next is refused.
    for (int starts : {0, 1}) {
        SCOPED_TRACE(starts);
        log::Capture capture;
        ThreadLimit limit(starts);
        const SoundBank bank({}, 4);
        EXPECT_TRUE(capture.contains("could not start a thread")) << capture.text();
        expectWhole(bank);
    }
}

TEST_F(SoundBankThreads, ALoaderThatCannotStartItsThreadLoadsOnTheCallingOne) {
    log::Capture capture;
    ThreadLimit limit(0);
    SoundBankLoader loader({}, {});
    EXPECT_TRUE(capture.contains("could not start the loader thread")) << capture.text();
    EXPECT_EQ(loader.source(), SoundBankLoader::Source::Built);
    expectWhole(loader.get());
}

}  // namespace
}  // namespace vl
