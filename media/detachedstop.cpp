/*
 * Runs the work on a detached thread while the caller waits on a condition variable, both holding
 * the shared Completion so that the last to finish frees it.
 */
#include "detachedstop.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Shared by the caller and the work's thread, which may outlive the caller's wait.
struct Completion {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;

    void finish()
    {
        std::lock_guard lock(mutex);
        finished = true;
        done.notify_all();
    }
};

} // namespace

bool finishedWithin(std::function<void()> work, std::chrono::milliseconds limit) noexcept
{
    std::shared_ptr<Completion> completion;
    try {
        completion = std::make_shared<Completion>();
        std::thread([work, completion] {
            work();
            completion->finish();
        }).detach();
    } catch (const std::system_error&) {
        // The thread never started, and its lambda took only a copy of work.
        work();
        return true;
    } catch (const std::bad_alloc&) {
        work();
        return true;
    }
    std::unique_lock lock(completion->mutex);
    // Testing finished also catches work that ended before this wait began.
    return completion->done.wait_for(lock, limit, [&] { return completion->finished; });
}
