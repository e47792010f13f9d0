"""The dicts the functions return, as TypedDicts: their keys and the types of their values.

Lengths are in tube diameters, K and torsion per tube diameter, pitch_angle_deg in degrees.
"""
from __future__ import annotations

from typing import Any, NotRequired, TypedDict


class Parameters(TypedDict):
    """parameters() of one w: the rope's numbers (the derived ones when asked)."""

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
    """parameters() of an array of w: each number as an array of w's shape."""

    w: Any
    R1: Any
    R2: Any
    H: Any
    Lav: Any
    K: Any
    points: Any
    strands: int
    pitch_angle_deg: NotRequired[Any]
    torsion: NotRequired[Any]
    packing: NotRequired[Any]
    rope_diameter: NotRequired[Any]
    turns_per_length: NotRequired[Any]
    twist_per_turn: NotRequired[Any]
    writhe_per_turn: NotRequired[Any]
    core_diameter: NotRequired[Any]
    core_touches: NotRequired[Any]


class Optimum(TypedDict):
    """optimum(): the special rope and its numbers."""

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
    """Rope.fields(): the rope's fields by name."""

    w: float
    strands: int
    rope_length: float
    grid_density: int
    core: float | str | None
