"""Includes point one way: the module frame, then the front-ends, then the
bridge to the engine, then the shared vocabulary and the object layer; the
engine includes only itself. Fails, naming file and line, on an include of a
room that the including room may not use."""
import pathlib
import re
import sys

# Each room and the rooms its files may include (itself always).
MAY_INCLUDE = {
    "module": {"analysis", "batch", "plotting", "classes", "decomposition", "native", "vocabulary", "capi", "engine"},
    # The analysis checks signals as kSifta does and draws with the figures' steps.
    "analysis": {"plotting", "decomposition", "native", "vocabulary", "capi", "engine"},
    # The figure functions and the batch check their calls as kSifta does.
    "plotting": {"decomposition", "vocabulary", "capi"},
    "batch": {"decomposition", "native", "vocabulary", "capi", "engine"},
    "classes": {"native", "vocabulary", "capi", "engine"},
    "decomposition": {"native", "vocabulary", "capi", "engine"},
    "native": {"vocabulary", "capi", "engine"},
    "vocabulary": {"capi"},
    "capi": set(),
    "engine": set(),
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]+"')


def main(src: pathlib.Path) -> int:
    wrong = []
    for path in sorted(src.rglob("*.[ch]pp")):
        room = path.relative_to(src).parts[0]
        if room not in MAY_INCLUDE:
            wrong.append(f"{path}: room {room!r} is not in the include order of tools/check_includes.py")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if match and match[1] != room and match[1] not in MAY_INCLUDE[room]:
                wrong.append(f"{path}:{number}: {room}/ may not include {match[1]}/ ({line.strip()})")
    for w in wrong:
        print(w)
    if not wrong:
        print("every include points down")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")))
