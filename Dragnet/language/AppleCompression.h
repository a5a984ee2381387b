#pragma once

#include <QByteArray>

namespace trawler {

// The scrambling of the template resource. Not compression and not secrecy: it only keeps the
// shipped templates from being read or edited as plain text. The build's scrambler tool compiles
// this same file, so the tool and the reader always share the table.
struct AppleCompression {
    AppleCompression() = delete;

    // Each byte combined by exclusive-or with byte (i mod 16) of a fixed table; its own inverse.
    static QByteArray munge(const QByteArray& data);
};

} // namespace trawler
