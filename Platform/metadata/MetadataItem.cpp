#include "Platform/metadata/MetadataItem.h"

#include <array>
#include <utility>

namespace platform {

AttributeId attributeIdForName(std::string_view name)
{
    static const std::array<std::pair<std::string_view, AttributeId>, 13> known { {
        { kMDItemPath, AttributeId::path },
        { kMDItemFSName, AttributeId::fsName },
        { kMDItemDisplayName, AttributeId::displayName },
        { kMDItemFSSize, AttributeId::fsSize },
        { kMDItemFSCreationDate, AttributeId::fsCreationDate },
        { kMDItemFSContentChangeDate, AttributeId::fsContentChangeDate },
        { kMDItemContentCreationDate, AttributeId::contentCreationDate },
        { kMDItemContentModificationDate, AttributeId::contentModificationDate },
        { kMDItemContentType, AttributeId::contentType },
        { kMDItemContentTypeTree, AttributeId::contentTypeTree },
        { kMDItemKind, AttributeId::kind },
        { kMDItemTextContent, AttributeId::textContent },
        { kMDItemAppStoreCategoryType, AttributeId::appStoreCategoryType },
    } };
    for (const auto& [key, id] : known) {
        if (key == name)
            return id;
    }
    return AttributeId::other;
}

void MetadataItem::setValue(std::string attribute, MetadataValue value)
{
    attributes_[std::move(attribute)] = { std::move(value) };
}

void MetadataItem::setValues(std::string attribute, std::vector<MetadataValue> values)
{
    if (values.empty())
        attributes_.erase(attribute);
    else
        attributes_[std::move(attribute)] = std::move(values);
}

const MetadataValue* MetadataItem::valueForAttribute(std::string_view attribute) const
{
    const auto* all = valuesForAttribute(attribute);
    return all && !all->empty() ? &all->front() : nullptr;
}

const std::vector<MetadataValue>* MetadataItem::valuesForAttribute(std::string_view attribute) const
{
    const auto found = attributes_.find(attribute);
    return found == attributes_.end() ? nullptr : &found->second;
}

std::string MetadataItem::path() const
{
    const auto* value = valueForAttribute(kMDItemPath);
    if (const auto* text = value ? std::get_if<std::string>(value) : nullptr)
        return *text;
    return {};
}

} // namespace platform
