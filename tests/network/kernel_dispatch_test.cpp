// How the level is chosen: the parsing of OSCNET_CPU, the fallback to the widest level present,
// and what this processor is found to have.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "network/kernels/kernel_dispatch.h"

namespace oscnet::kernels {
namespace {

constexpr unsigned bit(Level level) {
  return 1u << static_cast<int>(level);
}

TEST(KernelDispatch, ParsesExactlyTheLevelNames) {
  for (Level level : {Level::baseline, Level::avx2, Level::avx512, Level::neon}) {
    Level parsed = level == Level::baseline ? Level::avx2 : Level::baseline;
    ASSERT_TRUE(parse_level(level_name(level), parsed)) << level_name(level);
    EXPECT_EQ(parsed, level);
  }
  EXPECT_STREQ(level_name(Level::baseline), "baseline");
  EXPECT_STREQ(level_name(Level::avx2), "avx2");
  EXPECT_STREQ(level_name(Level::avx512), "avx512");
  EXPECT_STREQ(level_name(Level::neon), "neon");
  for (const char* text : {"", "AVX2", "avx", "avx2 ", " avx2", "avx5120", "sse2", "native",
                           "baseline\n", "avx512f"}) {
    Level untouched = Level::neon;
    EXPECT_FALSE(parse_level(text, untouched)) << '"' << text << '"';
    EXPECT_EQ(untouched, Level::neon);
  }
  Level untouched = Level::avx2;
  EXPECT_FALSE(parse_level(nullptr, untouched));
  EXPECT_EQ(untouched, Level::avx2);
}

TEST(KernelDispatch, WidestLevelPresent) {
  const unsigned base = bit(Level::baseline);
  EXPECT_EQ(widest_level(0), Level::baseline);
  EXPECT_EQ(widest_level(base), Level::baseline);
  EXPECT_EQ(widest_level(base | bit(Level::avx2)), Level::avx2);
  EXPECT_EQ(widest_level(base | bit(Level::avx2) | bit(Level::avx512)), Level::avx512);
  EXPECT_EQ(widest_level(base | bit(Level::neon)), Level::neon);
}

TEST(KernelDispatch, ForcedLevelOnlyWhenPresentAndUnknownNamesIgnored) {
  const unsigned x86 = bit(Level::baseline) | bit(Level::avx2) | bit(Level::avx512);
  const unsigned old_x86 = bit(Level::baseline) | bit(Level::avx2);
  const unsigned arm = bit(Level::baseline) | bit(Level::neon);
  EXPECT_EQ(choose_level(nullptr, x86), Level::avx512);
  EXPECT_EQ(choose_level("baseline", x86), Level::baseline);
  EXPECT_EQ(choose_level("avx2", x86), Level::avx2);
  EXPECT_EQ(choose_level("avx512", x86), Level::avx512);
  // A level the processor lacks falls back to the widest it has.
  EXPECT_EQ(choose_level("avx512", old_x86), Level::avx2);
  EXPECT_EQ(choose_level("neon", x86), Level::avx512);
  EXPECT_EQ(choose_level("avx2", arm), Level::neon);
  EXPECT_EQ(choose_level("neon", arm), Level::neon);
  EXPECT_EQ(choose_level("baseline", arm), Level::baseline);
  // Anything else is ignored.
  EXPECT_EQ(choose_level("", old_x86), Level::avx2);
  EXPECT_EQ(choose_level("fastest", x86), Level::avx512);
  EXPECT_EQ(choose_level("Baseline", x86), Level::avx512);
}

// What detection finds agrees with the compiler's own reading of the processor.
TEST(KernelDispatch, FindsWhatTheProcessorHas) {
  const unsigned available = available_levels();
  EXPECT_NE(available & bit(Level::baseline), 0u);
  EXPECT_NE(table_for(Level::baseline), nullptr);
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  __builtin_cpu_init();
  const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  const bool avx512 = avx2 && __builtin_cpu_supports("avx512f");
  EXPECT_EQ((available & bit(Level::avx2)) != 0, avx2);
  EXPECT_EQ((available & bit(Level::avx512)) != 0, avx512);
  EXPECT_EQ(available & bit(Level::neon), 0u);
  EXPECT_EQ(widest_level(available),
            avx512 ? Level::avx512 : (avx2 ? Level::avx2 : Level::baseline));
#elif defined(__aarch64__)
  EXPECT_EQ(widest_level(available), Level::neon);
#endif
  for (Level level : {Level::baseline, Level::avx2, Level::avx512, Level::neon}) {
    const KernelTable* table = table_for(level);
    EXPECT_EQ(table != nullptr, (available & bit(level)) != 0) << level_name(level);
    if (table == nullptr) continue;
    EXPECT_EQ(table->level, level);
    EXPECT_STREQ(table->name, level_name(level));
  }
}

// The table in use is the one that OSCNET_CPU and the processor select; ctest runs this test
// again with OSCNET_CPU set to each level and to an unknown name.
TEST(KernelDispatch, TableInUseFollowsTheEnvironment) {
  const char* forced = std::getenv("OSCNET_CPU");
  const Level expected = choose_level(forced, available_levels());
  EXPECT_EQ(kernels().level, expected) << "OSCNET_CPU=" << (forced ? forced : "(unset)");
  EXPECT_EQ(&kernels(), table_for(expected));
  EXPECT_STREQ(kernels().name, level_name(expected));
  if (const char* want = std::getenv("OSCNET_EXPECT_LEVEL")) {
    EXPECT_STREQ(kernels().name, want);
  }
}

}  // namespace
}  // namespace oscnet::kernels
