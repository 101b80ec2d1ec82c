"""A Sphinx extension that draws the zones guide's picture of a gap and an overlap.

In:  the built module (the wall clock of America/New_York read at every
     minute around its two clock changes of 2024) and matplotlib.
Out: ``docs/_generated/gap-and-overlap.svg``, made when the build starts and
     never committed; the guide shows it.

Each panel plots the wall-clock reading (up) against the instant (across).
Where the clock jumps forward, a band of readings has no instant (the gap);
where it falls back, a band is read twice (the overlap). The arrows show
where this library takes a wall-clock time of each band.
"""
import pathlib

import varneltime

OUT = pathlib.Path(__file__).resolve().parent.parent / "_generated" / "gap-and-overlap.svg"
ZONE = "America/New_York"


def wall_clock_hours(t):
    return t.hour() + t.minute() / 60


def panel(ax, start_utc, title, band, asked, rule):
    import matplotlib.dates as mdates
    from datetime import datetime, timedelta, timezone

    T = varneltime.varnel_time
    first = T.parse(start_utc, None).unix_ms()
    xs, ys = [], []
    for minute in range(0, 4 * 60 + 1):
        t = T.from_unix_ms(first + minute * 60_000, ZONE)
        xs.append(datetime.fromtimestamp(t.unix_ms() / 1000, timezone.utc))
        ys.append(wall_clock_hours(t))
    # Break the line where the reading jumps, so that the jump is not drawn as a slope.
    for i in range(1, len(xs)):
        if abs(ys[i] - ys[i - 1]) > 0.5:
            xs.insert(i, xs[i])
            ys.insert(i, float("nan"))
            break
    ax.plot(xs, ys, color="#1f5fa8", linewidth=2.2)
    ax.axhspan(band[0], band[1], color="#f0a030" if "gap" in title else "#8c6bb1", alpha=0.22, linewidth=0)
    hour, minute = asked
    resolved = T.from_array([2024, 2 if "gap" in title else 10, 10 if "gap" in title else 3, hour, minute], ZONE)
    x = datetime.fromtimestamp(resolved.unix_ms() / 1000, timezone.utc)
    ax.axhline(hour + minute / 60, color="#555555", linewidth=0.8, linestyle=":")
    ax.plot([x], [wall_clock_hours(resolved)], "o", color="#c0392b", markersize=7, zorder=5)
    if "overlap" in title:  # the later pass of the same reading, not taken
        later = resolved.add(1, "hour")
        ax.plot([datetime.fromtimestamp(later.unix_ms() / 1000, timezone.utc)], [wall_clock_hours(later)], "o",
                markerfacecolor="white", markeredgecolor="#c0392b", markersize=7, zorder=5)
    ax.annotate(rule, xy=(x, wall_clock_hours(resolved)), xytext=(x + timedelta(minutes=25), 0.55 + band[0] - 1.1),
                arrowprops={"arrowstyle": "->", "color": "#c0392b"}, fontsize=9, color="#333333")
    ax.set_title(title, fontsize=11)
    ax.set_xlabel("instant (UTC)")
    ax.xaxis.set_major_formatter(mdates.DateFormatter("%H:%M", tz=timezone.utc))
    ax.set_yticks(range(0, 6))
    ax.set_yticklabels([f"{h:02d}:00" for h in range(0, 6)])
    ax.set_ylim(-0.2, 4.6)
    ax.grid(True, color="#dddddd", linewidth=0.6)


def draw(out=OUT):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    plt.rcParams["svg.hashsalt"] = "varneltime"  # the same file from the same data
    fig, (gap, overlap) = plt.subplots(1, 2, figsize=(10, 4.2), sharey=True)
    panel(gap, "2024-03-10T05:00:00Z", "gap: 10 March 2024, clocks jump 02:00 -> 03:00", (2, 3), (2, 30),
          "02:30 does not exist:\ntaken as 03:00 (forward)")
    panel(overlap, "2024-11-03T04:00:00Z", "overlap: 3 November 2024, clocks fall back 02:00 -> 01:00", (1, 2),
          (1, 30), "01:30 happens twice:\nthe earlier pass is taken")
    gap.set_ylabel(f"wall clock in {ZONE}")
    fig.tight_layout()
    out.parent.mkdir(parents=True, exist_ok=True)
    fig.savefig(out, format="svg", metadata={"Date": None})
    plt.close(fig)
    return out


def setup(app):
    app.connect("builder-inited", lambda app: draw())
    return {"version": "1", "parallel_read_safe": True, "parallel_write_safe": True}


if __name__ == "__main__":
    print(draw())
