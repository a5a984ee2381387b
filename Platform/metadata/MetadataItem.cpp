/*
 * Stores an item's attributes by name, reads them back, and condenses the whole item into one
 * 64-bit number. The setters replace whatever the name held, and the lookups lend pointers into
 * the item's own storage instead of copies. The digest walks the same storage and feeds names,
 * counts, value types and contents to one running hash, whose result depends on the order of
 * feeding.
 */
#include "Platform/metadata/MetadataItem.h"

#include <array>
#include <type_traits>
#include <utility>

namespace platform {

AttributeId attributeIdForName(std::string_view name)
{
    // kMDItemLastUsedDate and kMDItemAuthors have constants but no row here, so they resolve to
    // `other` like an unknown name. The array's size is written out: a new row needs the 13 raised
    // too.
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
    // Storing an empty list would make the attribute present without a value; erasing it keeps
    // absence the one way to say that an item lacks it.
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

namespace {
    // FNV-1a, 64 bits.
    struct Digest {
        std::uint64_t value = 14695981039346656037ull;
        void bytes(const void* data, std::size_t size)
        {
            const auto* byte = static_cast<const unsigned char*>(data);
            for (std::size_t i = 0; i < size; ++i) {
                value ^= byte[i];
                value *= 1099511628211ull;
            }
        }
        template <class T> void plain(const T& thing) { bytes(&thing, sizeof thing); }
        void text(std::string_view text)
        {
            // The length goes first to mark where a text ends: without it "ab" then "c" would feed
            // the same bytes as "a" then "bc".
            plain(text.size());
            bytes(text.data(), text.size());
        }
    };
}

std::uint64_t MetadataItem::digest() const
{
    Digest digest;
    // Unknown, not a folder and folder feed 2 different numbers from each other and from 0 for
    // unknown: 0, 1 and 2 in that order.
    digest.plain(isDirectory.has_value() ? (*isDirectory ? 2 : 1) : 0);
    // The map iterates in key order, so the order in which the attributes were set does not change
    // the digest.
    for (const auto& [name, values] : attributes_) {
        digest.text(name);
        digest.plain(values.size());
        for (const MetadataValue& value : values) {
            // The index keeps the types apart: the integer 0 and the double 0.0 consist of the
            // same eight zero bytes.
            digest.plain(value.index());
            std::visit(
                [&](const auto& held) {
                    using Held = std::decay_t<decltype(held)>;
                    if constexpr (std::is_same_v<Held, std::string>)
                        digest.text(held);
                    else if constexpr (std::is_same_v<Held, MetadataDate>)
                        digest.plain(held.secondsSince1970);
                    else
                        digest.plain(held);
                },
                value);
        }
    }
    return digest.value;
}

std::string MetadataItem::path() const
{
    const auto* value = valueForAttribute(kMDItemPath);
    if (const auto* text = value ? std::get_if<std::string>(value) : nullptr)
        return *text;
    return {};
}

} // namespace platform
