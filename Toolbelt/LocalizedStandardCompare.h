#pragma once

#include <QStringView>
#include <string>

namespace toolbelt {

// The order in which a file manager lists names: by the user's locale (the root order when the
// locale is C or POSIX), letter case ignored, accents not, and runs of digits compared by their
// value ("file2" before "file10").
//
// A sort key compares (as bytes, std::string's own order) exactly as the names do, so a list is
// sorted by computing each name's key once instead of collating at every comparison. Keys are
// only comparable while the locale stays the same.
std::string localizedStandardSortKey(QStringView text);
// Below zero, zero or above zero as `a` sorts before, with or after `b`.
int localizedStandardCompare(QStringView a, QStringView b);

} // namespace toolbelt
