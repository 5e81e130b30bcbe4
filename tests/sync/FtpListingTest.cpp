/*
 * Checks of FtpListing that need neither a server nor a file. Raw bytes of a Unix-style listing go
 * through parseUnix, and the parallel lists of names, sizes and attributes are compared with the
 * expected ones. A further test queries one parsed listing for folders, names and numeric sizes.
 * The last table gives names straight to isPlainName, with no listing involved.
 */
#include "sync/FtpListing.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::Literals::StringLiterals;

namespace {

struct ListingCase
{
    const char *name;
    // Kept as bytes, since the parser itself decodes the names: c1 e0 e7 e0 has to come out as
    // "База".
    QByteArray input;
    QStringList names;
    QStringList sizes;
    QStringList attributes;
};

// gtest finds this overload through the argument's namespace and prints the row's name in a
// failure, in place of a dump of the struct.
void PrintTo(const ListingCase &c, std::ostream *out)
{
    *out << c.name;
}

class FtpListingTable : public ::testing::TestWithParam<ListingCase>
{
};

TEST_P(FtpListingTable, ParsesTheUnixLongFormat)
{
    const ListingCase &c = GetParam();
    const FtpListing listing = FtpListing::parseUnix(c.input);
    EXPECT_EQ(listing.names, c.names);
    EXPECT_EQ(listing.sizes, c.sizes);
    EXPECT_EQ(listing.attributes, c.attributes);
    EXPECT_EQ(listing.count(), c.names.size());
}

// The size is the fourth field before the last. The eight fields of the "short.txt" line put it at
// field 4, "812"; the eleven of the "my old base.txt" line put it at field 7, the day "05", and a
// link's three words shift it likewise. A line of fewer than eight fields makes no entry, which
// also drops "total 12". Row names become test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Listings, FtpListingTable,
    ::testing::Values(ListingCase { "server_folder",
                          "total 12\r\n"
                          "drwxr-xr-x   2 ftp      ftp          4096 Jan 05 12:00 BD\r\n"
                          "-rw-r--r--   1 ftp      ftp            40 Jan 05 12:00 Mask.txt\r\n"
                          "-rw-r--r--   1 ftp      ftp         12345 Jan 05  2001 GXusers.lst\r\n",
                          { u"BD"_s, u"Mask.txt"_s, u"GXusers.lst"_s }, { u"4096"_s, u"40"_s, u"12345"_s },
                          { u"drwxr-xr-x"_s, u"-rw-r--r--"_s, u"-rw-r--r--"_s } },
        ListingCase { "cp1251_name", "-rw-r--r-- 1 u g 1000 Jan 05 2001 \xc1\xe0\xe7\xe0.txt\r\n", { u"База.txt"_s },
            { u"1000"_s }, { u"-rw-r--r--"_s } },
        // The size is counted back from the name's last word, as the name is.
        ListingCase { "name_with_blanks_keeps_its_last_word", "-rw-r--r-- 1 u g 7 Jan 05 12:00 my old base.txt\r\n",
            { u"base.txt"_s }, { u"05"_s }, { u"-rw-r--r--"_s } },
        ListingCase { "eight_fields", "-rw-r--r-- 1 owner 812 Jan 05 12:00 short.txt\r\n", { u"short.txt"_s },
            { u"812"_s }, { u"-rw-r--r--"_s } },
        ListingCase { "runs_of_blanks_and_tabs", "  -rw-r--r--\t1   u  g\t\t 9 Feb  1  2020   a.txt  \r\n",
            { u"a.txt"_s }, { u"9"_s }, { u"-rw-r--r--"_s } },
        ListingCase { "dot_entries_are_listed",
            "drwxr-xr-x 2 u g 0 Jan 05 12:00 .\ndrwxr-xr-x 2 u g 0 Jan 05 12:00 ..\n", { u"."_s, u".."_s },
            { u"0"_s, u"0"_s }, { u"drwxr-xr-x"_s, u"drwxr-xr-x"_s } },
        ListingCase { "size_that_is_no_number", "-rw-r--r-- 1 u g big Jan 05 12:00 odd.txt\r\n", { u"odd.txt"_s },
            { u"big"_s }, { u"-rw-r--r--"_s } },
        ListingCase { "seven_fields_give_no_entry", "-rw-r--r-- u g 5 Jan 05 12:00\r\n", {}, {}, {} },
        ListingCase { "garbage_and_empty_lines", "Welcome!\r\n\r\n\r\n   \r\n\x01\x02\x03\r\n", {}, {}, {} },
        ListingCase { "lone_cr_and_lf_line_ends",
            "-rw-r--r-- 1 u g 1 Jan 05 12:00 a\r-rw-r--r-- 1 u g 2 Jan 05 12:00 b\n"
            "-rw-r--r-- 1 u g 3 Jan 05 12:00 c",
            { u"a"_s, u"b"_s, u"c"_s }, { u"1"_s, u"2"_s, u"3"_s },
            { u"-rw-r--r--"_s, u"-rw-r--r--"_s, u"-rw-r--r--"_s } },
        ListingCase { "symbolic_link_gives_its_target", "lrwxrwxrwx 1 u g 11 Jan 05 12:00 latest -> Grumbex.exe\r\n",
            { u"Grumbex.exe"_s }, { u"05"_s }, { u"lrwxrwxrwx"_s } },
        ListingCase { "empty", "", {}, {}, {} }),
    [](const auto &row) { return std::string(row.param.name); });

TEST(FtpListing, FoldersLookupAndSizes)
{
    const FtpListing listing = FtpListing::parseUnix("drwxr-xr-x 2 u g 4096 Jan 05 12:00 BD\r\n"
                                                     "-rw-r--r-- 1 u g 40 Jan 05 12:00 Mask.txt\r\n"
                                                     "-rw-r--r-- 1 u g 12x Jan 05 12:00 \xc1\xe0\xe7\xe0.txt\r\n"
                                                     "-rw-r--r-- 1 u g 4294967296 Jan 05 12:00 huge.bin\r\n");
    ASSERT_EQ(listing.count(), 4);
    EXPECT_TRUE(listing.isFolder(0));
    EXPECT_FALSE(listing.isFolder(1));
    // Lookup ignores case, in Cyrillic as well, but matches the whole name: "Mask" does not find
    // "Mask.txt".
    EXPECT_EQ(listing.indexOf(u"mask.TXT"_s), 1);
    EXPECT_EQ(listing.indexOf(u"bd"_s), 0);
    EXPECT_EQ(listing.indexOf(u"БАЗА.txt"_s), 2);
    EXPECT_EQ(listing.indexOf(u"Mask"_s), -1);
    EXPECT_EQ(listing.sizeValue(1), 40);
    // "12x" is not read as 12, and 4294967296 is 2^32, one more than 32 unsigned bits can hold.
    // Both files stay in the listing and only lack a numeric value.
    EXPECT_EQ(listing.sizeValue(2), std::nullopt);
    EXPECT_EQ(listing.sizeValue(3), std::nullopt);
}

struct NameCase
{
    QString name;
    bool plain;
};

void PrintTo(const NameCase &c, std::ostream *out)
{
    *out << '"' << c.name.toStdString() << '"';
}

class PlainNameTable : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(PlainNameTable, OnlyPlainNamesMakeLocalPaths)
{
    EXPECT_EQ(FtpListing::isPlainName(GetParam().name), GetParam().plain);
}

// The colon rows differ in their first character: behind a Latin letter, as in "c:autoexec.bat",
// the name is refused, while "1:txt" and "Я:txt" pass. Two dots are refused as the whole name but
// not inside "a..b". QString(QChar(0)) is a string of length one, so it tests the NUL character
// and not the empty name again.
INSTANTIATE_TEST_SUITE_P(Names, PlainNameTable,
    ::testing::Values(NameCase { u"Mask.txt"_s, true }, NameCase { u"База.txt"_s, true },
        NameCase { u".hidden"_s, true }, NameCase { u"a..b"_s, true }, NameCase { u"Я:txt"_s, true },
        NameCase { u"1:txt"_s, true }, NameCase { QString(), false }, NameCase { u"."_s, false },
        NameCase { u".."_s, false }, NameCase { u"../Mask.txt"_s, false }, NameCase { u"BD/x.txt"_s, false },
        NameCase { u"..\\Grumbex.exe"_s, false }, NameCase { u"/etc"_s, false }, NameCase { u"C:"_s, false },
        NameCase { u"c:autoexec.bat"_s, false }, NameCase { u"a\rb"_s, false }, NameCase { u"a\nb"_s, false },
        NameCase { QString(QChar(0)), false }));

} // namespace
