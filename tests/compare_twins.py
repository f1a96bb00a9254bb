#!/usr/bin/env python3
"""Every corpus file qpdf can rewrite, drawn from twins that hold the same
content in other file structures and encryptions: each twin must give what
its classic twin gives.

    compare_twins.py BIN_DIR [--corpus DIR] [--jobs N] [--only TEXT]

For each PDF file of the corpus, qpdf writes (deterministically where it
can: --static-id, --static-aes-iv; AES-256 keys and salts are random) into a
scratch folder, each under the file's own name in a folder of its own (the
Palm database is named after the file):
  classic     without encryption, object or cross-reference streams
              (--decrypt --object-streams=disable, with the file's user
              password from the corpus's SOURCES.md)
and from it the twins of TWINS: its object streams and cross-reference
stream, RC4 with a 40-bit and a 128-bit key, AES-128 and AES-256, with the
empty user password and with a user password the engine is given, and
AES-256 over object streams. Stream data is copied as it is.

Each twin must give the classic twin's page count and, on its first
MAX_PAGES pages at zoom 1, the same pixels on the file road (vistrel-inspect
render) and through the control object (vistrel-host render --png), the
same TEXT tree (vistrel-host tree TEXT --render), and the same Palm
database bytes of every page (vistrel-host pdb --views all): the checksums
bench/pixel-guard records. Prints one line per twin that differs (a twin
that does not open as one line; else per page the items that differ, and
where the databases first differ), a line per file or twin qpdf cannot
write (skipped, not failed), then the counts. Exits 1 when a twin differs,
77 (reported as skipped) when there is no corpus. The twins are drawn in
--jobs processes at once (default: the processor count).
"""

import argparse
import concurrent.futures
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "bench"))
import bench_files  # noqa: E402
from qpdf_objects import passwords  # noqa: E402

# The exit status CTest reports as skipped.
SKIPPED = 77
MAX_PAGES = 12
ZOOMS = ("1",)
USER = "twin-user"
OWNER = "twin-owner"
CLASSIC = "classic"
STATIC = ["--static-id", "--static-aes-iv", "--stream-data=preserve"]


def encrypt(user, bits, *extra):
    weak = ["--allow-weak-crypto"] if bits != "256" else []
    return weak + ["--encrypt", user, OWNER, bits] + list(extra) + ["--"]


# (twin, the twin it is written from, qpdf's arguments, the password the
# engine is given)
TWINS = [
    ("object streams", CLASSIC, ["--object-streams=generate"], None),
    ("RC4-40 user password", CLASSIC, encrypt(USER, "40"), USER),
    ("RC4-128", CLASSIC, encrypt("", "128", "--use-aes=n"), None),
    ("RC4-128 user password", CLASSIC, encrypt(USER, "128", "--use-aes=n"), USER),
    ("AES-128", CLASSIC, encrypt("", "128", "--use-aes=y"), None),
    ("AES-128 user password", CLASSIC, encrypt(USER, "128", "--use-aes=y"), USER),
    ("AES-256", CLASSIC, encrypt("", "256"), None),
    ("AES-256 user password", CLASSIC, encrypt(USER, "256"), USER),
    ("AES-256 object streams", "object streams", encrypt("", "256"), None),
]


def qpdf(args, source, target):
    """Whether qpdf wrote target (exit status 0, or 3 for warnings)."""
    os.makedirs(os.path.dirname(target), exist_ok=True)
    run = subprocess.run(["qpdf"] + STATIC + args + [source, target], capture_output=True)
    return run.returncode in (0, 3) and os.path.exists(target)


def make_twins(path, password, folder):
    """{twin: (path, password)} written into folder, the classic twin
    first; {} when qpdf cannot rewrite the file."""
    name = os.path.basename(path)
    classic = os.path.join(folder, "0", name)
    args = ["--decrypt", "--object-streams=disable"]
    if password:
        args.append("--password=" + password)
    if not qpdf(args, path, classic):
        return {}
    made = {CLASSIC: (classic, None)}
    for index, (twin, source, args, given) in enumerate(TWINS, 1):
        if source in made:
            target = os.path.join(folder, str(index), name)
            if qpdf(args, made[source][0], target):
                made[twin] = (target, given)
    return made


def pdb_place(data, offset):
    """Where in a Palm database a byte lies: its header, its record list or
    record k (numbered from 0)."""
    if offset < 78 or len(data) < 78:
        return "header"
    count = struct.unpack(">H", data[76:78])[0]
    if offset < 78 + 8 * count:
        return "record list"
    starts = [struct.unpack(">I", data[78 + 8 * i:82 + 8 * i])[0]
              for i in range(count) if 82 + 8 * i <= len(data)]
    record = max([i for i, start in enumerate(starts) if start <= offset], default=0)
    return "record %d of %d" % (record, count)


def pdb_difference(classic, twin):
    """The first difference of two Palm database files, as text."""
    try:
        with open(classic, "rb") as f:
            a = f.read()
        with open(twin, "rb") as f:
            b = f.read()
    except OSError:
        return "not written"
    if len(a) != len(b):
        return "%d bytes, classic %d" % (len(b), len(a))
    first = next(i for i in range(len(a)) if a[i] != b[i])
    return "from byte %d (%s)" % (first, pdb_place(a, first))


def compare(name, twin, ours, theirs, pdbs):
    """Lines naming what twin (ours) gives otherwise than the classic twin
    (theirs), both {(page, item): value}."""
    if ours.get((0, "pages")) != theirs.get((0, "pages")):
        return ["%s [%s]: pages differ: twin %s; classic %s" % (name, twin, ours.get((0, "pages")),
                                                  theirs.get((0, "pages")))]
    by_page = {}
    for key in sorted(set(ours) | set(theirs)):
        if key[1] != "input" and ours.get(key) != theirs.get(key):
            by_page.setdefault(key[0], []).append(key[1])
    lines = []
    for page, items in sorted(by_page.items()):
        if page:
            lines.append("%s [%s] page %d: %s" % (name, twin, page, ", ".join(items)))
        else:
            said = [ours.get((0, "pdb"), "").split(";")[0], theirs.get((0, "pdb"), "").split(";")[0]]
            lines.append("%s [%s]: pdb differs %s%s" % (
                name, twin, pdb_difference(pdbs[CLASSIC], pdbs[twin]),
                "" if said[0] == said[1] else " (%s, classic %s)" % tuple(said)))
    return lines


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("bins")
    parser.add_argument("--corpus", default=bench_files.default_corpus())
    parser.add_argument("--jobs", type=int)
    parser.add_argument("--only")
    options = parser.parse_args(argv[1:])
    if not os.path.isdir(options.corpus):
        print("no corpus at %s" % options.corpus)
        return SKIPPED
    bins = os.path.abspath(options.bins)
    config = bench_files.register_engine(bins)
    if config is None:
        print("the engine could not be registered")
        return 1
    known = passwords(options.corpus)
    files = sorted(n for n in os.listdir(options.corpus) if n.lower().endswith(".pdf")
                   and (not options.only or options.only in n))
    scratch = tempfile.mkdtemp(prefix="twins-", dir=bench_files.scratch_root())
    try:
        with concurrent.futures.ThreadPoolExecutor(options.jobs or os.cpu_count()) as pool:
            made = list(pool.map(lambda i: make_twins(
                os.path.join(options.corpus, files[i]), known.get(files[i]),
                os.path.join(scratch, str(i))), range(len(files))))
        items, work, pdbs = {}, [], {}
        skipped, missing = [], []
        for name, twins in zip(files, made):
            if not twins:
                skipped.append(name)
                print("%s: skipped: qpdf cannot rewrite it" % name)
                continue
            for twin, _, _, _ in TWINS:
                if twin not in twins:
                    missing.append((name, twin))
                    print("%s [%s]: skipped: qpdf cannot write it" % (name, twin))
            for twin, (path, password) in twins.items():
                pdbs[(name, twin)] = os.path.join(os.path.dirname(path), "out.pdb")
                found, jobs = bench_files.checksum_work(bins, path, ZOOMS, password, MAX_PAGES,
                                                        pdbs[(name, twin)])
                items[(name, twin)] = {(page, item): value for page, item, value in found}
                work += [((name, twin),) + job for job in jobs]
        for key, page, item, value in bench_files.run_checksum_jobs(work, options.jobs):
            items[key][(page, item)] = value
        differ = 0
        compared = 0
        for name, twins in zip(files, made):
            for twin in twins:
                if twin == CLASSIC:
                    continue
                compared += 1
                lines = compare(name, twin, items[(name, twin)], items[(name, CLASSIC)],
                                {t: pdbs[(name, t)] for t in twins})
                for line in lines:
                    print(line)
                differ += 1 if lines else 0
        print("twins: %d files, %d twins compared, %d differ; skipped: %d files and %d twins "
              "qpdf cannot write" % (len(files) - len(skipped), compared, differ, len(skipped),
                                     len(missing)))
        return 1 if differ else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
        shutil.rmtree(config, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
