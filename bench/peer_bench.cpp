// vellomar against the big-letter programs users reach for today, FIGlet
// and the System V banner, on the same machine in one run: whole-process
// time and peak memory for one banner of a 256-character message, and
// banners per second for 1,000 banners of a 40-character message.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Sample {
  double seconds = 0;
  long peak_kib = 0;
};

// Runs the command with `input` as standard input and output thrown away.
Sample run_once(const std::vector<std::string>& argv, const std::string& input_path, const std::string& dir) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int in = open(input_path.c_str(), O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Sample s;
  s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  s.peak_kib = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", argv[0].c_str(), status);
    std::exit(1);
  }
  return s;
}

// The median time and the largest peak of several runs.
Sample measure(const std::vector<std::string>& argv, const std::string& input_path, const std::string& dir, int runs) {
  std::vector<double> times;
  long peak = 0;
  for (int i = 0; i < runs; ++i) {
    const Sample s = run_once(argv, input_path, dir);
    times.push_back(s.seconds);
    peak = std::max(peak, s.peak_kib);
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], peak};
}

void write_file(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

std::string message_of(std::size_t length) {
  const std::string words = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG ";
  std::string text;
  while (text.size() < length) text += words;
  text.resize(length);
  if (text.back() == ' ') text.back() = '!';
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: peer_bench PATH-TO-VELLOMAR\n");
    return 2;
  }
  const std::string vellomar = argv[1];
  char dir_template[] = "/tmp/vellomar-peers-XXXXXX";
  const std::string dir = mkdtemp(dir_template);

  // One banner: 255 typed characters, which the prompt stores as 256.
  const std::string long_text = message_of(255);
  write_file(dir + "/one.in", "4" + long_text + "\n5");
  write_file(dir + "/empty.in", "");
  const Sample v1 = measure({vellomar}, dir + "/one.in", dir, 21);
  const Sample f1 = measure({"figlet", "-w", "80", long_text}, dir + "/empty.in", dir, 21);
  const Sample b1 = measure({"banner", long_text}, dir + "/empty.in", dir, 21);

  // Throughput: 1,000 banners of 40 characters in one process.
  const std::string short_text = message_of(40);
  std::string jobs = "4" + short_text + "\n";
  std::string lines;
  for (int i = 0; i < 1000; ++i) {
    jobs += "5";
    lines += short_text + "\n";
  }
  write_file(dir + "/many.in", jobs);
  write_file(dir + "/lines.in", lines);
  const Sample vn = measure({vellomar}, dir + "/many.in", dir, 5);
  const Sample fn = measure({"figlet", "-w", "80"}, dir + "/lines.in", dir, 5);

  std::printf("one banner of a 256-character message (median of 21 runs):\n");
  std::printf("  %-36s %9.2f ms  %7.2f MiB\n", "vellomar (printf '4...\\n5' | vellomar)", v1.seconds * 1e3,
              v1.peak_kib / 1024.0);
  std::printf("  %-36s %9.2f ms  %7.2f MiB\n", "figlet -w 80 TEXT", f1.seconds * 1e3, f1.peak_kib / 1024.0);
  std::printf("  %-36s %9.2f ms  %7.2f MiB\n", "banner TEXT", b1.seconds * 1e3, b1.peak_kib / 1024.0);
  std::printf("1,000 banners of a 40-character message in one process (median of 5 runs):\n");
  std::printf("  %-36s %9.0f banners/s  %7.2f MiB\n", "vellomar (1,000 print jobs)", 1000 / vn.seconds,
              vn.peak_kib / 1024.0);
  std::printf("  %-36s %9.0f banners/s  %7.2f MiB\n", "figlet -w 80 < 1,000 lines", 1000 / fn.seconds,
              fn.peak_kib / 1024.0);
  std::printf("ratios, vellomar over the peer (at or below 1.0 is as good or better):\n");
  std::printf("  time for one banner:    %.2f vs figlet, %.2f vs banner\n", v1.seconds / f1.seconds,
              v1.seconds / b1.seconds);
  std::printf("  peak memory:            %.2f vs figlet, %.2f vs banner\n", double(v1.peak_kib) / f1.peak_kib,
              double(v1.peak_kib) / b1.peak_kib);
  std::printf("  time per banner, 1,000: %.2f vs figlet\n", vn.seconds / fn.seconds);
  std::string cleanup = "rm -rf '" + dir + "'";
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
