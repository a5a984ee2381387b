#pragma once

#include <QByteArray>

namespace platform {

// Writes every byte to the descriptor, going on after interrupted and short writes. False when
// a write fails or writes nothing (errno then says why, if the kernel set it).
bool writeAll(int fd, const QByteArray& bytes);

} // namespace platform
