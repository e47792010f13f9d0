# The types of the torvisk package, for type checkers (mypy --strict accepts
# it). Lengths are in tube diameters, K and torsion per tube diameter, angles
# in degrees, pictures in pixels.
import os
from typing import Any, Literal, NotRequired, Sequence, TypedDict, overload

import numpy as np
import numpy.typing as npt

__version__: str
__all__: list[str]

_Quantity = Literal["min_Lav", "max_K", "max_torsion", "max_packing", "optimal_helix", "close_packed_helix"]
_Core = float | Literal["touch"] | None
_Part = Literal["helix2", "tip", "line", "core", "box", "handles", "props"]
_Look = Literal["start", "side", "end", "oblique"]
_Background = Literal["white", "transparent"]
_Format = Literal["svg", "pdf", "png"]
_Path = str | bytes | os.PathLike[str] | os.PathLike[bytes]
_Floats = npt.NDArray[np.float64]
_Ints = npt.NDArray[np.int32]

class Parameters(TypedDict):
    w: float
    R1: float
    R2: float
    H: float
    Lav: float
    K: float
    points: int
    strands: int
    pitch_angle_deg: NotRequired[float]
    torsion: NotRequired[float]
    packing: NotRequired[float]
    rope_diameter: NotRequired[float]
    turns_per_length: NotRequired[float]
    twist_per_turn: NotRequired[float]
    writhe_per_turn: NotRequired[float]
    core_diameter: NotRequired[float]
    core_touches: NotRequired[bool]

class ParameterArrays(TypedDict):
    w: _Floats
    R1: _Floats
    R2: _Floats
    H: _Floats
    Lav: _Floats
    K: _Floats
    points: _Ints
    strands: int
    pitch_angle_deg: NotRequired[_Floats]
    torsion: NotRequired[_Floats]
    packing: NotRequired[_Floats]
    rope_diameter: NotRequired[_Floats]
    turns_per_length: NotRequired[_Floats]
    twist_per_turn: NotRequired[_Floats]
    writhe_per_turn: NotRequired[_Floats]
    core_diameter: NotRequired[_Floats]
    core_touches: NotRequired[npt.NDArray[np.bool_]]

class Optimum(TypedDict):
    strands: int
    quantity: str
    w: float
    R1: float
    H: float
    Lav: float
    K: float
    torsion: float
    packing: float
    pitch_angle_deg: float

class RopeFields(TypedDict):
    w: float
    strands: int
    rope_length: float
    grid_density: int
    core: float | Literal["touch"] | None

# One w gives numbers, an array-like of w gives arrays (a pandas Series, which
# has no types here, gives Series).
@overload
def parameters(  # type: ignore[misc]  # a float is array-like too; it is the first match
    w: float,
    strands: int = 2,
    derived: bool = False,
    rope_length: float = 40.0,
    grid_density: int = 40,
    core: _Core = None,
) -> Parameters: ...
@overload
def parameters(
    w: npt.ArrayLike,
    strands: int = 2,
    derived: bool = False,
    rope_length: float = 40.0,
    grid_density: int = 40,
    core: _Core = None,
) -> ParameterArrays: ...
def optimum(quantity: _Quantity, strands: int = 2, core: _Core = None) -> Optimum | None: ...
def centre_lines(
    w: float, strands: int = 2, rope_length: float = 40.0, grid_density: int = 40, core: _Core = None
) -> _Floats: ...
def mesh(
    w: float,
    strands: int = 2,
    rope_length: float = 40.0,
    grid_density: int = 40,
    scale: float = 1.0,
    allow_open: bool = False,
    clearance: float = 0.0,
    core: _Core = None,
) -> tuple[_Floats, _Ints]: ...
def render(
    w: float | None = None,
    size: tuple[int, int] | None = None,
    quality: bool | None = None,
    grid: bool | None = None,
    hide: Sequence[_Part] | str | None = None,
    strands: int | None = None,
    rope_length: float | None = None,
    grid_density: int | None = None,
    turns: Sequence[tuple[int, int]] | None = None,
    view: _Path | None = None,
    background: _Background | None = None,
    fit: bool | None = None,
    look: _Look | None = None,
    core: float | Literal["touch", "none"] | None = None,
    antialias: int | None = None,
) -> npt.NDArray[np.uint8]: ...
def chart(
    strands: int = 2,
    w: float | None = None,
    format: _Format = "svg",
    size: tuple[int, int] | None = None,
    values: bool = False,
    dpi: int | None = None,
    palette: Literal["window", "print"] = "window",
    font: str | None = None,
    font_size: float | None = None,
    core: _Core = None,
) -> bytes: ...

class Picture(np.ndarray[Any, np.dtype[np.uint8]]):
    def png(self) -> bytes: ...
    def _repr_png_(self) -> bytes | None: ...

class Chart(bytes):
    @property
    def format(self) -> _Format: ...
    def __new__(cls, data: bytes, format: _Format) -> Chart: ...
    def _repr_svg_(self) -> str | None: ...
    def _repr_png_(self) -> bytes | None: ...

class Derived:
    @property
    def pitch_angle_deg(self) -> float: ...
    @property
    def torsion(self) -> float: ...
    @property
    def packing(self) -> float: ...
    @property
    def rope_diameter(self) -> float: ...
    @property
    def turns_per_length(self) -> float: ...
    @property
    def twist_per_turn(self) -> float: ...
    @property
    def writhe_per_turn(self) -> float: ...
    def _asdict(self) -> dict[str, float]: ...

class Rope:
    def __init__(
        self, w: float, strands: int = 2, rope_length: float = 40.0, grid_density: int = 40, core: _Core = None
    ) -> None: ...
    @property
    def w(self) -> float: ...
    @property
    def strands(self) -> int: ...
    @property
    def rope_length(self) -> float: ...
    @property
    def grid_density(self) -> int: ...
    @property
    def core(self) -> float | Literal["touch"] | None: ...
    @property
    def R1(self) -> float: ...
    @property
    def R2(self) -> float: ...
    @property
    def H(self) -> float: ...
    @property
    def Lav(self) -> float: ...
    @property
    def K(self) -> float: ...
    @property
    def points(self) -> int: ...
    @property
    def core_diameter(self) -> float | None: ...
    @property
    def core_touches(self) -> bool | None: ...
    @property
    def derived(self) -> Derived: ...
    def fields(self) -> RopeFields: ...
    def replace(
        self,
        *,
        w: float = ...,
        strands: int = ...,
        rope_length: float = ...,
        grid_density: int = ...,
        core: _Core = ...,
    ) -> Rope: ...
    def __eq__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...
    def centre_lines(self) -> _Floats: ...
    def mesh(
        self, *, scale: float = 1.0, allow_open: bool = False, clearance: float = 0.0
    ) -> tuple[_Floats, _Ints]: ...
    def render(
        self,
        *,
        size: tuple[int, int] | None = None,
        quality: bool | None = None,
        grid: bool | None = None,
        hide: Sequence[_Part] | str | None = None,
        turns: Sequence[tuple[int, int]] | None = None,
        view: _Path | None = None,
        background: _Background | None = None,
        fit: bool | None = None,
        look: _Look | None = None,
        antialias: int | None = None,
    ) -> Picture: ...
    def chart(
        self,
        *,
        format: _Format = "svg",
        size: tuple[int, int] | None = None,
        values: bool = False,
        dpi: int | None = None,
        palette: Literal["window", "print"] = "window",
        font: str | None = None,
        font_size: float | None = None,
    ) -> Chart: ...
    def gltf(
        self, *, scale: float = 1.0, scene: bool = False, allow_open: bool = False, clearance: float = 0.0
    ) -> bytes: ...
    def page(self) -> str: ...
    @classmethod
    def optimum(cls, quantity: _Quantity, strands: int = 2, core: _Core = None) -> Rope | None: ...
    def _repr_html_(self) -> str | None: ...
    def _repr_png_(self) -> bytes: ...
