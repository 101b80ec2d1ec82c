"""Plan a meeting across time zones: a week of slots, read in every attendee's zone.

Run: python3 examples/meeting_planner.py [--week 2024-03-25] [--host Europe/Paris]
                                         [--slots 10:00,16:00]

Each slot is a wall-clock time in the host's zone on a working day of the week
(Monday to Friday). For every attendee the slot is written on their own wall
clock and in their language (format_locale), with a calendar phrase seen from
noon of the Friday before the week ("Monday at 15:00", "2024-03-29 15:00"). Slots that
fall outside an attendee's working hours (08:00 to 18:00) are marked with "!".
The default week lies between North America's change to summer time and
Europe's, when New York is five hours behind Paris instead of six.
"""
import argparse

import varneltime

T = varneltime.varnel_time

# name, zone, locale
ATTENDEES = [
    ("Camille", "Europe/Paris", "fr"),
    ("Diego", "America/Mexico_City", "es"),
    ("Grace", "America/New_York", "en"),
    ("Lukas", "Europe/Berlin", "de"),
    ("Rafael", "America/Sao_Paulo", "pt"),
    ("Priya", "Asia/Kolkata", "en"),
]


def week_slots(week, host, slots):
    """The slots of Monday to Friday of the week holding `week`, in the host's zone."""
    monday = T.parse(week, host).start_of("week").add(1, "day")
    for offset in range(5):
        day = monday.add(offset, "days")
        year, month0, date = day.to_array()[:3]
        for slot in slots:
            hour, minute = (int(part) for part in slot.split(":"))
            yield T.from_array([year, month0, date, hour, minute], host)


def describe(slot, zone, locale, reference):
    local = slot.to_timezone(zone)
    text = local.format_locale("ddd D MMM HH:mm", locale)
    inside = 8 <= local.hour() < 18
    return f"{text}{' ' if inside else '!'}", local.calendar(reference, locale), inside


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--week", default="2024-03-25", help="any date of the week")
    parser.add_argument("--host", default="Europe/Paris")
    parser.add_argument("--slots", default="10:00,16:00")
    args = parser.parse_args(argv)

    slots = list(week_slots(args.week, args.host, args.slots.split(",")))
    # Noon of the Friday before: the same Friday on every attendee's wall clock.
    reference = slots[0].start_of("week").subtract(2, "days").set_hour(12)
    print(f"Week of {slots[0].format_locale('dddd D MMMM YYYY', 'en')}, host zone {slots[0].timezone()}")
    print(f"Phrases as seen from {reference.format_locale('dddd D MMMM', 'en')}; '!' = outside 08:00-18:00")
    best, best_count = None, -1
    for slot in slots:
        label = slot.format_locale("dddd HH:mm", "en")
        print()
        print(f"{label} ({slot.to_timezone('UTC').format_locale('HH:mm', 'en')} UTC)")
        count = 0
        for name, zone, locale in ATTENDEES:
            when, phrase, inside = describe(slot, zone, locale, reference)
            count += inside
            print(f"  {name:8} {zone:20} {when:24} {phrase}")
        if count > best_count:
            best, best_count = label, count
    print()
    print(f"Best slot: {best}, inside working hours for {best_count} of {len(ATTENDEES)}")


if __name__ == "__main__":
    main()
