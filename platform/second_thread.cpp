/*
 * Hands one task at a time to a kept helper thread, with a non-null task_ meaning that its half is
 * pending or still running.
 */
#include "platform/second_thread.h"

namespace cartscope {

SecondThread::SecondThread() : thread_([this] { serve(); }) { }

SecondThread::~SecondThread()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void SecondThread::run(Task task, void* context)
{
    {
        std::lock_guard lock(mutex_);
        task_ = task;
        context_ = context;
    }
    wake_.notify_one();
    // Half 0 runs without the lock, so that serve can take half 1 meanwhile.
    task(context, 0);
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return task_ == nullptr; });
}

void SecondThread::serve()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return task_ != nullptr || stopping_; });
        if (stopping_)
            return;
        const Task task = task_;
        void* context = context_;
        lock.unlock();
        task(context, 1);
        lock.lock();
        // Cleared only after the task returns, because run waits for this null.
        task_ = nullptr;
        finished_.notify_one();
    }
}

}  // namespace cartscope
