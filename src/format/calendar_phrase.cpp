/*
 * Describes a value by how many calendar days separate it from a reference, with both read in the
 * value's zone. Within six days either way it names the day and adds the time of day; further out
 * it falls back to a fixed numeric pattern.
 */
#include "format/calendar_phrase.h"

#include "calendar/clock.h"
#include "format/locale_packs.h"
#include "format/locale_render.h"

namespace varnel {

Result<std::string> calendar_phrase(const Time& t, std::optional<Time> reference, OptText locale) {
  const auto pack_result = lookup_locale(locale);
  if (!pack_result) return pack_result.error();
  const LocalePack& pack = **pack_result;

  const auto own = local_reading(t);
  if (!own) return own.error();
  // Only the reference's instant is used; it is read again in t's zone so that both days are
  // counted on one wall clock.
  const int64_t ref_ms = reference ? reference->utc_ms : clock_now_ms();
  const auto ref = local_reading(Time{ref_ms, t.zone});
  if (!ref) return ref.error();

  // This counts calendar days, not elapsed time: 23:59 today against 00:01 tomorrow gives 1.
  const int64_t days = own->local.days() - ref->local.days();
  if (days >= 7 || days <= -7) return render_locale_pattern(*own, "YYYY-MM-DD HH:mm", pack);

  std::string_view day_word;
  std::string weekday;
  if (days == 0) {
    day_word = pack.today_word;
  } else if (days == 1) {
    day_word = pack.tomorrow_word;
  } else if (days == -1) {
    day_word = pack.yesterday_word;
  } else {
    // day_word only views this text, so the rendered weekday is stored in a string declared
    // outside the branch to keep it alive.
    weekday = render_locale_pattern(*own, "dddd", pack);
    day_word = weekday;
  }
  std::string out;
  out.reserve(day_word.size() + pack.at_word.size() + 8);
  out.append(day_word).append(" ").append(pack.at_word).append(" ");
  out.append(render_locale_pattern(*own, "HH:mm", pack));
  return out;
}

}  // namespace varnel
