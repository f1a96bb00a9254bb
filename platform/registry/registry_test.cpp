/*
 * Tests the registry calls against the text store file they keep under a temporary config home, so
 * each case starts from its own store. Small helpers read and plant the file and wrap the two-call
 * query pattern. Cases that change resource limits, signals or standard error run in a forked
 * child through inChild, so those changes never reach the test process. The cases cover value
 * round trips, error answers, case-insensitive names, kept garbled lines, a parsed store that
 * still follows outside writes, writes that fail or would pass the size limit, stores that are no
 * regular file, linked stores, the fallback folder's checks, memory exhaustion and concurrent
 * writers.
 */
#include "platform/registry/registry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry/store_file.h"
#include "tests/support/temp_config_home.h"

namespace win {
namespace {

using vistrel::test::TempConfigHome;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Makes the parent folders first, so a store can be planted before any registry call has made its
// folder; binary mode keeps each "\n" as written.
void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// EXPECT rather than ASSERT, so a failed create is recorded and the test goes on with a null key.
HKEY createKey(HKEY root, const char16_t* path, REGSAM access = KEY_ALL_ACCESS) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, access, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    return key;
}

// The size counts the terminating null at two bytes per UTF-16 unit: "four" gives (4 + 1) * 2 = 10
// bytes, the size QueryResults expects back.
LONG setString(HKEY key, const char16_t* name, std::u16string_view text) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                          DWORD((text.size() + 1) * 2));
}

// The value as the two-call pattern reads it: size first, then the bytes.
std::vector<BYTE> query(HKEY key, const char16_t* name, DWORD* type, LONG* status) {
    // The first call passes no buffer, so it only reports the size the value needs.
    DWORD size = 0;
    *status = RegQueryValueExW(key, name, nullptr, type, nullptr, &size);
    if (*status != ERROR_SUCCESS)
        return {};
    // The buffer is sized from the first answer.
    std::vector<BYTE> data(size);
    *status = RegQueryValueExW(key, name, nullptr, type, data.data(), &size);
    // Trimmed to the size the second call reports, so the result holds exactly the bytes read.
    data.resize(size);
    return data;
}

// The bytes a REG_SZ value holds: the text's UTF-16 units plus a zero unit, so "ab" gives 6 bytes
// with the last two zero.
std::vector<BYTE> bytesOf(std::u16string_view text) {
    std::vector<BYTE> bytes((text.size() + 1) * 2, 0);
    std::memcpy(bytes.data(), text.data(), text.size() * 2);
    return bytes;
}

// Writes one value of each kind, closes the key, then reads each back through a fresh read-only
// handle.
TEST(Registry, ValuesRoundTripThroughTheFile) {
    TempConfigHome home;
    std::vector<BYTE> placement(44);
    // Byte i is i * 7 cut to a byte: i = 40 gives 280 - 256 = 24.
    for (size_t i = 0; i < placement.size(); ++i)
        placement[i] = BYTE(i * 7);
    placement[0] = 44;
    // The last byte has its high bit set, so a DWORD must come back with all four bytes as
    // written.
    const BYTE number[] = {0x2A, 0x00, 0x01, 0x80};
    struct Case {
        const char16_t* name;
        DWORD type;
        std::vector<BYTE> data;
    };
    // Cases include an empty string, a string with an embedded null, quotes, backslashes, a
    // newline and non-ASCII units, a binary value of no bytes, and the default value under a null
    // name.
    const Case cases[] = {
        {u"Show Splash", REG_SZ, bytesOf(u"KM7PX2QR")},
        {u"Empty", REG_SZ, bytesOf(u"")},
        {u"Odd text", REG_SZ, bytesOf(std::u16string(u"a\0\"b\\\n\u00e9\U0001F600", 8))},
        {u"Main Form", REG_BINARY, placement},
        {u"No bytes", REG_BINARY, {}},
        {u"Number", REG_DWORD, {number, number + 4}},
        {nullptr, REG_SZ, bytesOf(u"default")},
    };
    HKEY key = createKey(HKEY_CURRENT_USER, u"Software\\Corvane\\LumbraGUI");
    for (const Case& c : cases) {
        EXPECT_EQ(RegSetValueExW(key, c.name, 0, c.type, c.data.data(), DWORD(c.data.size())),
                  ERROR_SUCCESS);
    }
    // Closing first means the reads below go through a newly opened handle, not the one that
    // wrote.
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    HKEY again = nullptr;
    ASSERT_EQ(
        RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Corvane\\LumbraGUI", 0, KEY_READ, &again),
        ERROR_SUCCESS);
    for (const Case& c : cases) {
        DWORD type = REG_NONE;
        LONG status;
        EXPECT_EQ(query(again, c.name, &type, &status), c.data);
        EXPECT_EQ(status, ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
    }
    // A string written without its terminator reads with one.
    EXPECT_EQ(RegSetValueExW(createKey(HKEY_CURRENT_USER, u"Software\\Corvane\\LumbraGUI"), u"Bare",
                             0, REG_SZ, reinterpret_cast<const BYTE*>(u"ab"), 4),
              ERROR_SUCCESS);
    LONG status;
    DWORD type;
    // The handle opened before this write still sees the value: 4 bytes of "ab" read back as 6,
    // with a terminator added.
    EXPECT_EQ(query(again, u"Bare", &type, &status), bytesOf(u"ab"));
    RegCloseKey(again);
}

// Checks the answers for short buffers, missing values, bad sizes, read-only handles and closed
// handles.
TEST(Registry, QueryResults) {
    TempConfigHome home;
    HKEY key = createKey(HKEY_CURRENT_USER, u"Software\\Test");
    ASSERT_EQ(setString(key, u"Name", u"four"), ERROR_SUCCESS);

    BYTE small[4];
    DWORD size = sizeof small;
    DWORD type = REG_NONE;
    // A 4-byte buffer for the 10-byte "four" gives ERROR_MORE_DATA, with the needed size and the
    // type still filled in.
    EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(type, REG_SZ);
    // A data buffer with no size pointer is refused.
    EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, nullptr, small, nullptr),
              LONG(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, nullptr, nullptr, &size),
              LONG(ERROR_FILE_NOT_FOUND));
    // With neither buffer nor size the call only checks that the value exists.
    EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);

    // Sizes the kinds do not have are refused.
    const BYTE three[3] = {};
    // A DWORD needs 4 bytes, and a REG_SZ an even count of bytes; the raw type 7 with 2 bytes is
    // refused as well.
    EXPECT_EQ(RegSetValueExW(key, u"N", 0, REG_DWORD, three, 3), LONG(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(RegSetValueExW(key, u"S", 0, REG_SZ, three, 3), LONG(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(RegSetValueExW(key, u"M", 0, 7, three, 2), LONG(ERROR_INVALID_PARAMETER));

    HKEY readOnly = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Test", 0, KEY_READ, &readOnly),
              ERROR_SUCCESS);
    // Writing through a handle opened with KEY_READ is refused even though the key itself is
    // writable.
    EXPECT_EQ(setString(readOnly, u"Name", u"x"), LONG(ERROR_ACCESS_DENIED));
    RegCloseKey(readOnly);
    RegCloseKey(key);
    // Once closed, the handle is refused for writes and for a second close.
    EXPECT_EQ(setString(key, u"Name", u"x"), LONG(ERROR_INVALID_HANDLE));
    EXPECT_EQ(RegCloseKey(key), LONG(ERROR_INVALID_HANDLE));
}

TEST(Registry, NamesCompareWithoutCase) {
    TempConfigHome home;
    HKEY key = createKey(HKEY_CURRENT_USER, u"Software\\Corvane\\LumbraGUI");
    ASSERT_EQ(setString(key, u"Tree Path", u"/home"), ERROR_SUCCESS);
    RegCloseKey(key);

    DWORD disposition = 0;
    // A leading and a trailing backslash and a different case still name the existing key, which
    // the disposition reports as opened rather than created.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"\\SOFTWARE\\corvane\\lumbragui\\", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    LONG status;
    DWORD type;
    // Value names match without case too.
    EXPECT_EQ(query(key, u"TREE PATH", &type, &status), bytesOf(u"/home"));
    // Writing under a differently cased name replaces the same value rather than adding one.
    ASSERT_EQ(setString(key, u"tree path", u"/usr"), ERROR_SUCCESS);
    RegCloseKey(key);
    // One value, still spelled as first written.
    std::string file = readFile(home.registryFile());
    // The file keeps the first spelling with the new data, and the lower-case spelling is written
    // nowhere.
    EXPECT_NE(file.find("\"Tree Path\"=\"/usr\""), std::string::npos) << file;
    EXPECT_EQ(file.find("tree path"), std::string::npos) << file;
}

// HKEY_CLASSES_ROOT resolves under HKEY_CURRENT_USER's Software\Classes; the key path matches
// without case, hex digits of the braced identifier included.
TEST(Registry, ClassesRootIsTheUsersSoftwareClasses) {
    TempConfigHome home;
    HKEY key = createKey(HKEY_CLASSES_ROOT, u"CLSID\\{0A76D28C-1620-42BC-9A55-34491C527002}");
    // A null name sets the default value, which reads back below under the empty name.
    ASSERT_EQ(setString(key, nullptr, u"TreeNode Class"), ERROR_SUCCESS);
    RegCloseKey(key);
    HKEY same = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER,
                            u"Software\\Classes\\clsid\\{0a76d28c-1620-42bc-9a55-34491c527002}", 0,
                            KEY_READ, &same),
              ERROR_SUCCESS);
    LONG status;
    DWORD type;
    EXPECT_EQ(query(same, u"", &type, &status), bytesOf(u"TreeNode Class"));
    RegCloseKey(same);
}

TEST(Registry, DeletingKeysAndValues) {
    TempConfigHome home;
    HKEY key = createKey(HKEY_CURRENT_USER, u"Software\\A\\B");
    ASSERT_EQ(setString(key, u"v", u"1"), ERROR_SUCCESS);
    // Deletion matches the name without case, so the second try finds nothing.
    EXPECT_EQ(RegDeleteValueW(key, u"V"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key, u"v"), LONG(ERROR_FILE_NOT_FOUND));

    // A key that still has a subkey cannot be deleted; its leaf can, once.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\A"), LONG(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\A\\B"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\A\\B"), LONG(ERROR_FILE_NOT_FOUND));
    // The handle still open names a key that is gone.
    EXPECT_EQ(setString(key, u"v", u"1"), ERROR_KEY_DELETED);
    DWORD size = 0;
    // Reads through the stale handle are refused the same way as writes.
    EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    RegCloseKey(key);

    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\A\\B", 0, KEY_READ, &gone),
              LONG(ERROR_FILE_NOT_FOUND));
    // A failed open leaves the output handle null.
    EXPECT_EQ(gone, nullptr);
    // A control character in a path makes it invalid.
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Soft\x01ware", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &gone, nullptr),
              LONG(ERROR_INVALID_PARAMETER));
}

TEST(Registry, MissingStoreIsEmptyAndReadsLeaveItMissing) {
    TempConfigHome home;
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Corvane\\LumbraGUI", 0, KEY_READ, &key),
              LONG(ERROR_FILE_NOT_FOUND));
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(HKEY_CURRENT_USER, u"x", nullptr, nullptr, nullptr, &size),
              LONG(ERROR_FILE_NOT_FOUND));
    // Failed reads must not make the store or its folder.
    EXPECT_FALSE(std::filesystem::exists(home.path() / "lumbra"));
}

// Hand edits that cannot be read are skipped, and kept through a change.
TEST(Registry, GarbledLinesAreSkippedAndKept) {
    TempConfigHome home;
    // A hand-made store with an unterminated string, a line that is no value, and a dword value
    // among readable ones.
    writeFile(home.registryFile(),
              "[HKEY_CURRENT_USER\\Software\\Corvane\\LumbraGUI]\n"
              "\"Palm Format\"=\"KM7P\"\n"
              "\"Broken\"=\"no closing quote\n"
              "this line is not a value\n"
              "\"Left panel\"=dword:1\n");
    HKEY key = nullptr;
    ASSERT_EQ(
        RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Corvane\\LumbraGUI", 0, KEY_ALL_ACCESS, &key),
        ERROR_SUCCESS);
    LONG status;
    DWORD type;
    EXPECT_EQ(query(key, u"Palm Format", &type, &status), bytesOf(u"KM7P"));
    // The unreadable line yields no value.
    query(key, u"Broken", &type, &status);
    EXPECT_EQ(status, LONG(ERROR_FILE_NOT_FOUND));
    // dword:1 reads as the four bytes of 1, lowest first.
    EXPECT_EQ(query(key, u"Left panel", &type, &status), (std::vector<BYTE>{1, 0, 0, 0}));

    // The write rewrites the file; the unreadable lines must come out verbatim and still in their
    // original order.
    ASSERT_EQ(setString(key, u"Show Splash", u"X"), ERROR_SUCCESS);
    RegCloseKey(key);
    std::string file = readFile(home.registryFile());
    EXPECT_NE(file.find("\"Broken\"=\"no closing quote\nthis line is not a value\n"),
              std::string::npos)
        << file;
    EXPECT_NE(file.find("\"Show Splash\"=\"X\""), std::string::npos) << file;
}

// Runs body in a child process; answers its exit status (-1 when it died).
template <class Body>
int inChild(Body body) {
    // The child leaves through _exit with the body's answer, skipping test teardown and exit
    // handlers that belong to the parent; only the low 8 bits of the answer survive.
    pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int status = 0;
    // A failed fork, a failed wait or a child ended by a signal (an alarm, a crash) gives -1, so
    // none of them can pass for success.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The store is parsed once and kept: a value reads from the kept store while
// the file is the same file (here its text is changed in place behind the
// process's back, size and time kept), yet the process sees its own writes
// and a store another writer put in place.
TEST(Registry, StoreIsKeptYetFollowsWrites) {
    TempConfigHome home;
    HKEY key = createKey(HKEY_CURRENT_USER, u"Software\\Corvane\\LumbraGUI");
    // Reads "Value" through the same handle and expects it to be there.
    auto read = [&] {
        LONG status;
        DWORD type;
        std::vector<BYTE> data = query(key, u"Value", &type, &status);
        EXPECT_EQ(status, ERROR_SUCCESS);
        return data;
    };
    ASSERT_EQ(setString(key, u"Value", u"one"), ERROR_SUCCESS);
    EXPECT_EQ(read(), bytesOf(u"one"));

    const std::string path = home.registryFile().string();
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    std::string text = readFile(path);
    // "one" and "two" are the same length, so the file keeps its size.
    text.replace(text.find("\"one\""), 5, "\"two\"");
    {
        // Opening for reading and writing does not truncate, so the file keeps its inode.
        std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
        out.write(text.data(), std::streamsize(text.size()));
    }
    // The access and modification times are put back to what they were before the edit.
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    // The file looks unchanged, so the kept store still answers with "one".
    EXPECT_EQ(read(), bytesOf(u"one"));

    struct Step {
        const char* what;
        std::function<void()> change;
        std::u16string expected;
    };
    // The steps run in order and each builds on the last: the first edits the file text that still
    // holds "two", and the last expects the key to read as deleted, marked by an empty expected
    // text.
    const Step steps[] = {
        {"another writer's store renamed in place",
         [&] {
             std::string replaced = readFile(path);
             replaced.replace(replaced.find("\"two\""), 5, "\"three\"");
             // Writing beside and renaming puts a new file at the path, which the store must
             // notice and read again.
             writeFile(path + ".new", replaced);
             std::filesystem::rename(path + ".new", path);
         },
         u"three"},
        {"this process's write", [&] { ASSERT_EQ(setString(key, u"Value", u"four"), ERROR_SUCCESS); },
         u"four"},
        {"the file removed", [&] { std::filesystem::remove(path); }, u""},
    };
    for (const Step& step : steps) {
        step.change();
        if (step.expected.empty()) {
            LONG status;
            DWORD type;
            query(key, u"Value", &type, &status);
            EXPECT_EQ(status, ERROR_KEY_DELETED) << step.what;
        } else {
            EXPECT_EQ(read(), bytesOf(step.expected)) << step.what;
        }
    }
    RegCloseKey(key);
}

// A write that cannot finish (here: the file size limit is reached half-way)
// fails, and the store stays as it was, with no temporary file left beside it.
TEST(Registry, FailedWriteLeavesTheStoreIntact) {
    TempConfigHome home;
    HKEY key = createKey(HKEY_CURRENT_USER, u"Software\\Corvane\\LumbraGUI");
    // A 200-character value gives the store a known size before the failing write.
    ASSERT_EQ(setString(key, u"Kept", std::u16string(200, u'k')), ERROR_SUCCESS);
    const std::string before = readFile(home.registryFile());

    int result = inChild([&] {
        // With SIGXFSZ ignored a write past the limit fails with an error instead of ending the
        // child.
        signal(SIGXFSZ, SIG_IGN);
        // The limit allows 100 bytes more than the store, far less than the 4000-character value
        // needs.
        rlimit limit{before.size() + 100, before.size() + 100};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 2;
        // 0 for the disk-full answer, 1 for any other, 2 when the limit could not be set.
        return setString(key, u"Large", std::u16string(4000, u'x')) == ERROR_DISK_FULL ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
    // The store is unchanged byte for byte.
    EXPECT_EQ(readFile(home.registryFile()), before);
    // Only the store and its lock file may be left in the folder; any other entry is a leftover
    // temporary file.
    for (const auto& entry : std::filesystem::directory_iterator(home.registryFile().parent_path()))
        EXPECT_TRUE(entry.path().filename() == "registry" ||
                    entry.path().filename() == "registry.lock")
            << entry.path();
    RegCloseKey(key);
}

// A store just under the 16 MB a read takes is never written past them: the
// write that would pass them is refused with the disk-full error, said once
// on standard error, and the store stays; a write that keeps within them is
// made.
TEST(Registry, AWriteThatWouldPassTheLimitIsRefused) {
    TempConfigHome home;
    const std::filesystem::path store = home.registryFile();
    std::filesystem::create_directories(store.parent_path());
    const std::string head = "[HKEY_CURRENT_USER\\Software\\Corvane\\LumbraGUI]\n\"Big\"=\"";
    const std::string tail = "\"\n";
    // The store is 300 bytes under 16 MiB: 16,777,216 - 300 = 16,776,916 bytes including head and
    // tail. A 400-character value cannot fit in the 300 bytes left; a one-character one can.
    writeFile(store, head + std::string((16u << 20) - 300 - head.size() - tail.size(), 'b') + tail);
    const std::string report = (home.path() / "stderr").string();

    const int failures = inChild([&] {
        // Standard error goes to a file, so the report can be counted after the child ends.
        if (!freopen(report.c_str(), "w", stderr))
            return 64;
        int found = 0;
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Corvane\\LumbraGUI", 0, KEY_ALL_ACCESS,
                          &key) != ERROR_SUCCESS)
            return 32;
        // Two refused writes must give only one report.
        for (int i = 0; i < 2; ++i) {
            if (setString(key, u"Path", std::u16string(400, u'p')) != ERROR_DISK_FULL)
                found |= 1;
        }
        LONG status;
        DWORD type;
        // The refused value must not stay in memory either.
        query(key, u"Path", &type, &status);
        if (status != LONG(ERROR_FILE_NOT_FOUND))
            found |= 2;
        if (setString(key, u"Short", u"s") != ERROR_SUCCESS)
            found |= 4;
        RegCloseKey(key);
        std::fflush(stderr);
        // Bit 1: a write was not refused; 2: the refused value reads back; 4: the short write
        // failed; 32 and 64 mark setup failures.
        return found;
    });
    EXPECT_EQ(failures, 0);
    const std::string after = readFile(store);
    // The store stays within 16 MiB and keeps both its old value and the short one.
    EXPECT_LE(after.size(), std::size_t(16u << 20));
    EXPECT_EQ(after.find("\"Path\""), std::string::npos);
    EXPECT_NE(after.find("\"Short\""), std::string::npos);
    EXPECT_NE(after.find("\"Big\""), std::string::npos);
    const std::string said = readFile(report);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("past 16 MB"), std::string::npos) << said;
}

// Limits this process's address space to what it has mapped and `more`
// (unused in the sanitizer build, where such limits do not apply).
[[maybe_unused]] void limitAddressSpace(size_t more) {
    // The first field of /proc/self/statm is the process's whole mapped size in pages; when it
    // cannot be read it stays 0 and the limit is `more` alone.
    size_t pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%zu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    // For example, 50,000 pages of 4096 bytes plus 256 MiB gives 204,800,000 + 268,435,456 bytes.
    const rlim_t bytes = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + more;
    const rlimit limit{bytes, bytes};
    // Soft and hard limits are equal, so the process cannot raise them again; the result is not
    // checked.
    setrlimit(RLIMIT_AS, &limit);
}

// What a child runs under: a limit of `seconds` (a hang ends the child) and,
// outside the sanitizer build, of 256 MB of address space more than it has
// (reading without end fails soon instead of filling the machine's memory).
void boundChild(unsigned seconds) {
    // SIGALRM ends the child when unhandled, and inChild then answers -1.
    alarm(seconds);
#ifndef __SANITIZE_ADDRESS__
    limitAddressSpace(256u << 20);
#endif
}

// A store that is no store file (a device, a FIFO, a folder, a socket, a
// file of more than 16 MB) is reported once on standard error and read as
// empty; writes are refused and it stays as it was. No call hangs or throws.
TEST(Registry, AStoreThatIsNoStoreFileIsReadAsEmptyAndKept) {
    // Used by the oversized-file case; its start is checked to be unchanged afterwards.
    const std::string valid =
        "[HKEY_CURRENT_USER\\Software\\Corvane\\LumbraGUI]\n\"Palm Format\"=\"KM7P\"\n";
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path& store)> plant;
    } cases[] = {
        {"a link to /dev/zero",
         [](const auto& store) { std::filesystem::create_symlink("/dev/zero", store); }},
        {"a link to a FIFO",
         [](const auto& store) {
             // The FIFO sits beside the store and the link names it relatively.
             ASSERT_EQ(mkfifo((store.parent_path() / "fifo").c_str(), 0600), 0);
             std::filesystem::create_symlink("fifo", store);
         }},
        {"a FIFO", [](const auto& store) { ASSERT_EQ(mkfifo(store.c_str(), 0600), 0); }},
        {"a folder", [](const auto& store) { std::filesystem::create_directory(store); }},
        {"a socket",
         [](const auto& store) {
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // Checked first, so the path fits in sun_path before strcpy.
             ASSERT_LT(store.string().size(), sizeof address.sun_path);
             std::strcpy(address.sun_path, store.c_str());
             const int s = socket(AF_UNIX, SOCK_STREAM, 0);
             ASSERT_GE(s, 0);
             // Binding makes the socket file; closing the socket leaves that file in place.
             ASSERT_EQ(bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
             close(s);
         }},
        {"a file of 16 MB and a byte",
         [&](const auto& store) {
             writeFile(store, valid);
             // Grows the file with zeros to 16,777,217 bytes, one past the limit.
             std::filesystem::resize_file(store, (16u << 20) + 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh home for each case, so each plants into an empty folder.
        TempConfigHome home;
        const std::filesystem::path store = home.registryFile();
        std::filesystem::create_directories(store.parent_path());
        c.plant(store);
        struct stat before {};
        // lstat, so a link is compared as the link itself, not what it leads to.
        ASSERT_EQ(lstat(store.c_str(), &before), 0);
        const std::string report = (home.path() / "stderr").string();

        const int failures = inChild([&] {
            // A hang or an endless read ends the child, which inChild then reports as -1.
            boundChild(10);
            if (!freopen(report.c_str(), "w", stderr))
                return 64;
            int found = 0;
            HKEY key = nullptr;
            DWORD size = 0;
            // Reads answer as if the store were empty; writes, including a create that must add
            // keys, answer ERROR_FILE_INVALID.
            if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Corvane\\LumbraGUI", 0, KEY_READ,
                              &key) != LONG(ERROR_FILE_NOT_FOUND))
                found |= 1;
            if (RegQueryValueExW(HKEY_CURRENT_USER, u"x", nullptr, nullptr, nullptr, &size) !=
                LONG(ERROR_FILE_NOT_FOUND))
                found |= 2;
            if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Corvane", 0, nullptr, 0,
                                KEY_ALL_ACCESS, nullptr, &key, nullptr) != LONG(ERROR_FILE_INVALID))
                found |= 4;
            if (setString(HKEY_CURRENT_USER, u"x", u"y") != LONG(ERROR_FILE_INVALID))
                found |= 8;
            std::fflush(stderr);
            return found;
        });
        EXPECT_EQ(failures, 0);
        struct stat after {};
        ASSERT_EQ(lstat(store.c_str(), &after), 0);
        // Same inode, mode and size: the store was neither replaced nor grown.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_size, before.st_size);
        // Only the oversized file is regular, and it must still begin with the text it was made
        // from.
        if (S_ISREG(after.st_mode)) {
            std::string start(valid.size(), '\0');
            std::ifstream(store, std::ios::binary)
                .read(start.data(), std::streamsize(start.size()));
            EXPECT_EQ(start, valid);
        }
        const std::string said = readFile(report);
        // One line of report, naming the store's path.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(store.string()), std::string::npos) << said;
    }
}

// A store reached through a link is replaced where the link leads, also when
// that file is still to be made; the link stays as it was.
TEST(Registry, ALinkedStoreIsWrittenWhereItLeads) {
    // Runs once with the link's target made beforehand and once with it still to be made.
    for (bool made : {true, false}) {
        SCOPED_TRACE(made ? "a link to a store" : "a link to a store not made yet");
        TempConfigHome home;
        const std::filesystem::path store = home.registryFile();
        const std::filesystem::path real = home.path() / "elsewhere" / "settings";
        std::filesystem::create_directories(real.parent_path());
        std::filesystem::create_directories(store.parent_path());
        if (made)
            writeFile(real, "[HKEY_CURRENT_USER\\Software]\n\"Kept\"=\"yes\"\n");
        // The target is relative, so it resolves from the link's own folder.
        std::filesystem::create_symlink("../elsewhere/settings", store);

        HKEY key = createKey(HKEY_CURRENT_USER, u"Software\\Corvane");
        ASSERT_EQ(setString(key, u"Value", u"linked"), ERROR_SUCCESS);
        LONG status;
        DWORD type;
        EXPECT_EQ(query(key, u"Value", &type, &status), bytesOf(u"linked"));
        RegCloseKey(key);

        // The link stays a link with its text unchanged; the new store went to where it leads.
        ASSERT_TRUE(std::filesystem::is_symlink(store));
        EXPECT_EQ(std::filesystem::read_symlink(store), "../elsewhere/settings");
        const std::string text = readFile(real);
        EXPECT_NE(text.find("\"Value\"=\"linked\""), std::string::npos) << text;
        // The old value survives only when the target existed before.
        EXPECT_EQ(text.find("\"Kept\"=\"yes\"") != std::string::npos, made) << text;
        // The target's folder holds only the store, so no temporary file is left beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(real.parent_path()),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

// The folder used without a home (/tmp/lumbra) counts only while it is this
// user's own and no one else may enter it; a missing one is made so.
TEST(Registry, TheFallbackFolderMustBeThisUsersOwn) {
    TempConfigHome scratch;
    // Only as root can the test give a folder to another user; otherwise that case's folder is
    // this user's own and counts.
    const bool root = geteuid() == 0;
    const struct {
        const char* name;
        std::function<void(const std::string& path)> make;
        bool create;
        bool usable;
    } cases[] = {
        {"missing, made", [](const std::string&) {}, true, true},
        {"missing, not made", [](const std::string&) {}, false, false},
        {"this user's, mode 0700", [](const std::string& p) { mkdir(p.c_str(), 0700); }, false,
         true},
        {"mode 0755",
         [](const std::string& p) {
             // Made 0700 and then opened to 0755, so the folder exists but others may enter it;
             // even with create it is refused rather than changed.
             mkdir(p.c_str(), 0700);
             chmod(p.c_str(), 0755);
         },
         true, false},
        {"a link to a folder of mode 0700",
         [&](const std::string& p) {
             mkdir((p + "-real").c_str(), 0700);
             // A link refuses even when it leads to a 0700 folder.
             symlink((p + "-real").c_str(), p.c_str());
         },
         true, false},
        {"a file", [](const std::string& p) { writeFile(p, "x"); }, true, false},
        {"another user's",
         [&](const std::string& p) {
             mkdir(p.c_str(), 0700);
             if (root && chown(p.c_str(), 65534, 65534) != 0)
                 std::filesystem::remove(p);
         },
         true, !root},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own name (lumbra1, lumbra2, ...) so no case sees another's folder.
        const std::string path = (scratch.path() / ("lumbra" + std::to_string(++n))).string();
        c.make(path);
        // The second argument says whether a missing folder may be made.
        EXPECT_EQ(isPrivateFolder(path, c.create), c.usable);
        struct stat st {};
        // A folder that counts ends up exactly 0700, also when the call made it.
        if (c.usable) {
            ASSERT_EQ(lstat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        } else if (std::string(c.name) == "missing, not made") {
            // A missing folder that may not be made must stay missing.
            EXPECT_NE(lstat(path.c_str(), &st), 0);
        }
    }
}

// An allocation that fails inside a call is its answer, not an exception
// (outside the sanitizer build, whose allocator does not heed the limit).
TEST(Registry, RunningOutOfMemoryIsAnAnswer) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "address space limits do not apply under the sanitizer";
#else
    TempConfigHome home;
    HKEY key = createKey(HKEY_CURRENT_USER, u"Software\\Corvane");
    const int result = inChild([&] {
        constexpr size_t kLarge = size_t(1) << 30;
        // The gigabyte is mapped before the limit is set, so it counts within the allowance; any
        // further copy of it inside the call passes the 256 MiB left.
        std::unique_ptr<BYTE[]> data(new BYTE[kLarge]);  // untouched: no memory yet
        limitAddressSpace(256u << 20);
        // The call must answer ERROR_NOT_ENOUGH_MEMORY rather than throw or end the child.
        return RegSetValueExW(key, u"Large", 0, REG_BINARY, data.get(), DWORD(kLarge)) ==
                       LONG(ERROR_NOT_ENOUGH_MEMORY)
                   ? 0
                   : 1;
    });
    EXPECT_EQ(result, 0);
    RegCloseKey(key);
#endif
}

// Processes writing at the same time each re-read the store under the lock:
// every value written by any of them is there at the end.
TEST(Registry, ConcurrentWritersKeepEachOthersValues) {
    TempConfigHome home;
    // Three writers of 20 values each leave 60 values to check.
    constexpr int kWriters = 3, kValues = 20;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        // Each child reopens the key for every value, so every write goes through its own open and
        // close.
        pid_t pid = fork();
        if (pid == 0) {
            HKEY key = nullptr;
            int failures = 0;
            for (int i = 0; i < kValues; ++i) {
                if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Shared", 0, nullptr, 0,
                                    KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
                    ++failures;
                    continue;
                }
                // Writer 1's eighth value is named "w1v7" and holds 1007.
                std::string name = "w" + std::to_string(w) + "v" + std::to_string(i);
                DWORD value = DWORD(w * 1000 + i);
                std::u16string wide(name.begin(), name.end());
                if (RegSetValueExW(key, wide.c_str(), 0, REG_DWORD,
                                   reinterpret_cast<const BYTE*>(&value), 4) != ERROR_SUCCESS)
                    ++failures;
                RegCloseKey(key);
            }
            // _exit keeps the child from running the test framework's teardown.
            _exit(failures == 0 ? 0 : 1);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    // Every writer must finish and report no failure before the store is read.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Shared", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    // All 60 values must be present with the exact numbers their writers chose.
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kValues; ++i) {
            std::string name = "w" + std::to_string(w) + "v" + std::to_string(i);
            std::u16string wide(name.begin(), name.end());
            DWORD value = 0, size = 4;
            ASSERT_EQ(RegQueryValueExW(key, wide.c_str(), nullptr, nullptr,
                                       reinterpret_cast<BYTE*>(&value), &size),
                      ERROR_SUCCESS)
                << name;
            EXPECT_EQ(value, DWORD(w * 1000 + i));
        }
    }
    RegCloseKey(key);
}

}  // namespace
}  // namespace win
