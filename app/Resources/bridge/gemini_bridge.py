#!/usr/bin/env python3
"""Tandrel's Gemini bridge: an interactive interview with a Gemini model.

Started as `python3 gemini_bridge.py FIRST_TURN` in a session or project folder.
Uses the `gemini` command-line tool when it is installed; otherwise talks to the
Gemini API directly with the key in GEMINI_API_KEY (or GOOGLE_API_KEY). When a
reply holds a SKILL.md (a fenced Markdown block with front matter), it is saved
to ./out/SKILL.md.
"""
import json
import os
import re
import shutil
import sys
import urllib.error
import urllib.request

MODEL = os.environ.get("TANDREL_GEMINI_MODEL", "gemini-2.5-pro")
ENDPOINT = "https://generativelanguage.googleapis.com/v1beta/models/{}:generateContent"
SKILL_BLOCK = re.compile(r"```(?:markdown|md)?\n(---\n.*?\n---\n.*?)```", re.DOTALL)


def run_cli(first_turn):
    # The CLI holds the conversation itself; -i keeps it interactive after the first turn.
    os.execvp("gemini", ["gemini", "-i", first_turn])


def ask(api_key, history):
    body = json.dumps({"contents": history}).encode("utf-8")
    request = urllib.request.Request(
        ENDPOINT.format(MODEL), data=body,
        headers={"Content-Type": "application/json", "x-goog-api-key": api_key})
    with urllib.request.urlopen(request, timeout=120) as response:
        answer = json.load(response)
    parts = answer.get("candidates", [{}])[0].get("content", {}).get("parts", [])
    return "".join(part.get("text", "") for part in parts)


def save_skill(reply):
    match = SKILL_BLOCK.search(reply)
    if not match:
        return False
    os.makedirs("out", exist_ok=True)
    with open(os.path.join("out", "SKILL.md"), "w", encoding="utf-8") as skill:
        skill.write(match.group(1))
    print("\nSKILL.md written to ./out/SKILL.md — switch back to Tandrel to install it.")
    return True


def run_api(first_turn):
    api_key = os.environ.get("GEMINI_API_KEY") or os.environ.get("GOOGLE_API_KEY")
    if not api_key:
        print("Neither the gemini CLI nor GEMINI_API_KEY is available; install the CLI or set the key, then retry.")
        return 1
    history = [{"role": "user", "parts": [{"text": first_turn}]}]
    while True:
        try:
            reply = ask(api_key, history)
        except (urllib.error.URLError, TimeoutError, ValueError) as error:
            print("Gemini request failed: {}".format(error))
            return 1
        print("\n" + reply.strip() + "\n")
        history.append({"role": "model", "parts": [{"text": reply}]})
        if save_skill(reply):
            return 0
        try:
            answer = input("you> ")
        except EOFError:
            return 0
        if answer.strip().lower() in ("quit", "exit"):
            return 0
        history.append({"role": "user", "parts": [{"text": answer}]})


def main():
    if len(sys.argv) < 2:
        print("usage: gemini_bridge.py FIRST_TURN")
        return 2
    first_turn = sys.argv[1]
    if shutil.which("gemini"):
        run_cli(first_turn)
    return run_api(first_turn)


if __name__ == "__main__":
    sys.exit(main())
