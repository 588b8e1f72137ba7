/*
 * Plays eight pupils at once through two sshfs mounts of one folder and checks that no test is
 * lost, doubled or put in the wrong file. The server's keys, the served folder and both mounts
 * live in one scratch folder; the test is skipped where a tool or a right is missing. Each pupil's
 * thread brings a program of its own to the menu, waits at a latch for the others, then takes its
 * planned tests. Once all are joined, the files are read straight from the served folder and
 * compared with the plans, and then the program's own report is checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <latch>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/driver.h"
#include "support/pupil.h"
#include "support/records.h"

// A class folder on a real network file system: a folder served by an SSH
// server on this machine's loopback and mounted twice with sshfs, as two
// computers of a room mount the school's share. Each computer's pupils run
// in a UTS namespace of its own with the computer's host name, four on
// each at once, fifty tests each with the history.

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// These three make 2 * 4 * 50 = 400 tests. The report check below has that 400 as plain text, so a
// change here needs one there.
constexpr int computers = 2;
constexpr int pupils_each = 4;
constexpr int tests_each = 50;
constexpr std::uint32_t seed = 3050;
// One name for each computer: an array longer than its list would hold null pointers, which the
// hostname call and the file checks can't take.
const char* const computer_names[computers] = {"room4-pc1", "room4-pc2"};

// The command's status, with its output kept out of the test's.
int run_quietly(const std::string& command)
{
    // The braces make the redirection cover the whole command, also one like "a || b". What comes
    // back is a wait status, not an exit code, so callers only compare it with 0.
    return std::system(("{ " + command + "; } >/dev/null 2>&1").c_str());
}

// Why this machine can't run the test, or "".
std::string missing_need()
{
    if (geteuid() != 0)
        return "root, for the mounts and the host names";
    if (!fs::exists("/dev/fuse"))
        return "FUSE (/dev/fuse)";
    for (const char* tool : {"/usr/sbin/sshd", "sshfs", "ssh-keygen", "timeout"})
        if (run_quietly(std::string("command -v ") + tool) != 0)
            return tool;
    // Either name will do, since the unmounting tries both.
    if (run_quietly("command -v fusermount3 || command -v fusermount") != 0)
        return "fusermount";
    // A namespace is really made here, because having the tool doesn't mean that the kernel or a
    // container allows it.
    if (run_quietly("unshare --uts true") != 0)
        return "UTS namespaces (unshare --uts)";
    return "";
}

// A port of the loopback that no one listens on now.
int free_port()
{
    // The address keeps port 0, which asks the kernel to pick a free one at bind; getsockname then
    // tells which it was. The result is -1 when any call fails.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    close(fd);
    return ntohs(address.sin_port);
}

// Tells by a real connection, closed at once, whether something listens on the port; the
// constructor of ssh_server waits on this and up() asks it again.
bool accepts(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        close(fd);
    return connected;
}

// An SSH server of the test's own on the loopback, with its own host key,
// configuration and client key in `scratch`, ended with the test.
class ssh_server {
public:
    // Makes the keys, then the configuration that names them, then starts the server and waits for
    // it. A key that can't be made or a server that doesn't answer throws nothing: the constructor
    // just returns, and the caller must ask up() before it mounts.
    explicit ssh_server(const fs::path& scratch) : scratch_(scratch), port_(free_port())
    {
        const std::string key = (scratch / "host_key").string();
        const std::string client = (scratch / "client_key").string();
        if (port_ < 0 || run_quietly("ssh-keygen -q -t ed25519 -N '' -f " + key) != 0
            || run_quietly("ssh-keygen -q -t ed25519 -N '' -f " + client) != 0)
            return;
        // The client's public key becomes the whole list of keys the server lets in, so the mounts
        // can log in with client_key and nothing else.
        fs::copy_file(client + ".pub", scratch / "authorized_keys");
        std::ostringstream config;
        // The mounts log in as root, which prohibit-password allows by key but not by password.
        // StrictModes is off because sshd would otherwise refuse a key file whose folders have
        // owners or modes it doesn't accept.
        config << "Port " << port_ << "\nListenAddress 127.0.0.1\nHostKey " << key << "\nPidFile "
               << (scratch / "sshd.pid").string() << "\nAuthorizedKeysFile " << (scratch / "authorized_keys").string()
               << "\nPermitRootLogin prohibit-password\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                  "UsePAM no\nStrictModes no\nSubsystem sftp internal-sftp\n";
        write_file(scratch / "sshd_config", config.str());
        fs::create_directories("/run/sshd"); // the server's own empty folder, as its package makes it
        pid_ = fork();
        if (pid_ == 0) {
            const std::string config_path = (scratch / "sshd_config").string();
            const std::string log = (scratch / "sshd.log").string();
            // With -e the server logs to its standard error, so this file is what log() reads. The
            // child leaves by _exit, so that it doesn't run the test program's exit handlers or
            // write out its buffered output a second time.
            if (freopen(log.c_str(), "w", stderr) == nullptr)
                _exit(127);
            // -D keeps the server in the foreground: otherwise it would fork away and pid_ would
            // name a process already gone. sshd wants an absolute path as its own name, since it
            // starts itself again for connections.
            execl("/usr/sbin/sshd", "/usr/sbin/sshd", "-D", "-e", "-f", config_path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // The port opens some time after the fork, so it is tried every 20 ms for up to 10 s;
        // running out of time is left for up() to show.
        for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
            if (accepts(port_))
                return;
            std::this_thread::sleep_for(20ms);
        }
    }
    ~ssh_server()
    {
        if (pid_ <= 0)
            return;
        // Asks the server to end and gives it 5 s before killing it. Both ways finish with a
        // waitpid that succeeds, so no zombie is left.
        kill(pid_, SIGTERM);
        for (auto deadline = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < deadline;) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_)
                return;
            std::this_thread::sleep_for(20ms);
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    ssh_server(const ssh_server&) = delete;
    ssh_server& operator=(const ssh_server&) = delete;

    bool up() const { return pid_ > 0 && accepts(port_); }
    int port() const { return port_; }
    std::string client_key() const { return (scratch_ / "client_key").string(); }
    std::string log() const
    {
        std::ifstream in(scratch_ / "sshd.log");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    static void write_file(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

    fs::path scratch_;
    int port_;
    // Stays -1 when the constructor gives up before the fork; the destructor then has nothing to
    // signal, and must not, as kill with -1 would reach every process it may.
    pid_t pid_ = -1;
};

// The served folder mounted at `at` through the server, unmounted with
// the test however it ends.
class sshfs_mount {
public:
    sshfs_mount(const ssh_server& server, const fs::path& served, const fs::path& at) : at_(at)
    {
        fs::create_directories(at);
        // The host key is new in each run, so it is accepted unasked and remembered nowhere.
        // BatchMode makes ssh fail instead of asking for a password, and timeout bounds a mount
        // that hangs.
        mounted_ = run_quietly("timeout 30 sshfs -p " + std::to_string(server.port()) + " -o IdentityFile="
                               + server.client_key()
                               + ",StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes root@127.0.0.1:"
                               + served.string() + " " + at.string())
                   == 0;
    }
    ~sshfs_mount()
    {
        if (!mounted_)
            return;
        const std::string at = at_.string();
        // The lazy umount comes last: it detaches even a mount that is still busy, which the first
        // two refuse.
        if (run_quietly("timeout 20 fusermount3 -u " + at) != 0 && run_quietly("timeout 20 fusermount -u " + at) != 0)
            run_quietly("timeout 20 umount -l " + at);
    }
    sshfs_mount(const sshfs_mount&) = delete;
    sshfs_mount& operator=(const sshfs_mount&) = delete;

    bool mounted() const { return mounted_; }

private:
    fs::path at_;
    bool mounted_ = false;
};

// The program as a pupil of `computer` runs it: in a UTS namespace of its
// own named for the computer, on that computer's mount.
launch_options on_computer(const char* computer, const fs::path& mount)
{
    launch_options options;
    options.arguments = {"--class=" + mount.string()};
    options.environment = {{"SUMDRILL_TEST_COMPUTER", std::nullopt}};
    // The order matters: were the name set before the new namespace exists, or after unshare had
    // failed, the machine itself would be renamed. The captured pointer is to a string literal, so
    // it outlives this function.
    options.before_exec = [computer] {
        if (unshare(CLONE_NEWUTS) != 0 || sethostname(computer, std::strlen(computer)) != 0)
            _exit(125);
    };
    return options;
}

// Takes one pupil's tests in order and returns "" or the step it failed at with the reason.
// Exceptions are turned into text here because one that left a thread's function would end the
// whole test program.
std::string take_tests(const fs::path& folder, const launch_options& options, const std::vector<plan>& plans,
                       std::latch& start)
{
    bool started = false;
    std::string step = "the menu";
    try {
        program run(folder, options);
        pupil p(run);
        p.reach_menu();
        // No pupil begins before all have reached the menu, so that their tests really overlap.
        start.arrive_and_wait();
        started = true;
        for (const plan& who : plans) {
            step = who.text1;
            p.take_test(who);
        }
        step = "the exit";
        const exit_result ended = p.quit();
        return ended.exited && ended.code == 0 ? "" : describe(ended) + " " + run.errors();
    } catch (const std::exception& error) {
        // A pupil that fails before the latch must still be counted, or the others would wait for
        // ever. One that has passed it must not be counted again, as the latch may not go below
        // zero.
        if (!started)
            start.count_down();
        return step + ": " + error.what();
    }
}

// Every pupil's plans: numbers and words of each one's own, so that each
// record can be traced to the test that made it.
std::vector<std::vector<plan>> plans_of()
{
    // The seed is fixed, so the generator gives the same sequence in each run. Pupil 5's test 27
    // gets the number (5 + 1) * 1000 + 27 % 20 = 6007, the word "p5t27" and the class "class5":
    // numbers come back within a pupil, but are never shared by two.
    std::mt19937 random(seed);
    std::vector<std::vector<plan>> plans(computers * pupils_each);
    for (std::size_t who = 0; who < plans.size(); ++who)
        for (int test = 0; test < tests_each; ++test)
            plans[who].push_back(random_plan(random, "p" + std::to_string(who) + "t" + std::to_string(test),
                                             static_cast<std::int32_t>((who + 1) * 1000 + test % 20),
                                             "class" + std::to_string(who)));
    return plans;
}

// The rows of every history file of the folder, without their headers.
std::vector<std::string> history_rows(const fs::path& served)
{
    std::vector<std::string> rows;
    for (const fs::directory_entry& entry : fs::directory_iterator(served)) {
        if (entry.path().extension() != ".csv")
            continue;
        // Read as binary, so a carriage return stays at the end of the row and becomes part of its
        // last field, alike in all rows.
        std::ifstream in(entry.path(), std::ios::binary);
        std::string line;
        for (bool header = true; std::getline(in, line); header = false)
            if (!header)
                rows.push_back(line);
    }
    return rows;
}

TEST(class_folder_over_sshfs, two_computers_of_four_pupils_keep_every_test_once)
{
    if (const std::string missing = missing_need(); !missing.empty())
        GTEST_SKIP() << "needs " << missing;
    scratch_dir scratch;
    const fs::path served = scratch / "served";
    fs::create_directories(served);
    // Declared before the mounts, so it is destroyed after them: unmounting still finds a server
    // that answers.
    const ssh_server server(scratch.path());
    ASSERT_TRUE(server.up()) << server.log();
    const sshfs_mount first(server, served, scratch / "pc1");
    const sshfs_mount second(server, served, scratch / "pc2");
    ASSERT_TRUE(first.mounted() && second.mounted()) << server.log();
    const fs::path mounts[computers] = {scratch / "pc1", scratch / "pc2"};

    const std::vector<std::vector<plan>> plans = plans_of();
    std::vector<std::string> problems(plans.size());
    // The count must equal the number of threads started below, or they would never be let go.
    std::latch start(static_cast<std::ptrdiff_t>(plans.size()));
    std::vector<std::thread> pupils;
    // Pupils 0 to 3 get the first computer and 4 to 7 the second. Each thread writes only its own
    // element of problems and the plans are only read, so no lock is needed.
    for (std::size_t who = 0; who < plans.size(); ++who)
        pupils.emplace_back([&, who] {
            const std::size_t computer = who / pupils_each;
            problems[who] = take_tests(scratch.path(), on_computer(computer_names[computer], mounts[computer]),
                                       plans[who], start);
        });
    // All are joined before the first ASSERT, which returns from the test when it fails;
    // destroying a thread not yet joined would end the program.
    for (std::thread& each : pupils)
        each.join();
    for (std::size_t who = 0; who < plans.size(); ++who)
        ASSERT_EQ(problems[who], "") << "pupil " << who;

    // Each computer's two files, and no others.
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(served))
        names.push_back(entry.path().filename().string());
    ASSERT_EQ(names.size(), 4u) << testing::PrintToString(names);
    for (const char* computer : computer_names)
        for (const char* suffix : {".dat", ".csv"})
            EXPECT_EQ(std::ranges::count_if(names, [&](const std::string& name) {
                          return name.starts_with(std::string(computer) + "-") && name.ends_with(suffix);
                      }),
                      1)
                << computer << suffix << " " << testing::PrintToString(names);

    // Every record whole, each test's once, each computer's in its own file.
    std::multiset<std::string> wanted;
    // The same records in the order of the plans, kept to write the single file that the folder's
    // report is compared with.
    std::vector<stored_record> all;
    for (const auto& pupil_plans : plans)
        for (const plan& who : pupil_plans) {
            wanted.insert(describe(record_of(who)));
            all.push_back(record_of(who));
        }
    std::multiset<std::string> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(served)) {
        if (entry.path().extension() != ".dat")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const auto records = parse_records(bytes.str());
        ASSERT_TRUE(records) << entry.path() << ": not whole records, " << bytes.str().size() << " bytes";
        // Four pupils of fifty tests make 200 records in each computer's file.
        ASSERT_EQ(records->size(), static_cast<std::size_t>(pupils_each * tests_each)) << entry.path();
        for (const stored_record& record : *records) {
            // Undoes the numbering of the plans: 6007 / 1000 - 1 is pupil 5, and 5 / 4 is 1, the
            // second computer.
            const bool of_this_computer =
                entry.path().filename().string().starts_with(computer_names[(record.number / 1000 - 1) / pupils_each]);
            EXPECT_TRUE(of_this_computer) << entry.path() << ": " << describe(record);
            found.insert(describe(record));
        }
    }
    // As multisets these differ when a record is missing, changed or there twice; a plain set
    // would hide the last.
    EXPECT_EQ(found, wanted);

    // Every history row once: 400 tests of ten rows, each id on its ten.
    std::map<std::string, std::set<std::string>> questions_of_test;
    const std::vector<std::string> rows = history_rows(served);
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(computers * pupils_each * tests_each * 10));
    for (const std::string& row : rows) {
        // The last field is the test's id, by which the rows of one test are brought together.
        const std::size_t id = row.find_last_of(',');
        ASSERT_NE(id, std::string::npos) << row;
        std::istringstream fields(row);
        std::string field;
        // Six reads leave the sixth field, the question, in `field`; the loop needs no body.
        for (int i = 0; i < 6 && std::getline(fields, field, ','); ++i) {
        }
        EXPECT_TRUE(questions_of_test[row.substr(id + 1)].insert(field).second) << "a row twice: " << row;
    }
    // Two tests given the same id would share an entry and leave fewer than 400.
    EXPECT_EQ(questions_of_test.size(), static_cast<std::size_t>(computers * pupils_each * tests_each));
    for (const auto& [id, questions] : questions_of_test)
        EXPECT_EQ(questions.size(), 10u) << id;

    // The report of the folder has the figures of the 400 tests.
    scratch.write("all.dat", file_of(all));
    launch_options folder_report;
    folder_report.arguments = {"--class=served", "--report"};
    // Both reports run in the same locale, so that the comparison of their texts doesn't hang on
    // the machine's settings.
    folder_report.environment = {{"LC_ALL", "C.UTF-8"}};
    const transcript of_folder = run_piped(scratch.path(), "", 60s, folder_report);
    ASSERT_TRUE(exited_cleanly(of_folder.exit)) << describe(of_folder.exit) << of_folder.err;
    launch_options file_report;
    file_report.arguments = {"-f", "all.dat", "--report"};
    file_report.environment = {{"LC_ALL", "C.UTF-8"}};
    const transcript of_file = run_piped(scratch.path(), "", 60s, file_report);
    ASSERT_TRUE(exited_cleanly(of_file.exit)) << describe(of_file.exit) << of_file.err;
    // The line ends on both sides make it the whole line, so that 4000 wouldn't pass for 400.
    EXPECT_NE(of_folder.out.find("\nTests: 400\n"), std::string::npos) << of_folder.out;
    // The same report as of one file of the 400 records, but for its name,
    // and then the history's sections.
    std::string expected = of_file.out;
    expected.replace(expected.find("Record file: all.dat"), std::string("Record file: all.dat").size(),
                     "Record file: served");
    const std::size_t history = of_folder.out.find("\nHistory file: served\n");
    ASSERT_NE(history, std::string::npos) << of_folder.out;
    EXPECT_EQ(of_folder.out.substr(0, history), expected);
    // The search starts at the history's heading, so a match before it wouldn't count.
    EXPECT_NE(of_folder.out.find("\nBy week:\n", history), std::string::npos) << of_folder.out;
}

} // namespace
