#pragma once

#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace toolbelt {

// One named field of a record, for searches by field name.
template <class Record, class Value> struct NamedField {
    const char* name;
    Value Record::*member;
};
// Spelled out for compilers that do not deduce an aggregate's arguments (clang before 17).
template <class Record, class Value>
NamedField(const char*, Value Record::*) -> NamedField<Record, Value>;

// A record takes part in `findElement` by listing its own named fields, in declaration order:
//   static constexpr auto namedFields() { return std::make_tuple(toolbelt::NamedField{"id",
//   &R::id}); }
template <class Record>
concept HasNamedFields = requires
{
    Record::namedFields();
};

// The first element that has a field named exactly `name` whose type is U and whose value
// equals `value`; a field of that name but another type does not match.
template <HasNamedFields T, class U>
std::optional<T> findElement(std::string_view name, const U& value, const std::vector<T>& array)
{
    for (const T& element : array) {
        const bool matches = std::apply(
            [&](const auto&... field) {
                return ([&] {
                    using FieldType = std::remove_cvref_t<decltype(element.*(field.member))>;
                    if constexpr (std::is_same_v<FieldType, U>)
                        return name == field.name && element.*(field.member) == value;
                    else
                        return false;
                }() || ...);
            },
            T::namedFields());
        if (matches)
            return element;
    }
    return std::nullopt;
}

} // namespace toolbelt
