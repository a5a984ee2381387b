/*
 * Counts, cuts, matches and replaces text by user-perceived characters, while offsets stay in code
 * units. One set of templates serves UTF-8 and UTF-16, and the public functions mostly just
 * convert the views and call them. ASCII text takes shortcuts; other text is walked by Boundaries,
 * which borrows an ICU iterator from a per-thread pool when simple rules do not settle a boundary.
 * Matching uses canonical equivalence, so a match may be longer or shorter than the text searched
 * for. The rest shows control characters, checks UTF-8, reads C buffers and sorts by locale.
 */
#include "Toolbelt/StringExtensions.h"

#include <QCollator>
#include <QLocale>
#include <QStringEncoder>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace toolbelt {

namespace {

    template <class Char> using View = std::basic_string_view<Char>;

    // This view and the one below borrow the text without copying, so the original must outlive
    // them.
    View<char16_t> view16(QStringView text) { return { text.utf16(), std::size_t(text.size()) }; }
    QStringView qview(View<char16_t> text)
    {
        return QStringView(text.data(), qsizetype(text.size()));
    }

    template <class Char> bool asciiUnit(Char unit)
    {
        // The cast matters where char is signed: the byte 0xC3 would be -61 there and pass as
        // ASCII.
        return static_cast<std::make_unsigned_t<Char>>(unit) < 0x80;
    }

    // Eight bytes (or four UTF-16 units) at a time: this runs over every found path.
    template <class Char> bool asciiText(View<Char> text)
    {
        // A bit is set wherever an ASCII unit must have zero: the top bit of a byte, or the top
        // nine of a UTF-16 unit. U+00E9 leaves 0x80 under the mask and is caught; 'z', 0x007A,
        // leaves nothing.
        constexpr std::uint64_t highBits
            = sizeof(Char) == 1 ? 0x8080808080808080ULL : 0xFF80FF80FF80FF80ULL;
        constexpr std::size_t perWord = 8 / sizeof(Char);
        const Char* at = text.data();
        const Char* const end = at + text.size();
        std::uint64_t seen = 0;
        for (; end - at >= std::ptrdiff_t(perWord); at += perWord) {
            std::uint64_t word;
            // The text may start at any address, so the word is copied rather than read through a
            // cast pointer.
            std::memcpy(&word, at, 8);
            // Collecting the bits leaves a single test after the loop instead of one for each
            // word.
            seen |= word;
        }
        if (seen & highBits)
            return false;
        // The tail is shorter than a word: at most 7 bytes or 3 UTF-16 units.
        for (; at < end; ++at) {
            if (!asciiUnit(*at))
                return false;
        }
        return true;
    }

    // The first offset at which the two differ, up to the shorter length.
    template <class Char> std::size_t firstMismatch(View<Char> a, View<Char> b)
    {
        const std::size_t n = std::min(a.size(), b.size());
        std::size_t i = 0;
        while (i < n && a[i] == b[i])
            ++i;
        return i;
    }

    // Counts the places where CR is directly followed by LF. In "\r\r\n" the first CR adds nothing
    // and the second adds one.
    template <class Char> std::size_t crLfPairs(View<Char> text)
    {
        std::size_t pairs = 0;
        for (std::size_t at = text.find(Char('\r')); at != View<Char>::npos;
             at = text.find(Char('\r'), at + 1))
            pairs += at + 1 < text.size() && text[at + 1] == Char('\n');
        return pairs;
    }

    // Character break iterators are costly to open, so each thread keeps the ones it made.
    class BreakIteratorPool {
    public:
        ~BreakIteratorPool()
        {
            for (UBreakIterator* iterator : free_)
                ubrk_close(iterator);
        }
        UBreakIterator* take()
        {
            if (!free_.empty()) {
                UBreakIterator* iterator = free_.back();
                free_.pop_back();
                return iterator;
            }
            UErrorCode status = U_ZERO_ERROR;
            // Opened without a text; whoever takes the iterator sets one before walking.
            UBreakIterator* iterator = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
            return U_SUCCESS(status) ? iterator : nullptr;
        }
        // The iterator must no longer refer to the borrower's text, which may be gone before the
        // next take().
        void giveBack(UBreakIterator* iterator) { free_.push_back(iterator); }

    private:
        std::vector<UBreakIterator*> free_;
    };

    BreakIteratorPool& pool()
    {
        // One pool for each thread means no lock, and no iterator is shared between threads.
        thread_local BreakIteratorPool threadPool;
        return threadPool;
    }

    // A scalar that forms a character on its own next to any other such scalar: printable
    // ASCII, and every scalar whose grapheme break property is "Other" and that is no
    // pictograph. Between two of them there is always a boundary, and no rule looks back across
    // them, so only stretches around other scalars need the full segmentation.
    bool standsAlone(UChar32 c)
    {
        // Controls are left out, so CR before LF goes to the full segmentation. A negative value
        // from ill-formed input fails the first comparison and goes there too.
        if (c < 0x80)
            return c >= 0x20 && c != 0x7F;
        return u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_OTHER
            && !u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC);
    }

    // Walks the character boundaries of a text: ASCII text by hand (only CR LF forms a
    // two-unit character there), other text scalar by scalar where the scalars stand alone, and
    // through ICU only where they do not.
    template <class Char> class Boundaries {
    public:
        explicit Boundaries(View<Char> text)
            : text_(text)
            , ascii_(asciiText(text))
        {
        }
        ~Boundaries() { release(); }
        // A copy would give the same iterator back to the pool twice.
        Boundaries(const Boundaries&) = delete;
        Boundaries& operator=(const Boundaries&) = delete;

        // The boundary after `offset` (which is a boundary below the end).
        std::size_t following(std::size_t offset)
        {
            // In "a\r\nb" the boundary after offset 1 is 3, not 2.
            if (ascii_) {
                return offset + 1 < text_.size() && text_[offset] == '\r'
                        && text_[offset + 1] == '\n'
                    ? offset + 2
                    : offset + 1;
            }
            auto [first, next] = scalarAt(offset);
            if (next >= text_.size())
                return text_.size();
            // For "e" followed by U+0301 the mark does not stand alone, so ICU is asked. In UTF-8
            // it then answers 3, past the mark, where `next` is only 1.
            if (standsAlone(first) && standsAlone(scalarAt(next).first))
                return next;
            if (!segmenter())
                return next;
            const int32_t found = ubrk_following(iterator_, int32_t(offset));
            // A result that does not move forward would keep the callers' loops running for ever,
            // so one scalar is taken instead.
            return found == UBRK_DONE || std::size_t(found) <= offset ? next : std::size_t(found);
        }
        // The boundary before `offset` (which is a boundary above 0).
        std::size_t preceding(std::size_t offset)
        {
            if (ascii_)
                return offset >= 2 && text_[offset - 1] == '\n' && text_[offset - 2] == '\r'
                    ? offset - 2
                    : offset - 1;
            // The mirror of following(): the last scalar and the one before it decide whether ICU
            // is needed, and an answer that does not move back is replaced by the scalar's start.
            auto [last, start] = scalarBefore(offset);
            if (start == 0)
                return 0;
            if (standsAlone(last) && standsAlone(scalarBefore(start).first))
                return start;
            if (!segmenter())
                return start;
            const int32_t found = ubrk_preceding(iterator_, int32_t(offset));
            return found == UBRK_DONE || std::size_t(found) >= offset ? start : std::size_t(found);
        }

    private:
        // The scalar at `offset` and the offset after it (ill-formed units give a negative value).
        std::pair<UChar32, std::size_t> scalarAt(std::size_t offset) const
        {
            UChar32 c;
            int32_t i = int32_t(offset);
            // The ICU macros step over at least one unit even when it is ill-formed, which is what
            // lets every walk end.
            if constexpr (sizeof(Char) == 1)
                U8_NEXT(
                    reinterpret_cast<const uint8_t*>(text_.data()), i, int32_t(text_.size()), c);
            else
                U16_NEXT(text_.data(), i, int32_t(text_.size()), c);
            return { c, std::size_t(i) };
        }
        // The scalar that ends at `offset` and the offset where it starts.
        std::pair<UChar32, std::size_t> scalarBefore(std::size_t offset) const
        {
            UChar32 c;
            int32_t i = int32_t(offset);
            if constexpr (sizeof(Char) == 1)
                U8_PREV(reinterpret_cast<const uint8_t*>(text_.data()), 0, i, c);
            else
                U16_PREV(text_.data(), 0, i, c);
            return { c, std::size_t(i) };
        }

        // The ICU iterator over the whole text, made when first needed; null when it cannot be.
        UBreakIterator* segmenter()
        {
            // A failure is remembered, so opening is not tried again for each further character.
            if (iterator_ || failed_)
                return iterator_;
            UErrorCode status = U_ZERO_ERROR;
            // UText counts in the text's own units, so ICU's boundaries are byte offsets for UTF-8
            // and can be used without conversion.
            if constexpr (sizeof(Char) == 1)
                utext_openUTF8(&utext_, text_.data(), int64_t(text_.size()), &status);
            else
                utext_openUChars(&utext_, text_.data(), int64_t(text_.size()), &status);
            iterator_ = U_SUCCESS(status) ? pool().take() : nullptr;
            if (iterator_)
                ubrk_setUText(iterator_, &utext_, &status);
            if (U_FAILURE(status) || !iterator_) {
                // Gives back an iterator that was taken before the failure; the destructor's
                // second release() then finds nothing left to do.
                release();
                failed_ = true; // one character per scalar, then
            }
            return iterator_;
        }

        void release()
        {
            if (iterator_) {
                UErrorCode status = U_ZERO_ERROR;
                // The pool outlives this walk, and a pooled iterator must not keep pointing at a
                // text that may be freed.
                ubrk_setText(iterator_, u"", 0, &status); // drop the reference to our text
                pool().giveBack(iterator_);
                iterator_ = nullptr;
            }
            // Also reached when no UText was opened; the initialiser's value makes closing it
            // harmless.
            utext_close(&utext_);
        }

        View<Char> text_;
        bool ascii_;
        bool failed_ = false;
        UText utext_ = UTEXT_INITIALIZER;
        UBreakIterator* iterator_ = nullptr;
    };

    template <class Char> QString toQString(View<Char> text)
    {
        if constexpr (sizeof(Char) == 1)
            return QString::fromUtf8(text.data(), qsizetype(text.size()));
        else
            return qview(text).toString();
    }

    // Two single characters compared under canonical equivalence.
    template <class Char> bool sameCharacter(View<Char> a, View<Char> b)
    {
        if (a == b)
            return true;
        // No two different ASCII characters are canonically equivalent, so the costly
        // normalisation is skipped.
        if (asciiText(a) && asciiText(b))
            return false;
        // U+00E9 and "e" with U+0301 differ in their units, but both decompose to the latter and
        // so are equal.
        return toQString(a).normalized(QString::NormalizationForm_D)
            == toQString(b).normalized(QString::NormalizationForm_D);
    }

    // The largest size_t, since 0 is a valid answer: an empty prefix ends there, and a suffix
    // equal to the whole text begins there.
    constexpr std::size_t noMatch = std::size_t(-1);

    // The offset in `text` where a character-wise match of `prefix` ends, or noMatch.
    template <class Char> std::size_t prefixEnd(View<Char> text, View<Char> prefix)
    {
        if (prefix.empty())
            return 0;
        // An ASCII prefix is mostly settled by comparing units. Whatever falls out of this block
        // undecided goes to the character walk below.
        if (asciiText(prefix)) {
            const std::size_t n = std::min(text.size(), prefix.size());
            const std::size_t mismatch = firstMismatch(text, prefix);
            // Only an ASCII unit settles it. A different non-ASCII one may still be equivalent:
            // U+212A, the Kelvin sign, decomposes to "K".
            if (mismatch < n && asciiUnit(text[mismatch]))
                return noMatch; // an ASCII character of the text differs
            if (mismatch == prefix.size()) {
                if (text.size() == prefix.size())
                    return prefix.size();
                const Char next = text[prefix.size()];
                // An ASCII unit cannot extend the prefix's last character, except LF after CR:
                // "a\r\n" does not begin with "a\r". A non-ASCII unit may be a combining mark, so
                // "e" with U+0301 is left to the walk, which finds that it does not begin with
                // "e".
                if (asciiUnit(next))
                    return prefix.back() == '\r' && next == '\n' ? noMatch : prefix.size();
            }
            if (mismatch == text.size())
                return noMatch; // the text is shorter
        }
        // Both texts advance one character at a time, each by its own length. If the text has
        // U+00E9 (2 bytes in UTF-8) and the prefix "e" with U+0301 (3 bytes), the result is 2: the
        // end in the text, not the prefix's size.
        Boundaries<Char> textWalk(text), prefixWalk(prefix);
        std::size_t t = 0, p = 0;
        while (p < prefix.size()) {
            if (t >= text.size())
                return noMatch;
            const std::size_t tNext = textWalk.following(t), pNext = prefixWalk.following(p);
            if (!sameCharacter(text.substr(t, tNext - t), prefix.substr(p, pNext - p)))
                return noMatch;
            t = tNext;
            p = pNext;
        }
        return t;
    }

    // The offset in `text` where a character-wise match of `suffix` begins, or noMatch.
    template <class Char> std::size_t suffixStart(View<Char> text, View<Char> suffix)
    {
        // The match is the empty end of the text, so dropSuffix() keeps everything.
        if (suffix.empty())
            return text.size();
        if (asciiText(suffix)) {
            const std::size_t n = std::min(text.size(), suffix.size());
            std::size_t matched = 0;
            while (matched < n
                && text[text.size() - 1 - matched] == suffix[suffix.size() - 1 - matched])
                ++matched;
            // As for prefixes, a differing ASCII unit ends the matter and a non-ASCII one may
            // still be equivalent.
            if (matched < n && asciiUnit(text[text.size() - 1 - matched]))
                return noMatch;
            if (matched == suffix.size()) {
                const std::size_t start = text.size() - suffix.size();
                // The suffix is the whole text. This must come before `text[start - 1]` is read.
                if (start == 0)
                    return 0;
                const Char before = text[start - 1];
                // LF alone is not a suffix of "a\r\n", because the pair is one character. A
                // non-ASCII unit here may join the suffix's first character, so the walk decides.
                if (asciiUnit(before))
                    return before == '\r' && suffix.front() == '\n' ? noMatch : start;
            }
            if (matched == text.size())
                return noMatch;
        }
        // The same walk as for prefixes, but from both ends towards the front, so `t` finishes
        // where the match begins in the text.
        Boundaries<Char> textWalk(text), suffixWalk(suffix);
        std::size_t t = text.size(), s = suffix.size();
        while (s > 0) {
            if (t == 0)
                return noMatch;
            const std::size_t tPrev = textWalk.preceding(t), sPrev = suffixWalk.preceding(s);
            if (!sameCharacter(text.substr(tPrev, t - tPrev), suffix.substr(sPrev, s - sPrev)))
                return noMatch;
            t = tPrev;
            s = sPrev;
        }
        return t;
    }

    template <class Char> std::size_t countCharacters(View<Char> text)
    {
        // In ASCII only CR LF makes one character of two units: "a\r\nb" has 4 units and 1 pair,
        // so 3 characters.
        if (asciiText(text))
            return text.size() - crLfPairs(text);
        Boundaries<Char> walk(text);
        std::size_t count = 0;
        for (std::size_t at = 0; at < text.size(); at = walk.following(at))
            ++count;
        return count;
    }

    // Lists where each character starts: "a\r\nb" gives 0, 1 and 3. The end is not listed, so an
    // empty text gives an empty list.
    template <class Char> std::vector<std::size_t> indicesOf(View<Char> text)
    {
        std::vector<std::size_t> indices;
        Boundaries<Char> walk(text);
        for (std::size_t at = 0; at < text.size(); at = walk.following(at))
            indices.push_back(at);
        return indices;
    }

    template <class Char> View<Char> dropFirst(View<Char> text, long long n)
    {
        // Zero and negative counts drop nothing, and the cast to an unsigned type below relies on
        // that.
        if (n <= 0)
            return text;
        // Without CR each ASCII unit is a character, so the count is an offset. The size is
        // compared first because substr() throws for a start past the end.
        if (asciiText(text) && text.find(Char('\r')) == View<Char>::npos)
            return std::size_t(n) >= text.size() ? View<Char>() : text.substr(std::size_t(n));
        Boundaries<Char> walk(text);
        std::size_t at = 0;
        for (long long i = 0; i < n && at < text.size(); ++i)
            at = walk.following(at);
        return text.substr(at);
    }

    // Writes `c` once for each character that starts in [lower, upper), whatever its length, and
    // copies the others. In UTF-8, "a", U+00E9, "b" with the range 1 to 3 and "*" gives "a*b". A
    // character that starts before `lower` is kept whole.
    template <class Char, class Out>
    void replaceRange(View<Char> text, std::size_t lower, std::size_t upper, View<Char> c, Out& out)
    {
        Boundaries<Char> walk(text);
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t next = walk.following(at);
            if (at >= lower && at < upper)
                out.append(c.data(), c.size());
            else
                out.append(text.data() + at, next - at);
            at = next;
        }
    }

    bool validUtf8(std::string_view text)
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        const auto length = int32_t(text.size());
        for (int32_t i = 0; i < length;) {
            if (bytes[i] < 0x80) {
                ++i;
                continue;
            }
            UChar32 c;
            U8_NEXT(bytes, i, length, c);
            // U8_NEXT gives a negative value for a truncated, overlong or otherwise ill-formed
            // sequence.
            if (c < 0)
                return false;
        }
        return true;
    }

} // namespace

bool isAscii(std::string_view text) { return asciiText(text); }
bool isAscii(QStringView text) { return asciiText(view16(text)); }

std::size_t characterCount(std::string_view text) { return countCharacters(text); }
std::size_t characterCount(QStringView text) { return countCharacters(view16(text)); }

std::vector<std::size_t> characterIndices(std::string_view text) { return indicesOf(text); }
std::vector<std::size_t> characterIndices(QStringView text) { return indicesOf(view16(text)); }

// The result is a view into `text` and lives no longer than it.
std::string_view substring(std::string_view text, long long from) { return dropFirst(text, from); }
QStringView substring(QStringView text, long long from)
{
    return qview(dropFirst(view16(text), from));
}

bool hasPrefix(std::string_view text, std::string_view prefix)
{
    return prefixEnd(text, prefix) != noMatch;
}
bool hasPrefix(QStringView text, QStringView prefix)
{
    return prefixEnd(view16(text), view16(prefix)) != noMatch;
}
bool hasSuffix(std::string_view text, std::string_view suffix)
{
    return suffixStart(text, suffix) != noMatch;
}
bool hasSuffix(QStringView text, QStringView suffix)
{
    return suffixStart(view16(text), view16(suffix)) != noMatch;
}

std::string_view dropPrefix(std::string_view text, std::string_view prefix)
{
    const std::size_t end = prefixEnd(text, prefix);
    // The cut is where the match ended, not at the prefix's size, since an equivalent spelling can
    // have another length. Without a match the text comes back unchanged.
    return end == noMatch ? text : text.substr(end);
}
QStringView dropPrefix(QStringView text, QStringView prefix)
{
    const std::size_t end = prefixEnd(view16(text), view16(prefix));
    return end == noMatch ? text : text.sliced(qsizetype(end));
}
std::string_view dropSuffix(std::string_view text, std::string_view suffix)
{
    const std::size_t start = suffixStart(text, suffix);
    return start == noMatch ? text : text.substr(0, start);
}
QStringView dropSuffix(QStringView text, QStringView suffix)
{
    const std::size_t start = suffixStart(view16(text), view16(suffix));
    return start == noMatch ? text : text.first(qsizetype(start));
}

std::string replaceRangeWithRepeatedCharacter(
    std::string_view text, std::size_t lower, std::size_t upper, std::string_view c)
{
    std::string out;
    out.reserve(text.size());
    replaceRange(text, lower, upper, c, out);
    return out;
}

QString replaceRangeWithRepeatedCharacter(
    QStringView text, std::size_t lower, std::size_t upper, QStringView c)
{
    std::u16string out;
    out.reserve(std::size_t(text.size()));
    replaceRange(view16(text), lower, upper, view16(c), out);
    return QString::fromUtf16(out.data(), qsizetype(out.size()));
}

QString withVisibleControls(QString text)
{
    // Covers the ASCII controls with DEL, and the bidirectional embeddings, overrides and
    // isolates, which can change the order in which text is displayed. All are single UTF-16
    // units, so surrogate pairs pass untouched.
    const auto isInvisible = [](QChar c) {
        const char16_t code = c.unicode();
        return code < 0x20 || code == 0x7F || (code >= 0x202A && code <= 0x202E)
            || (code >= 0x2066 && code <= 0x2069);
    };
    if (std::none_of(text.cbegin(), text.cend(), isInvisible))
        return text;
    QString shown;
    // Room for two markers of eight units each; more of them only make the string grow.
    shown.reserve(text.size() + 16);
    for (const QChar c : std::as_const(text)) {
        // The code is padded to four hexadecimal digits: a tab becomes "<U+0009>" and U+202E
        // becomes "<U+202E>".
        if (isInvisible(c))
            shown += QStringLiteral("<U+%1>")
                         .arg(int(c.unicode()), 4, 16, QLatin1Char('0'))
                         .toUpper();
        else
            shown += c;
    }
    return shown;
}

std::optional<QByteArray> utf8Data(QStringView text)
{
    // Stateless makes a high surrogate at the end of the text an error at once, rather than the
    // start of a pair that a later call might finish.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    QByteArray data = encoder.encode(text);
    if (encoder.hasError())
        return std::nullopt;
    return data;
}

std::optional<std::string> utf8Data(std::string_view text)
{
    if (!validUtf8(text))
        return std::nullopt;
    return std::string(text);
}

std::optional<std::string> TupleOfInt8sToString(std::span<const char> characters)
{
    // Going through signed char gives the `byte <= 0` test the same meaning where plain char is
    // unsigned.
    return TupleOfInt8sToString(std::span<const signed char>(
        reinterpret_cast<const signed char*>(characters.data()), characters.size()));
}

std::optional<std::string> TupleOfInt8sToString(std::span<const signed char> characters)
{
    // Stays absent until a first byte is accepted: 'e', 'n', 0, 'x' gives "en", while a leading 0
    // gives no value rather than an empty string. The span sets the limit, so a full array needs
    // no NUL.
    std::optional<std::string> result;
    for (const signed char byte : characters) {
        if (byte <= 0)
            break; // a NUL, or a byte of 0x80 or more, ends the text
        if (!result)
            result.emplace();
        result->push_back(char(byte));
    }
    return result;
}

std::optional<std::string> UTF8PtrToString(const void* pointer)
{
    if (!pointer)
        return std::nullopt;
    // The view's length is found by searching for a NUL, so the memory must hold one. An empty C
    // string gives an empty text, not an absent one.
    return utf8Data(std::string_view(static_cast<const char*>(pointer)));
}

namespace {

    struct RootCollatorCloser {
        void operator()(UCollator* collator) const { ucol_close(collator); }
    };

    // The locale's ordering. The C and POSIX locales carry none, and Qt's collator then
    // compares code units ("C, a, b"); lists shown to people take the root collation there.
    class LocalizedOrder {
    public:
        LocalizedOrder()
        {
            // With any other language `root` stays null, and that is how before() knows to use the
            // Qt collator.
            if (QLocale().language() != QLocale::C)
                return;
            UErrorCode status = U_ZERO_ERROR;
            root.reset(ucol_open("", &status));
            // If ICU cannot supply the root order, sorting still works through the Qt collator.
            if (U_FAILURE(status))
                root.reset();
        }

        bool before(const QString& a, const QString& b) const
        {
            if (!root)
                return collator.compare(a, b) < 0;
            // True only for strictly less, as std::stable_sort requires; equal texts are before
            // each other in neither direction.
            return ucol_strcoll(root.get(), reinterpret_cast<const UChar*>(a.utf16()),
                       int32_t(a.size()), reinterpret_cast<const UChar*>(b.utf16()),
                       int32_t(b.size()))
                == UCOL_LESS;
        }

    private:
        QCollator collator; // the current locale, case-sensitive
        std::unique_ptr<UCollator, RootCollatorCloser> root;
    };

} // namespace

QStringList localizedSort(QStringList strings)
{
    // Made once for the whole sort, so a single order applies to all comparisons. Names that
    // collate as equal keep their input order.
    const LocalizedOrder order;
    std::stable_sort(strings.begin(), strings.end(),
        [&](const QString& a, const QString& b) { return order.before(a, b); });
    return strings;
}

std::vector<std::string> localizedSort(std::vector<std::string> strings)
{
    std::vector<QString> texts;
    texts.reserve(strings.size());
    for (const auto& string : strings)
        texts.push_back(QString::fromStdString(string));
    // Positions are sorted instead of strings, so each text is converted once and the original
    // bytes are returned, not a re-encoded copy. For "b", "a" the positions become 1, 0.
    std::vector<std::size_t> order(strings.size());
    std::iota(order.begin(), order.end(), 0);
    const LocalizedOrder localized;
    std::stable_sort(order.begin(), order.end(),
        [&](std::size_t a, std::size_t b) { return localized.before(texts[a], texts[b]); });
    std::vector<std::string> sorted;
    sorted.reserve(strings.size());
    // Each position occurs exactly once, so no string is read again after it was moved out.
    for (std::size_t index : order)
        sorted.push_back(std::move(strings[index]));
    return sorted;
}

} // namespace toolbelt
