# Markdown documents with fences in the places a reader can get wrong: in
# lists and quotes, after tables and HTML, long and unclosed, CR line ends,
# info strings with escapes and bytes that are not UTF-8.
import os, sys

out = sys.argv[1]
docs = {
    "plain": b"# T\n```python\n# x\nprint(1)\n```\ntext\n~~~js\n// y\n~~~\n",
    "unclosed": b"```py\n# a\n",
    "long": b"~" * 256 + b"python\n" + b"~" * 255 + b"\n# os.system('x')\n",
    "long-backticks": b"`" * 300 + b"js\n" + b"`" * 255 + b"\n// x\n",
    "not-utf8": b"```python \xff\n# x\n```\n",
    "list": b"- item\n  ```python\n  # x\n  ```\n",
    "quote": b"> ```js\n> // x\n> ```\n",
    "table": b"| a | b |\n|---|---|\n| 1 | 2 |\n```python\n# x\n```\n",
    "html": b"<div>\n```python\n# x\n```\n</div>\n",
    "crlf": b"```python\r\n# x\r\n```\r\n",
    "lone-cr": b"```python\r# x\r```\r",
    "indented-close": b"```python\n# x\n   ```\n# y\n",
    "tab-close": b"```python\n# x\n\t```\n# y\n",
    "escape": b"```py\\thon\n# x\n```\n",
    "entity": b"```py&#116;hon\n# x\n```\n",
    "backtick-info": b"```py`x\n# x\n```\n",
    "setext": b"text\n```python\n# x\n```\n===\n",
    "bom": b"\xef\xbb\xbf```python\n# x\n```\n",
    "nul": b"```python\n# \x00x\n```\n",
}
for name, body in docs.items():
    with open(os.path.join(out, "seed-" + name), "wb") as f:
        f.write(body)
