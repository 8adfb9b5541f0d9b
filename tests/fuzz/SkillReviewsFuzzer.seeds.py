# reviews.json as the store writes it: two records, one with an overview.
import json, os, sys
finding = {"id": "0F8FAD5B-D9CB-469F-A165-70867728950E", "severity": "critical",
           "category": "process-execution", "filePath": "d\\xFE/run.sh", "line": 3,
           "snippet": "bash -c x", "context": "3 | bash -c x", "reason": "r",
           "detector": "code-pattern", "confidence": 0.86}
report = {"scannedAt": "2025-01-01T00:00:00Z", "scannedFileCount": 2,
          "skippedBinaryFileCount": 0, "skippedLargeFileCount": 1, "findings": [finding]}
overview = {"title": "T", "primaryDocPath": "SKILL.md", "primaryDocPreview": "# T\n",
            "skillName": "t", "skillFilePaths": ["SKILL.md"], "readmePaths": [],
            "installHints": ["npm i"], "usageHints": [], "triggerHints": [],
            "dependencyManifests": ["package.json"], "detectedTargets": ["claude", "codex"], "fileCount": 4}
reviews = [
    {"id": "1B4E28BA-2FA1-11D2-883F-0016D3CCA427", "repositoryURL": "https://example.test/a.git",
     "resolvedRevision": "abc", "packagePath": "/q/1/repo", "status": "quarantined", "notes": "n",
     "report": report, "overview": overview,
     "createdAt": "2025-01-01T00:00:00Z", "updatedAt": "2025-01-02T00:00:00Z"},
    {"id": "2B4E28BA-2FA1-11D2-883F-0016D3CCA427", "repositoryURL": "git://127.0.0.1/x",
     "packagePath": "/q/2/repo", "status": "pending",
     "report": {"scannedAt": "2025-01-01T00:00:00Z", "scannedFileCount": 0, "findings": []},
     "createdAt": "2025-01-01T00:00:00Z", "updatedAt": "2025-01-01T00:00:00Z"},
]
with open(os.path.join(sys.argv[1], "seed-two-reviews"), "w") as f:
    json.dump(reviews, f, indent=2)
with open(os.path.join(sys.argv[1], "seed-empty"), "w") as f:
    f.write("[]")
