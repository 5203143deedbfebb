// The fixed 255-character string: cutting on append, padding, numbers,
// comparison.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "harness.h"
#include "str.h"

namespace {

// The text is always zero-terminated right after its last character.
void ExpectWellFormed(const Str& s) {
    // strlen stops at the first zero byte, so equality proves two things: a terminator at length()
    // and no zero before it. A string holding zero bytes fails here: "AB\0C" has length 4, but
    // strlen gives 2.
    EXPECT_EQ(strlen(s.c_str()), (size_t)s.length());
    EXPECT_LE(s.length(), 255);
}

TEST(Str, EveryAppendCutsAt255AndStaysTerminated) {
    // One character still fits after a254 and none after x255, so adding "BCD" to a254 may keep
    // only the B.
    const std::string a254(254, 'a'), x255(255, 'x');
    struct Case {
        const char* what;
        std::string start;
        // The operation takes the string by reference, because the loop checks the same object
        // after the call.
        std::function<void(Str&)> op;
        std::string expected;
    };
    // A number is cut like any other text: after 253 characters there is room for 2, so -12345
    // leaves "-1". Adding a text to itself reads a source that grows meanwhile: 200 + 200
    // characters must end as 255, all taken from the original.
    const Case cases[] = {
        {"set a long text", "", [](Str& s) { s.set(std::string(300, 'x').c_str()); }, x255},
        {"add a C string past the end", a254, [](Str& s) { s.add("BCD"); }, a254 + "B"},
        {"add at most n characters", "AB", [](Str& s) { s.add("CDEFG", 3); }, "ABCDE"},
        {"add n characters of a shorter text", "AB", [](Str& s) { s.add("C", 200); }, "ABC"},
        {"add n characters past the end", a254, [](Str& s) { s.add("BCD", 3); }, a254 + "B"},
        {"add a character to a full text", x255, [](Str& s) { s.add('y'); }, x255},
        {"add a Str past the end", a254, [](Str& s) { s.add(ToStr("BCD")); }, a254 + "B"},
        {"add the text to itself", std::string(200, 'q'), [](Str& s) { s.add(s); }, std::string(255, 'q')},
        {"add a number to an almost full text", std::string(253, 'a'), [](Str& s) { s.addNum(-12345); },
         std::string(253, 'a') + "-1"},
        {"add an unsigned number to a full text", x255, [](Str& s) { s.addUnsigned(7); }, x255},
        {"set from another Str", "old", [](Str& s) { s.set(ToStr("NEW")); }, "NEW"},
        {"set from itself", "SAME", [](Str& s) { s.set(s); }, "SAME"},
    };
    for (const Case& c : cases) {
        // The rows share the same checks, so this trace is what names the failing row in the
        // output.
        SCOPED_TRACE(c.what);
        Str s = ToStr(c.start);
        c.op(s);
        EXPECT_EQ(ToText(s), c.expected);
        ExpectWellFormed(s);
    }
}

TEST(Str, NumbersInDecimalWithoutBlanks) {
    // INT32_MIN has no positive counterpart in 32 bits. Negating it as an int32_t overflows, so
    // its digits have to come from the unsigned magnitude 2147483648.
    struct Case {
        int32_t v;
        const char* text;
    } signedCases[] = {{0, "0"}, {7, "7"}, {-7, "-7"}, {2147483647, "2147483647"}, {INT32_MIN, "-2147483648"}};
    for (auto& c : signedCases) {
        Str s;
        // The string is declared without a value, so clear() comes first and the number starts an
        // empty text whatever the declaration leaves in it.
        s.clear().addNum(c.v);
        EXPECT_EQ(ToText(s), c.text);
    }
    Str s;
    // Taken as signed, these 32 bits would print as -1, so this row tells addUnsigned from addNum.
    s.clear().addUnsigned(4294967295u);
    EXPECT_EQ(ToText(s), "4294967295");
    // Zero still needs one digit. A digit loop that ends as soon as the value is 0 would write
    // nothing after "N=".
    s.set("N=").addUnsigned(0);
    EXPECT_EQ(ToText(s), "N=0");
}

TEST(Str, PaddingFillsWithBlanksAndNeverCuts) {
    struct Case {
        const char* text;
        // The width is signed, and 0 or less means no padding. Turned into an unsigned 16-bit
        // number, -4 would become 65532 and fill the string with blanks.
        int16_t width;
        const char* right;
        const char* left;
    } cases[] = {
        {"AB", 5, "AB   ", "   AB"},
        {"", 3, "   ", "   "},
        {"ABCDEF", 3, "ABCDEF", "ABCDEF"},  // longer than the width: untouched
        {"ABC", 3, "ABC", "ABC"},
        {"ABC", 0, "ABC", "ABC"},
        {"ABC", -4, "ABC", "ABC"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " to " + std::to_string(c.width));
        // Padding changes the string in place, so each direction gets its own copy.
        Str r = ToStr(c.text), l = ToStr(c.text);
        r.padRight(c.width);
        l.padLeft(c.width);
        EXPECT_EQ(ToText(r), c.right);
        EXPECT_EQ(ToText(l), c.left);
        ExpectWellFormed(r);
        ExpectWellFormed(l);
    }
    // A width beyond the capacity pads to the capacity and keeps the text.
    Str r = ToStr("AB"), l = ToStr("AB");
    r.padRight(400);
    // Padding on the left has to move the text as well: with the width held to 255, "AB" shifts by
    // 253 places before the blanks go in front.
    l.padLeft(400);
    EXPECT_EQ(ToText(r), "AB" + std::string(253, ' '));
    EXPECT_EQ(ToText(l), std::string(253, ' ') + "AB");
    Str full = ToStr(std::string(255, 'z'));
    // With 255 characters there is no room for a blank, and shifting the text would push its own
    // end out, so nothing may move.
    full.padLeft(300);
    EXPECT_EQ(ToText(full), std::string(255, 'z'));
}

// The bulk operations move whole runs of bytes: each must stop at the
// capacity, keep the terminator, and write nothing past the string (a
// guard right behind it in memory stays untouched).
TEST(Str, BulkOperationsStopAtTheCapacity) {
    // After x250 exactly five bytes fit: ten digits leave "01234", and a fill of 300 leaves five
    // dashes.
    const std::string x250(250, 'x'), x255(255, 'x');
    struct Case {
        const char* what;
        std::string start;
        std::function<void(Str&)> op;
        std::string expected;
    };
    // The two number writers treat a width that is too small differently: addUnsigned(123456, 3)
    // keeps all six digits, while addZeroPadded(1995, 2) keeps only the low two, "95". The cut at
    // the capacity comes after the layout: 42 in a width of 12 is ten blanks and then the digits,
    // so after 250 characters only five blanks fit and the digits are lost.
    const Case cases[] = {
        {"bytes, zeros among them", "A", [](Str& s) { s.addBytes("B\0C", 3); }, std::string("AB\0C", 4)},
        {"bytes past the end", x250, [](Str& s) { s.addBytes("0123456789", 10); }, x250 + "01234"},
        {"bytes onto a full text", x255, [](Str& s) { s.addBytes("ABC", 3); }, x255},
        {"no bytes", "AB", [](Str& s) { s.addBytes("CD", 0); }, "AB"},
        {"fill", "AB", [](Str& s) { s.addFill('-', 3); }, "AB---"},
        {"fill past the end", x250, [](Str& s) { s.addFill('-', 300); }, x250 + "-----"},
        {"fill of nothing", "AB", [](Str& s) { s.addFill('-', 0); }, "AB"},
        {"pad right to the capacity exactly", "AB", [](Str& s) { s.padRight(255); }, "AB" + std::string(253, ' ')},
        {"pad right past the capacity", x250, [](Str& s) { s.padRight(32767); }, x250 + "     "},
        {"pad left past the capacity", x250, [](Str& s) { s.padLeft(32767); }, "     " + x250},
        {"number in a width", "N", [](Str& s) { s.addUnsigned(42, 5); }, "N   42"},
        {"number wider than its width", "N", [](Str& s) { s.addUnsigned(123456, 3); }, "N123456"},
        {"number in a width of 0 or less", "N", [](Str& s) { s.addUnsigned(7, -3); }, "N7"},
        {"largest number in 12", "", [](Str& s) { s.addUnsigned(4294967295u, 12); }, "  4294967295"},
        {"number in a width past the end", x250, [](Str& s) { s.addUnsigned(42, 12); }, x250 + "     "},
        {"digits of a number in a width past the end", std::string(252, 'x'), [](Str& s) { s.addUnsigned(12345, 3); },
         std::string(252, 'x') + "123"},
        {"zero padded", "", [](Str& s) { s.addZeroPadded(7, 2); }, "07"},
        {"zero padded drops the digits above the width", "", [](Str& s) { s.addZeroPadded(1995, 2); }, "95"},
        {"zero padded to no width", "AB", [](Str& s) { s.addZeroPadded(5, 0); }, "AB"},
        {"zero padded, wide", "", [](Str& s) { s.addZeroPadded(4294967295u, 12); }, "004294967295"},
        {"zero padded past the end keeps the leading digits", std::string(252, 'x'),
         [](Str& s) { s.addZeroPadded(123456, 6); }, std::string(252, 'x') + "123"},
        {"zero padded onto a full text", x255, [](Str& s) { s.addZeroPadded(9, 2); }, x255},
        {"part of a text", "", [](Str& s) { s.substr(ToStr("BUDGET.WK3"), 3, 250); }, "GET.WK3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A char array needs no alignment, so the guard starts right where the Str ends and
        // catches the first byte written beyond it.
        struct Guarded {
            Str s;
            char guard[32];
        } g;
        // The filler is not zero and is no character the cases write, so a stray terminator, blank
        // or digit shows up in the guard.
        memset(g.guard, 0x5C, sizeof g.guard);
        g.s = ToStr(c.start);
        c.op(g.s);
        // The length is passed along because a string built from the pointer alone would end at
        // the first zero byte and turn "AB\0C" into "AB".
        EXPECT_EQ(std::string(g.s.c_str(), g.s.length()), c.expected);
        // At full length this reads text[255], so the array needs a 256th place for the
        // terminator.
        EXPECT_EQ(g.s.text[g.s.length()], '\0');
        for (char b : g.guard) ASSERT_EQ(b, 0x5C);
    }
}

// The field writers for texts built in place: exactly their width, or a
// longer text whole, and nothing beyond what they return.
TEST(Str, FieldWritersFillExactlyTheirWidth) {
    struct Case {
        const char* what;
        // A writer gets the place to start and returns the place just after its last byte, so
        // calls can be chained through the pointer.
        std::function<char*(char*)> put;
        std::string expected;
    };
    // The expression 2107 % 100 + 100 is 107, one digit too many for a width of 2, and "07"
    // remains.
    const Case cases[] = {
        {"zero padded", [](char* p) { return PutZeroPadded(p, 5, 2); }, "05"},
        {"zero padded drops high digits", [](char* p) { return PutZeroPadded(p, 2107 % 100 + 100, 2); }, "07"},
        {"zero padded of no width", [](char* p) { return PutZeroPadded(p, 5, 0); }, ""},
        {"zero padded, all of 32 bits", [](char* p) { return PutZeroPadded(p, 4294967295u, 10); }, "4294967295"},
        {"bytes", [](char* p) { return PutBytes(p, "AB\0CD", 5); }, std::string("AB\0CD", 5)},
        {"no bytes", [](char* p) { return PutBytes(p, "AB", 0); }, ""},
        {"fill", [](char* p) { return PutFill(p, ' ', 14); }, std::string(14, ' ')},
        {"fill of nothing", [](char* p) { return PutFill(p, ' ', 0); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char buf[40];
        memset(buf, 0x5C, sizeof buf);
        // Starting at offset 4 leaves guard bytes in front. The longest case writes 14 bytes, so
        // at least 22 remain behind it.
        char* end = c.put(buf + 4);
        EXPECT_EQ(std::string(buf + 4, end), c.expected);
        for (char* p = buf; p < buf + 4; ++p) ASSERT_EQ(*p, 0x5C);
        // The check begins at the returned pointer itself, so even a terminating zero there fails:
        // whoever builds a text with these writers must end it separately.
        for (char* p = end; p < buf + sizeof buf; ++p) ASSERT_EQ(*p, 0x5C);
    }
}

TEST(Str, ToIntAcceptsOnlyAWholeDecimalNumberWithin32Bits) {
    // The limit applies to the value, not the number of digits, and depends on the sign:
    // 2147483648 is valid only with a minus. It has to be noticed before the sum wraps, or
    // "4294967296" would pass as 0. The value column of a refused row is not used.
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"0", true, 0},
        {"42", true, 42},
        {"   42", true, 42},         // leading blanks
        {"+7", true, 7},
        {"-7", true, -7},
        {"  -7", true, -7},
        {"007", true, 7},
        {"000000000000000000000000042", true, 42},  // many digits, small value
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},      // one past the largest
        {"-2147483649", false, 0},
        {"4294967296", false, 0},      // wraps to 0 in 32 bits
        {"99999999999", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"+", false, 0},
        {"-", false, 0},
        {"- 1", false, 0},             // blank after the sign
        {"+-1", false, 0},
        {"12a", false, 0},             // trailing junk
        {"12 ", false, 0},             // trailing blank
        {"1 2", false, 0},
        {"0x10", false, 0},
        {"\t5", false, 0},             // only blanks lead
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        // No row yields 12345, so any write to the variable on a refused text is noticed.
        int32_t v = 12345;
        EXPECT_EQ(ToStr(c.text).toInt(v), c.ok);
        EXPECT_EQ(v, c.ok ? c.value : 12345);  // untouched on failure
    }
}

TEST(Str, CompareIsBytewiseUnsignedWithPrefixesFirst) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"", "", 0},
        {"ABC", "ABC", 0},
        {"", "A", -1},
        {"ABC", "ABCD", -1},   // a text that begins a longer one sorts first
        {"ABD", "ABCD", 1},    // the first differing byte decides, not the length
        {"B", "A", 1},
        {"Z", "a", -1},        // case-sensitive: upper case sorts before lower
        {"\x80", "z", 1},      // codes above 127 are larger, not negative
        {"A B", "A.B", -1},
    };
    // The table relies only on the sign of compare, so the size of the result is reduced to -1, 0
    // or 1 first.
    auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(sign(ToStr(c.a).compare(ToStr(c.b))), c.sign);
        // Swapping the operands must reverse the sign, or a sort using compare would have no
        // consistent order.
        EXPECT_EQ(sign(ToStr(c.b).compare(ToStr(c.a))), -c.sign);
        EXPECT_EQ(ToStr(c.a).equals(ToStr(c.b)), c.sign == 0);
        // This is the C string form of equals, which has to agree with the Str form above on every
        // row.
        EXPECT_EQ(ToStr(c.a).equals(c.b), c.sign == 0);
    }
    // equals on a C string neither stops at a prefix nor runs past it.
    EXPECT_FALSE(ToStr("AB").equals("ABC"));
    EXPECT_FALSE(ToStr("ABC").equals("AB"));
    EXPECT_FALSE(ToStr("ab").equals("AB"));

    // A zero byte held inside a string (a stored answer) ends no text: the
    // string equals no C string, and the comparison never reads past the
    // C string's end (it lies at the end of its heap block, where the
    // address sanitizer sees any byte beyond it).
    Str zero;
    zero.set("A").add('\0').add('B');
    std::unique_ptr<char[]> shortText(new char[2]{'A', '\0'});
    // Here the A matches, and the zero byte at index 1 matches the C string's terminator. The
    // comparison must stop there and let the length of 3 decide.
    EXPECT_FALSE(zero.equals(shortText.get()));
    EXPECT_FALSE(zero.equals(ToStr("A")));
    // The one character in common is equal, so the longer string is larger. Unlike the table
    // above, this line expects exactly 1, not just a positive number.
    EXPECT_EQ(zero.compare(ToStr("A")), 1);
}

TEST(Str, EditingAndInspection) {
    // The characters { and ` lie just outside a to z, so a range check off by one would change
    // them. The literal is split after \xE9 because the hex escape would otherwise take in the A.
    Str s = ToStr("abz{`\xE9" "AZ");
    s.upper();
    EXPECT_EQ(ToText(s), "ABZ{`\xE9" "AZ");  // ASCII letters only

    s.set("HELLO");
    EXPECT_EQ(s.first(), 'H');
    EXPECT_EQ(s.last(), 'O');
    EXPECT_EQ(s.at(4), 'O');
    // The index just past the last character is allowed and gives the zero byte.
    EXPECT_EQ(s.at(5), '\0');
    EXPECT_EQ(s.find('L'), 2);
    // The start position is itself searched: the second L, at 3, is found from 3 but no longer
    // from 4. A start beyond the end finds nothing.
    EXPECT_EQ(s.find('L', 3), 3);
    EXPECT_EQ(s.find('L', 4), -1);
    EXPECT_EQ(s.find('H', 200), -1);

    s.cut(300);
    EXPECT_EQ(ToText(s), "HELLO");
    s.cut(2);
    EXPECT_EQ(ToText(s), "HE");
    // The third call meets an empty text, and the length must stay 0 there instead of wrapping
    // below it.
    s.dropLast().dropLast().dropLast();
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.first(), '\0');
    EXPECT_EQ(s.last(), '\0');
    ExpectWellFormed(s);

    struct Part {
        const char* from;
        uint8_t start, count;
        const char* expected;
    } parts[] = {
        {"BUDGET.WK3", 0, 6, "BUDGET"},
        {"BUDGET.WK3", 7, 3, "WK3"},
        {"BUDGET.WK3", 7, 200, "WK3"},
        {"BUDGET.WK3", 10, 1, ""},
        {"BUDGET.WK3", 200, 5, ""},
        {"BUDGET.WK3", 2, 0, ""},
    };
    for (auto& p : parts) {
        // The old content makes an empty result meaningful: substr has to replace the text even
        // when the part is empty.
        Str out = ToStr("old");
        out.substr(ToStr(p.from), p.start, p.count);
        EXPECT_EQ(ToText(out), p.expected);
    }
    Str self = ToStr("BUDGET.WK3");
    // Source and target are the same string, so its old length and characters must be used before
    // they are overwritten.
    self.substr(self, 7, 3);
    EXPECT_EQ(ToText(self), "WK3");

    EXPECT_EQ(StrLen(""), 0);
    EXPECT_EQ(StrLen("ABC"), 3);
    EXPECT_TRUE(StrEq("ABC", "ABC"));
    // The prefix is tried on either side, since a comparison that ends with only one of the two
    // texts would accept one of these pairs.
    EXPECT_FALSE(StrEq("ABC", "ABCD"));
    EXPECT_FALSE(StrEq("ABCD", "ABC"));
}

}  // namespace
