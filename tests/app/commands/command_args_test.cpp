/*
 * Checks decode_u32 over a table of arguments, from parsed JSON text and from values built in
 * code. Values from 0 through 4294967295 are accepted whole; anything past that range, negative,
 * fractional or whole-valued floating point, text or null is refused with the exact message text.
 */
#include "app/commands/command_args.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace vantrel::app::commands {
namespace {

// Numbers as the page's JSON brings them (a non-negative integer arrives unsigned) and as code builds
// them (signed): only what fits 32 bits without sign is taken, never a part of it.
TEST(CommandArgs, AnUnsigned32BitArgumentIsTakenWholeOrRefused) {
  // One row: a name for the trace, the argument, and either the value expected or the refusal
  // text.
  struct Case {
    std::string name;
    Args value;
    std::optional<std::uint32_t> taken;
    std::string refusal;  // when not taken
  };
  // 4294972851 is 5555 plus 2^32, so truncating it to 32 bits would give a valid-looking port; it
  // must be refused instead, whether it was parsed or built as int64.
  const Case cases[] = {
      {"zero", Args::parse("0"), 0u, ""},
      {"a port", Args::parse("5555"), 5555u, ""},
      {"the largest", Args::parse("4294967295"), 4294967295u, ""},
      {"signed within range", Args(std::int64_t{7}), 7u, ""},
      {"one past the largest", Args::parse("4294967296"), std::nullopt,
       "invalid value: integer `4294967296`, expected u32"},
      {"a port plus 2^32", Args::parse("4294972851"), std::nullopt,
       "invalid value: integer `4294972851`, expected u32"},
      {"the largest unsigned 64-bit", Args::parse("18446744073709551615"), std::nullopt,
       "invalid value: integer `18446744073709551615`, expected u32"},
      {"signed past the largest", Args(std::int64_t{4294972851}), std::nullopt,
       "invalid value: integer `4294972851`, expected u32"},
      {"negative", Args::parse("-1"), std::nullopt, "invalid value: integer `-1`, expected u32"},
      {"a fraction", Args::parse("5555.5"), std::nullopt, "invalid type: floating point `5555.5`, expected u32"},
      {"a whole float", Args::parse("5555.0"), std::nullopt, "invalid type: floating point `5555.0`, expected u32"},
      {"text", Args::parse(R"("5555")"), std::nullopt, R"(invalid type: string "5555", expected u32)"},
      {"null", Args(nullptr), std::nullopt, "invalid type: null, expected u32"},
  };
  // SCOPED_TRACE tags any failure with the row's name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = decode_u32(c.value);
    if (c.taken) {
      ASSERT_TRUE(decoded.has_value()) << decoded.error();
      EXPECT_EQ(*decoded, *c.taken);
    } else {
      // When a value is wrongly accepted, the message shows what was decoded.
      ASSERT_FALSE(decoded.has_value()) << *decoded;
      EXPECT_EQ(decoded.error(), c.refusal);
    }
  }
}

}  // namespace
}  // namespace vantrel::app::commands
