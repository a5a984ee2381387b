/*
 * Makes a command that rejects no result, so it matters only where other code looks for it.
 */
#include "Dragnet/language/CaseSensitive.h"

namespace trawler {

bool CaseSensitive::commandImpApply(const SearchResult& /*to*/) const { return true; }

std::shared_ptr<CommandImplementation> CaseSensitiveCreator::create(
    const QString& /*command*/, const std::vector<std::any>& /*args*/)
{
    return std::make_shared<CaseSensitive>();
}

} // namespace trawler
