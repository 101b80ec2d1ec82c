/*
 * Holds the built-in locale packs as constants and checks, at compile time, that their names fit
 * the renderer's bounds. It maps a caller's locale text to one pack by its language subtag, and
 * lists the pack codes in table order.
 */
#include "format/locale_packs.h"

#include "tokens/english_names.h"
#include "text/trim.h"

namespace varnel {

// English must stay at index 0: lookup_locale returns that entry for None or blank text, and other
// code reaches the English pack through kLocalePacks[0].
constexpr std::array<LocalePack, 5> kLocalePacks = {{
    {
        "en",
        std::to_array(english::kMonthNames),
        std::to_array(english::kMonthAbbrevs),
        std::to_array(english::kWeekdayNames),
        std::to_array(english::kWeekdayAbbrevs),
        "Today",
        "Tomorrow",
        "Yesterday",
        "at",
        "AM",
        "PM",
    },
    {
        "fr",
        {"janvier", "fevrier", "mars", "avril", "mai", "juin", "juillet", "aout", "septembre", "octobre",
         "novembre", "decembre"},
        {"janv.", "fevr.", "mars", "avr.", "mai", "juin", "juil.", "aout", "sept.", "oct.", "nov.", "dec."},
        {"dimanche", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi"},
        {"dim.", "lun.", "mar.", "mer.", "jeu.", "ven.", "sam."},
        "Aujourd'hui",
        "Demain",
        "Hier",
        "a",
        "AM",
        "PM",
    },
    {
        "es",
        {"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio", "agosto", "septiembre", "octubre",
         "noviembre", "diciembre"},
        {"ene.", "feb.", "mar.", "abr.", "may.", "jun.", "jul.", "ago.", "sept.", "oct.", "nov.", "dic."},
        {"domingo", "lunes", "martes", "miercoles", "jueves", "viernes", "sabado"},
        {"dom.", "lun.", "mar.", "mie.", "jue.", "vie.", "sab."},
        "Hoy",
        "Manana",
        "Ayer",
        "a las",
        "AM",
        "PM",
    },
    {
        "de",
        {"Januar", "Februar", "Marz", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober",
         "November", "Dezember"},
        {"Jan.", "Feb.", "Mar.", "Apr.", "Mai", "Jun.", "Jul.", "Aug.", "Sep.", "Okt.", "Nov.", "Dez."},
        {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"},
        {"So.", "Mo.", "Di.", "Mi.", "Do.", "Fr.", "Sa."},
        "Heute",
        "Morgen",
        "Gestern",
        "um",
        "AM",
        "PM",
    },
    {
        "pt",
        {"janeiro", "fevereiro", "marco", "abril", "maio", "junho", "julho", "agosto", "setembro", "outubro",
         "novembro", "dezembro"},
        {"jan.", "fev.", "mar.", "abr.", "mai.", "jun.", "jul.", "ago.", "set.", "out.", "nov.", "dez."},
        {"domingo", "segunda-feira", "terca-feira", "quarta-feira", "quinta-feira", "sexta-feira", "sabado"},
        {"dom.", "seg.", "ter.", "qua.", "qui.", "sex.", "sab."},
        "Hoje",
        "Amanha",
        "Ontem",
        "as",
        "AM",
        "PM",
    },
}};

namespace {

// Runs during constant evaluation over every pack. Any month or weekday name longer than
// kMaxLocaleNameBytes, or any meridiem text longer than kMaxMeridiemBytes, makes it return false,
// and the static_assert below then stops the build.
constexpr bool names_fit() {
  for (const LocalePack& p : kLocalePacks) {
    for (int i = 0; i < 12; ++i)
      if (p.month_names[i].size() > kMaxLocaleNameBytes || p.month_names_short[i].size() > kMaxLocaleNameBytes)
        return false;
    for (int i = 0; i < 7; ++i)
      if (p.weekday_names[i].size() > kMaxLocaleNameBytes || p.weekday_names_short[i].size() > kMaxLocaleNameBytes)
        return false;
    // Each meridiem text may be at most two bytes, and the renderer reserves only that much room
    // for the A and a tokens.
    if (p.am.size() > kMaxMeridiemBytes || p.pm.size() > kMaxMeridiemBytes) return false;
  }
  return true;
}
static_assert(names_fit(), "the renderer's buffers are sized by kMaxLocaleNameBytes");

}  // namespace

Result<const LocalePack*> lookup_locale(OptText locale) {
  if (!locale) return &kLocalePacks[0];
  const std::string_view trimmed = text::trim(*locale);
  if (trimmed.empty()) return &kLocalePacks[0];
  // The subtag is the text before the first '-', or the whole text when there is no '-'. For "
  // pt-BR " after trimming this gives "pt". An underscore does not split, so "en_US" keeps all
  // five bytes and is rejected.
  const std::string_view subtag = trimmed.substr(0, trimmed.find('-'));
  // Only a two-letter subtag is compared, and the match ignores ASCII case, so "DE" finds the de
  // pack.
  if (subtag.size() == 2) {
    for (const LocalePack& pack : kLocalePacks)
      if (text::equals_lower(subtag, pack.code)) return &pack;
  }
  // This is reached both for a subtag of another length and for a two-letter code with no pack,
  // such as "it".
  return TimeError::with_text(ErrorKind::InvalidLocale, trimmed);
}

std::vector<std::string> supported_locales() {
  std::vector<std::string> codes;
  // The vector is reserved to the pack count, so the loop below never reallocates.
  codes.reserve(kLocalePacks.size());
  for (const LocalePack& pack : kLocalePacks) codes.emplace_back(pack.code);
  return codes;
}

}  // namespace varnel
