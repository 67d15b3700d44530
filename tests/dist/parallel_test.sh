#!/bin/sh
# The README's GNU parallel form of a batch, run as it stands there: each folder of a box a batch
# of its own, the manifests put together. The two machines are this one: over ssh to localhost
# where that logs in without a word, otherwise (no ssh server, no key) as GNU parallel's local
# jobs, which run the same command lines. The lines put together must name every image once, and
# every file they name must hold what its line says.
#   parallel_test.sh README TARVEXIN WRITE_BATCH_IMAGES
set -eu
readme=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tarvexin=$2
write_images=$3
# Without GNU parallel (Debian: parallel; .ci/run installs it) the test is skipped, saying so.
command -v parallel >/dev/null 2>&1 || { echo "parallel_test.sh: skipped: GNU parallel is missing (Debian: parallel)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
ln -s "$tarvexin" "$work/bin/tarvexin"
PATH=$work/bin:$PATH
export PATH
cd "$work"
"$write_images" boxes 300 8

if ssh -o BatchMode=yes -o ConnectTimeout=5 -o StrictHostKeyChecking=accept-new localhost true 2>/dev/null; then
  logins="localhost,:"
  echo "parallel_test.sh: over ssh to localhost and locally"
else
  logins=":"
  echo "parallel_test.sh: no ssh to localhost here; GNU parallel's local jobs run the same lines"
fi
# The lines of the README's block after its marker, the two machines made this one.
sed -n '/the GNU parallel form: tests\/dist\/parallel_test.sh runs these lines/,/^```$/p' "$readme" |
  sed -n '/^```sh$/,/^```$/p' | sed '1d;$d' | sed "s/-S host1,host2/-S $logins/" > form.sh
[ "$(wc -l < form.sh)" -eq 2 ] || { echo "FAIL: the README's form is not two lines"; cat form.sh; exit 1; }
# Each slice with a failed image (damaged, no exchange diskette) ends with 1, and GNU parallel
# with the number of such slices; the manifests are put together all the same.
status=0
sed -n 1p form.sh > slices.sh
sed -n 2p form.sh > together.sh
sh slices.sh || status=$?
[ "$status" -le 3 ] || { echo "FAIL: the batches ended with $status"; exit 1; }
sh -e together.sh

python3 - "$work" <<'PY'
import hashlib, json, os, sys
work = sys.argv[1]
os.chdir(work)
images = sorted(os.path.join(root, name) for root, _, names in os.walk("boxes") for name in names)
lines = [json.loads(line) for line in open("manifest.jsonl")]
named = sorted(line["image"] for line in lines)
assert named == images, "every image once: %d lines for %d images" % (len(named), len(images))
files = 0
for line in lines:
    assert line["sha256"] == hashlib.sha256(open(line["image"], "rb").read()).hexdigest(), line["image"]
    for data_set in line["data_sets"]:
        if data_set["file"] is None:
            continue
        files += 1
        path = data_set["file"]["path"]
        assert path.startswith("archive/" + line["image"].split("/")[1] + "/"), path
        assert hashlib.sha256(open(path, "rb").read()).hexdigest() == data_set["file"]["sha256"], path
failed = sum(line["result"] == "failed" for line in lines)
assert files > 250 and failed > 0, (files, failed)
print("parallel_test.sh: %d images, %d files, %d failed, every line and file as it says" % (len(lines), files, failed))
PY
