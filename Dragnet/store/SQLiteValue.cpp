/*
 * Gives values and rows their diagnostic text and looks up a row's columns by name. Rows are
 * searched linearly and names compared exactly, so column order is preserved.
 */
#include "Dragnet/store/SQLiteValue.h"

#include <QDebug>
#include <sstream>

namespace trawler {

std::string SQLiteValue::description() const
{
    if (auto value = integer())
        return std::to_string(*value);
    if (auto value = real()) {
        std::ostringstream out;
        out << *value;
        return out.str();
    }
    if (auto value = text())
        return *value;
    if (auto value = data())
        return std::to_string(value->size()) + " bytes";
    QString shown;
    // The four other alternatives are ruled out above, so `object()` is not null here.
    QDebug(&shown).nospace() << *object();
    return shown.toStdString();
}

const SQLiteValue* SQLiteRow::find(std::string_view column) const
{
    for (const auto& entry : columns)
        if (entry.first == column)
            return &entry.second;
    return nullptr;
}

void SQLiteRow::set(std::string column, SQLiteValue value)
{
    // A repeated name overwrites the value in its first position: setting a, b, then a again
    // leaves two columns, a still first.
    for (auto& entry : columns) {
        if (entry.first == column) {
            entry.second = std::move(value);
            return;
        }
    }
    columns.emplace_back(std::move(column), std::move(value));
}

std::string SQLiteRow::description() const
{
    std::string text = "[";
    bool first = true;
    for (const auto& [name, value] : columns) {
        if (!first)
            text += ", ";
        first = false;
        text += name + ": " + value.description();
    }
    return text + "]";
}

} // namespace trawler
