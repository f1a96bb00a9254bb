#!/usr/bin/env python3
"""Pages whose embedded TrueType programs share one name draw the same
whichever page is drawn first: the two fixtures hold the same two pages in
the two orders (same-pages-ab.pdf and same-pages-ba.pdf), and each is drawn
whole, in page order, in one process, through the file road
(vistrel-inspect render) and through the control (vistrel-host render
--pages, the engine registered in a scratch configuration folder). Page 1
of the one must come out as page 2 of the other, and the other way round,
and the two pages must differ (each draws its own program).

    page_order_check.py INSPECT HOST REGSVR LIBRARY FIXTURES

Prints one line per problem; exits 1 when there is any.
"""

import hashlib
import os
import subprocess
import sys
import tempfile

ZOOMS = ("1", "2")


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def main(argv):
    if len(argv) != 6:
        sys.stderr.write(__doc__)
        return 2
    inspect, host, regsvr, library, fixtures = argv[1:6]
    documents = {order: os.path.join(fixtures, "same-pages-%s.pdf" % order)
                 for order in ("ab", "ba")}
    problems = []
    with tempfile.TemporaryDirectory(prefix="vistrel-page-order-") as scratch:
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(scratch, "config"),
                   TMPDIR=scratch)
        subprocess.run([regsvr, library], check=True, env=env, capture_output=True)
        for zoom in ZOOMS:
            for road in ("inspect", "host"):
                pages = {}
                for order, path in documents.items():
                    if road == "inspect":
                        out = os.path.join(scratch, "%s-%s-%s-%%d.ppm" % (road, order, zoom))
                        command = [inspect, "render", path, "1-2", "--zoom", zoom, "--out", out]
                    else:
                        out = os.path.join(scratch, "%s-%s-%s-%%d.png" % (road, order, zoom))
                        command = [host, "render", path, "--pages", "1-2", "--zoom", zoom,
                                   "--png", out]
                    done = subprocess.run(command, env=env, capture_output=True, text=True,
                                          timeout=120)
                    if done.returncode != 0:
                        problems.append("%s %s zoom %s: exit %d: %s" % (
                            road, order, zoom, done.returncode, done.stderr.strip()[:200]))
                        continue
                    pages[order] = [digest(out % n) for n in (1, 2)]
                if len(pages) != 2:
                    continue
                what = "%s zoom %s" % (road, zoom)
                if pages["ab"][0] != pages["ba"][1]:
                    problems.append(what + ": the first program's page depends on the order")
                if pages["ab"][1] != pages["ba"][0]:
                    problems.append(what + ": the second program's page depends on the order")
                if pages["ab"][0] == pages["ab"][1]:
                    problems.append(what + ": both pages drawn alike")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
