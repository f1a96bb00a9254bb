#include "platform/files/win_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace win;

class WinFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/win-files-XXXXXX";
        // mkdtemp fills in the XXXXXX of pattern in place, so the folder's name is only known
        // after the call; a failing ASSERT here stops the test.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    // The quotes keep names with spaces, such as "read fifo", whole; rm -rf takes the FIFOs, the
    // socket and the links along with the files.
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    std::string path(const char* name) const { return dir + "/" + name; }
    void write(const char* name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    std::string read(const char* name) const {
        std::ifstream in(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Always OPEN_EXISTING, so a missing name fails instead of creating a file; access 0 gives a
    // handle that only asks about the file.
    HANDLE open(const std::string& name, DWORD access) const {
        return CreateFileA(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    std::string dir;
};

// What is not a regular file is refused at once, for every access and
// disposition: a FIFO (with no reader or writer, whose open would wait for
// one, and with one), a device, a socket, a folder. Nothing at the name
// changes.
TEST_F(WinFilesTest, OnlyARegularFileOpens) {
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(path("read fifo").c_str(), 0600), 0);
    // O_NONBLOCK lets this reader open without waiting for a writer, so "read fifo" has a reader
    // and "fifo" has none; a blocking open of "fifo" would wait.
    const int reader = ::open(path("read fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = path("socket");
    // The path must leave room for the terminating zero in sun_path; address is zero-filled, so
    // copying only the characters leaves that zero in place.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    // bind makes the socket file at socketPath.
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    std::filesystem::create_directory(path("folder"));

    // /dev/null stands for a device.
    const std::string targets[] = {path("fifo"), path("read fifo"), "/dev/null", socketPath,
                                   path("folder")};
    // Several pairs would create, truncate or overwrite a regular file, so the refusal has to come
    // before any change is made at the name.
    const struct {
        DWORD access, disposition;
    } opens[] = {
        {GENERIC_READ, OPEN_EXISTING},
        {GENERIC_WRITE, OPEN_EXISTING},
        {GENERIC_WRITE, CREATE_ALWAYS},
        {GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS},
        {GENERIC_WRITE, TRUNCATE_EXISTING},
        {0, OPEN_EXISTING},
    };
    for (const std::string& target : targets) {
        struct stat before {};
        ASSERT_EQ(::stat(target.c_str(), &before), 0) << target;
        for (const auto& o : opens) {
            SCOPED_TRACE(target + ", access " + std::to_string(o.access) + ", disposition " +
                         std::to_string(o.disposition));
            HANDLE h = CreateFileA(target.c_str(), o.access, FILE_SHARE_READ, nullptr,
                                   o.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
            EXPECT_EQ(h, INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
            // Closes a handle only if one was wrongly opened, so a failure does not leak it.
            if (h != INVALID_HANDLE_VALUE)
                CloseHandle(h);
        }
        struct stat after {};
        ASSERT_EQ(::stat(target.c_str(), &after), 0) << target;
        // The same mode and inode show nothing was created, truncated or put in place of the
        // target.
        EXPECT_EQ(after.st_mode, before.st_mode) << target;
        EXPECT_EQ(after.st_ino, before.st_ino) << target;
    }
    ::close(listener);
    ::close(reader);
}

// An exclusive lock keeps every other handle's lock out until it ends, by
// UnlockFileEx or by closing the handle; a shared lock admits shared ones.
TEST_F(WinFilesTest, LocksOfTwoHandlesOnOneFile) {
    write("a", "x");
    HANDLE first = open(path("a"), GENERIC_READ | GENERIC_WRITE);
    HANDLE second = open(path("a"), GENERIC_READ);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    // Exclusive and without waiting, so a conflict fails at once instead of blocking the test.
    const DWORD now = LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY;
    ASSERT_TRUE(LockFileEx(first, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, nullptr));
    EXPECT_FALSE(LockFileEx(second, now, 0, 1, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
    // A shared lock is also kept out by another handle's exclusive lock.
    EXPECT_FALSE(LockFileEx(second, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, nullptr));
    ASSERT_TRUE(UnlockFileEx(first, 0, 1, 0, nullptr));
    // After the unlock, second holds a shared lock; first can add a shared lock beside it, but not
    // an exclusive one.
    ASSERT_TRUE(LockFileEx(second, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, nullptr));
    EXPECT_TRUE(LockFileEx(first, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, nullptr));
    EXPECT_FALSE(LockFileEx(first, now, 0, 1, 0, nullptr));
    CloseHandle(second);
    // Closing second ended its lock, so first's exclusive lock now succeeds.
    EXPECT_TRUE(LockFileEx(first, now, 0, 1, 0, nullptr));
    CloseHandle(first);
    // A closed handle is no longer valid.
    EXPECT_FALSE(LockFileEx(first, now, 0, 1, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// Handles of one file, opened by any spelling of its path (and one opened
// for no access at all, from a file that may not be read), share volume and
// index; another file has another index.
TEST_F(WinFilesTest, FileInformationNamesTheFile) {
    write("a", "abc");
    write("b", "abc");
    ASSERT_EQ(::link(path("a").c_str(), path("c").c_str()), 0);
    // Mode 0200 makes "a" write-only, to show that an open with access 0 needs no read permission.
    ASSERT_EQ(::chmod(path("a").c_str(), 0200), 0);
    // The same file by plain path, through a "." folder, with a backslash separator, and by the
    // hard link "c".
    const std::string names[] = {path("a"), dir + "/./a", dir + "\\a", path("c")};
    BY_HANDLE_FILE_INFORMATION first{};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        HANDLE h = open(name, 0);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        BY_HANDLE_FILE_INFORMATION info{};
        ASSERT_TRUE(GetFileInformationByHandle(h, &info));
        CloseHandle(h);
        EXPECT_EQ(info.nFileSizeLow, 3u);
        // Two links: "a" and "c".
        EXPECT_EQ(info.nNumberOfLinks, 2u);
        // The first name's information is the reference; comparing addresses picks out the first
        // element.
        if (&name == &names[0])
            first = info;
        EXPECT_EQ(info.dwVolumeSerialNumber, first.dwVolumeSerialNumber);
        EXPECT_EQ(info.nFileIndexLow, first.nFileIndexLow);
        EXPECT_EQ(info.nFileIndexHigh, first.nFileIndexHigh);
    }
    HANDLE other = open(path("b"), GENERIC_READ);
    BY_HANDLE_FILE_INFORMATION info{};
    ASSERT_TRUE(GetFileInformationByHandle(other, &info));
    CloseHandle(other);
    EXPECT_NE(info.nFileIndexLow, first.nFileIndexLow);
    EXPECT_EQ(open(path("missing"), 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(WinFilesTest, MoveAndDelete) {
    write("a", "new");
    write("b", "old");
    // Without MOVEFILE_REPLACE_EXISTING an existing "b" makes the rename fail.
    EXPECT_FALSE(MoveFileExA(path("a").c_str(), path("b").c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    ASSERT_TRUE(MoveFileExA(path("a").c_str(), path("b").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(read("b"), "new");
    EXPECT_EQ(::access(path("a").c_str(), F_OK), -1);
    // A rename to a free name needs no flag.
    ASSERT_TRUE(MoveFileExA(path("b").c_str(), path("c").c_str(), 0));
    EXPECT_TRUE(DeleteFileA(path("c").c_str()));
    EXPECT_FALSE(DeleteFileA(path("c").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// A replaced file's permissions stay with the name; there must be a file to
// replace.
TEST_F(WinFilesTest, ReplaceKeepsThePermissions) {
    write("old", "old");
    write("new", "new");
    // Different modes on the two files show whose mode ends up at the name.
    ASSERT_EQ(::chmod(path("old").c_str(), 0640), 0);
    ASSERT_EQ(::chmod(path("new").c_str(), 0666), 0);
    ASSERT_TRUE(ReplaceFileA(path("old").c_str(), path("new").c_str(), nullptr, 0, nullptr,
                             nullptr));
    EXPECT_EQ(read("old"), "new");
    struct stat st {};
    ASSERT_EQ(::stat(path("old").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(::access(path("new").c_str(), F_OK), -1);

    // The first replace used up "new", so it is written again; with nothing to replace, the call
    // fails and leaves "new" as it was.
    write("new", "new");
    EXPECT_FALSE(ReplaceFileA(path("missing").c_str(), path("new").c_str(), nullptr, 0, nullptr,
                              nullptr));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(read("new"), "new");
}

// The path of an open file follows links; a buffer too small is told the
// size it needs.
TEST_F(WinFilesTest, FinalPathFollowsLinks) {
    write("target", "x");
    ASSERT_EQ(::symlink(path("target").c_str(), path("link").c_str()), 0);
    HANDLE file = open(path("link"), 0);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char tiny[4];
    // Four bytes cannot hold an absolute path, so the call returns the size it needs, terminator
    // included.
    const DWORD needed = GetFinalPathNameByHandleA(file, tiny, sizeof tiny, 0);
    std::string buffer(needed, '\0');
    const DWORD length = GetFinalPathNameByHandleA(file, buffer.data(), needed, 0);
    CloseHandle(file);
    // The length returned on success leaves out the terminator, one less than the size needed.
    EXPECT_EQ(length + 1, needed);
    // canonical resolves the link and any link in the folder's own path, as the call under test
    // does.
    EXPECT_EQ(std::string(buffer.c_str()), std::filesystem::canonical(path("target")).string());
    // An invalid handle gives 0.
    EXPECT_EQ(GetFinalPathNameByHandleA(INVALID_HANDLE_VALUE, tiny, sizeof tiny, 0), 0u);
}

}  // namespace
