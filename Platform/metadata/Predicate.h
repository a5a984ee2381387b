#pragma once

#include "Platform/metadata/ContentMatcher.h"
#include "Platform/metadata/MetadataItem.h"
#include "Platform/metadata/TextFolding.h"
#include "Platform/metadata/WildcardPattern.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

// Where a predicate reads an item's attributes from. A walk answers lazily (a name costs
// nothing, a size a statx, the text content a read of the file); a found item answers from its
// stored values.
class AttributeSource {
public:
    virtual ~AttributeSource() = default;
    // The attribute's values; nullptr or an empty list when the item has none.
    virtual const std::vector<MetadataValue>* values(AttributeId id, std::string_view name) = 0;
    // Whether the item's text content holds a match; false when the item has no text content.
    virtual bool textContentMatches(const ContentMatcher& matcher) = 0;
};

// Reads the stored attributes of a found item; its text content is the string value of
// kMDItemTextContent when it has one.
class ItemAttributeSource final : public AttributeSource {
public:
    explicit ItemAttributeSource(const MetadataItem& item)
        : item_(item)
    {
    }
    const std::vector<MetadataValue>* values(AttributeId id, std::string_view name) override;
    bool textContentMatches(const ContentMatcher& matcher) override;

private:
    const MetadataItem& item_;
};

enum class ComparisonOperator { equal, notEqual, less, lessOrEqual, greater, greaterOrEqual, like };

// One leaf of a predicate: attribute, operator, literal.
struct Comparison {
    std::string attribute;
    AttributeId attributeId = AttributeId::other;
    ComparisonOperator op = ComparisonOperator::equal;
    FoldOptions options; // from [c], [d], [cd]
    std::variant<std::string, double> literal;

    // Prepared once from the literal, so evaluation per item only folds the item's side.
    std::string foldedLiteral;
    WildcardPattern pattern;
    bool equalityByPattern = false; // a type identifier that stands for a family ("video/*")
    std::shared_ptr<const ContentMatcher> contentMatcher;

    // Answers for one item; an absent attribute matches nothing, whatever the operator.
    bool evaluate(AttributeSource& source) const;
    void prepare();
};

struct PredicateNode {
    enum class Kind { comparison, conjunction, disjunction, negation };
    Kind kind = Kind::comparison;
    Comparison comparison; // for `comparison`
    std::vector<PredicateNode> children; // two or more for `and`/`or`, one for `not`

    bool evaluate(AttributeSource& source) const;
};

// A parsed predicate: a tree of comparisons joined by "&&", "||" and "!". Shared between threads
// read-only.
class Predicate {
public:
    // Parses the predicate text; nothing (and a description in `error`) when the text is not a
    // well-formed predicate of the supported language.
    static std::optional<Predicate> fromFormat(std::string_view text, std::string* error = nullptr);

    explicit Predicate(PredicateNode root, std::string text = {});

    const std::string& text() const { return text_; }
    const PredicateNode& root() const { return *root_; }
    bool evaluate(AttributeSource& source) const { return root_->evaluate(source); }
    bool evaluate(const MetadataItem& item) const;

    // Whether any comparison reads the attribute.
    bool references(AttributeId id) const;

private:
    std::shared_ptr<const PredicateNode> root_;
    std::string text_;
};

} // namespace platform
