#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define TRAWLER_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TRAWLER_THREAD_SANITIZER 1
#endif
#endif

#ifdef TRAWLER_THREAD_SANITIZER
#include <mutex>
#endif

namespace platform {

// Qt's event queue orders everything a thread did before it posted a call ahead of that call on
// the receiving thread, but it does so inside Qt (futexes and atomics in an uninstrumented
// library), where ThreadSanitizer cannot see it: a worker's values moved into a block would look
// unordered with their use on the GUI thread. In a ThreadSanitizer build the order is stated once
// more with a lock: whoever posts holds it while posting (Qt copies the block into its event
// then), and the receiving thread takes it before it runs or lets go of the block. In every other
// build the hold is empty and costs nothing.
class QueuedCallOrder {
public:
#ifdef TRAWLER_THREAD_SANITIZER
    QueuedCallOrder() { lock().lock(); }
    ~QueuedCallOrder() { lock().unlock(); }

private:
    // Recursive: a call dropped while it is being posted is let go of under the poster's hold.
    static std::recursive_mutex& lock();
#else
    QueuedCallOrder() { }
#endif
    QueuedCallOrder(const QueuedCallOrder&) = delete;
    QueuedCallOrder& operator=(const QueuedCallOrder&) = delete;
};

// A block in transit to another thread's event loop (see `QueuedCallOrder`).
template <class Block> class QueuedCall {
public:
    explicit QueuedCall(Block&& block)
        : block(std::forward<Block>(block))
    {
    }
    QueuedCall(QueuedCall&&) = default;
    QueuedCall& operator=(QueuedCall&&) = delete;
    ~QueuedCall() { const QueuedCallOrder receiving; }

    void operator()()
    {
        {
            const QueuedCallOrder receiving;
        }
        block();
    }

private:
    std::decay_t<Block> block;
};

// Runs `block` on a later turn of the event loop of `context`'s thread, never inline, and never
// once `context` is gone (the block is then let go of on that thread). False without a context.
template <class Block> bool queueCall(QObject* context, Block&& block)
{
    if (!context)
        return false;
    const QueuedCallOrder posting;
    return QMetaObject::invokeMethod(
        context, QueuedCall<Block>(std::forward<Block>(block)), Qt::QueuedConnection);
}

// Runs `block` at once when called on `context`'s thread, else on a later turn of that thread as
// `queueCall` does: for a notice its poster sends on the GUI thread, whose observers act inside
// the post, but that may come from another thread. False without a context.
template <class Block> bool callOnThreadOf(QObject* context, Block&& block)
{
    if (!context)
        return false;
    if (context->thread() != QThread::currentThread())
        return queueCall(context, std::forward<Block>(block));
    block();
    return true;
}

} // namespace platform
