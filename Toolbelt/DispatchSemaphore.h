#pragma once

#include "Platform/dispatch/Semaphore.h"

namespace toolbelt {

// A platform semaphore of count one that serves as a lock (the blocking `wait()` / `signal()`),
// a try-lock (`isBusy()` / `isIdle()`) and a one-shot flag (`set()` / `isSet()`). The try and
// flag operations never block.
//
// Every token taken (by `set()`, by `isBusy()` answering false, by `isIdle()` answering true,
// or by `wait()`) must be given back exactly once with `nolongerBusy()` or `signal()`. An
// unpaired give-back raises the count above one; that is defined, but from then on the
// semaphore no longer works as a flag.
class DispatchSemaphore : public platform::Semaphore {
public:
    DispatchSemaphore()
        : Semaphore(1)
    {
    }

    // A free flag (count 1): `DispatchSemaphore flag = DispatchSemaphore::SemaphoreNotBusy();`
    static DispatchSemaphore SemaphoreNotBusy() { return {}; }

    // Takes the token when it is free; does nothing when it is already taken.
    void set() { tryWait(); }
    // Whether the token is taken; never changes the count.
    bool isSet();
    // False when the token was free: the caller now holds it. True when it is taken.
    bool isBusy() { return !tryWait(); }
    // True when the token was free: the caller now holds it. False when it is taken.
    bool isIdle() { return tryWait(); }
    // Gives a token back, whatever the count is.
    void nolongerBusy() { signal(); }
};

} // namespace toolbelt
