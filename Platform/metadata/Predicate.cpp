/*
 * Prepares comparisons and evaluates predicate trees against an item's attributes.
 * `Comparison::prepare` turns a string literal into its folded text, wildcard pattern or content
 * matcher once; `evaluate` then folds just the item's values and compares.
 * `PredicateNode::evaluate` walks the tree and stops as soon as the result is settled, so later
 * children may never ask the `AttributeSource` for their values. `prepare` has to run before
 * `evaluate` for string literals, which the parser sees to for trees made by
 * `Predicate::fromFormat`.
 */
#include "Platform/metadata/Predicate.h"

#include "Platform/dispatch/Clock.h"
#include "Platform/metadata/PredicateParser.h"

#include <array>
#include <utility>

namespace platform {

namespace {

    // The type identifiers that predicates name, as the MIME types (or MIME globs) the desktop
    // uses for them.
    std::optional<std::string_view> mimeForTypeIdentifier(std::string_view identifier)
    {
        // Identifiers are matched exactly, case included; one that is not listed gives nothing,
        // and the literal is then compared as written.
        static const std::array<std::pair<std::string_view, std::string_view>, 10> table { {
            { "com.apple.application-bundle", "application/x-desktop" },
            { "com.apple.application", "application/x-desktop" },
            { "public.html", "text/html" },
            { "public.movie", "video/*" },
            { "public.audio", "audio/*" },
            { "com.adobe.pdf", "application/pdf" },
            { "public.image", "image/*" },
            { "public.text", "text/plain" },
            { "public.plain-text", "text/plain" },
            { "public.folder", "inode/directory" },
        } };
        for (const auto& [uti, mime] : table) {
            if (uti == identifier)
                return mime;
        }
        return std::nullopt;
    }

    // `like` has no order and gives false here; `Comparison::evaluate` handles it with the pattern
    // before coming this far.
    template <typename T> bool ordered(ComparisonOperator op, const T& left, const T& right)
    {
        switch (op) {
        case ComparisonOperator::equal:
            return left == right;
        case ComparisonOperator::notEqual:
            return left != right;
        case ComparisonOperator::less:
            return left < right;
        case ComparisonOperator::lessOrEqual:
            return left <= right;
        case ComparisonOperator::greater:
            return left > right;
        case ComparisonOperator::greaterOrEqual:
            return left >= right;
        case ComparisonOperator::like:
            return false;
        }
        return false;
    }

} // namespace

// Stored values are found by name alone, so the identifier is not used.
const std::vector<MetadataValue>* ItemAttributeSource::values(AttributeId, std::string_view name)
{
    return item_.valuesForAttribute(name);
}

bool ItemAttributeSource::textContentMatches(const ContentMatcher& matcher)
{
    const auto* value = item_.valueForAttribute(kMDItemTextContent);
    const auto* text = value ? std::get_if<std::string>(value) : nullptr;
    return text && matcher.matchesText(*text);
}

// Needs the attribute, operator, options and literal in place, as all of them shape what is
// derived. A number needs no preparation and returns at once.
void Comparison::prepare()
{
    const auto* text = std::get_if<std::string>(&literal);
    if (!text)
        return;
    std::string wanted = *text;
    equalityByPattern = false;
    if (attributeId == AttributeId::contentType || attributeId == AttributeId::contentTypeTree) {
        if (const auto mime = mimeForTypeIdentifier(wanted)) {
            wanted = std::string(*mime);
            equalityByPattern = wanted.find('*') != std::string::npos;
        }
    }
    // Folded with the same options as the item's side in `evaluate`; folding the two differently
    // would make equal texts differ.
    foldedLiteral = TextFolding::fold(wanted, options);
    if (op == ComparisonOperator::like || equalityByPattern)
        pattern = WildcardPattern(foldedLiteral);
    // The matcher gets the literal as written, not the folded copy, together with the options.
    if (attributeId == AttributeId::textContent)
        contentMatcher
            = std::make_shared<ContentMatcher>(*text, options, op == ComparisonOperator::like);
}

// One matching value is enough, and this holds for `notEqual` too: with the values "a" and "b",
// `!= "a"` is true because of "b".
bool Comparison::evaluate(AttributeSource& source) const
{
    if (attributeId == AttributeId::textContent) {
        // Text content is searched, not compared: "==" and "like" ask whether the text holds
        // the literal; the other operators have no meaning for it.
        if (!contentMatcher || (op != ComparisonOperator::equal && op != ComparisonOperator::like))
            return false;
        return source.textContentMatches(*contentMatcher);
    }
    const auto* all = source.values(attributeId, attribute);
    if (!all)
        return false;
    // Kept per thread so its storage is reused from value to value. `subject` may point into it
    // and is valid only until the next value is folded.
    thread_local std::string folded;
    for (const MetadataValue& value : *all) {
        if (std::holds_alternative<std::string>(literal)) {
            const auto* have = std::get_if<std::string>(&value);
            // A value of another kind than the literal is passed over, not counted as unequal, so
            // `!=` with a string never matches a number.
            if (!have)
                continue;
            std::string_view subject = *have;
            if (options.any()) {
                folded.clear();
                TextFolding::foldAppend(*have, options, folded);
                subject = folded;
            }
            bool matched;
            if (op == ComparisonOperator::like)
                matched = pattern.matches(subject);
            else if (equalityByPattern
                && (op == ComparisonOperator::equal || op == ComparisonOperator::notEqual))
                matched = pattern.matches(subject) == (op == ComparisonOperator::equal);
            else
                matched = ordered(op, subject, std::string_view(foldedLiteral));
            if (matched)
                return true;
        } else {
            // Integers, reals and dates are all compared as doubles, so integers beyond 2^53 may
            // be rounded. Date literals count seconds from 2001: a date 60 seconds after that
            // start compares as 60.
            const double number = std::get<double>(literal);
            double have;
            if (const auto* integer = std::get_if<std::int64_t>(&value))
                have = static_cast<double>(*integer);
            else if (const auto* real = std::get_if<double>(&value))
                have = *real;
            else if (const auto* date = std::get_if<MetadataDate>(&value))
                have = date->secondsSince1970 - secondsFrom1970To2001;
            else
                continue;
            if (ordered(op, have, number))
                return true;
        }
    }
    return false;
}

// With no children a conjunction is true, while a disjunction and a negation are false.
bool PredicateNode::evaluate(AttributeSource& source) const
{
    switch (kind) {
    case Kind::comparison:
        return comparison.evaluate(source);
    case Kind::conjunction:
        for (const auto& child : children) {
            if (!child.evaluate(source))
                return false;
        }
        return true;
    case Kind::disjunction:
        for (const auto& child : children) {
            if (child.evaluate(source))
                return true;
        }
        return false;
    case Kind::negation:
        // Negation also turns the false of an absent attribute into true: for an item without a
        // size, `size <= 5` is false but `!(size > 5)` is true.
        return !children.empty() && !children.front().evaluate(source);
    }
    return false;
}

std::optional<Predicate> Predicate::fromFormat(std::string_view text, std::string* error)
{
    auto root = PredicateParser(text).parse(error);
    if (!root)
        return std::nullopt;
    return Predicate(std::move(*root), std::string(text));
}

// Takes the nodes as they are and does not call `prepare`, so a tree built by hand must have its
// comparisons prepared already. Copies of a predicate share the one constant tree.
Predicate::Predicate(PredicateNode root, std::string text)
    : root_(std::make_shared<const PredicateNode>(std::move(root)))
    , text_(std::move(text))
{
}

bool Predicate::evaluate(const MetadataItem& item) const
{
    ItemAttributeSource source(item);
    return evaluate(source);
}

namespace {
    // Looks through the whole tree regardless of operators, so an attribute under a negation
    // counts as well. Only leaves carry a meaningful `attributeId`, hence the check of `kind`
    // first.
    bool nodeReferences(const PredicateNode& node, AttributeId id)
    {
        if (node.kind == PredicateNode::Kind::comparison)
            return node.comparison.attributeId == id;
        for (const auto& child : node.children) {
            if (nodeReferences(child, id))
                return true;
        }
        return false;
    }
}

bool Predicate::references(AttributeId id) const { return nodeReferences(*root_, id); }

} // namespace platform
