"""The example scripts run as a user runs them, and their results are right."""
import csv
import io
import pathlib
import re
import subprocess
import sys
import zoneinfo
from datetime import datetime, timedelta, timezone

import pytest

EXAMPLES = pathlib.Path(__file__).resolve().parent.parent / "examples"
UTC = timezone.utc


def run(script, *args, check=True):
    return subprocess.run(
        [sys.executable, str(EXAMPLES / script), *args],
        capture_output=True, text=True, check=check, cwd=EXAMPLES.parent,
    )


def test_tour_runs():
    out = run("tour.py").stdout
    # Only the last section shows errors, and only the ones it means to show.
    shown = re.findall(r"^(\w+Error): ", out, re.M)
    assert shown == ["ValueError"] * 4 + ["TypeError"]
    assert out.index("Traceback") > out.rindex("\n\n")


# ---------------------------------------------------------------- convert_csv


def convert(tmp_path, rows, *args):
    source = tmp_path / "in.csv"
    source.write_text("".join(line + "\n" for line in rows))
    return run("convert_csv.py", str(source), *args, check=False)


def expected_instant(text, zone):
    """The instant of an ISO or naive timestamp; naive ones are wall-clock time in `zone`."""
    dt = datetime.fromisoformat(text.replace("Z", "+00:00"))
    return dt if dt.tzinfo else dt.replace(tzinfo=zone)  # fold=0: the earlier of a repeated time


def test_convert_csv_shipped_file_matches_zoneinfo():
    zoneinfo.reset_tzpath(to=[])
    paris, new_york = zoneinfo.ZoneInfo("Europe/Paris"), zoneinfo.ZoneInfo("America/New_York")
    out = list(csv.DictReader(io.StringIO(run("convert_csv.py").stdout)))
    with (EXAMPLES / "events.csv").open(newline="") as f:
        original = list(csv.DictReader(f))
    assert [row["event"] for row in out] == [row["event"] for row in original]
    for row in out:
        instant = expected_instant(row["starts"], paris)
        assert int(row["utc_ms"]) == int(instant.timestamp()) * 1000
        local = instant.astimezone(new_york)
        offset = local.strftime("%z")
        assert row["starts (America/New_York)"] == local.strftime("%a %Y-%m-%d %H:%M ") + offset[:3] + ":" + offset[3:]
    # The shipped file spans both clock changes: New York moves on 10 March,
    # Paris on 31 March, so the gap between them is 5 hours for three weeks.
    gaps = {row["event"]: row["starts (America/New_York)"][15:20] for row in out}
    assert gaps["Kick-off"] == "03:30" and gaps["Design review"] == "09:00"


def test_convert_csv_options_and_errors(tmp_path):
    rows = ["id,when", "1,2024-01-15T10:30:00Z", "2,2024-07-01 09:00"]
    done = convert(tmp_path, rows, "--column", "when", "--source", "Asia/Tokyo", "--target", "z",
                   "--locale", "fr", "--pattern", "dddd D MMMM HH:mm")
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == [
        "id,when,utc_ms,when (z)",
        "1,2024-01-15T10:30:00Z,1705314600000,lundi 15 janvier 10:30",
        "2,2024-07-01 09:00,1719792000000,lundi 1 juillet 00:00",
    ]
    bad_zone = convert(tmp_path, rows, "--column", "when", "--target", "Asia/Tokyoo")
    assert bad_zone.returncode == 1 and bad_zone.stderr.endswith("Invalid timezone: Asia/Tokyoo\n")
    bad_text = convert(tmp_path, rows + ["3,15/01/2024"], "--column", "when")
    assert bad_text.returncode == 1 and "Invalid date input: 15/01/2024" in bad_text.stderr
    assert bad_text.stdout == ""  # nothing half-converted


# ------------------------------------------------------------ meeting_planner


def planner_slots(out):
    """{slot header: {attendee: (zone, local text, phrase)}} from the planner's output."""
    slots, current = {}, None
    for line in out.splitlines():
        if re.match(r"^\w+day \d\d:\d\d \(\d\d:\d\d UTC\)$", line):
            current = slots.setdefault(line, {})
        elif current is not None and line.startswith("  "):
            name, zone, rest = line.split(None, 2)
            current[name] = (zone, rest[:24].rstrip(), rest[24:].strip())
    return slots


@pytest.mark.parametrize("args, first_monday", [
    ((), datetime(2024, 3, 25)),
    (("--week", "2024-11-02", "--host", "America/New_York", "--slots", "08:30"), datetime(2024, 10, 28)),
])
def test_meeting_planner_matches_zoneinfo(args, first_monday):
    zoneinfo.reset_tzpath(to=[])
    host = dict(zip(args[::2], args[1::2])).get("--host", "Europe/Paris")
    slot_times = dict(zip(args[::2], args[1::2])).get("--slots", "10:00,16:00").split(",")
    out = run("meeting_planner.py", *args).stdout
    slots = planner_slots(out)
    assert len(slots) == 5 * len(slot_times)
    reference = (first_monday - timedelta(days=3, hours=-12)).replace(tzinfo=zoneinfo.ZoneInfo(host))
    for (header, attendees), (day, hm) in zip(slots.items(), [(d, s) for d in range(5) for s in slot_times]):
        hour, minute = map(int, hm.split(":"))
        start = (first_monday + timedelta(days=day, hours=hour, minutes=minute)).replace(
            tzinfo=zoneinfo.ZoneInfo(host))
        assert header == f"{start:%A %H:%M} ({start.astimezone(UTC):%H:%M} UTC)"
        assert len(attendees) == 6
        for zone, text, phrase in attendees.values():
            local = start.astimezone(zoneinfo.ZoneInfo(zone))
            assert text.endswith(f"{local:%H:%M}" + ("" if 8 <= local.hour < 18 else "!"))
            days = (local.date() - reference.astimezone(local.tzinfo).date()).days
            if days >= 7:
                assert phrase == f"{local:%Y-%m-%d %H:%M}"
            else:
                assert phrase.endswith(f" {local:%H:%M}") and not phrase[0].isdigit()
    assert re.search(r"^Best slot: \w+day \d\d:\d\d, inside working hours for \d of 6$", out, re.M)


def test_meeting_planner_week_between_the_clock_changes():
    # New York changed on 10 March, Paris on 31 March 2024: 10:00 in Paris is
    # 05:00 in New York that week, 04:00 the week after.
    first = planner_slots(run("meeting_planner.py").stdout)
    after = planner_slots(run("meeting_planner.py", "--week", "2024-04-03").stdout)
    assert first["Monday 10:00 (09:00 UTC)"]["Grace"][1] == "Mon 25 Mar 05:00!"
    assert after["Monday 10:00 (08:00 UTC)"]["Grace"][1] == "Mon 1 Apr 04:00!"
    assert first["Monday 10:00 (09:00 UTC)"]["Camille"] == ("Europe/Paris", "lun. 25 mars 10:00", "lundi a 10:00")


def test_typed_example_runs():
    # The program that mypy --strict checks against the stub also runs as it says. It uses
    # the polars namespace, and polars has no free-threaded wheels.
    pytest.importorskip("polars", reason="polars is not installed (test-frames extra)")
    out = subprocess.run([sys.executable, str(EXAMPLES.parent / "tests" / "typed_example.py")],
                         capture_output=True, text=True, check=True).stdout.splitlines()
    assert out[:3] == ["Monday 11 March 09:00", "Tuesday 12 March 09:00", "Wednesday 13 March 09:00"]
    assert out[3] == "['Fri 8 Mar 03:00', 'Mon 11 Mar 09:00']"
    assert out[4] == "3 hours apart; later 2024-03-08T12:00:00.000+01:00; between True; Today at 09:00"
    assert out[6] == "Saturday 09:00 Europe/Paris True True"
    assert out[8] == "2024-03-31 03:00:00+02:00"  # the polars namespace, on the night the clocks go forward


# ---------------------------------------------------------------- inbox_times


@pytest.mark.parametrize("zone", ["Europe/Paris", "America/Los_Angeles", "Asia/Kathmandu"])
def test_inbox_times_match_zoneinfo(zone):
    import email.utils
    zoneinfo.reset_tzpath(to=[])
    out = run("inbox_times.py", "--zone", zone).stdout.splitlines()
    assert out[0] == f"Inbox on the clock of {zone}:"
    rows = [re.fullmatch(r"  (.{26})  .*\((.*)\)", line).groups() for line in out[1:6]]
    received = [email.utils.parsedate_to_datetime(header) for _, header in rows]
    assert received == sorted(received, reverse=True)
    def offset(d):
        z = d.strftime("%z")
        return z[:3] + ":" + z[3:]

    for (shown, _), when in zip(rows, received):
        local = when.astimezone(zoneinfo.ZoneInfo(zone))
        assert shown == local.strftime("%a %d %b %H:%M:%S ") + offset(local)
    newest = received[0].astimezone(zoneinfo.ZoneInfo(zone))
    assert out[6] == f"Newest as a datetime: {newest!r}"
    snoozed = (newest.replace(tzinfo=None) + timedelta(days=1)).replace(tzinfo=newest.tzinfo)  # wall-clock day
    assert out[7] == ("Archived copy holds the same value: True; "
                      f"snoozed a day: {snoozed:%Y-%m-%d %H:%M} {offset(snoozed)}")


def test_inbox_times_suggests_zone_names():
    done = run("inbox_times.py", "--zone", "Europe/Pari", check=False)
    assert done.returncode == 1 and done.stdout == ""
    assert done.stderr.startswith("Unknown zone 'Europe/Pari'; did you mean: Europe/Paris, ")
