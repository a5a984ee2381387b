// Scrambles the plain-text sentence templates into the resource the application reads, with the
// same routine (and so the same table) as the reader.
//
//     trawler-scramble-templates <templates.txt> <Script.data>

#include "Dragnet/language/AppleCompression.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QStringDecoder>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <templates.txt> <Script.data>\n", argv[0]);
        return 2;
    }
    QFile input(QString::fromLocal8Bit(argv[1]));
    if (!input.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray text = input.readAll();
    // The reader drops a resource that is not UTF-8; refuse to ship one.
    QStringDecoder decoder(QStringDecoder::Utf8);
    (void)decoder.decode(text);
    if (decoder.hasError()) {
        std::fprintf(stderr, "%s is not UTF-8\n", argv[1]);
        return 1;
    }
    QSaveFile output(QString::fromLocal8Bit(argv[2]));
    if (!output.open(QIODevice::WriteOnly)
        || output.write(trawler::AppleCompression::munge(text)) != text.size()
        || !output.commit()) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
