"""How the documentation checks end: each fault on a line of its own, then a count."""


def report(faults, count_line=None):
    """Prints the faults and the count line; returns the exit status (1 when any)."""
    for fault in faults:
        print(fault)
    print(count_line if count_line is not None else f"{len(faults)} fault(s)")
    return 1 if faults else 0
