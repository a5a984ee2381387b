/*
 * Supplies a stateless command that accepts every search result, so the creator can ignore both
 * its arguments.
 */
#include "Dragnet/language/ShowAllFiles.h"

namespace trawler {

bool ShowAllFiles::commandImpApply(const SearchResult& /*to*/) const { return true; }

std::shared_ptr<CommandImplementation> ShowAllFilesCreator::create(
    const QString& /*command*/, const std::vector<std::any>& /*args*/)
{
    return std::make_shared<ShowAllFiles>();
}

} // namespace trawler
