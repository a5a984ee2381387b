// The order of names in the result lists.
#include "Toolbelt/LocalizedStandardCompare.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Sorts by freshly made keys. The sort is stable, so names with equal keys, such as "ete" and
// "Ete", keep the order they came in.
QStringList sortedByKeys(QStringList names)
{
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return toolbelt::localizedStandardSortKey(a) < toolbelt::localizedStandardSortKey(b);
    });
    return names;
}

} // namespace

TEST(LocalizedStandardCompare, NumbersByValueLetterCaseIgnoredAccentsNot)
{
    // The C locale has to give the same order as US English, so both run through the same
    // expectations.
    for (QLocale locale : { QLocale(QLocale::English, QLocale::UnitedStates), QLocale::c() }) {
        QLocale::setDefault(locale);
        EXPECT_EQ(
            sortedByKeys({ "file10", "File2", "file1", "b", "A", "\u00e9t\u00e9", "ete", "Ete" }),
            QStringList({ "A", "b", "ete", "Ete", "\u00e9t\u00e9", "file1", "File2", "file10" }))
            << locale.name().toStdString();
        EXPECT_EQ(toolbelt::localizedStandardCompare(u"Report", u"report"), 0);
        EXPECT_LT(toolbelt::localizedStandardCompare(u"x9", u"x10"), 0);
        EXPECT_GT(toolbelt::localizedStandardCompare(u"\u00e9", u"e"), 0);
        // An empty name sorts before any letter.
        EXPECT_LT(
            toolbelt::localizedStandardSortKey(u""), toolbelt::localizedStandardSortKey(u"a"));
    }
    // The default locale is shared by the whole process, so it is put back for the tests that
    // follow.
    QLocale::setDefault(QLocale::c());
}

TEST(LocalizedStandardCompare, KeysFollowTheLocale)
{
    // Swedish puts "ö" after "z"; German sorts it with "o".
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    // Both keys are made under the same default locale. Sort keys from different locales are not
    // comparable, so a stored key goes stale when the default changes.
    EXPECT_GT(toolbelt::localizedStandardSortKey(u"\u00f6l"),
        toolbelt::localizedStandardSortKey(u"zebra"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_LT(toolbelt::localizedStandardSortKey(u"\u00f6l"),
        toolbelt::localizedStandardSortKey(u"zebra"));
    QLocale::setDefault(QLocale::c());
}
