"""The module's functions as Python functions over the compiled core.

Each has the signature of its compiled function (read once from the line
pybind11 writes at the head of its docstring), so that inspect.signature,
help() and editors see its arguments, and pickles by reference as
torvisk.<name>, so that it goes through multiprocessing; an argument added
to a compiled function appears here by itself. The arguments are bound to
the signature first, so a wrong call is refused in Python's own words.
"""
from __future__ import annotations

import ast
import inspect
import sys
from typing import Any, Callable

import numpy as np

from . import _torvisk

_P = inspect.Parameter


def compiled_signature(compiled: Callable[..., Any]) -> inspect.Signature:
    """The signature pybind11 writes as the first line of compiled's docstring."""
    first = (compiled.__doc__ or "").split("\n", 1)[0]
    head = ast.parse("def " + first + ": pass").body[0]
    assert isinstance(head, ast.FunctionDef)
    a = head.args
    positional = [*a.posonlyargs, *a.args]
    defaults: list[ast.expr | None] = [None] * (len(positional) - len(a.defaults)) + list(a.defaults)
    params = []
    for arg, default in zip(positional, defaults):
        params.append(_P(arg.arg, _P.POSITIONAL_OR_KEYWORD,
                         default=_P.empty if default is None else ast.literal_eval(default)))
    for arg, kwdefault in zip(a.kwonlyargs, a.kw_defaults):
        params.append(_P(arg.arg, _P.KEYWORD_ONLY,
                         default=_P.empty if kwdefault is None else ast.literal_eval(kwdefault)))
    return inspect.Signature(params)


def compiled_doc(compiled: Callable[..., Any]) -> str:
    """compiled's docstring without the signature line."""
    return (compiled.__doc__ or "").split("\n", 1)[-1].lstrip("\n")


def describe(function: Callable[..., Any], compiled: Callable[..., Any]) -> None:
    """Gives function compiled's signature and docstring, as torvisk.<name>."""
    setattr(function, "__signature__", compiled_signature(compiled))
    function.__doc__ = compiled_doc(compiled)
    function.__module__ = "torvisk"


def bind(function: Callable[..., Any], args: tuple[Any, ...], kwargs: dict[str, Any]) -> None:
    """Raises TypeError, worded as Python words it, when args and kwargs do not fit function."""
    try:
        inspect.signature(function).bind(*args, **kwargs)
    except TypeError as e:
        raise TypeError(f"{function.__name__}() {e}") from None


def _series_index(w: Any) -> Any:
    """The index of a pandas Series (None for anything else; pandas is not imported here)."""
    pandas = sys.modules.get("pandas")
    if pandas is not None and isinstance(w, pandas.Series):
        return w.index
    return None


def parameters(*args: Any, **kwargs: Any) -> Any:
    bind(parameters, args, kwargs)
    bound = inspect.signature(parameters).bind(*args, **kwargs)
    w = bound.arguments["w"]
    index = _series_index(w)
    if index is None:
        return _torvisk.parameters(*args, **kwargs)
    try:
        # A missing value (pd.NA in a nullable column) becomes NaN, which is refused by position.
        bound.arguments["w"] = w.to_numpy(dtype="float64", na_value=np.nan)
    except (TypeError, ValueError):
        pass  # not numbers: the compiled function says so
    result = _torvisk.parameters(*bound.args, **bound.kwargs)
    pandas = sys.modules["pandas"]
    return {key: pandas.Series(value, index=index, name=key) if isinstance(value, np.ndarray) else value
            for key, value in result.items()}


def optimum(*args: Any, **kwargs: Any) -> Any:
    bind(optimum, args, kwargs)
    return _torvisk.optimum(*args, **kwargs)


def centre_lines(*args: Any, **kwargs: Any) -> Any:
    bind(centre_lines, args, kwargs)
    return _torvisk.centre_lines(*args, **kwargs)


def mesh(*args: Any, **kwargs: Any) -> Any:
    bind(mesh, args, kwargs)
    return _torvisk.mesh(*args, **kwargs)


def render(*args: Any, **kwargs: Any) -> Any:
    bind(render, args, kwargs)
    return _torvisk.render(*args, **kwargs)


def chart(*args: Any, **kwargs: Any) -> Any:
    bind(chart, args, kwargs)
    return _torvisk.chart(*args, **kwargs)


FUNCTIONS = (parameters, optimum, centre_lines, mesh, render, chart)
for _function in FUNCTIONS:
    describe(_function, getattr(_torvisk, _function.__name__))
