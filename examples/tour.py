"""A short tour of varneltime. Run: python examples/tour.py"""
import varneltime

T = varneltime.varnel_time


def show(label, value):
    print(f"{label:48} {value!r}")


# Values: one UTC instant to the millisecond, read in a named IANA zone.
t = T.parse("2024-07-01T14:00:00+02:00", "Europe/Paris")
show("T.parse(iso, 'Europe/Paris')", t)
show("t.unix_ms()", t.unix_ms())
show("t.to_array()  # [year, month0, day, h, m, s, ms]", t.to_array())
show("t.utc_offset(), t.is_dst()", (t.utc_offset(), t.is_dst()))
show("t.to_timezone('Asia/Kolkata').to_iso()", t.to_timezone("Asia/Kolkata").to_iso())

# Naive text is read on the zone's wall clock; skipped times move forward,
# repeated times take the earlier instant.
show("T.parse('2024-03-10 02:30', 'America/New_York')", T.parse("2024-03-10 02:30", "America/New_York").to_iso())
show("T.parse('2024-11-03 01:30', 'America/New_York')", T.parse("2024-11-03 01:30", "America/New_York").to_iso())

# Components roll over like a calendar: month0 12 is January of the next year.
show("T.from_array([2024, 12, 0], 'UTC')", T.from_array([2024, 12, 0], "UTC").to_iso())
show("T.from_unix(0, 'US/Eastern')", T.from_unix(0, "US/Eastern"))
show("T.parse_batch([...], None)", T.parse_batch(["2024-01-15T10:30:00Z", "2024-01-15"], None))

# Errors are ValueError with an exact message.
for bad in (lambda: T.parse("2024-02-30", None), lambda: T.now("Mars/Base"),
            lambda: T.parse("2011-12-30 12:00", "Pacific/Apia")):
    try:
        bad()
    except ValueError as e:
        show("ValueError", str(e))

show("varneltime.supported_units()", varneltime.supported_units())
