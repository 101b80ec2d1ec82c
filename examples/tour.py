"""A tour of varneltime, one subsystem at a time.

Run: python3 examples/tour.py

The tour prints a transcript of an interactive session: each ">>>" line is
run, followed by what the Python prompt shows for it. The tour page of the
documentation (docs/tour.md) shows the same transcript, and the test suite
checks that the two agree line for line.
"""

TOUR = [
    """
# Values: one UTC instant to the millisecond, read in a named IANA zone
import varneltime
T = varneltime.varnel_time
t = T.parse("2024-07-01T14:00:00+02:00", "Europe/Paris")
t
t.to_iso()
t.unix_ms()
t.timezone()
t.utc_offset(), t.is_dst()
t.to_timezone("Asia/Kolkata").to_iso()
t.to_timezone("America/New_York").to_iso()
""",
    """
# Parsing: text with an offset fixes the instant; naive text is wall-clock time
T.parse("2024-01-15T10:30:00Z", None).to_iso()
T.parse("2024-01-15 10:30", "America/New_York").to_iso()
T.parse("2024-01-15", "Asia/Tokyo").to_iso()
# A skipped wall-clock time moves forward; a repeated one takes the earlier
T.parse("2024-03-10 02:30", "America/New_York").to_iso()
T.parse("2024-11-03 01:30", "America/New_York").to_iso()
# From counts, from components (month0 counts from 0 and rolls over), in bulk
T.from_unix(0, "US/Eastern").to_iso()
T.from_unix_ms(1705314600123, "UTC").to_iso()
T.from_array([2024, 1, 30], "UTC").to_iso()
T.from_array([2024, 12], "Europe/Paris").to_iso()
T.parse_batch(["2024-01-15T10:30:00Z", "2024-01-15"], "UTC")
T.parse_format("05/03/2024 14:30", "DD/MM/YYYY HH:mm", "Europe/Paris").to_iso()
T.parse_format_batch(["2024-03-05", "2024-03-06"], "YYYY-MM-DD", None)
""",
    """
# Formatting: English tokens with format(), five locale packs with format_locale()
t = T.parse("2024-03-05T14:30:07.042", "Europe/Paris")
t.format("dddd, MMMM DD YYYY HH:mm:ss.SSS Z")
t.format("DD/MM/YY hh:mm a")
t.format_locale("dddd D MMMM YYYY [at] H:mm", "en")
t.format_locale("dddd D MMMM YYYY", "fr")
t.format_locale("dddd D [de] MMMM [de] YYYY", "es")
t.format_locale("ddd, D. MMM YYYY", "de-AT")
t.format_locale("dddd, D [de] MMMM", "pt-BR")
T.format_batch([0, 86400000], "ddd D MMM YYYY", "Asia/Tokyo", "de")
varneltime.supported_locales()
""",
    """
# Arithmetic: hours move the time line, days and larger move the local calendar
jan31 = T.parse("2024-01-31 10:00", "UTC")
jan31.add(1, "month").to_iso()
jan31.add(1, "month").add(1, "month").to_iso()
jan31.add(2, "months").to_iso()
jan31.subtract(1, "y").to_iso()
ny = T.parse("2024-03-09 10:00", "America/New_York")
ny.add(1, "day").to_iso()
ny.add(24, "hours").to_iso()
ny.add_duration(varneltime.varnel_duration(90, "minute")).to_iso()
varneltime.supported_units()
""",
    """
# Start and end of a unit, on the value's wall clock (weeks start on Sunday)
w = T.parse("2024-05-15 13:45:30.250", "UTC")
w.start_of("week").to_iso()
w.end_of("month").to_iso()
w.start_of("quarter").to_iso()
fall_back = T.parse("2024-11-03 10:00", "America/New_York")
fall_back.start_of("day").to_iso()
fall_back.end_of("day").to_iso()
""",
    """
# Comparisons: exact ones look at the instant, unit ones at each zone's wall clock
utc = T.parse("2024-01-01 10:00", "UTC")
tokyo = utc.to_timezone("Asia/Tokyo")
utc.is_same(tokyo), utc.is_before(tokyo)
utc.is_same_unit(tokyo, "day"), utc.is_after_unit(tokyo, "day")
start, end = T.parse("2024-01-01 08:00", "UTC"), T.parse("2024-01-01 20:00", "UTC")
utc.is_between(start, end, None, None)
utc.is_between(start, end, "day", "()"), utc.is_between(start, end, "day", "[]")
T.min(start, end).to_iso(), T.max(start, end).to_iso()
T.parse("2024-01-02", "UTC").clamp(start, end).to_iso()
utc.diff(start, "hour", None), utc.diff(start, "day", True)
""",
    """
# Fields and weeks: months count from 0, day() from Sunday = 0
f = T.parse("2024-12-31 18:00", "UTC")
f.year(), f.month(), f.date(), f.day(), f.hour(), f.quarter()
f.get("Month"), f.get("weekday")
f.day_of_year(), f.days_in_month(), f.is_leap_year()
f.week(), f.iso_week(), f.iso_week_year(), f.iso_weekday()
f.set_month(1).to_iso()
f.set("date", 0).to_iso()
f.set_iso_weekday(1).to_iso()
f.set_week(1).to_iso()
""",
    """
# Durations: fixed lengths (a month is 30.436875 days); English phrases
D = varneltime.varnel_duration
D(90, "minute")
D(90, "minute").as_hours()
D.from_months(1).as_days()
T.duration(3, "day").add(D.from_hours(12)).as_days()
D(3, "hour").humanize(True), D(-3, "hour").humanize(True)
D.from_days(45).humanize(None)
a, b = T.parse("2024-01-01 12:00", "UTC"), T.parse("2024-01-01 10:00", "UTC")
a.from_time(b, None), a.to_time(b, None), a.from_time(b, True)
T.now(None).add(3, "hours").from_now(None)
""",
    """
# Calendar phrases: days counted on the value's wall clock, in any locale
meeting = T.parse("2024-03-05 14:30", "Europe/Paris")
meeting.calendar(T.parse("2024-03-05 08:00", "Europe/Paris"), None)
meeting.calendar(T.parse("2024-03-04 23:59", "Europe/Paris"), "fr")
meeting.calendar(T.parse("2024-03-02 12:00", "Europe/Paris"), "de")
meeting.calendar(T.parse("2024-03-20 12:00", "Europe/Paris"), "es")
""",
    """
# Errors: every failure of the library is a ValueError with an exact message
T.parse("2024-02-30", None)
T.now("Mars/Base")
T.parse("2011-12-30 12:00", "Pacific/Apia")
jan31.add(1, "fortnight")
jan31.add(1.5, "day")
""",
]


def main():
    namespace = {"__name__": "__tour__"}
    for index, section in enumerate(TOUR):
        if index:
            print()
        for line in section.strip().splitlines():
            print(">>> " + line)
            if line.startswith("#"):
                continue
            try:
                exec(compile(line, "<tour>", "single"), namespace)
            except Exception as error:  # shown the way the prompt shows it
                print("Traceback (most recent call last):")
                print("  ...")
                print(f"{type(error).__name__}: {error}")


if __name__ == "__main__":
    main()
