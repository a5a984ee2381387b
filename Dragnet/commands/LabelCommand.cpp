#include "Dragnet/commands/LabelCommand.h"

#include "Dragnet/core/FSUtilities.h"
#include "Dragnet/store/SearchResult.h"
#include "Platform/fs/ExtendedAttributes.h"

#include <algorithm>

namespace trawler {

bool LabelCommand::commandImpApply(const SearchResult& to) const
{
    const std::vector<std::string> attributes = FSUtilities::listExtendedAttributes(to.path);
    if (std::find(attributes.begin(), attributes.end(), platform::tagsAttributeName)
        == attributes.end())
        return false;
    const std::optional<std::vector<std::string>> tags = platform::readTagNames(to.path);
    if (!tags || tags->empty())
        return false;
    // Joined with blanks, so a word with a blank in it may span the end of one tag and the
    // start of the next.
    QStringList names;
    for (const std::string& tag : *tags)
        names.append(QString::fromUtf8(tag.data(), qsizetype(tag.size())));
    return !labelName.isEmpty()
        && names.join(u' ').toLower().contains(labelName, Qt::CaseSensitive);
}

std::shared_ptr<CommandImplementation> LabelCommandCreator::create(
    const QString& /*command*/, const std::vector<std::any>& args)
{
    if (args.empty())
        return nullptr;
    const SentenceComponent* word = std::any_cast<SentenceComponent>(&args.front());
    if (!word)
        return nullptr;
    return std::make_shared<LabelCommand>(word->textLowered);
}

} // namespace trawler
