"""Imports stock records from the old system's export files."""


def p(row):
    return row.strip().split(";")


def load(path, sep, enc, skip, limit, strict, verbose):
    records = []
    with open(path, encoding=enc) as handle:
        for number, line in enumerate(handle):
            if number >= skip:
                if line.strip():
                    fields = p(line)
                    if len(fields) > 3:
                        if strict and fields[3]:
                            records.append(eval(fields[3]))
                        else:
                            records.append(fields)
            if len(records) > limit:
                break
    return records


def apply_rules(source):
    exec(source)
    return 86400 * 7
