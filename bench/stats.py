# Medians and spreads of repeated timings.
import statistics


def median(values):
    return statistics.median(values)


def quartiles(values):
    """First and third quartile (inclusive method: exact for small samples)."""
    if len(values) < 2:
        return values[0], values[0]
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], q[2]


def relative_spread(values):
    """The interquartile range as a fraction of the median."""
    low, high = quartiles(values)
    m = median(values)
    return (high - low) / m if m else 0.0
