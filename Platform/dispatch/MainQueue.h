#pragma once

#include <functional>

namespace platform {

// The queue of the main (GUI) thread. Blocks always run on a later turn of the main loop, never
// inline, even with a delay of 0.
class MainQueue {
public:
    virtual ~MainQueue() = default;
    virtual void async(std::function<void()> block) = 0;
    virtual void asyncAfter(double seconds, std::function<void()> block) = 0;
    virtual bool isMainThread() const = 0;
};

// Posts into the Qt event loop of the QCoreApplication; delays by timers on the main thread.
class QtMainQueue final : public MainQueue {
public:
    void async(std::function<void()> block) override;
    void asyncAfter(double seconds, std::function<void()> block) override;
    bool isMainThread() const override;
};

} // namespace platform
