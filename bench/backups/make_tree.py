"""Writes a site-like tree of FILES files and about MEGABYTES MB: HTML, CSS and JS text
(compressible) and image-like random bytes (not), in nested folders. Deterministic."""
import os
import random
import sys

root, files, megabytes = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(7)
average = megabytes * 1024 * 1024 // files
words = [''.join(rng.choice('abcdefghijklmnopqrstuvwxyz') for _ in range(rng.randint(2, 9))) for _ in range(3000)]

def text(size):
    out, length = [], 0
    while length < size:
        line = ' '.join(rng.choice(words) for _ in range(12))
        out.append(line)
        length += len(line) + 1
    return '\n'.join(out)[:size].encode()

for i in range(files):
    folder = os.path.join(root, f'section{i % 20}', f'part{i % 7}')
    os.makedirs(folder, exist_ok=True)
    size = max(256, int(rng.uniform(0.2, 1.8) * average))
    if i % 3 == 0:
        name, body = f'photo{i}.jpg', rng.randbytes(size)
    elif i % 3 == 1:
        name = f'page{i}.html'
        body = b'<html><head><title>p</title></head><body>\n' + text(size) + b'\n</body></html>'
    else:
        name, body = f'script{i}.js', text(size)
    with open(os.path.join(folder, name), 'wb') as handle:
        handle.write(body)
