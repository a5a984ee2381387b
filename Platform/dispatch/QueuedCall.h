#pragma once

#include <QMetaObject>
#include <QObject>

#include <mutex>
#include <type_traits>
#include <utility>

namespace platform {

// Qt's event queue orders everything a thread did before it posted a call ahead of that call on
// the receiving thread, but it does so inside Qt, where a thread checker cannot see it: a
// worker's values moved into a block would look unordered with their use on the GUI thread. So
// the order is stated once more with this lock: whoever posts holds it while posting, and the
// receiving thread takes it before it runs or lets go of the block. It is held only for
// moments, never while a block runs.
std::recursive_mutex& queuedCallOrder();

// A block in transit to another thread's event loop (see `queuedCallOrder()`).
template <class Block> class QueuedCall {
public:
    explicit QueuedCall(Block&& block)
        : block(std::forward<Block>(block))
    {
    }
    QueuedCall(QueuedCall&&) = default;
    QueuedCall& operator=(QueuedCall&&) = delete;
    // Recursive: a call dropped while it is being posted is let go of under the poster's hold.
    ~QueuedCall() { const std::lock_guard receiving(queuedCallOrder()); }

    void operator()()
    {
        {
            const std::lock_guard receiving(queuedCallOrder());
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
    const std::lock_guard posting(queuedCallOrder());
    return QMetaObject::invokeMethod(
        context, QueuedCall<Block>(std::forward<Block>(block)), Qt::QueuedConnection);
}

} // namespace platform
