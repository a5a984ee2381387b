#pragma once

#include <QByteArray>
#include <QVariant>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace trawler {

// One value that goes into a statement as a bound argument, or comes out of a row. Integers are
// signed 64-bit, texts UTF-8, data raw bytes; an object is any QVariant, stored archived as a blob
// (see `SQLite`), and read back as the object when the blob holds such an archive. A QVariant that
// cannot be archived (or an invalid one) is a value of no known type: binding it fails.
class SQLiteValue {
public:
    SQLiteValue()
        : storage(std::string())
    {
    }
    template <std::signed_integral Integer>
    SQLiteValue(Integer value)
        : storage(static_cast<std::int64_t>(value))
    {
    }
    SQLiteValue(unsigned int value)
        : storage(static_cast<std::int64_t>(value))
    {
    }
    SQLiteValue(double value)
        : storage(value)
    {
    }
    SQLiteValue(std::string value)
        : storage(std::move(value))
    {
    }
    SQLiteValue(std::string_view value)
        : storage(std::string(value))
    {
    }
    SQLiteValue(const char* value)
        : storage(std::string(value ? value : ""))
    {
    }
    SQLiteValue(QByteArray data)
        : storage(std::move(data))
    {
    }
    SQLiteValue(QVariant object)
        : storage(std::move(object))
    {
    }
    // No implicit bool (it is not a column type) and no unsigned 64-bit (it may not fit).
    SQLiteValue(bool) = delete;
    SQLiteValue(unsigned long) = delete;
    SQLiteValue(unsigned long long) = delete;

    bool isInteger() const { return std::holds_alternative<std::int64_t>(storage); }
    bool isDouble() const { return std::holds_alternative<double>(storage); }
    bool isText() const { return std::holds_alternative<std::string>(storage); }
    bool isData() const { return std::holds_alternative<QByteArray>(storage); }
    bool isObject() const { return std::holds_alternative<QVariant>(storage); }

    std::optional<std::int64_t> integer() const
    {
        if (auto value = std::get_if<std::int64_t>(&storage))
            return *value;
        return std::nullopt;
    }
    std::optional<double> real() const
    {
        if (auto value = std::get_if<double>(&storage))
            return *value;
        return std::nullopt;
    }
    const std::string* text() const { return std::get_if<std::string>(&storage); }
    const QByteArray* data() const { return std::get_if<QByteArray>(&storage); }
    const QVariant* object() const { return std::get_if<QVariant>(&storage); }

    // The value as text, for diagnostics.
    std::string description() const;

    bool operator==(const SQLiteValue& other) const = default;

private:
    std::variant<std::int64_t, double, std::string, QByteArray, QVariant> storage;
};

// One result row: column name to value, in statement order. A later column of the same name
// replaces an earlier one.
class SQLiteRow {
public:
    // The value of the column, or null when the row has no such column.
    const SQLiteValue* find(std::string_view column) const;
    void set(std::string column, SQLiteValue value);

    std::size_t size() const { return columns.size(); }
    auto begin() const { return columns.begin(); }
    auto end() const { return columns.end(); }

    // "[name: value, ...]", for diagnostics.
    std::string description() const;

private:
    std::vector<std::pair<std::string, SQLiteValue>> columns;
};

} // namespace trawler
