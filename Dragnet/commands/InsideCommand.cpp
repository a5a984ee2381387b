/*
 * Keeps results by comparing a folder word with their paths, both lower-cased. The creator takes
 * the word and its quoting from the parsed sentence, and the quoting picks one of two tests:
 * equality with a whole path component, or a substring search in the parent path.
 */
#include "Dragnet/commands/InsideCommand.h"

#include "Dragnet/store/SearchResult.h"

#include <string_view>

namespace trawler {

namespace {

    // The path without its last component ("/a/b/c" -> "/a/b", "/a" -> "/", "a" -> ""),
    // trailing slashes ignored.
    std::string_view deletingLastPathComponent(std::string_view path)
    {
        // Stops at one character, so "/" stays whole and gives "/" again, while "/a/b/" gives
        // "/a".
        while (path.size() > 1 && path.back() == '/')
            path.remove_suffix(1);
        const size_t slash = path.rfind('/');
        if (slash == std::string_view::npos)
            return {};
        if (slash == 0)
            return path.substr(0, 1);
        return path.substr(0, slash);
    }

} // namespace

bool InsideCommand::commandImpApply(const SearchResult& to) const
{
    // The empty word is found nowhere, as in a plain string search.
    if (insidePath.isEmpty())
        return false;
    if (completePathComponent) {
        const QStringList components = QString::fromUtf8(to.path.data(), qsizetype(to.path.size()))
                                           .toLower()
                                           .split(u'/', Qt::SkipEmptyParts);
        // Compares whole components, so a quoted word that itself contains "/" matches nothing.
        return components.contains(insidePath);
    }
    // The item's own name is cut off first: for "/work/Projects/a.txt" the text searched is
    // "/work/Projects", so "proj" matches and "a.txt" does not.
    const std::string_view folder = deletingLastPathComponent(to.path);
    return QString::fromUtf8(folder.data(), qsizetype(folder.size()))
        .toLower()
        .contains(insidePath, Qt::CaseSensitive);
}

std::shared_ptr<CommandImplementation> InsideCommandCreator::create(
    const QString& /*command*/, const std::vector<std::any>& args)
{
    if (args.empty())
        return nullptr;
    // The pointer form of any_cast gives null for a value of another type, where the reference
    // form would throw.
    const SentenceComponent* word = std::any_cast<SentenceComponent>(&args.front());
    if (!word)
        return nullptr;
    return std::make_shared<InsideCommand>(word->textLowered, word->wasInQuotes);
}

} // namespace trawler
