"""Seeds: the mutated archives of the reference-reader differential, each
behind the byte that names the file (a.zip, a.tar.gz, a.bin, ...)."""
import os
import shutil
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
corpus = sys.argv[1]
made = os.path.join(corpus, 'made')
subprocess.run([sys.executable, os.path.join(here, '..', 'fixtures', 'archives', 'mutated_archives.py'),
                made, '74', '60', '--no-readers'], check=True)
for k, name in enumerate(sorted(os.listdir(made))):
    with open(os.path.join(made, name), 'rb') as f:
        data = f.read()
    with open(os.path.join(corpus, 'seed-' + name), 'wb') as f:
        f.write(bytes([k % 6]) + data)
    os.remove(os.path.join(made, name))
os.rmdir(made)
# And tars written header by header: global and per-member pax records, GNU
# long names, prefix fields under every magic, lying sizes, odd types.
raw = os.path.join(corpus, 'raw')
subprocess.run([sys.executable, os.path.join(here, '..', 'fixtures', 'archives', 'raw_tars.py'),
                raw, '74', '40', '--no-readers'], check=True)
files = os.path.join(raw, 'files')
for k, name in enumerate(sorted(os.listdir(files))):
    with open(os.path.join(files, name), 'rb') as f:
        data = f.read()
    with open(os.path.join(corpus, 'seed-raw-' + name), 'wb') as f:
        f.write(bytes([k % 6]) + data)
shutil.rmtree(raw)
