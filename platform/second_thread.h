#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace cartscope {

// A helper thread started once and kept for the whole run, so that work can
// be split over two processor cores without starting a thread each time.
class SecondThread {
public:
    SecondThread();
    ~SecondThread();
    SecondThread(const SecondThread&) = delete;
    SecondThread& operator=(const SecondThread&) = delete;

    // Runs `job(1)` on the helper thread and `job(0)` on the calling one, and
    // returns when both have finished.
    template <class Job>
    void splitInTwo(Job& job)
    {
        run([](void* context, int half) { (*static_cast<Job*>(context))(half); }, &job);
    }

private:
    using Task = void (*)(void* context, int half);
    void run(Task task, void* context);
    void serve();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    Task task_ = nullptr;
    void* context_ = nullptr;
    bool stopping_ = false;
    std::thread thread_;  // last, so that it starts after everything it uses
};

}  // namespace cartscope
