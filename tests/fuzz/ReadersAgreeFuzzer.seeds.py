"""Seeds: the mutated archives of the reference-reader differential, each
behind the byte that names the file (a.zip, a.tar.gz, a.bin, ...)."""
import os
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
