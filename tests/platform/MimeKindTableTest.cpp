#include "Platform/metadata/MimeKindTable.h"
#include "Platform/metadata/MimeTypeCache.h"
#include "TempTree.h"

#include <QMimeDatabase>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

using platform::MimeKindLookup;
using platform::MimeKindTable;

namespace {

// The database's own answer for the first bytes of a file.
std::string databaseTypeForData(const std::string& head)
{
    static const QMimeDatabase database;
    return database.mimeTypeForData(QByteArray::fromRawData(head.data(), qsizetype(head.size())))
        .name()
        .toStdString();
}

// The database's own answer for a name, asked as the walk asked before it had a table: by the
// lower-cased suffix from the first dot, else by the whole name.
std::string databaseTypeForName(const std::string& name)
{
    static const QMimeDatabase database;
    const std::size_t dot = name.find('.', name.starts_with('.') ? 1 : 0);
    QString probe = QString::fromStdString(name);
    if (dot != std::string::npos && dot + 1 < name.size())
        probe = QStringLiteral("x.") + QString::fromStdString(name.substr(dot + 1)).toLower();
    const QList<QMimeType> types = database.mimeTypesForFileName(probe);
    return types.isEmpty() ? std::string() : types.front().name().toStdString();
}

std::string nameOf(const std::shared_ptr<const platform::MimeInfo>& info)
{
    return info ? info->name : std::string();
}

// The first bytes of a file as the walk reads them: one read of at most 4 KiB.
std::optional<std::string> headOf(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::string head(4096, '\0');
    const ssize_t got = ::read(fd, head.data(), head.size());
    ::close(fd);
    if (got < 0)
        return std::nullopt;
    head.resize(static_cast<std::size_t>(got));
    return head;
}

TEST(MimeKindTable, ReadsTheInstalledDatabase)
{
    const auto table = MimeKindTable::load();
    ASSERT_TRUE(table->hasMagic()) << "the machine's database has a single binary cache";
    EXPECT_FALSE(table->nameMayHaveGlob("0f3a9c2b71e4"));
    EXPECT_FALSE(table->nameMayHaveGlob("notes"));
    for (const char* name : { "Makefile", "README", "readme-first", "core", "ChangeLog", "file~" })
        EXPECT_TRUE(table->nameMayHaveGlob(name)) << name;
}

// Bytes that lead the database down each of its paths: empty, magic at the start, at an offset,
// within a range, under a mask, nested rules, and text or binary where no magic matches.
TEST(MimeKindTable, TypesOfBytesAreTheDatabases)
{
    const std::string tar = std::string(257, 'a') + "ustar" + std::string(300, '\0');
    const std::string noMagic = "plain words and no magic at all\n";
    const std::vector<std::string> heads {
        std::string(),
        noMagic,
        std::string("\xEF\xBB\xBFtext with a byte-order mark\n"),
        std::string("\xFF\xFE") + std::string("t\0e\0x\0t\0", 8),
        std::string("\xFE\xFF") + std::string("\0t\0e\0x\0t", 8),
        std::string(127, 'x') + '\x01',
        std::string(128, 'x') + '\x01',
        std::string("tab\tand\r\nreturns\n"),
        std::string("\x7F"
                    "ELF\x02\x01\x01",
            7)
            + std::string(64, '\0'),
        std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16),
        std::string("%PDF-1.7\n"),
        std::string("\x1F\x8B\x08\0\0\0\0\0", 8),
        std::string("PK\x03\x04", 4) + std::string(40, '\0'),
        std::string("#!/bin/sh\necho hello\n"),
        std::string("#!/usr/bin/env python3\nprint('x')\n"),
        std::string("<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n"),
        std::string("<!DOCTYPE html>\n<html><body>x</body></html>\n"),
        std::string("{\\rtf1\\ansi hello}"),
        std::string("GIF89a") + std::string(20, '\0'),
        std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11),
        tar,
        std::string("From someone@example.com Mon Jan  1 00:00:00 2024\n"),
        std::string("\0\0\0\0binary zeros", 16),
    };
    const auto table = MimeKindTable::load();
    ASSERT_TRUE(table->hasMagic());
    MimeKindLookup lookup(table);
    for (const std::string& head : heads) {
        SCOPED_TRACE(::testing::PrintToString(head.substr(0, 40)));
        EXPECT_EQ(nameOf(lookup.forData(head)), databaseTypeForData(head));
    }
}

// Every file below /usr/share, by its first bytes and by its name, as the database types it.
TEST(MimeKindTable, TypesOfTheSystemsFilesAreTheDatabases)
{
    const std::filesystem::path root = "/usr/share";
    std::error_code error;
    if (!std::filesystem::is_directory(root, error))
        GTEST_SKIP() << "no /usr/share";
    MimeKindLookup lookup(MimeKindTable::load());
    std::size_t compared = 0, differing = 0;
    std::set<std::string> typesSeen;
    auto entry = std::filesystem::recursive_directory_iterator(
        root, std::filesystem::directory_options::skip_permission_denied, error);
    for (; !error && entry != std::filesystem::recursive_directory_iterator();
         entry.increment(error)) {
        if (!entry->is_regular_file(error) || entry->is_symlink(error))
            continue;
        const std::string name = entry->path().filename().string();
        const auto head = headOf(entry->path());
        if (!head)
            continue;
        ++compared;
        const std::string byData = nameOf(lookup.forData(*head));
        const std::string byName = nameOf(lookup.forFileName(name));
        const std::string expectedByData = databaseTypeForData(*head);
        const std::string expectedByName = databaseTypeForName(name);
        typesSeen.insert(byData);
        if ((byData != expectedByData || byName != expectedByName) && ++differing <= 20)
            ADD_FAILURE() << entry->path() << ": " << byData << " / " << byName
                          << " where the database says " << expectedByData << " / "
                          << expectedByName;
    }
    EXPECT_EQ(differing, 0u) << "of " << compared;
    EXPECT_GT(compared, 1000u);
    EXPECT_GT(typesSeen.size(), 10u) << "the files show few of the database's paths";
    std::printf("%zu files, %zu types by their bytes\n", compared, typesSeen.size());
}

// Without a binary cache of its own the table does not answer for bytes: the database does.
TEST(MimeKindTable, WithoutACacheTheDatabaseAnswers)
{
    testsupport::TempTree tree({ "mime/", "mime/globs2=50:text/x-makefile:makefile\n" });
    const auto table = MimeKindTable::load({ tree.path("mime") });
    EXPECT_FALSE(table->hasMagic());
    EXPECT_FALSE(table->typeForData("%PDF-1.7\n"));
    MimeKindLookup lookup(table);
    EXPECT_EQ(nameOf(lookup.forData("%PDF-1.7\n")), databaseTypeForData("%PDF-1.7\n"));

    // Two databases are weighed against each other by the database alone.
    testsupport::TempTree second({ "mime/", "mime/packages/" });
    std::error_code error;
    std::filesystem::copy_file("/usr/share/mime/mime.cache", tree.path("mime/mime.cache"), error);
    ASSERT_FALSE(error) << error.message();
    EXPECT_FALSE(MimeKindTable::load({ tree.path("mime"), second.path("mime") })->hasMagic());
    EXPECT_TRUE(MimeKindTable::load({ tree.path("mime") })->hasMagic());
}

} // namespace

namespace {

// The table is read once and kept while the database stays as it was.
TEST(MimeKindTable, TheCurrentTableIsReadAgainOnlyWhenTheDatabaseChanged)
{
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    testsupport::TempTree home({ "data/" });
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(home.path("data")));
    const auto first = MimeKindTable::current();
    EXPECT_EQ(MimeKindTable::current(), first);
    EXPECT_TRUE(first->hasMagic());

    // A user's own types installed: another database beside the system's.
    home.add("data/mime/");
    home.add("data/mime/packages/");
    home.add("data/mime/globs2=50:text/x-mine:*.mine\n");
    const auto second = MimeKindTable::current();
    EXPECT_NE(second, first);
    EXPECT_FALSE(second->hasMagic());
    EXPECT_EQ(MimeKindTable::current(), second);
    if (saved.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", saved);
}

} // namespace
