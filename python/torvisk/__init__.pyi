import os
from typing import Literal, Sequence, overload

import numpy as np
import numpy.typing as npt

__version__: str

_Quantity = Literal["min_Lav", "max_K", "max_torsion", "max_packing", "optimal_helix", "close_packed_helix"]
_Core = float | Literal["touch"] | None

@overload
def parameters(
    w: float,
    strands: int = 2,
    derived: bool = False,
    rope_length: float = 40.0,
    grid_density: int = 40,
    core: _Core = None,
) -> dict[str, float | int | bool]: ...
@overload
def parameters(
    w: npt.ArrayLike,
    strands: int = 2,
    derived: bool = False,
    rope_length: float = 40.0,
    grid_density: int = 40,
    core: _Core = None,
) -> dict[str, npt.NDArray[np.float64] | npt.NDArray[np.int32] | npt.NDArray[np.bool_] | int]: ...
def optimum(quantity: _Quantity, strands: int = 2, core: _Core = None) -> dict[str, float | int | str] | None: ...
def centre_lines(
    w: float, strands: int = 2, rope_length: float = 40.0, grid_density: int = 40, core: _Core = None
) -> npt.NDArray[np.float64]: ...
def mesh(
    w: float,
    strands: int = 2,
    rope_length: float = 40.0,
    grid_density: int = 40,
    scale: float = 1.0,
    allow_open: bool = False,
    clearance: float = 0.0,
    core: _Core = None,
) -> tuple[npt.NDArray[np.float64], npt.NDArray[np.int32]]: ...
def render(
    w: float | None = None,
    size: tuple[int, int] | None = None,
    quality: bool | None = None,
    grid: bool | None = None,
    hide: Sequence[Literal["helix2", "tip", "line", "core", "box", "handles", "props"]] | str | None = None,
    strands: int | None = None,
    rope_length: float | None = None,
    grid_density: int | None = None,
    turns: Sequence[tuple[int, int]] | None = None,
    view: str | os.PathLike[str] | None = None,
    background: Literal["white", "transparent"] | None = None,
    fit: bool | None = None,
    look: Literal["start", "side", "end", "oblique"] | None = None,
    core: float | Literal["touch", "none"] | None = None,
    antialias: int | None = None,
) -> npt.NDArray[np.uint8]: ...
def chart(
    strands: int = 2,
    w: float | None = None,
    format: Literal["svg", "pdf", "png"] = "svg",
    size: tuple[int, int] | None = None,
    values: bool = False,
    dpi: int | None = None,
    palette: Literal["window", "print"] = "window",
    font: str | None = None,
    font_size: float | None = None,
    core: _Core = None,
) -> bytes: ...
