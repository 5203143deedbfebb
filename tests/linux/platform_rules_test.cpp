// The DOS rules the Linux layer applies: wildcard matching, attribute
// masks, which host names are 8.3 names, how a typed name is stored, and
// packed dates.
#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <string>

#include "harness.h"
#include "host.h"

namespace {

using namespace dosrules;

TEST(Wildcards, PatternAndNameAreComparedIn8Plus3Form) {
    struct Case {
        const char* pattern;
        const char* expanded;
    } cases[] = {
        {"*.*", "???????????"},
        {"*", "????????   "},
        {"*.", "????????   "},
        {"*.WK3", "????????WK3"},
        {"*.wk3", "????????WK3"},
        {"*.NOTYPE", "????????NOT"},   // an extension beyond 3 characters is cut
        {"BUDGET.", "BUDGET     "},
        {"?", "?          "},
        {"AB*CD.X*", "AB??????X??"},   // * fills the rest of its part only
        {"budget.wk3", "BUDGET  WK3"},
        {"VeryLongName.Text", "VERYLONGTEX"},
        {".", ".          "},
        {"..", "..         "},
    };
    for (auto& c : cases) EXPECT_EQ(Expand(c.pattern), c.expanded) << c.pattern;
}

TEST(Wildcards, MatchAsDosDoes) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        // *.* matches every name, with or without extension, . and .. too
        {"*.*", "BUDGET.WK3", true},
        {"*.*", "README", true},
        {"*.*", ".", true},
        {"*.*", "..", true},
        // * and *. match names without extension only
        {"*", "README", true},
        {"*", "BUDGET.WK3", false},
        {"*.", "README", true},
        {"*.", "BUDGET.WK3", false},
        {"*", "..", true},
        // extensions, case ignored on both sides
        {"*.WK3", "BUDGET.WK3", true},
        {"*.WK3", "budget.wk3", true},
        {"*.wk3", "BUDGET.WK3", true},
        {"*.WK3", "BUDGET.WK1", false},
        {"*.WK3", "BUDGET", false},
        // an extension beyond 3 characters is cut: *.NOTYPE is *.NOT
        {"*.NOTYPE", "BUDGET.NOT", true},
        {"*.NOTYPE", "BUDGET", false},
        {"*.NOTYPE", "BUDGET.NO", false},
        // a name with a trailing dot: that name without extension
        {"BUDGET.", "BUDGET", true},
        {"BUDGET.", "BUDGET.WK3", false},
        // ? matches one character, the padding blank included
        {"?", "A", true},
        {"?", "AB", false},
        {"?", "A.B", false},
        {"??", "A", true},
        {"BUDGET.WK?", "BUDGET.WK", true},
        {"B?DGET.WK?", "BUDGET.WK3", true},
        {"*.?", "A", true},
        {"*.?", "A.B", true},
        {"*.?", "A.BC", false},
        {"?", ".", true},
        {"?", "..", false},
        {"??", "..", true},
        // * fills its part: what follows it in the same part is ignored
        {"BUD*.WK3", "BUDGET.WK3", true},
        {"BUD*ZZZ.WK3", "BUDGET.WK3", true},
        {"*GET.WK3", "A.WK3", true},
        {"A*.*", "B.TXT", false},
        // names longer than 8.3 are compared as cut
        {"LONGFILENAME.TXT", "LONGFILE.TXT", true},
        {"BUDGET.WK3", "BUDGET.WK3", true},
        {"BUDGET.WK3", "BUDGETS.WK3", false},
    };
    for (auto& c : cases) {
        EXPECT_EQ(Matches(c.pattern, c.name), c.matches) << c.pattern << " against " << c.name;
        // The form a search matches a directory's names in: the pattern
        // made once, each name in capitals with the length of its base.
        Pattern pattern;
        MakePattern(c.pattern, pattern);
        char upper[13];
        uint8_t baseLength = 0;
        std::string name = c.name;
        if (name == "." || name == "..") {
            EXPECT_EQ(Matches(pattern, name.c_str(), (uint8_t)name.size()), c.matches) << c.pattern << " against " << name;
        } else if (CheckName(c.name, upper, &baseLength)) {
            EXPECT_EQ(Matches(pattern, upper, baseLength), c.matches) << c.pattern << " against " << upper;
        }
    }
}

TEST(AttributeMasks, AnEntryIsFoundOnlyWhenEachOfItsHiddenSystemVolumeAndDirectoryBitsIsInTheMask) {
    // Attribute combinations, and for each mask the ones it finds.
    const uint8_t plain = 0, ro = 1, hidden = 2, system = 4, volume = 8, dir = 16, archive = 32;
    const uint8_t attrs[] = {plain,
                             ro,
                             archive,
                             (uint8_t)(ro | archive),
                             hidden,
                             (uint8_t)(hidden | archive),
                             (uint8_t)(hidden | ro),
                             system,
                             (uint8_t)(hidden | system),
                             dir,
                             (uint8_t)(dir | hidden),
                             (uint8_t)(dir | system),
                             volume};
    struct Case {
        uint8_t mask;
        std::vector<uint8_t> found;
    } cases[] = {
        {0, {plain, ro, archive, ro | archive}},
        {32, {plain, ro, archive, ro | archive}},
        {1, {plain, ro, archive, ro | archive}},  // read-only in a mask is ignored
        {16, {plain, ro, archive, ro | archive, dir}},
        {35, {plain, ro, archive, ro | archive, hidden, hidden | archive, hidden | ro}},
        {55,
         {plain, ro, archive, ro | archive, hidden, hidden | archive, hidden | ro, system, hidden | system, dir,
          dir | hidden, dir | system}},
        {63,
         {plain, ro, archive, ro | archive, hidden, hidden | archive, hidden | ro, system, hidden | system, dir,
          dir | hidden, dir | system, volume}},
    };
    for (auto& c : cases) {
        for (uint8_t a : attrs) {
            bool expected = false;
            for (uint8_t f : c.found) expected |= f == a;
            EXPECT_EQ(MaskAdmits(c.mask, a), expected) << "mask " << (int)c.mask << ", attribute " << (int)a;
        }
    }
}

TEST(Names, OnlyValid83HostNamesAreVisible) {
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {
        {"BUDGET.WK3", true},
        {"budget.wk3", true},     // case is ignored
        {"Budget.Wk3", true},
        {"A", true},
        {"ABCDEFGH.ABC", true},
        {"$$$.TMP", true},
        {"~TMP#1.~1~", true},
        {"A-B_C!.{}", true},
        {"caf\xC3\xA9.TXT", true},  // codes above 127 are name characters, as on DOS
        {"ABCDEFGHI", false},     // base too long
        {"A.ABCD", false},        // extension too long
        {"LongFileName.txt", false},
        {".HIDDEN", false},       // begins with a dot
        {".", false},
        {"..", false},
        {"A.", false},            // an empty extension is not a host name DOS shows
        {"A.B.C", false},
        {"", false},
        {"A B", false},
        {" A", false},
        {"A\tB", false},
        {"\x01" "A", false},
        {"A+B", false},
        {"A,B", false},
        {"A;B", false},
        {"A=B", false},
        {"A[1]", false},
        {"A\"B", false},
        {"A|B", false},
        {"A:B", false},
        {"A<B", false},
        {"A>B", false},
        {"A?B", false},
        {"A*B", false},
        {"A\\B", false},
    };
    for (auto& c : cases) EXPECT_EQ(IsValidName(c.name), c.valid) << "\"" << c.name << "\"";
}

TEST(Names, TypedNamesAreUpperCasedAndCutTo83OrRefused) {
    struct Case {
        const char* typed;
        const char* stored;  // "" = refused
    } cases[] = {
        {"budget.wk3", "BUDGET.WK3"},
        {"NAME", "NAME"},
        {"VeryLongName.Text", "VERYLONG.TEX"},
        {"ABCDEFGHIJ.K", "ABCDEFGH.K"},
        {"X.ABCD", "X.ABC"},
        {"A.", "A"},                 // a trailing dot: no extension
        {"A*B", ""},
        {"A?.TXT", ""},
        {"*.*", ""},
        {"A B", ""},
        {".X", ""},
        {"A.B.C", ""},
        {"A+B", ""},
        {"A|B.TXT", ""},
        {"NAME.T<T", ""},
        {"", ""},
    };
    for (auto& c : cases) EXPECT_EQ(NormaliseName(c.typed), c.stored) << "\"" << c.typed << "\"";
}

TEST(Dates, PackedFromLocalTimeAndClampedTo1980Until2107) {
    const uint32_t first = PackedDosTime(1980, 1, 1, 0, 0, 0), last = PackedDosTime(2107, 12, 31, 23, 59, 58);
    EXPECT_EQ(first, 0x00210000u);
    struct Case {
        const char* what;
        int64_t seconds;
        uint32_t packed;
    } cases[] = {
        {"an ordinary date", LocalSeconds(1994, 3, 15, 13, 45, 30), PackedDosTime(1994, 3, 15, 13, 45, 30)},
        {"odd seconds are halved down", LocalSeconds(1994, 3, 15, 13, 45, 31), PackedDosTime(1994, 3, 15, 13, 45, 30)},
        {"a leap day", LocalSeconds(2000, 2, 29, 23, 59, 58), PackedDosTime(2000, 2, 29, 23, 59, 58)},
        {"the first moment", LocalSeconds(1980, 1, 1, 0, 0, 0), first},
        {"the last moment", LocalSeconds(2107, 12, 31, 23, 59, 58), last},
        {"the last second", LocalSeconds(2107, 12, 31, 23, 59, 59), last},
        {"just before 1980", LocalSeconds(1979, 12, 31, 23, 59, 59), first},
        {"1970", LocalSeconds(1970, 1, 1, 12, 0, 0), first},
        {"long before 1970", -5000000000LL, first},
        {"2108", LocalSeconds(2108, 1, 1, 0, 0, 0), last},
        {"2500", LocalSeconds(2500, 6, 1, 12, 0, 0), last},
        {"beyond any calendar", INT64_MAX, last},
        {"before any calendar", INT64_MIN, first},
    };
    for (auto& c : cases) EXPECT_EQ(PackTime(c.seconds), c.packed) << c.what;
}

TEST(Dates, PackedValuesRoundTrip) {
    struct Case {
        int y, mo, d, h, mi, s;
    } cases[] = {{1980, 1, 1, 0, 0, 0},   {1994, 3, 15, 13, 45, 30}, {2000, 2, 29, 23, 59, 58},
                 {2038, 1, 19, 3, 14, 8}, {2107, 12, 31, 23, 59, 58}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.y);
        uint32_t p = PackedDosTime(c.y, c.mo, c.d, c.h, c.mi, c.s);
        EXPECT_EQ(UnpackTime(p), LocalSeconds(c.y, c.mo, c.d, c.h, c.mi, c.s));
        EXPECT_EQ(PackTime(UnpackTime(p)), p);
    }
}

}  // namespace
