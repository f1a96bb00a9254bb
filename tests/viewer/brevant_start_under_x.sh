#!/bin/sh
# Starts the viewer on a document named on its command line (on the virtual
# X display on_x_display.sh gives it), with the engine library registered in
# a scratch settings store, and checks what appears and when:
#
#   on_x_display.sh brevant_start_under_x.sh slow-page BREVANT REGSVR ENGINE X_FIRST_WINDOW PYTHON
#                   [MILLISECONDS]
#     a first page of 1,500,000 operators, seconds to render: the splash
#     (or the main window) is on screen painted, with the wait cursor,
#     within 0.3 s of the start (or the milliseconds given)
#   on_x_display.sh brevant_start_under_x.sh fifo BREVANT REGSVR ENGINE X_WINDOW [SECONDS]
#     a FIFO that nothing writes: the open error box appears within 1 s (or
#     the seconds given), then the main window, which closes as a user
#     closes it
set -u
case=$1 brevant=$2 regsvr=$3 engine=$4 helper=$5
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_CONFIG_HOME="$home"
"$regsvr" "$engine" || { echo "cannot register $engine"; exit 1; }

case "$case" in
slow-page)
  python=$6 limit=${7:-300}
  "$python" - "$home/slow.pdf" <<'PY' || { echo "cannot write the document"; exit 1; }
import sys, zlib
# 500,000 small filled squares in turning greys: three operators each.
ops = []
for i in range(500000):
    ops.append("%.2f g %d %d 4 4 re f" % ((i % 97) / 97, 20 + (i * 7) % 560, 20 + (i * 13) % 740))
content = zlib.compress(("\n".join(ops) + "\n").encode(), 6)
objects = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
    b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(content) + content + b"\nendstream",
]
out = bytearray(b"%PDF-1.4\n")
offsets = []
for number, body in enumerate(objects, 1):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
for offset in offsets:
    out += b"%010d 00000 n \n" % offset
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
open(sys.argv[1], "wb").write(out)
PY
  "$helper" "$limit" "$brevant" "$home/slow.pdf" || exit 1
  ;;
fifo)
  limit=${6:-1}
  mkfifo "$home/pipe.pdf" || exit 1
  timeout 60 "$brevant" "$home/pipe.pdf" &
  pid=$!
  if ! "$helper" close Error "$limit"; then
    echo "no open error box within $limit s"
    kill "$pid" 2>/dev/null
    exit 1
  fi
  if ! "$helper" close "Lumbra for Palm OS" 20; then
    kill "$pid" 2>/dev/null
    exit 1
  fi
  wait "$pid" || { echo "Brevant ended with status $?"; exit 1; }
  ;;
*)
  echo "unknown case $case"
  exit 1
  ;;
esac
echo ok
