// Reading a whole file and writing a whole buffer: whatever size the file
// was last seen to have, smaller, larger or none, the read ends at its end.
#include "posix_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "test_support.h"

namespace {

using lumivarden::host::ReadAll;
using lumivarden::host::WriteAll;

std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

TEST(PosixIoTest, ReadsTheWholeFileWhateverSizeWasExpected) {
    testing_support::TempDir temp;
    const std::string path = temp / "file";
    struct Case {
        std::size_t size;  // of the file
        long expected;     // what the reader was told to expect, less the real size
    };
    const Case cases[] = {{0, 0},          {1, 0},        {3, 0},           {100, -50},
                          {100, 30},       {100, -100},   {70000, 0},       {70000, -1},
                          {70000, -69999}, {70000, 4096}, {3 << 20, -1000}, {3 << 20, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " expected " << c.expected);
        const std::string bytes = Pattern(c.size);
        const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(out, 0);
        ASSERT_TRUE(WriteAll(out, bytes.data(), bytes.size()));
        close(out);

        const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(in, 0);
        std::string read;
        std::size_t size = 0;
        std::size_t unitBytes = 0;
        const auto expected = static_cast<std::size_t>(static_cast<long>(c.size) + c.expected);
        std::u16string units(expected / 2 + 8, u'\xFFFF');  // room it reads into, not zeroed
        EXPECT_TRUE(ReadAll(in, expected, &read, &size));
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(read, bytes);
        ASSERT_EQ(lseek(in, 0, SEEK_SET), 0);
        // Into code units: an odd last byte is kept in a last unit of its own.
        EXPECT_TRUE(ReadAll(in, expected, &units, &unitBytes));
        EXPECT_EQ(unitBytes, c.size);
        ASSERT_EQ(units.size(), (c.size + 1) / 2);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(units.data()), c.size), bytes);
        // Its other byte is zero, whatever the units held before.
        if (c.size % 2 != 0) {
            EXPECT_EQ(reinterpret_cast<const unsigned char*>(units.data())[c.size], 0);
        }
        close(in);
    }
}

TEST(PosixIoTest, FailuresAreReported) {
    std::string read;
    std::size_t size = 0;
    EXPECT_FALSE(ReadAll(-1, 10, &read, &size));
    EXPECT_EQ(errno, EBADF);
    EXPECT_FALSE(WriteAll(-1, "x", 1));
    EXPECT_EQ(errno, EBADF);
}

}  // namespace
