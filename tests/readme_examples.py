"""The README's python examples: each ```python block, as the text a user
copies. `python tests/readme_examples.py DIR` writes them to DIR as
example_<k>.py, for `make lint` to type-check."""
import pathlib
import re
import sys

README = pathlib.Path(__file__).resolve().parents[1] / "README.md"


def python_blocks():
    return re.findall(r"^```python\n(.*?)^```", README.read_text(encoding="utf-8"), flags=re.S | re.M)


if __name__ == "__main__":
    out = pathlib.Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for k, code in enumerate(python_blocks()):
        (out / f"example_{k}.py").write_text(code, encoding="utf-8")
