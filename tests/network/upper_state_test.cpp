// Every kernel of a wide level returns with the upper halves of the vector registers clean: the
// library's other code is built for SSE2, whose instructions each pay a penalty while they are
// dirty. The processor reports the state in use through XGETBV with ECX = 1.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "network/kernels/kernel_dispatch.h"
#include "network/update_rules.h"

namespace oscnet::kernels {
namespace {

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))

// YMM_Hi128 and ZMM_Hi256: the upper halves of registers 0 to 15.
constexpr unsigned kUpperHalves = (1u << 2) | (1u << 6);

unsigned state_in_use() {
  unsigned low = 0, high = 0;
  asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(1));
  return low;
}

// Whether this processor tracks the upper halves precisely enough to test: dirtied and cleared
// by hand, they must show as such. Only asked where AVX2 runs.
bool tracks_upper_halves() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  asm volatile("cpuid" : "=a"(eax), "=b"(ebx), "=c"(ecx), "=d"(edx) : "a"(0xd), "c"(1));
  if ((eax & (1u << 2)) == 0) return false;  // no XGETBV with ECX = 1
  asm volatile("vpcmpeqd %%ymm1, %%ymm1, %%ymm1" ::: "xmm1");
  const bool dirtied = (state_in_use() & kUpperHalves) != 0;
  asm volatile("vzeroupper" ::: "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7");
  return dirtied && (state_in_use() & kUpperHalves) == 0;
}

// The arrays the kernels are called on; larger than any call below reads or writes.
struct Arrays {
  std::vector<double> a = std::vector<double>(64, 0.25), b = std::vector<double>(64, -0.5),
                      out = std::vector<double>(64), scratch;
  std::vector<double> state[4] = {std::vector<double>(64), std::vector<double>(64),
                                  std::vector<double>(64), std::vector<double>(64)};
  double* slots[4] = {state[0].data(), state[1].data(), state[2].data(), state[3].data()};
};

// Each entry of `table`, called once on small arrays, by name.
std::vector<std::pair<std::string, std::function<void()>>> entries(const KernelTable& table,
                                                                   Arrays& m) {
  const Index r = 2, n = 3, u = 9;
  m.scratch.assign(table.scratch_doubles(r, n, u), 0.0);
  double* scratch = m.scratch.data();
  std::vector<std::pair<std::string, std::function<void()>>> calls = {
      {"forward",
       [&, scratch] { table.forward(m.a.data(), m.b.data(), m.out.data(), r, n, u, scratch); }},
      {"input_gradient",
       [&, scratch] {
         table.input_gradient(m.a.data(), m.b.data(), m.out.data(), r, n, u, scratch);
       }},
      {"weight_gradient",
       [&, scratch] {
         table.weight_gradient(m.a.data(), m.b.data(), m.out.data(), r, n, u, scratch);
       }},
      {"column_sums", [&] { table.column_sums(m.a.data(), m.out.data(), r, u); }},
      {"exp", [&] { table.exp(m.a.data(), m.out.data(), 13); }},
      {"log", [&] { table.log(m.a.data(), m.out.data(), 13); }},
      {"lane_probe",
       [&] {
         table.lane_probe(LaneOp::sqrt, m.a.data(), m.b.data(), m.b.data(), m.out.data(),
                          table.width);
       }},
      {"scratch_doubles", [&] { table.scratch_doubles(r, n, u); }},
  };
  for (int code = 0; update_rule_name(code) != nullptr; ++code) {
    with_rule(code, [&](auto rule) {
      using Rule = decltype(rule);
      typename Rule::Counter counter;
      const typename Rule::Step step = Rule::begin(counter, 0.01);
      const RuleKernels& kernels = table.rules[code];
      const std::string name = update_rule_name(code);
      calls.emplace_back(name + " flat", [&m, &kernels, step] {
        kernels.flat(m.out.data(), m.b.data(), m.slots, 13, &step);
      });
      calls.emplace_back(name + " outer", [&m, &kernels, step] {
        kernels.outer(m.out.data(), m.a.data(), 3, m.b.data(), 5, m.slots, &step, nullptr);
      });
      calls.emplace_back(name + " outer, whole vectors", [&m, &kernels, step] {
        kernels.outer(m.out.data(), m.a.data(), 16, m.b.data(), 3, m.slots, &step, nullptr);
      });
    });
  }
  return calls;
}

TEST(UpperState, WideKernelsReturnWithTheUpperHalvesClean) {
  const KernelTable* wide[] = {table_for(Level::avx2), table_for(Level::avx512)};
  if (wide[0] == nullptr) GTEST_SKIP() << "no AVX2 here";
  if (!tracks_upper_halves()) GTEST_SKIP() << "the processor does not report the upper halves";
  for (const KernelTable* table : wide) {
    if (table == nullptr) continue;
    Arrays arrays;
    for (const auto& [name, call] : entries(*table, arrays)) {
      call();
      const unsigned in_use = state_in_use();
      EXPECT_EQ(in_use & kUpperHalves, 0u) << table->name << ' ' << name;
      asm volatile("vzeroupper" ::: "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7");
    }
  }
}

#endif

}  // namespace
}  // namespace oscnet::kernels
