"""What the whole-process benchmarks and the pixel guard share: where the
build's programs are, the engine registered for vistrel-host and the viewer,
and the documents they read (the shared corpus and the generated documents).

Not a program of its own; render-speed, pixel-guard, viewer-speed and
compare_mutool.py import it from beside them.
"""

import os
import concurrent.futures
import hashlib
import json
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_CORPUS = os.path.join(HERE, "..", "..", "..", "shared", "corpus")


def bin_dir(build=None):
    """The build's bin folder: BUILD/bin when a build folder is given, else
    $VISTREL_BIN_DIR, else ../build/bin beside this script."""
    if build:
        return os.path.join(os.path.abspath(build), "bin")
    env = os.environ.get("VISTREL_BIN_DIR")
    if env:
        return os.path.abspath(env)
    return os.path.join(HERE, "..", "build", "bin")


def default_corpus():
    """The shared corpus: $VISTREL_CORPUS, else /work/shared/corpus, else the
    shared folder two levels above the source tree."""
    for candidate in (os.environ.get("VISTREL_CORPUS"), "/work/shared/corpus", DEFAULT_CORPUS):
        if candidate and os.path.isdir(candidate):
            return candidate
    return DEFAULT_CORPUS


def scratch_root():
    """A tmpfs folder when there is one, so that writing costs no disk."""
    for candidate in ("/dev/shm", os.environ.get("XDG_RUNTIME_DIR") or ""):
        if candidate and os.path.isdir(candidate) and os.access(candidate, os.W_OK):
            return candidate
    return None


def project_python():
    """The system's Python, which has the Python packages the project
    installs (fontTools for the generated TrueType documents); else this one."""
    return "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable


def register_engine(bins):
    """Registers the build's engine into a scratch configuration folder and
    points XDG_CONFIG_HOME there (for vistrel-host and the viewer, which
    create the engine by class id). Returns the folder (the caller removes
    it), or None when the registration failed."""
    config = tempfile.mkdtemp(prefix="vistrel-bench-config-")
    os.environ["XDG_CONFIG_HOME"] = config
    library = os.path.join(bins, "..", "lib", "libvistrel.so")
    result = subprocess.run([os.path.join(bins, "vistrel-regsvr"), library],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if result.returncode != 0:
        shutil.rmtree(config, ignore_errors=True)
        return None
    return config


def page_count(inspect, pdf, password=""):
    """The page count vistrel-inspect pages lists; 0 when it cannot open."""
    args = [inspect, "pages", pdf] + (["--password", password] if password else [])
    out = subprocess.run(args, capture_output=True, text=True).stdout
    return sum(1 for line in out.splitlines() if line.startswith("page "))


def read_classically(path):
    """Whether a file is readable as the engine first read files, decided
    by qpdf from the file itself: classic cross-reference tables only (no
    cross-reference stream, no object stream), no encryption beyond RC4 with
    a 40-bit key of revision 2, and nothing qpdf had to repair or warn of.
    None when qpdf cannot read the file (no password given, or beyond
    repair)."""
    run = subprocess.run(["qpdf", "--json=2", "--json-key=encrypt", "--json-key=qpdf", path],
                         capture_output=True)
    if run.returncode not in (0, 3):
        return None
    try:
        data = json.loads(run.stdout)
        objects = data["qpdf"][1]
        crypt = data["encrypt"]
    except (ValueError, KeyError, IndexError):
        return None
    if run.returncode == 3:
        return False
    if crypt["encrypted"] and (crypt["parameters"]["R"] != 2 or
                               crypt["parameters"]["bits"] != 40):
        return False
    for value in objects.values():
        kind = value.get("stream", {}).get("dict", {}).get("/Type") \
            if isinstance(value, dict) else None
        if kind in ("/XRef", "/ObjStm"):
            return False
    return True


def corpus_documents(inspect, corpus, scratch):
    """The corpus files the engine opens, as (name, path), sorted by name:
    those it opens as they are, named as the file, and copies qpdf rewrote
    without object and cross-reference streams (into scratch,
    deterministically), named "NAME (qpdf)". A copy is made of every file
    that is not read classically (see read_classically) and of every other
    file the engine does not open, and recorded when the engine opens it:
    so the entries the engine recorded before it read cross-reference
    streams, object streams and stronger encryption stay the same once it
    does, and the originals it then opens come as entries of their own."""
    found = []
    if not os.path.isdir(corpus):
        return found
    qpdf = shutil.which("qpdf")
    for name in sorted(os.listdir(corpus)):
        if not name.lower().endswith(".pdf"):
            continue
        path = os.path.join(corpus, name)
        opens = page_count(inspect, path) > 0
        if opens:
            found.append((name, path))
        if not qpdf or (opens and read_classically(path) is not False):
            continue
        plain = os.path.join(scratch, name)
        subprocess.run(["qpdf", "--object-streams=disable", "--static-id", path, plain],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if os.path.exists(plain) and page_count(inspect, plain):
            found.append(("%s (qpdf)" % name, plain))
    return found


def generated_documents(folder):
    """The generated documents render-speed times (make_documents.py
    --rendering), made in folder when they are not there yet, as (name,
    path)."""
    subprocess.run([project_python(), os.path.join(HERE, "make_documents.py"), folder,
                    "--rendering"], check=True)
    names = ("content-113.pdf", "photos-6.pdf", "truetype-sizes-40.pdf", "mixed-1000.pdf",
             "tex-pages-12.pdf", "specimen-8.pdf", "type3-bitmap-12.pdf", "colours-46.pdf")
    return [(name, os.path.join(folder, name)) for name in names]


def null_outputs(folder, prefix, pages, extension):
    """Names PREFIX1.EXT ... PREFIXn.EXT in folder that lead to /dev/null, so
    that a program writing one image file a page formats every image and
    writes it, without the files filling a memory disk. Returns the name
    pattern with %d."""
    for page in range(1, pages + 1):
        os.symlink(os.devnull, os.path.join(folder, "%s%d.%s" % (prefix, page, extension)))
    return os.path.join(folder, "%s%%d.%s" % (prefix, extension))


def machine_load():
    """The load averages of `uptime` and the number of processors, as text."""
    try:
        with open("/proc/loadavg") as f:
            one, five, fifteen = f.read().split()[:3]
    except OSError:
        return "load unknown"
    return "load %s %s %s on %d processors" % (one, five, fifteen, os.cpu_count() or 0)


# GNU time, which reports the peak resident size of the program it starts.
TIME = "/usr/bin/time"


def measure(args, stdout=subprocess.DEVNULL, limit=None, env=None, own_peak=False):
    """Runs a program to its end: (wall seconds, peak resident size in KiB,
    exit status). A program still running after limit seconds is killed
    (exit status -9).

    The kernel carries a process's peak size across exec, so a program
    started straight from this Python reports at least the Python's size
    (the same figure for every small program). With own_peak the program is
    started by /usr/bin/time, whose child starts small, and the peak is the
    program's own; None when /usr/bin/time is missing or gave no figure."""
    report = None
    if own_peak and os.path.exists(TIME):
        handle, report = tempfile.mkstemp(prefix="vistrel-peak-", suffix=".txt")
        os.close(handle)
        args = [TIME, "-f", "%M", "-o", report] + list(args)
    start = time.perf_counter()
    # A group of its own, so that the limit ends the program under time too.
    process = subprocess.Popen(args, stdout=stdout, stderr=subprocess.DEVNULL, env=env,
                               start_new_session=report is not None)
    kill = (lambda: os.killpg(process.pid, signal.SIGKILL)) if report else process.kill
    timer = threading.Timer(limit, kill) if limit else None
    if timer:
        timer.start()
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    if timer:
        timer.cancel()
    process.returncode = os.waitstatus_to_exitcode(status)
    peak = usage.ru_maxrss
    if report:
        # time writes "Command exited with non-zero status N" (or "Command
        # terminated by signal N") before the figure.
        try:
            with open(report) as f:
                lines = f.read().split()
            peak = int(lines[-1]) if lines and lines[-1].isdigit() else None
        except OSError:
            peak = None
        os.unlink(report)
    elif own_peak:
        peak = None
    return elapsed, peak, process.returncode


def geometric_mean(values):
    values = [v for v in values if v and v > 0]
    if not values:
        return None
    product = 1.0
    for v in values:
        product *= v ** (1.0 / len(values))
    return product


def page_numbers(listing):
    """Page numbers of a vistrel-inspect pages listing."""
    return [int(m.group(1)) for m in re.finditer(r"^page (\d+):", listing, re.M)]


# What the pixel guard records of a document, and the corpus twin test
# compares: checksums of every page drawn on the file road and through the
# control object, of its TEXT tree and of the Palm database.

RENDER_CHUNK = 16   # pages a vistrel-inspect run writes before they are summed
HOST_CHUNK = 25     # pages of one vistrel-host run


def digest(data):
    return hashlib.sha256(data).hexdigest()


def file_digest(path):
    with open(path, "rb") as f:
        return digest(f.read())


def reason(result, path, page=None):
    """A failure as one line: exit status and the line of standard error
    that names the page (else the first), without the document's path."""
    text = (result.stderr or b"").decode("utf-8", "replace").strip().splitlines()
    named = [line for line in text if page and "page %d " % page in line + " "]
    first = (named or text or [""])[0]
    return "failed: exit %d: %s" % (result.returncode, first.replace(path, "FILE"))


def ranges(pages, size):
    return [(first, min(pages, first + size - 1)) for first in range(1, pages + 1, size)]


def password_args(password):
    return ["--password", password] if password else []


def render_job(bins, path, zoom, first, last, password=None):
    """[(page, item, value)] of vistrel-inspect render over pages first-last;
    after a page that fails the pages behind it are drawn by a new run."""
    inspect = os.path.join(bins, "vistrel-inspect")
    item = "render z%s" % zoom
    lines = []
    with tempfile.TemporaryDirectory(prefix="pixel-guard-", dir=scratch_root()) as out:
        while first <= last:
            result = subprocess.run(
                [inspect, "render", path, "%d-%d" % (first, last), "--zoom", zoom,
                 "--out", os.path.join(out, "%d.ppm")] + password_args(password),
                capture_output=True)
            failed_at = last + 1
            if result.returncode != 0:
                m = re.search(rb": page (\d+)", result.stderr)
                failed_at = int(m.group(1)) if m else first
                lines.append((failed_at, item, reason(result, path)))
            for page in range(first, min(failed_at, last + 1)):
                name = os.path.join(out, "%d.ppm" % page)
                if os.path.exists(name):
                    lines.append((page, item, file_digest(name)))
                    os.unlink(name)
            first = failed_at + 1
    return lines


def split_pages(text):
    """vistrel-host tree output over several pages: {page: its part}."""
    parts, page = {}, None
    for line in text.splitlines(keepends=True):
        m = re.match(r"page (\d+)\n", line)
        if m:
            page = int(m.group(1))
            parts[page] = ""
        elif page is not None:
            parts[page] += line
    return parts


def host_job(bins, path, zoom, first, last, password=None):
    """[(page, item, value)] of the control's PNG and TEXT tree over pages
    first-last at zoom."""
    host = os.path.join(bins, "vistrel-host")
    pages = ["--pages", "%d-%d" % (first, last)]
    lines = []
    with tempfile.TemporaryDirectory(prefix="pixel-guard-", dir=scratch_root()) as out:
        result = subprocess.run([host, "render", path] + pages + [
            "--zoom", zoom, "--png", os.path.join(out, "%d.png")] + password_args(password),
            capture_output=True)
        for page in range(first, last + 1):
            name = os.path.join(out, "%d.png" % page)
            lines.append((page, "host z%s" % zoom, file_digest(name) if os.path.exists(name)
                          else reason(result, path, page)))
    result = subprocess.run([host, "tree", path, "TEXT", "--render", "--zoom", zoom] +
                            (pages if first != last else ["--page", str(first)]) +
                            password_args(password), capture_output=True)
    text = result.stdout.decode("utf-8", "replace")
    parts = split_pages(text) if first != last else {first: text.split("\n", 1)[-1]}
    for page in range(first, last + 1):
        lines.append((page, "text z%s" % zoom, digest(parts.get(page, "").encode())))
    return lines


def pdb_job(bins, path, password=None, keep=None):
    """[(0, "pdb", value)]: the Palm database of every page at zoom 1 and
    the call's result; with keep, the database is also copied there."""
    host = os.path.join(bins, "vistrel-host")
    with tempfile.TemporaryDirectory(prefix="pixel-guard-", dir=scratch_root()) as out:
        pdb = os.path.join(out, "out.pdb")
        result = subprocess.run([host, "pdb", path, pdb, "--views", "all"] +
                                password_args(password), capture_output=True)
        said = result.stdout.decode("utf-8", "replace").strip().replace("\n", "; ")
        value = "%s; %s" % (said, file_digest(pdb) if os.path.exists(pdb) else "no file")
        if result.returncode != 0:
            value += "; " + reason(result, path)
        if keep and os.path.exists(pdb):
            shutil.copyfile(pdb, keep)
    return [(0, "pdb", value)]


def checksum_work(bins, path, zooms, password=None, max_pages=None, keep_pdb=None):
    """What is recorded of one document: (items, jobs). items are the
    (page, item, value) known at once: the document's bytes ("input") and
    its page count ("pages", or the failure to list them); jobs are
    (size, function, arguments), each function giving [(page, item, value)]
    when called with its arguments, size the pages it draws (to start the
    longest first). max_pages draws only the first pages (the database
    holds every page)."""
    inspect = os.path.join(bins, "vistrel-inspect")
    items = [(0, "input", file_digest(path))]
    listing = subprocess.run([inspect, "pages", path] + password_args(password),
                             capture_output=True)
    pages = len(page_numbers(listing.stdout.decode("utf-8", "replace")))
    items.append((0, "pages", str(pages) if listing.returncode == 0 else reason(listing, path)))
    drawn = min(pages, max_pages) if max_pages else pages
    jobs = []
    for zoom in zooms:
        for first, last in ranges(drawn, RENDER_CHUNK):
            jobs.append((last - first, render_job, (bins, path, zoom, first, last, password)))
        for first, last in ranges(drawn, HOST_CHUNK):
            jobs.append((last - first, host_job, (bins, path, zoom, first, last, password)))
    if pages:
        jobs.append((50, pdb_job, (bins, path, password, keep_pdb)))
    return items, jobs


def run_checksum_jobs(work, processes=None):
    """Runs the jobs of checksum_work, given as (key, size, function,
    arguments), the longest first and processes at once: [(key, page, item,
    value)] in the order of work."""
    order = sorted(range(len(work)), key=lambda i: -work[i][1])
    with concurrent.futures.ThreadPoolExecutor(processes or os.cpu_count()) as pool:
        futures = {i: pool.submit(work[i][2], *work[i][3]) for i in order}
        return [(work[i][0], page, item, value)
                for i in range(len(work)) for page, item, value in futures[i].result()]
