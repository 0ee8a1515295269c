#include "process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "std_regex.h"
#include "texts.h"

namespace bw::testing {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "bwlogsum-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  // Canonical, as the program's own current directory is.
  path_ = fs::canonical(pattern);
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

void ScratchDir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path_ / name, std::ios::binary);
  out << bytes;
}

std::string ScratchDir::read(const std::string& name) const { return file_text(path_ / name); }

std::string ScratchDir::at_dir(std::string text) const {
  for (std::size_t at; (at = text.find('@')) != std::string::npos;) {
    text.replace(at, 1, path_.string());
  }
  return text;
}

std::vector<std::string> ScratchDir::names() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

bool have_command(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

bool wait_until(const std::function<bool()>& done, int timeout_ms, int every_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(every_ms));
  }
  return true;
}

std::string fake_clock_library() {
  const std::string library = BWLOGSUM_LIBFAKETIME;
  return !library.empty() && access(library.c_str(), R_OK) == 0 ? library : std::string();
}

namespace {

// The clock library keeps a shared memory object and a semaphore named after each process it
// runs in, and leaves them behind when the process is killed or ends by _exit (a shell does).
// A later process that gets the same pid then fails to make its own, says so on standard error
// and holds fewer descriptors. Those of processes gone, and of this user, are removed first.
void remove_clock_files_of_ended_processes() {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator("/dev/shm", ignored)) {
    const std::string name = entry.path().filename().string();
    std::string pid;
    for (const char* prefix : {"faketime_shm_", "sem.faketime_sem_"}) {
      if (name.starts_with(prefix)) pid = name.substr(std::string_view(prefix).size());
    }
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    struct stat info;
    if (::lstat(entry.path().c_str(), &info) != 0 || info.st_uid != ::geteuid()) continue;
    if (!fs::exists("/proc/" + pid, ignored)) fs::remove(entry.path(), ignored);
  }
}

}  // namespace

std::vector<std::pair<std::string, std::string>> fake_clock_environment(const std::string& when) {
  remove_clock_files_of_ended_processes();
  std::string preload = fake_clock_library();
  if (const char* others = std::getenv("LD_PRELOAD"); others && *others)
    preload = std::string(others) + ":" + preload;
  // Only the date is faked: the program's own timing runs on the real monotonic clock.
  return {{"LD_PRELOAD", preload}, {"FAKETIME", "@" + when}, {"FAKETIME_DONT_FAKE_MONOTONIC", "1"}};
}

namespace {

// "env" with the variables of a date fixed at `when`, quoted for the shell; "env" alone when
// `when` is empty.
std::string env_command(const std::string& when) {
  std::string command = "env";
  if (!when.empty()) {
    for (const auto& [name, value] : fake_clock_environment(when)) {
      command += " '" + name + "=" + value + "'";
    }
  }
  return command;
}

// The descriptors the clock library holds in a program of its own (its shared memory), counted
// once by listing a program's descriptors with and without it.
int fake_clock_descriptors() {
  static const int count = [] {
    const auto descriptors = [](const std::string& when) {
      const std::string command = env_command(when) + " ls /proc/self/fd";
      FILE* listing = popen(command.c_str(), "r");
      if (!listing) return 0;
      int lines = 0;
      for (int c; (c = std::fgetc(listing)) != EOF;) lines += c == '\n';
      pclose(listing);
      return lines;
    };
    return std::max(0, descriptors("1991-06-15 09:05:41") - descriptors(""));
  }();
  return count;
}

}  // namespace

std::string program_command(const std::string& arguments, const std::string& when) {
  return env_command(when) + " " + BWLOGSUM_EXE + " " + arguments;
}

bool others_can_execute(const fs::path& file) {
  const fs::path absolute = fs::absolute(file);
  for (fs::path at = absolute; !at.empty(); at = at.parent_path()) {
    std::error_code error;
    const auto perms = fs::status(at, error).permissions();
    if (error || (perms & fs::perms::others_exec) == fs::perms::none) return false;
    if (at == at.root_path()) break;
  }
  return true;
}

std::map<std::string, std::string> entries_below(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().lexically_relative(dir).string();
    if (entry.is_symlink()) {
      entries[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      entries[name] = "(dir)";
    } else if (entry.is_regular_file()) {
      entries[name] = file_text(entry.path());
    } else {
      entries[name] = "(other)";
    }
  }
  return entries;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool has_open(int pid, const std::string& name) {
  std::error_code ignored;
  for (const auto& entry :
       fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored)) {
    const std::string target = fs::read_symlink(entry.path(), ignored).string();
    if (target.size() >= name.size() &&
        target.compare(target.size() - name.size(), name.size(), name) == 0) {
      return true;
    }
  }
  return false;
}

namespace {

// The fields of /proc/PID/stat after the command's name, from the state on; empty when the
// process is gone.
std::vector<std::string> stat_fields(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return {};
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream after_name(text.substr(close + 2));
  std::vector<std::string> fields;
  for (std::string field; after_name >> field;) fields.push_back(field);
  return fields;
}

// Indexes into stat_fields: the state is the stat's third field.
constexpr std::size_t kStateField = 0, kSessionField = 3, kStartField = 19;

// The state letter of /proc/PID/stat ("R", "S", "T", "Z"...); empty when the process is gone.
std::string process_state(int pid) {
  const auto fields = stat_fields(pid);
  return fields.empty() ? "" : fields[kStateField];
}

}  // namespace

bool process_ended(int pid) {
  const std::string state = process_state(pid);
  return state.empty() || state == "Z";
}

bool process_stopped(int pid) { return process_state(pid) == "T"; }

unsigned long long process_start_time(int pid) {
  const auto fields = stat_fields(pid);
  return fields.size() > kStartField ? std::stoull(fields[kStartField]) : 0;
}

void end_session(int leader, unsigned long long leader_start) {
  if (leader <= 0) return;
  const unsigned long long start = process_start_time(leader);
  if (start != 0 && start != leader_start) return;  // the number is another process's now
  const std::string session = std::to_string(leader);
  const auto kill_members = [&] {
    int left = 0;
    std::error_code ignored;
    for (auto entry = fs::directory_iterator("/proc", ignored); entry != fs::directory_iterator();
         entry.increment(ignored)) {
      const std::string name = entry->path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const int pid = std::stoi(name);
      const auto fields = stat_fields(pid);
      if (pid == ::getpid() || fields.size() <= kSessionField || fields[kSessionField] != session ||
          fields[kStateField] == "Z") {
        continue;
      }
      ::kill(pid, SIGKILL);
      ++left;
    }
    return left == 0;
  };
  // A process of the session may start another while the first scan goes on.
  wait_until(kill_members, 2000, 5);
}

std::string report_on_a_read_only_mount(const ScratchDir& dir, RunOptions& options) {
  if (geteuid() != 0 || !have_command("unshare")) return "needs root and unshare";
  // A probe: not every container lets a mount namespace be made.
  if (std::system("unshare -m true 2>/dev/null") != 0) return "no mount namespace";
  fs::create_directory(dir / "ro");
  options.fake_time.clear();
  options.program = "unshare";
  options.arguments = {
      "-m", "sh", "-c",
      "mount -t tmpfs -o ro none ro && exec " + std::string(BWLOGSUM_EXE) + " NFRO/DAY.TXT"};
  return "";
}

fs::path source_path(const std::string& relative) {
  return fs::path(BWLOGSUM_SOURCE_DIR) / relative;
}

std::string read_source_file(const std::string& relative) {
  return file_text(source_path(relative));
}

std::string cannot_run_as_nobody() {
  if (geteuid() != 0) return "needs root to run as nobody";
  if (!others_can_execute(BWLOGSUM_EXE)) {
    return "the built program lies where other users cannot run it";
  }
  return "";
}

namespace {

void drain(int fd, std::string& into) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return;
    into.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

ProgramRun run_program(const fs::path& dir, const RunOptions& options) {
  std::vector<std::pair<std::string, std::string>> clock;
  if (!options.fake_time.empty()) {
    if (fake_clock_library().empty()) throw std::runtime_error("libfaketime is not installed");
    clock = fake_clock_environment(options.fake_time);
  }
  // The limit is the program's own: the clock library's descriptors come on top of it.
  const int files_limit = options.open_files_limit > 0 && !clock.empty()
                              ? options.open_files_limit + fake_clock_descriptors()
                              : options.open_files_limit;
  std::string time_out;  // in seconds, as the variable reads
  if (options.port_time_out_ms > 0) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%d.%03d", options.port_time_out_ms / 1000,
                  options.port_time_out_ms % 1000);
    time_out = seconds;
  }
  std::vector<std::string> argv;
  argv.push_back(options.program.empty() ? std::string(BWLOGSUM_EXE) : options.program);
  argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
  // Whatever the test's own environment says, the run has its own time-out or the program's.
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::size_t equals = text.find('=');
    if (equals != std::string_view::npos) {
      variables[std::string(text.substr(0, equals))] = std::string(text.substr(equals + 1));
    }
  }
  variables.erase("BWLOGSUM_PORT_TIMEOUT");
  if (!time_out.empty()) variables["BWLOGSUM_PORT_TIMEOUT"] = time_out;
  for (const auto& [key, value] : options.environment) variables[key] = value;
  for (const auto& [key, value] : clock) variables[key] = value;
  std::vector<std::string> environment;
  for (const auto& [key, value] : variables) environment.push_back(key + "=" + value);
  // Made before the fork: the child of a process with other threads (a test may run two
  // programs at once) may not allocate, since another thread may hold the allocator's lock.
  std::vector<char*> args, envp;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  // Closed on exec, so that a program run at the same time from another thread holds none of
  // this run's pipes.
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (options.address_space_limit > 0) {
      const rlimit limit{static_cast<rlim_t>(options.address_space_limit),
                         static_cast<rlim_t>(options.address_space_limit)};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
    }
    if (options.file_size_limit > 0) {
      const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                         static_cast<rlim_t>(options.file_size_limit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    }
    if (files_limit > 0) {
      close_range(3, ~0U, 0);
      const rlimit limit{static_cast<rlim_t>(files_limit), static_cast<rlim_t>(files_limit)};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(125);
    }
    for (const int fd : options.closed_descriptors) close(fd);
    for (const int signal_number : options.ignored_signals) ::signal(signal_number, SIG_IGN);
    if (options.as_nobody) {
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(125);
    }
    // Should the test die first (a time-out of its own), the program does not outlive it. Set
    // after the user changes, which clears it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  fcntl(out_pipe[0], F_SETFL, O_NONBLOCK);
  fcntl(err_pipe[0], F_SETFL, O_NONBLOCK);

  std::thread meddler;
  if (options.while_running) meddler = std::thread(options.while_running, static_cast<int>(pid));

  ProgramRun result;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  int status = 0;
  for (;;) {
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    poll(fds, 2, 50);
    drain(out_pipe[0], result.output);
    drain(err_pipe[0], result.errors);
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      // Its whole session, the print commands in groups of their own among it; the program is
      // not reaped yet, so the session's number is still its own.
      kill(-pid, SIGKILL);
      end_session(pid, process_start_time(pid));
      waitpid(pid, &status, 0);
      result.errors += "[killed: time-out]";
      break;
    }
  }
  if (meddler.joinable()) meddler.join();
  drain(out_pipe[0], result.output);
  drain(err_pipe[0], result.errors);
  close(out_pipe[0]);
  close(err_pipe[0]);
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

std::optional<std::pair<int, int>> final_error(const std::string& transcript) {
  const auto lines = lines_of(transcript);
  static const std::regex form("Error ([1-9]\\d*)  at pgm-ctr: ([1-9]\\d*)");
  std::smatch match;
  if (lines.empty() || !std::regex_match(lines.back(), match, form)) return std::nullopt;
  return std::pair{std::stoi(match[1]), std::stoi(match[2])};
}

}  // namespace bw::testing
