/*
 * Maps a caller's unit text to a TimeUnit through a fixed keyword table and lists the canonical
 * unit names.
 */
#include "core/unit.h"

#include "text/keyword_table.h"
#include "text/trim.h"

namespace varnel {
namespace {

// The table holds 29 spellings, the short, singular and plural forms of the nine units; "m" means
// minute, so month needs "mo".
constexpr text::KeywordTable<TimeUnit, 29> kAccepted({
    {"ms", TimeUnit::Millisecond}, {"millisecond", TimeUnit::Millisecond}, {"milliseconds", TimeUnit::Millisecond},
    {"s", TimeUnit::Second},       {"sec", TimeUnit::Second},              {"second", TimeUnit::Second},
    {"seconds", TimeUnit::Second}, {"m", TimeUnit::Minute},                {"min", TimeUnit::Minute},
    {"minute", TimeUnit::Minute},  {"minutes", TimeUnit::Minute},          {"h", TimeUnit::Hour},
    {"hour", TimeUnit::Hour},      {"hours", TimeUnit::Hour},              {"d", TimeUnit::Day},
    {"day", TimeUnit::Day},        {"days", TimeUnit::Day},                {"w", TimeUnit::Week},
    {"week", TimeUnit::Week},      {"weeks", TimeUnit::Week},              {"mo", TimeUnit::Month},
    {"month", TimeUnit::Month},    {"months", TimeUnit::Month},            {"q", TimeUnit::Quarter},
    {"quarter", TimeUnit::Quarter}, {"quarters", TimeUnit::Quarter},       {"y", TimeUnit::Year},
    {"year", TimeUnit::Year},      {"years", TimeUnit::Year},
});

}  // namespace

// Only surrounding White_Space is trimmed; an unknown word gives nothing, which parse_unit turns
// into InvalidUnit with the untrimmed text.
std::optional<TimeUnit> find_unit(std::string_view text) { return kAccepted.find(text::trim(text)); }

TimeError invalid_unit(std::string_view text) { return TimeError::with_text(ErrorKind::InvalidUnit, text); }

// Copies kUnitNames in order, so each name's index equals its TimeUnit value.
std::vector<std::string> supported_units() { return {std::begin(kUnitNames), std::end(kUnitNames)}; }

}  // namespace varnel
