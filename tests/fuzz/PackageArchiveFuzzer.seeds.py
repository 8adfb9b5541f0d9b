# Archives a skill may ship, each once as it is (a zip, a tar, a tar.gz) and
# once as the tar the fuzzer gzips itself (first byte 1): members with modes,
# folders, links, escaping names, a nested zip, a zip after other bytes.
import io, os, sys, tarfile, zipfile

out = sys.argv[1]

def zipped(members):
    b = io.BytesIO()
    with zipfile.ZipFile(b, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data, mode in members:
            i = zipfile.ZipInfo(name)
            i.external_attr = (0o100000 | mode) << 16
            i.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(i, data)
    return b.getvalue()

def tarred(members, mode="w"):
    b = io.BytesIO()
    with tarfile.open(fileobj=b, mode=mode) as t:
        for name, data, kind, link in members:
            i = tarfile.TarInfo(name)
            i.size = len(data)
            i.type = kind
            i.linkname = link
            i.mode = 0o755
            t.addfile(i, io.BytesIO(data))
    return b.getvalue()

inner = zipped([("evil.py", b"import os\nos.system('x')\n", 0o644)])
plain = [("SKILL.md", b"# S\n", 0o644), ("scripts/run.sh", b"#!/bin/sh\necho hi\n", 0o755),
         ("../x.sh", b"x", 0o644), ("lib.zip", inner, 0o644)]
tar_members = [("a/tool.py", b"print(1)\n", tarfile.REGTYPE, ""), ("a", b"", tarfile.DIRTYPE, ""),
               ("h", b"", tarfile.SYMTYPE, "/etc/passwd"), ("b", b"", tarfile.LNKTYPE, "a/tool.py"),
               ("inner.zip", inner, tarfile.REGTYPE, "")]
seeds = {
    "zip": b"\0" + zipped(plain),
    "tar": b"\0" + tarred(tar_members),
    "tar-gz": b"\0" + tarred(tar_members, "w:gz"),
    "tar-for-gzip": b"\1" + tarred(tar_members),
    "png-then-zip": b"\0" + b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR" + inner,
    "empty-zip": b"\0" + zipped([]),
}
for name, body in seeds.items():
    with open(os.path.join(out, "seed-" + name), "wb") as f:
        f.write(body)

# Tars written header by header (tests/fixtures/archives/raw_tars.py): global
# and per-member pax records, GNU long names, prefix fields under every magic,
# lying sizes and odd types, as they are and as tars the fuzzer gzips.
import shutil, subprocess
here = os.path.dirname(os.path.abspath(__file__))
raw = os.path.join(out, 'raw')
subprocess.run([sys.executable, os.path.join(here, '..', 'fixtures', 'archives', 'raw_tars.py'),
                raw, '74', '40', '--no-readers'], check=True)
for name in sorted(os.listdir(os.path.join(raw, 'files'))):
    with open(os.path.join(raw, 'files', name), 'rb') as f:
        data = f.read()
    with open(os.path.join(out, 'seed-raw-' + name), 'wb') as f:
        f.write((b"\1" if name.endswith('.tar') else b"\0") + data)
shutil.rmtree(raw)
