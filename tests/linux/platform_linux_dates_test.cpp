// Dates and sizes of host files as DOS sees them: the modification time
// packed as DOS dates (across summer time changes too) and set from
// them, and sizes beyond 32 bits.
#include "platform_test.h"

namespace {

using namespace platform_test;

TEST_F(LinuxMapping, DatesComeFromTheModificationTimeAndSetIt) {
    c.file("OLD.TXT", "o");
    c.mtime("OLD.TXT", 1994, 3, 15, 13, 45, 31);
    c.file("ANCIENT.TXT");
    c.mtime("ANCIENT.TXT", 1975, 6, 1, 12, 0, 0);
    auto found = FindAll("C:\\*.TXT", 32);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "ANCIENT.TXT");
    EXPECT_EQ(found[0].dateTime, PackedDosTime(1980, 1, 1, 0, 0, 0));
    EXPECT_EQ(found[1].dateTime, PackedDosTime(1994, 3, 15, 13, 45, 30));

    FileHandle h;
    ASSERT_EQ(DosOpen(ToStr("C:\\OLD.TXT"), OPEN_READ, h), DOS_OK);
    uint32_t dt = 0;
    EXPECT_EQ(DosGetFileTime(h, dt), DOS_OK);
    EXPECT_EQ(dt, PackedDosTime(1994, 3, 15, 13, 45, 30));
    DosClose(h);

    // Set after the last write, the date stands when the file is closed.
    ASSERT_EQ(DosCreate(ToStr("C:\\NEW.TXT"), h), DOS_OK);
    uint16_t put;
    ASSERT_EQ(DosWrite(h, "data", 4, put), DOS_OK);
    EXPECT_EQ(DosSetFileTime(h, PackedDosTime(2001, 9, 8, 7, 6, 4)), DOS_OK);
    EXPECT_EQ(DosClose(h), DOS_OK);
    struct stat st;
    ASSERT_EQ(stat((c / "NEW.TXT").c_str(), &st), 0);
    EXPECT_EQ((int64_t)st.st_mtime, LocalSeconds(2001, 9, 8, 7, 6, 4));
    EXPECT_EQ(FindAll("C:\\NEW.TXT", 32)[0].dateTime, PackedDosTime(2001, 9, 8, 7, 6, 4));
}

// A search packs the times of many files in a row: times of one day, and
// of the days summer time begins and ends (the hour that is skipped, the
// hour that comes twice), each come out as the time zone gives them.
TEST_F(LinuxMapping, SearchTimesFollowTheTimeZoneAcrossSummerTimeChanges) {
    struct ZoneForTest {
        std::string before;
        bool had;
        explicit ZoneForTest(const char* tz) {
            const char* old = getenv("TZ");
            had = old != nullptr;
            if (had) before = old;
            setenv("TZ", tz, 1);
            tzset();
        }
        ~ZoneForTest() {
            if (had) setenv("TZ", before.c_str(), 1);
            else unsetenv("TZ");
            tzset();
        }
    } zone("CET-1CEST,M3.5.0,M10.5.0/3");   // summer time from the last Sunday of March, 02:00, to that of October, 03:00
    struct Case {
        const char* name;
        int y, mo, d, h, mi, s;   // UTC
        int ly, lmo, ld, lh, lmi, ls;   // as the zone shows it
    } cases[] = {
        {"A1.TXT", 2021, 6, 10, 6, 0, 0, 2021, 6, 10, 8, 0, 0},
        {"A2.TXT", 2021, 6, 10, 18, 30, 10, 2021, 6, 10, 20, 30, 10},
        {"A3.TXT", 2021, 6, 10, 21, 59, 59, 2021, 6, 10, 23, 59, 58},
        {"A4.TXT", 2021, 6, 10, 22, 0, 0, 2021, 6, 11, 0, 0, 0},
        {"B1.TXT", 2021, 3, 27, 23, 0, 0, 2021, 3, 28, 0, 0, 0},
        {"B2.TXT", 2021, 3, 28, 0, 30, 0, 2021, 3, 28, 1, 30, 0},
        {"B3.TXT", 2021, 3, 28, 1, 30, 0, 2021, 3, 28, 3, 30, 0},
        {"B4.TXT", 2021, 3, 28, 21, 0, 0, 2021, 3, 28, 23, 0, 0},
        {"C1.TXT", 2021, 10, 30, 23, 0, 0, 2021, 10, 31, 1, 0, 0},
        {"C2.TXT", 2021, 10, 31, 0, 30, 0, 2021, 10, 31, 2, 30, 0},
        {"C3.TXT", 2021, 10, 31, 1, 30, 0, 2021, 10, 31, 2, 30, 0},
        {"C4.TXT", 2021, 10, 31, 11, 0, 0, 2021, 10, 31, 12, 0, 0},
        {"D1.TXT", 2021, 6, 10, 7, 0, 0, 2021, 6, 10, 9, 0, 0},   // the first day again
    };
    for (const Case& k : cases) {
        c.file(k.name, "t");
        struct tm utc = {};
        utc.tm_year = k.y - 1900;
        utc.tm_mon = k.mo - 1;
        utc.tm_mday = k.d;
        utc.tm_hour = k.h;
        utc.tm_min = k.mi;
        utc.tm_sec = k.s;
        struct timespec times[2] = {{timegm(&utc), 0}, {timegm(&utc), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (c / k.name).c_str(), times, 0), 0);
    }
    auto found = FindAll("C:\\*.TXT", 32);
    ASSERT_EQ(found.size(), sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < found.size(); ++i) {
        const Case& k = cases[i];
        SCOPED_TRACE(k.name);
        EXPECT_EQ(found[i].name, k.name);
        EXPECT_EQ(found[i].dateTime, PackedDosTime(k.ly, k.lmo, k.ld, k.lh, k.lmi, k.ls));
    }
}

TEST_F(LinuxMapping, SizesBeyond32BitsReadAsTheLargest32BitValue) {
    struct Case {
        const char* name;
        off_t size;
        uint32_t reported;
    } cases[] = {
        {"SMALL", 1234, 1234},
        {"JUST", 0xFFFFFFFEll, 0xFFFFFFFEu},
        {"EDGE", 0xFFFFFFFFll, 0xFFFFFFFFu},
        {"FOURGIG", 0x100000000ll, 0xFFFFFFFFu},
        {"HUGE", 5ll << 32, 0xFFFFFFFFu},
    };
    for (auto& k : cases) {
        c.file(k.name);
        ASSERT_EQ(truncate((c / k.name).c_str(), k.size), 0) << "sparse file " << k.name;
    }
    for (auto& k : cases) {
        auto found = FindAll(std::string("C:\\") + k.name, 32);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].size, k.reported) << k.name;
    }
}

}  // namespace
