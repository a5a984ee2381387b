#pragma once

#include "Platform/dispatch/QueuedCall.h"

#include <QObject>

#include <utility>

namespace trawler {

// Queues a block for a later turn of the GUI thread's event loop, also when called there, so
// that it runs after the work already queued. The block belongs to `owner`: once `owner` is
// destroyed a block still queued for it never runs, so a closed window is never told anything.
template <class Block> void addOperationOnMain(QObject* owner, Block&& block)
{
    platform::queueCall(owner, std::forward<Block>(block));
}

} // namespace trawler
