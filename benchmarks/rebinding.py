"""Module attributes rebound for the length of one measurement."""

import contextlib

_MISSING = object()


@contextlib.contextmanager
def rebound(module, **attrs):
    saved = {name: module.__dict__.get(name, _MISSING) for name in attrs}
    for name, value in attrs.items():
        setattr(module, name, value)
    try:
        yield
    finally:
        for name, value in saved.items():
            if value is _MISSING:
                delattr(module, name)
            else:
                setattr(module, name, value)
