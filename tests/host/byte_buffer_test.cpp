// Reading the hive file into a buffer, in each way it can be read: the
// whole file whatever size was last seen for it, and edits that stay in the
// buffer and never reach the file; and when the kernel cannot copy it, the
// file read as it is.
#include "byte_buffer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

using lumivarden::host::ByteBuffer;

constexpr std::size_t Room = std::size_t{16} << 10;  // kept free for edits

std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

std::string Contents(const ByteBuffer& buffer) {
    return std::string(buffer.data(), buffer.size());
}

class ByteBufferFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        path_ = std::string(tmp != nullptr ? tmp : "/tmp") + "/lumivarden-byte-buffer-XXXXXX";
        fd_ = mkstemp(path_.data());
        ASSERT_GE(fd_, 0);
    }
    void TearDown() override {
        close(fd_);
        unlink(path_.c_str());
    }
    void Write(const std::string& bytes) {
        ASSERT_EQ(ftruncate(fd_, 0), 0);
        ASSERT_EQ(pwrite(fd_, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }

    std::string path_;
    int fd_ = -1;
};

TEST_F(ByteBufferFileTest, ReadsTheWholeFileWhateverSizeWasSeen) {
    struct Case {
        std::size_t size;  // of the file
        long seen;         // the size it was last seen to have, less the real one
    };
    // Malloc'd, mapped copy and huge-page sizes; a file that grew or shrank
    // since it was seen, by a little and by more than the room kept.
    const Case cases[] = {{0, 0},          {1, 0},           {100, 0},         {100, -50},
                          {100, 30},       {200 << 10, 0},   {200 << 10, -1},  {200 << 10, -100000},
                          {200 << 10, 77}, {1300 << 10, 0},  {1300 << 10, -1}, {1300 << 10, -40000},
                          {3 << 20, 0},    {3 << 20, -1000}, {3 << 20, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " seen " << c.seen);
        const std::string bytes = Pattern(c.size);
        Write(bytes);
        ByteBuffer buffer;
        ASSERT_TRUE(buffer.ReadFile(
            fd_, static_cast<std::size_t>(static_cast<long>(c.size) + c.seen), Room));
        EXPECT_EQ(Contents(buffer), bytes);
    }
}

TEST_F(ByteBufferFileTest, EditsStayInTheBuffer) {
    for (const std::size_t size :
         {std::size_t{100}, std::size_t{300} << 10, std::size_t{2} << 20}) {
        SCOPED_TRACE(size);
        const std::string bytes = Pattern(size);
        Write(bytes);
        ByteBuffer buffer;
        ASSERT_TRUE(buffer.ReadFile(fd_, size, Room));
        std::string expected = bytes;
        // In place, growing within the room kept, and past it.
        ASSERT_TRUE(buffer.Replace(size / 2, 1, "XY", 2));
        expected.replace(size / 2, 1, "XY");
        const std::string grown(std::size_t{40} << 10, 'Z');
        ASSERT_TRUE(buffer.Replace(0, 0, grown.data(), grown.size()));
        expected.insert(0, grown);
        EXPECT_EQ(Contents(buffer), expected);

        ByteBuffer again;
        ASSERT_TRUE(again.ReadFile(fd_, size, Room));
        EXPECT_EQ(Contents(again), bytes);
    }
}

TEST_F(ByteBufferFileTest, ReadsTheFileWhenTheKernelCannotCopyIt) {
    // No descriptor left for the copy: in a child whose every descriptor
    // below its limit is taken.
    const std::string bytes = Pattern(std::size_t{300} << 10);
    Write(bytes);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int lowestFree = dup(0);
        close(lowestFree);
        const rlimit limit{static_cast<rlim_t>(lowestFree), static_cast<rlim_t>(lowestFree)};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0 || dup(0) >= 0) _exit(2);  // no room left
        ByteBuffer buffer;
        _exit(buffer.ReadFile(fd_, bytes.size(), Room) && Contents(buffer) == bytes ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
