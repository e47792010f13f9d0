"""The Rope value, and the Picture and Chart it gives, with their notebook displays.

A Rope's fields are the library's own (the rope's field table: each field's
name and default, checked by the library's checks), so a new field of the
rope is a field here with no code of its own: its docstring goes into
FIELD_DOCS. Everything a Rope computes goes through the module's functions
with the rope's fields as their arguments of the same names.
"""
from __future__ import annotations

import html
import inspect
from typing import Any, Callable

import numpy as np

from . import _functions, _torvisk

_P = inspect.Parameter

# (name, default) of every field, in the table's order; w comes first.
FIELDS: tuple[tuple[str, Any], ...] = tuple(_torvisk._rope_fields())
FIELD_NAMES: tuple[str, ...] = tuple(name for name, _ in FIELDS)

FIELD_DOCS = {
    "w": "The shape ratio H/Lav (no unit), between 0 and 1 (both excluded).",
    "strands": "The number of strands wound about the common axis (a count, no unit).",
    "rope_length": "The length of all strands together, in tube diameters.",
    "grid_density": "The sides of each tube (a count, no unit); the points of a strand grow with it.",
    "core": ("A straight core strand on the axis: its diameter in tube diameters, \"touch\" for the one that "
             "just touches the strands at each w, or None for none."),
}

# The numbers a Rope gives as attributes, with their units.
NUMBER_DOCS = {
    "R1": "The radius of the strands' centre lines about the axis, in tube diameters.",
    "R2": "The second radius of the numbers (-R1), in tube diameters.",
    "H": "The pitch: the rise of one turn along the axis, in tube diameters.",
    "Lav": "The length of one turn of a strand's centre line, in tube diameters.",
    "K": "The curvature of a strand's centre line, per tube diameter.",
    "points": "The points of each sampled strand (a count, no unit).",
}

# The core's numbers, None for a rope without one.
CORE_DOCS = {
    "core_diameter": "The core's diameter in tube diameters (a touching core's, at this w); None without a core.",
    "core_touches": "Whether the strands rest on the core; None without a core.",
}


def _signature(function: Callable[..., Any]) -> inspect.Signature:
    if inspect.isfunction(function):
        return inspect.signature(function)
    return _functions.compiled_signature(function)


def _options_of(function: Callable[..., Any], leaves: tuple[str, ...] = FIELD_NAMES) -> Callable[[Any], Any]:
    """Gives a Rope method the signature of function without the arguments the rope fills
    in (its fields), the rest as keywords after self."""

    def give(method: Any) -> Any:
        params = [_P("self", _P.POSITIONAL_ONLY)]
        for p in _signature(function).parameters.values():
            if p.name not in leaves:
                params.append(p.replace(kind=_P.KEYWORD_ONLY))
        method.__signature__ = inspect.Signature(params)
        return method

    return give


def _fields_for(function: Callable[..., Any], rope: Rope) -> dict[str, Any]:
    """The rope's fields that function takes as arguments."""
    takes = _signature(function).parameters
    return {name: value for name, value in rope.fields().items() if name in takes}


def _check_options(method: Callable[..., Any], options: dict[str, Any]) -> None:
    try:
        inspect.signature(method).bind(None, **options)
    except TypeError as e:
        raise TypeError(f"Rope.{method.__name__}() {e}") from None


class Derived:
    """The derived numbers of a rope, as attributes (and `_asdict()`).

    pitch_angle_deg   asin w, in degrees
    torsion           h / (R1^2 + h^2), h = H / 2pi, per tube diameter
    packing           n / (4 w (R1 + 1/2)^2), the share of the enclosing cylinder the tubes fill
                      (with a core (n / w + d^2) / (4 (R1 + 1/2)^2))
    rope_diameter     2 R1 + 1, in tube diameters
    turns_per_length  1 / H, turns per tube diameter along the axis
    twist_per_turn    w, turns of a strand's frame per turn of the rope (no unit)
    writhe_per_turn   1 - w, turns about the axis per turn of the rope (no unit)
    """

    __slots__ = ("_values",)

    def __init__(self, values: dict[str, float]) -> None:
        object.__setattr__(self, "_values", dict(values))

    def __getattr__(self, name: str) -> float:
        if not name.startswith("_"):
            try:
                return self._values[name]
            except KeyError:
                pass
        raise AttributeError(f"'Derived' object has no attribute {name!r}")

    def __setattr__(self, name: str, value: Any) -> None:
        raise AttributeError("a rope's derived numbers cannot be changed")

    def __dir__(self) -> list[str]:
        return sorted(set(super().__dir__()) | set(self._values))

    def _asdict(self) -> dict[str, float]:
        return dict(self._values)

    def __eq__(self, other: object) -> bool:
        return type(other) is Derived and self._values == other._values

    def __hash__(self) -> int:
        return hash(tuple(self._values.items()))

    def __reduce__(self) -> tuple[Any, ...]:
        return (Derived, (self._values,))

    def __repr__(self) -> str:
        return "Derived(" + ", ".join(f"{k}={v!r}" for k, v in self._values.items()) + ")"


class Picture(np.ndarray):
    """A picture of the rope: a uint8 ndarray (height, width, 3), or (height, width, 4) with
    alpha, in pixels, top row first, byte for byte what `torvisk render` writes.

    NumPy code works on it unchanged (a reduction gives a plain NumPy scalar); a notebook
    shows it as a PNG, and `png()` gives that PNG file's bytes.
    """

    def __array_wrap__(self, array: Any, context: Any = None) -> Any:
        if array.ndim == 0:
            return array[()]
        return super().__array_wrap__(array, context)

    def _is_picture(self) -> bool:
        return self.dtype == np.uint8 and self.ndim == 3 and self.shape[2] in (3, 4) and self.size > 0

    def png(self) -> bytes:
        """The PNG file's bytes, as `torvisk render --out FILE.png` writes these pixels."""
        if not self._is_picture():
            raise ValueError("Picture.png(): a PNG holds a uint8 array (height, width, 3 or 4), "
                             f"not {self.dtype} of shape {self.shape}")
        return _torvisk._png(np.asarray(self))

    def _repr_png_(self) -> bytes | None:
        return self.png() if self._is_picture() else None


class Chart(bytes):
    """A parameter chart as its figure file's bytes: SVG or PDF (sizes in points, 1/72 inch)
    or PNG (in pixels), as `torvisk chart` writes it; `format` says which. A notebook shows an
    SVG or PNG chart; the bytes are those of the file, ready for open(..., "wb").write."""

    format: str

    def __new__(cls, data: bytes, format: str) -> Chart:
        self = super().__new__(cls, data)
        self.__dict__["format"] = format
        return self

    def __setattr__(self, name: str, value: Any) -> None:
        raise AttributeError("a chart cannot be changed")

    def __reduce__(self) -> tuple[Any, ...]:
        return (Chart, (bytes(self), self.format))

    def __repr__(self) -> str:
        return f"<Chart: {self.format}, {len(self)} bytes>"

    def _repr_svg_(self) -> str | None:
        if self.format != "svg":
            return None
        # Inline in an HTML page, an SVG is its element alone, without the file's XML declaration.
        text = self.decode("utf-8")
        start = text.find("<svg")
        return text[start:] if start >= 0 else text

    def _repr_png_(self) -> bytes | None:
        return bytes(self) if self.format == "png" else None


# The most characters of a viewer a notebook is sent inline. Jupyter's servers
# drop output that comes faster than 1 MB a second over 3 seconds (their
# iopub_data_rate_limit), so a rope with a larger page shows as its picture;
# its page() can still be written to a file.
NOTEBOOK_PAGE_LIMIT = 2_500_000


def _rope_signature() -> inspect.Signature:
    params = [_P(name, _P.POSITIONAL_OR_KEYWORD, default=_P.empty if name == "w" else default)
              for name, default in FIELDS]
    return inspect.Signature(params)


class Rope:
    """A close-packed helical rope as one value: tubes of diameter 1 wound about a common axis.

    Rope(w, strands=2, rope_length=40.0, grid_density=40, core=None): w the shape ratio H/Lav
    (no unit, between 0 and 1, both excluded), strands the number of strands (1 to 16),
    rope_length the length of all strands together in tube diameters, grid_density the sides
    of each tube, core a straight core strand on the axis (its diameter in tube diameters, or
    "touch"; None for none). Each field is checked as the commands check it (ValueError
    naming it).

    Immutable, hashable, equal by value and picklable; `replace(...)` gives a changed copy.
    Its numbers are attributes, lengths in tube diameters: R1 (the centre lines' radius),
    R2, H (the pitch), Lav (the length of one turn), K (the curvature, per tube diameter),
    points, core_diameter and core_touches, and `derived` (pitch_angle_deg in degrees,
    torsion per tube diameter, packing, rope_diameter, turns_per_length, twist_per_turn,
    writhe_per_turn). It gives its centre_lines(), mesh(), render() (a
    Picture), chart() (a Chart), gltf() (the bytes of a .glb) and page() (the web page's
    HTML text), each as the module's function of the same name does for these fields;
    Rope.optimum(quantity, strands=...) is the special rope. In a notebook a Rope shows
    itself as the page's 3D viewer, or as a picture where output runs no scripts.
    """

    __slots__ = ("_values", "_numbers")
    _values: tuple[Any, ...]
    _numbers: dict[str, Any] | None

    def __new__(cls, *args: Any, **kwargs: Any) -> Rope:
        try:
            given = cls.__signature__.bind(*args, **kwargs).arguments
        except TypeError as e:
            raise TypeError(f"Rope() {e}") from None
        checked = _torvisk._checked_rope("Rope", dict(given))
        self = object.__new__(cls)
        object.__setattr__(self, "_values", tuple(checked[name] for name in FIELD_NAMES))
        object.__setattr__(self, "_numbers", None)
        return self

    def __setattr__(self, name: str, value: Any) -> None:
        raise AttributeError(f"a Rope cannot be changed: rope.replace({name}=...) gives a new one")

    def __delattr__(self, name: str) -> None:
        raise AttributeError("a Rope cannot be changed")

    # Value semantics.
    def fields(self) -> dict[str, Any]:
        """The rope's fields by name, in order: w, strands, rope_length, grid_density."""
        return dict(zip(FIELD_NAMES, self._values))

    def replace(self, **changes: Any) -> Rope:
        """A rope with these fields changed and the others as they are."""
        unknown = [name for name in changes if name not in FIELD_NAMES]
        if unknown:
            raise TypeError(f"Rope.replace() got an unexpected keyword argument {unknown[0]!r}")
        return Rope(**{**self.fields(), **changes})

    def __eq__(self, other: object) -> bool:
        if type(other) is not Rope:
            return NotImplemented
        return self._values == other._values

    def __hash__(self) -> int:
        return hash(("Rope", self._values))

    def __repr__(self) -> str:
        shown = [f"w={self._values[0]!r}"]
        for (name, default), value in zip(FIELDS[1:], self._values[1:]):
            if value != default:
                shown.append(f"{name}={value!r}")
        return "Rope(" + ", ".join(shown) + ")"

    def __reduce__(self) -> tuple[Any, ...]:
        return (_rope_of, (self.fields(),))

    def __copy__(self) -> Rope:
        return self

    def __deepcopy__(self, memo: Any) -> Rope:
        return self

    # The numbers.
    def _row(self) -> dict[str, Any]:
        if self._numbers is None:
            fields = self.fields()
            row = _functions.parameters(fields.pop("w"), derived=True, **fields)
            object.__setattr__(self, "_numbers", row)
        assert self._numbers is not None
        return self._numbers

    @property
    def derived(self) -> Derived:
        """The derived numbers (see Derived): pitch_angle_deg in degrees, torsion per tube
        diameter, packing (a share), rope_diameter in tube diameters, turns_per_length per
        tube diameter."""
        row = self._row()
        return Derived({key: row[key] for key in _torvisk._derived_keys if key in row})

    # What it gives.
    def centre_lines(self) -> np.ndarray:
        """The sampled centre lines: float64 (strands, points, 3), x, y, z in tube diameters."""
        return _functions.centre_lines(**_fields_for(_functions.centre_lines, self))

    @_options_of(_functions.mesh)
    def mesh(self, **options: Any) -> tuple[np.ndarray, np.ndarray]:
        """Every strand as a closed tube, as torvisk.mesh: (vertices, faces), float64 (V, 3)
        in tube diameters times scale, and int32 (F, 3). Options: scale (the tube diameter in
        the returned units, default 1), allow_open, clearance (in tube diameters)."""
        _check_options(Rope.mesh, options)
        return _functions.mesh(**_fields_for(_functions.mesh, self), **options)

    @_options_of(_functions.render)
    def render(self, **options: Any) -> Picture:
        """The rope's 3D picture, byte for byte the one `torvisk render` draws for it, as a
        Picture (uint8 (height, width, 3), or 4 channels with background="transparent").
        Options as torvisk.render's: size (width, height) in pixels, quality, grid, hide,
        turns (in pixels), view (a view file for the view; the rope's fields stay the
        rope's), background, fit, look, antialias (N from 2 to 8: the picture drawn N times
        larger and each N x N block averaged)."""
        _check_options(Rope.render, options)
        fields = _fields_for(_functions.render, self)
        if "core" in fields and fields["core"] is None:
            fields["core"] = "none"  # render's None is "not given": a view file's core would stay
        return _functions.render(**fields, **options).view(Picture)

    @_options_of(_functions.chart)
    def chart(self, **options: Any) -> Chart:
        """The parameter chart of ropes of this many strands with the markers at this w, as a
        Chart (the figure file's bytes). Options as torvisk.chart's: format ("svg", "pdf" or
        "png"), size (points for SVG and PDF, pixels for PNG), values, dpi (dots per inch)."""
        _check_options(Rope.chart, options)
        data = _functions.chart(**_fields_for(_functions.chart, self), **options)
        return Chart(data, options.get("format", "svg"))

    @_options_of(_torvisk._gltf, ("fields",))
    def gltf(self, **options: Any) -> bytes:
        """The rope as a glTF binary: the bytes of the .glb file `torvisk mesh --out FILE.glb`
        writes, lengths in metres, scale metres a tube diameter (default 1). Options: scale,
        scene (the picture's props too), allow_open, clearance (each tube's diameter made
        1 - clearance, in tube diameters, so that the strands are apart)."""
        _check_options(Rope.gltf, options)
        return _torvisk._gltf(self.fields(), **options)

    def page(self) -> str:
        """The web page of the rope, the HTML text `torvisk page --frozen --out FILE.html`
        writes for it: self-contained (the viewer inlined, no network), lengths in tube
        diameters."""
        return _torvisk._page(self.fields())

    @classmethod
    def optimum(cls, *args: Any, **kwargs: Any) -> Rope | None:
        """The special rope where quantity is at its best, as torvisk.optimum finds it: a Rope
        of its w and strands, or None where there is no optimum inside 0 < w < 1.
        quantity: "min_Lav" (least length per turn, in tube diameters), "max_K" (largest
        curvature, per tube diameter), "max_torsion" (per tube diameter) or "max_packing"."""
        bound = inspect.signature(_functions.optimum).bind_partial(*args, **kwargs)
        best = _functions.optimum(*args, **kwargs)
        if best is None:
            return None
        fields = {k: v for k, v in bound.arguments.items() if k in FIELD_NAMES}
        return cls(w=best["w"], **fields)

    # Notebooks.
    def _repr_html_(self) -> str | None:
        """The page's 3D viewer in a frame of its own: self-contained and sandboxed, so that
        it needs no network and ropes in one notebook never reach each other. None (so that
        the picture shows instead) for a rope whose page passes NOTEBOOK_PAGE_LIMIT."""
        title = html.escape(f"{self!r} in 3D")
        frame = ('<iframe class="torvisk-rope" title="' + title + '" sandbox="allow-scripts" '
                 'style="width: 100%; height: 480px; border: 1px solid #ddd; box-sizing: border-box" '
                 'srcdoc="' + html.escape(self.page(), quote=True) + '"></iframe>')
        return frame if len(frame) <= NOTEBOOK_PAGE_LIMIT else None

    def _repr_png_(self) -> bytes:
        """A picture of the rope (480 x 360 pixels, the oblique look, fitted) for front ends
        that run no scripts in output."""
        return self.render(size=(480, 360), fit=True, look="oblique").png()


Rope.__signature__ = _rope_signature()
# Made as any ndarray is (a Picture of pixels in hand is pixels.view(Picture)).
Picture.__signature__ = inspect.Signature([
    _P("shape", _P.POSITIONAL_OR_KEYWORD), _P("dtype", _P.POSITIONAL_OR_KEYWORD, default=float),
    _P("buffer", _P.POSITIONAL_OR_KEYWORD, default=None), _P("offset", _P.POSITIONAL_OR_KEYWORD, default=0),
    _P("strides", _P.POSITIONAL_OR_KEYWORD, default=None), _P("order", _P.POSITIONAL_OR_KEYWORD, default=None)])


def _field(index: int, name: str) -> property:
    return property(lambda self: self._values[index], doc=FIELD_DOCS.get(name, f"The rope's field {name}."))


def _number(name: str) -> property:
    return property(lambda self: self._row()[name], doc=NUMBER_DOCS[name])


for _index, _name in enumerate(FIELD_NAMES):
    setattr(Rope, _name, _field(_index, _name))
def _core_number(name: str) -> property:
    return property(lambda self: self._row().get(name), doc=CORE_DOCS[name])


for _name in NUMBER_DOCS:
    setattr(Rope, _name, _number(_name))
for _name in CORE_DOCS:
    setattr(Rope, _name, _core_number(_name))


def _rope_of(fields: dict[str, Any]) -> Rope:
    """The rope of these fields (a pickled Rope's way back)."""
    return Rope(**fields)


def _optimum_signature() -> inspect.Signature:
    params = list(inspect.signature(_functions.optimum).parameters.values())
    return inspect.Signature([_P("cls", _P.POSITIONAL_ONLY), *params])


Rope.optimum.__func__.__signature__ = _optimum_signature()
