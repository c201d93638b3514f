/*
 * Runs the command-line program as a child process, waits for it to end and returns its exit code
 * with both output streams, which go to files so that no pipe can fill up while the test waits.
 */
#include "support/run_cli.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>

extern char** environ;

namespace cartscope::support {
namespace {

// Deletes the file after reading, so the captures do not stay among the files of the test's
// directory.
std::string takeText(const std::string& path)
{
    const auto bytes = readFile(path);
    std::filesystem::remove(path);
    return {bytes.begin(), bytes.end()};
}

}  // namespace

CliOutcome runCli(const TempDir& dir, std::vector<std::string> arguments)
{
    const std::string outPath = dir.file(".stdout"), errPath = dir.file(".stderr");
    arguments.insert(arguments.begin(), CARTSCOPE_CLI);
    // These pointers lead into the strings of `arguments`, which must stay unchanged until the
    // spawn is done.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    CliOutcome outcome;
    if (posix_spawn(&pid, CARTSCOPE_CLI, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Only a normal exit has a code: a child ended by a signal gives -1, the same value a
        // failed spawn leaves.
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    outcome.out = takeText(outPath);
    outcome.err = takeText(errPath);
    return outcome;
}

}  // namespace cartscope::support
