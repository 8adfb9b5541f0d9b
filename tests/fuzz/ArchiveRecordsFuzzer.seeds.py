# A manifest and a receipt as an offload writes them, and a few near misses,
# so that the run starts from records the readers accept.
import json, os, sys
entry = {"path": "video/walkthrough.mov", "bytes": 3145745,
         "sha256": "0" * 64}
seeds = [
  {"schema": 1, "sessionID": "20250101-101010-aaaa", "createdAt": "2025-01-01T10:10:10Z",
   "complete": True, "entries": [entry, {"path": "sop.md", "bytes": 6, "sha256": "1" * 64}]},
  {"archivePath": "/media/drive/Tandrel-Demo-0-recording", "manifestSHA256": "2" * 64,
   "media": [entry, {"path": "narration/narration.caf", "bytes": 40000, "sha256": "3" * 64}],
   "finished": False},
  {"schema": 1, "sessionID": "x", "createdAt": "2025-01-01T10:10:10Z", "complete": False,
   "entries": [{"path": "../outside/a.mov", "bytes": 1, "sha256": ""},
               {"path": "link/a.mov", "bytes": 1, "sha256": ""}]},
]
for i, seed in enumerate(seeds):
  with open(os.path.join(sys.argv[1], "seed-%d" % i), "w") as f:
    json.dump(seed, f, indent=2, sort_keys=True)
