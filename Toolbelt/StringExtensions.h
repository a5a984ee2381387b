#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Text helpers with the semantics of the platform's string type: lengths, positions and counts
// are in user-perceived characters (extended grapheme clusters), and prefix and suffix tests
// treat canonically equivalent texts as equal. Each comes for UTF-8 (`std::string_view`, paths)
// and UTF-16 (`QStringView`, typed and shown text). ASCII text takes a fast path that does not
// allocate; most file names are ASCII.
//
// Members that answer part of their argument answer a view into it: keep the argument alive.
// Passing a temporary std::string or QString to them does not compile.
namespace toolbelt {

// Whether the text is plain ASCII (every code unit below 0x80).
bool isAscii(std::string_view text);
bool isAscii(QStringView text);

// The number of characters.
std::size_t characterCount(std::string_view text);
std::size_t characterCount(QStringView text);

// The offset (in code units) of every character, first to last; the end is not included.
std::vector<std::size_t> characterIndices(std::string_view text);
std::vector<std::size_t> characterIndices(QStringView text);

// The text without its first n characters: all of it for n <= 0, empty for n >= the count.
std::string_view substring(std::string_view text, long long from);
QStringView substring(QStringView text, long long from);
std::string_view substring(std::string&&, long long) = delete;
QStringView substring(QString&&, long long) = delete;
inline std::string_view substring(const char* text, long long from)
{
    return substring(std::string_view(text), from);
}

// Character-wise prefix and suffix tests under canonical equivalence; the empty text is a
// prefix and suffix of every text.
bool hasPrefix(std::string_view text, std::string_view prefix);
bool hasPrefix(QStringView text, QStringView prefix);
bool hasSuffix(std::string_view text, std::string_view suffix);
bool hasSuffix(QStringView text, QStringView suffix);

// The text without the prefix (suffix) when it begins (ends) with it, else the text unchanged.
std::string_view dropPrefix(std::string_view text, std::string_view prefix);
QStringView dropPrefix(QStringView text, QStringView prefix);
std::string_view dropSuffix(std::string_view text, std::string_view suffix);
QStringView dropSuffix(QStringView text, QStringView suffix);
std::string_view dropPrefix(std::string&&, std::string_view) = delete;
std::string_view dropSuffix(std::string&&, std::string_view) = delete;
QStringView dropPrefix(QString&&, QStringView) = delete;
QStringView dropSuffix(QString&&, QStringView) = delete;
inline std::string_view dropPrefix(const char* text, std::string_view prefix)
{
    return dropPrefix(std::string_view(text), prefix);
}
inline std::string_view dropSuffix(const char* text, std::string_view suffix)
{
    return dropSuffix(std::string_view(text), suffix);
}

// A text of the same character count in which every character whose offset lies in
// [lower, upper) is replaced by `c` (one character); offsets are those of `characterIndices`.
std::string replaceRangeWithRepeatedCharacter(
    std::string_view text, std::size_t lower, std::size_t upper, std::string_view c);
QString replaceRangeWithRepeatedCharacter(
    QStringView text, std::size_t lower, std::size_t upper, QStringView c);

// The UTF-8 encoding; absent when the text cannot be encoded without loss (a lone surrogate)
// or, for UTF-8 input, is not valid UTF-8.
std::optional<QByteArray> utf8Data(QStringView text);
std::optional<std::string> utf8Data(std::string_view text);

// A fixed character array of a system record (such as a file-system type name) as text: the
// bytes up to the first NUL or the first byte of 0x80 or more, which ends the text undecoded.
// Absent when that stop is the first element (or there is none); a full array is read to its
// end.
std::optional<std::string> TupleOfInt8sToString(std::span<const char> characters);
std::optional<std::string> TupleOfInt8sToString(std::span<const signed char> characters);

// The NUL-terminated bytes at `pointer` decoded as UTF-8; absent for nullptr or invalid UTF-8.
std::optional<std::string> UTF8PtrToString(const void* pointer);

// The text with its invisible controls written out, for showing a file name: each control that
// reorders what follows it (the bidirectional embeddings, overrides and isolates, U+202A to
// U+202E and U+2066 to U+2069), and the C0 controls and DEL, show as "<U+202E>", "<U+000A>". A
// name holding a reordering control would otherwise show its characters in another order than
// they have ("x<U+202E>gnp.exe" would read as "xexe.png"); a line break in a name would vanish.
// (The control pictures, U+2400 on, are missing from the fonts most desktops use.)
QString withVisibleControls(QString text);

// Sorted ascending by the locale-aware comparison of the user's current locale.
QStringList localizedSort(QStringList strings);
std::vector<std::string> localizedSort(std::vector<std::string> strings);

} // namespace toolbelt
