// Errors are values: every core operation returns its result or a TimeError.
//
// A TimeError is small and trivially copyable. Text payloads are views of the
// caller's own argument text, which outlives the call that reports the error;
// the message is only assembled when the binding layer raises it, e.g.
//   TimeError::invalid_timezone(" Mars/Base ")  ->  "Invalid timezone:  Mars/Base "
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "calendar/civil.h"
#include "zone/zone_db.h"

namespace varnel {

enum class ErrorKind : uint8_t {
  InvalidTimezone,
  InvalidLocale,
  InvalidDateInput,
  InvalidTimestamp,
  InvalidUnit,
  InvalidField,
  InvalidInclusivity,
  InvalidComponents,
  ArithmeticOverflow,
  NonexistentLocalTime,
  InvalidPattern,
  // Conversions to and from the standard library's datetime.
  DatetimeRange,        // a value whose UTC or local year lies outside 1..9999
  NaiveWithoutZone,     // a naive datetime and no timezone to read it in
  UnnamedTzinfo,        // an aware datetime whose tzinfo carries no IANA name, and no timezone
};

struct TimeError {
  ErrorKind kind;
  std::string_view text{};   // caller text (zone, unit, input, ...)
  std::string_view text2{};  // pattern of a parse-by-pattern failure, or the directive of InvalidPattern
  int64_t number = 0;        // timestamp, item count for InvalidComponents, 1 for an unfinished directive
  DateTime local{};          // wall-clock time asked for (NonexistentLocalTime)
  std::optional<tz::ZoneId> zone{};  // zone of NonexistentLocalTime

  static TimeError with_text(ErrorKind k, std::string_view t) { return {k, t}; }
  static TimeError invalid_timezone(std::string_view t) { return {ErrorKind::InvalidTimezone, t}; }
  static TimeError invalid_date_input(std::string_view t) { return {ErrorKind::InvalidDateInput, t}; }
  static TimeError invalid_date_input(std::string_view input, std::string_view pattern) {
    return {ErrorKind::InvalidDateInput, input, pattern};
  }
  static TimeError invalid_timestamp(int64_t ms) { return {ErrorKind::InvalidTimestamp, {}, {}, ms}; }
  static TimeError invalid_components(int64_t count) {
    return {ErrorKind::InvalidComponents, {}, {}, count};
  }
  // A format pattern holding a directive that is not accepted: `directive` is
  // its text as written, `unfinished` when the pattern ends inside it.
  static TimeError invalid_pattern(std::string_view pattern, std::string_view directive, bool unfinished) {
    return {ErrorKind::InvalidPattern, pattern, directive, unfinished ? 1 : 0};
  }
  static TimeError overflow() { return {ErrorKind::ArithmeticOverflow}; }
  static TimeError nonexistent(const DateTime& local, tz::ZoneId zone) {
    return {ErrorKind::NonexistentLocalTime, {}, {}, 0, local, zone};
  }
  // `local` is the value's wall-clock reading in `zone`.
  static TimeError datetime_range(const DateTime& local, tz::ZoneId zone) {
    return {ErrorKind::DatetimeRange, {}, {}, 0, local, zone};
  }
  static TimeError naive_without_zone() { return {ErrorKind::NaiveWithoutZone}; }
  // `tzinfo` is the tzinfo's repr.
  static TimeError unnamed_tzinfo(std::string_view tzinfo) { return {ErrorKind::UnnamedTzinfo, tzinfo}; }
};

// The user-facing message of an error.
std::string error_message(const TimeError& e);

// Result<T>: a value or a TimeError. Use as
//   Result<int64_t> r = f();  if (!r) return r.error();  use(*r);
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : ok_(true) { new (&value_) T(std::move(value)); }
  // A value made in place (for large values filled after construction).
  explicit Result(std::in_place_t) : ok_(true) { new (&value_) T(); }
  Result(TimeError error) : ok_(false), error_(error) {}
  Result(const Result& o) : ok_(o.ok_) {
    if (ok_) new (&value_) T(o.value_); else error_ = o.error_;
  }
  Result(Result&& o) noexcept : ok_(o.ok_) {
    if (ok_) new (&value_) T(std::move(o.value_)); else error_ = o.error_;
  }
  Result& operator=(const Result&) = delete;
  ~Result() { if (ok_) value_.~T(); }

  explicit operator bool() const { return ok_; }
  T& operator*() { return value_; }
  const T& operator*() const { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }
  const TimeError& error() const { return error_; }

 private:
  bool ok_;
  union {
    T value_;
    TimeError error_;
  };
};

}  // namespace varnel
