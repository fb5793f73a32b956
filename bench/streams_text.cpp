// The layer's streams against the C library's own: reading a file of CR LF lines with fgets, and writing
// one line by line, in text mode (the layer translates) and in binary mode (the C library's bytes as
// they are). Prints the median time of ROUNDS runs of each and the ratio to the C library.
// Usage: streams_text HOST_FOLDER [LINES] [ROUNDS]; TAVUTILS_PREFIX must map the folder (Z: is /).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32.h"

namespace {

double MedianMs(int rounds, const std::function<void()> &body) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    body();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

long ReadLines(std::FILE *f) {
  char line[256];
  long n = 0;
  while (std::fgets(line, sizeof line, f)) ++n;
  std::fclose(f);
  return n;
}

std::string WindowsName(const std::string &host) {
  std::string name = "Z:" + host;
  for (char &c : name)
    if (c == '/') c = '\\';
  return name;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: streams_text HOST_FOLDER [LINES] [ROUNDS]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const long lines = argc > 2 ? std::atol(argv[2]) : 1000000;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
  const std::string input = folder + "/input.txt", output = folder + "/output.txt";
  const std::string text(60, 'x');

  std::FILE *w = std::fopen(input.c_str(), "wb");
  for (long i = 0; i < lines; ++i) std::fprintf(w, "%s\r\n", text.c_str());
  std::fclose(w);

  long counted = 0;
  const double readHost = MedianMs(rounds, [&] { counted = ReadLines(std::fopen(input.c_str(), "rb")); });
  const double readText =
      MedianMs(rounds, [&] { counted = ReadLines(win::fopen(WindowsName(input).c_str(), "r")); });
  const double readBinary =
      MedianMs(rounds, [&] { counted = ReadLines(win::fopen(WindowsName(input).c_str(), "rb")); });
  const double writeHost = MedianMs(rounds, [&] {
    std::FILE *f = std::fopen(output.c_str(), "wb");
    for (long i = 0; i < lines; ++i) std::fprintf(f, "%s\r\n", text.c_str());
    std::fclose(f);
  });
  const double writeText = MedianMs(rounds, [&] {
    std::FILE *f = win::fopen(WindowsName(output).c_str(), "w");
    for (long i = 0; i < lines; ++i) win::fprintf(f, "%s\n", text.c_str());
    win::fclose(f);
  });
  const double writeBinary = MedianMs(rounds, [&] {
    std::FILE *f = win::fopen(WindowsName(output).c_str(), "wb");
    for (long i = 0; i < lines; ++i) win::fprintf(f, "%s\r\n", text.c_str());
    win::fclose(f);
  });
  std::remove(input.c_str());
  std::remove(output.c_str());

  const double mb = static_cast<double>(lines) * 62 / 1e6;
  std::printf("%ld lines (%.0f MB), median of %d runs (lines read: %ld)\n", lines, mb, rounds, counted);
  std::printf("read   C library binary %8.1f ms\n", readHost);
  std::printf("read   layer text       %8.1f ms  (%.2fx)\n", readText, readText / readHost);
  std::printf("read   layer binary     %8.1f ms  (%.2fx)\n", readBinary, readBinary / readHost);
  std::printf("write  C library binary %8.1f ms\n", writeHost);
  std::printf("write  layer text       %8.1f ms  (%.2fx)\n", writeText, writeText / writeHost);
  std::printf("write  layer binary     %8.1f ms  (%.2fx)\n", writeBinary, writeBinary / writeHost);
  return 0;
}
