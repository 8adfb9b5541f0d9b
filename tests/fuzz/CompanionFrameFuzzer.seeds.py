# Well-formed frames so that the run starts from something the parser accepts.
import json, struct, sys, os
seeds = [
  {"schema":1,"kind":"hello","timestamp":1,"payload":None},
  {"schema":1,"kind":"pin","timestamp":2,"payload":{"index":3,"bounds":{"left":1},"screenshotDataURL":"data:image/png;base64,AAAA"}},
  {"schema":1,"kind":"console","timestamp":3,"payload":{"text":"token=x mail a@b.io"},"sessionID":"fuzz"},
  {"schema":1,"kind":"viewport_snapshot","timestamp":4,"payload":{"label":"Hero /.","index":"7"}},
]
for i, seed in enumerate(seeds):
  body = json.dumps(seed).encode()
  with open(os.path.join(sys.argv[1], "seed-%d" % i), "wb") as f:
    f.write(struct.pack("=I", len(body)) + body)
