/*
 * Turns the reports of a running search into output and into figures for one summary line. Each
 * batch is formatted into a single string first and then written and flushed under outputMutex_,
 * which also guards the error messages and the two recorded times. The counters and flags are
 * atomics, so they can be read without that lock. Times count from start_, so markStart belongs
 * before the search begins, and summary gives the final figures once the search has ended or been
 * stopped.
 */
#include "QueryPrinter.h"

#include "Dragnet/core/Utf8.h"
#include "Dragnet/language/QueryContainer.h"

#include <QByteArray>

#include <cstring>
#include <string>
#include <sys/resource.h>

namespace trawlerquery {

// start_ is set here too, so the times have a base even if markStart is never called. The stream
// is borrowed: the printer never closes it.
QueryPrinter::QueryPrinter(Format format, std::function<void()> onFinished, std::FILE* output)
    : format_(format)
    , onFinished_(std::move(onFinished))
    , output_(output)
    , start_(std::chrono::steady_clock::now())
{
}

void QueryPrinter::markStart() { start_ = std::chrono::steady_clock::now(); }

double QueryPrinter::millisecondsSinceStart() const
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
        .count();
}

std::string QueryPrinter::jsonString(const std::string& bytes)
{
    // Once the text is well-formed, it can be escaped byte by byte: every byte of a multi-byte
    // character is 0x80 or above and cannot be mistaken for a quote, backslash or control
    // character.
    const std::string text = trawler::isValidUtf8(bytes) ? bytes : trawler::decodeUtf8Lossy(bytes);
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string QueryPrinter::jsonObject(const trawler::SearchResult& item)
{
    std::string object = "{\"path\":" + jsonString(item.path);
    if (!trawler::isValidUtf8(item.path)) {
        const QByteArray bytes(item.path.data(), qsizetype(item.path.size()));
        object += ",\"pathBytes\":\"" + bytes.toBase64().toStdString() + "\"";
    }
    // isDirectory has three states; an unset value is written as null instead of being passed off
    // as false.
    return object
        + ",\"isDirectory\":" + (item.isDirectory ? (*item.isDirectory ? "true" : "false") : "null")
        + ",\"size\":" + std::to_string(item.size) + ",\"modDate\":" + std::to_string(item.modDate)
        + ",\"creationDate\":" + std::to_string(item.creationDate) + "}";
}

void QueryPrinter::searchManagerIsBeginingSearches(const trawler::QueryContainerPtr&) { }

void QueryPrinter::searchManagerFoundItems(std::vector<trawler::SearchResult> items,
    std::int64_t totalNumberOfResultsReturnedSoFar, const trawler::QueryContainerPtr&)
{
    std::string text;
    for (const trawler::SearchResult& item : items) {
        if (format_ == Format::paths) {
            text += item.path;
            text += '\n';
        } else if (format_ == Format::nullSeparated) {
            text += item.path;
            // This appends one char. The string literal "\0" would append nothing, as it reads as
            // empty.
            text += '\0';
        } else if (format_ == Format::json) {
            text += jsonObject(item) + "\n";
        }
    }
    std::lock_guard lock(outputMutex_);
    if (!firstBatchMs_)
        firstBatchMs_ = millisecondsSinceStart();
    // The caller passes a running total, so it replaces the old value; adding it would count
    // earlier batches twice. It is stored for Format::none as well, where text stays empty.
    items_ = totalNumberOfResultsReturnedSoFar;
    if (!text.empty()) {
        std::fwrite(text.data(), 1, text.size(), output_);
        std::fflush(output_);
    }
}

void QueryPrinter::searchManagerHasFinishedAllSearches(const trawler::QueryContainerPtr&)
{
    {
        // The lock is released before onFinished_ runs, so the callback may call summary, which
        // takes the same non-recursive mutex.
        std::lock_guard lock(outputMutex_);
        finishedMs_ = millisecondsSinceStart();
    }
    finished_ = true;
    if (onFinished_)
        onFinished_();
}

void QueryPrinter::searchErrorOccured(std::int32_t errorNumber, const std::string& onPath)
{
    ++errors_;
    std::lock_guard lock(outputMutex_);
    std::fprintf(stderr, "error: %s (errno %d): %s\n", std::strerror(errorNumber), errorNumber,
        onPath.c_str());
}

void QueryPrinter::searchInvalidQuery()
{
    ++errors_;
    invalid_ = true;
    std::lock_guard lock(outputMutex_);
    std::fprintf(stderr, "error: Invalid Query Text\n");
}

void QueryPrinter::searchManagerItemsNotShown(
    const trawler::ItemsNotShown& counts, const trawler::QueryContainerPtr&)
{
    notShownInSystemFolders_ = counts.inSystemFolders;
    notShownInvisible_ = counts.invisible;
}

std::string QueryPrinter::summary() const
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const std::optional<double>& value) {
        if (!value)
            return std::string("-");
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", *value);
        return std::string(text);
    };
    // The atomics do not need this lock, but the two optional times do.
    std::lock_guard lock(outputMutex_);
    return "summary: items=" + std::to_string(items_.load())
        + " errors=" + std::to_string(errors_.load()) + " not_shown_system="
        + std::to_string(notShownInSystemFolders_.load()) + " not_shown_invisible="
        + std::to_string(notShownInvisible_.load()) + " first_batch_ms=" + ms(firstBatchMs_)
        + " finished_ms=" + ms(finishedMs_) + " peak_rss_kb=" + std::to_string(usage.ru_maxrss);
}

} // namespace trawlerquery
