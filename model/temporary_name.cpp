#include "model/temporary_name.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace oscnet {
namespace {

// splitmix64's finaliser: every bit of the result depends on every bit of `x`.
std::uint64_t mixed(std::uint64_t x) {
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

}  // namespace

std::string temporary_name(const std::string& destination) {
  static std::atomic<std::uint64_t> calls{0};
  // The clock and an address tell processes apart, the count calls within one.
  const auto now =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  const auto place = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&calls));
  std::uint64_t bits = mixed(now ^ mixed(place) ^ mixed(calls.fetch_add(1) + 1));
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = destination + ".";
  for (int i = 0; i < 6; ++i) {
    name += kLetters[bits % 62];
    bits /= 62;
  }
  return name;
}

}  // namespace oscnet
