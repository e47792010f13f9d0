"""centre_lines and mesh against the rope's numbers and the mesh file the command writes."""
import re

import numpy as np
import pytest

from conftest import run


def read_ply(path):
    """The ASCII PLY the mesh command writes: vertices as written (9 digits) and faces."""
    lines = open(path).read().splitlines()
    nv = int(next(l for l in lines if l.startswith("element vertex")).split()[2])
    nf = int(next(l for l in lines if l.startswith("element face")).split()[2])
    body = lines[lines.index("end_header") + 1 :]
    vertices = np.array([l.split() for l in body[:nv]], np.float64)
    faces = np.array([l.split()[1:] for l in body[nv : nv + nf]], np.int64)
    assert all(l.split()[0] == "3" for l in body[nv : nv + nf])
    return vertices, faces


def enclosed_volume(vertices, faces):
    """By the divergence theorem: positive when the faces face outwards."""
    a, b, c = (vertices[faces[:, k]] for k in range(3))
    return float(np.einsum("ij,ij->i", a, np.cross(b, c)).sum() / 6.0)


def closed_and_oriented(faces):
    """Every directed edge once, and its reverse once: closed, consistently oriented."""
    edges = np.concatenate([faces[:, [0, 1]], faces[:, [1, 2]], faces[:, [2, 0]]]).astype(np.int64)
    key = edges[:, 0] * (1 << 32) + edges[:, 1]
    back = edges[:, 1] * (1 << 32) + edges[:, 0]
    return len(np.unique(key)) == len(key) and np.array_equal(np.sort(key), np.sort(back))


@pytest.mark.parametrize(
    "w,strands,extra",
    [
        (0.5, 2, {}),
        (0.3, 3, {"grid_density": 9, "rope_length": 30.0}),
        (0.8, 6, {"scale": 2.5}),
        (0.5, 2, {"clearance": 0.05}),
        (0.4, 4, {"clearance": 0.2, "scale": 3.0, "grid_density": 12}),
        (0.3, 1, {}),
        (0.9, 1, {}),
        (0.9, 6, {"core": 1.5}),
        (0.5, 12, {"core": "touch", "grid_density": 8}),
        (0.9, 6, {"core": 1.5, "clearance": 0.1, "grid_density": 12}),
    ],
)
def test_mesh_is_the_commands_closed_mesh(torvisk, tmp_path, w, strands, extra):
    argv = ["mesh", "--w", w, "--strands", strands, "--out", tmp_path / "m.ply"]
    for key, flag in [("grid_density", "--grid-density"), ("rope_length", "--rope-length"), ("scale", "--scale"),
                      ("clearance", "--clearance"), ("core", "--core")]:
        if key in extra:
            argv += [flag, extra[key]]
    report = run(*argv).stdout
    vertices, faces = torvisk.mesh(w, strands=strands, **extra)
    assert vertices.dtype == np.float64 and vertices.shape[1] == 3
    assert faces.dtype == np.int32 and faces.shape[1] == 3
    file_vertices, file_faces = read_ply(tmp_path / "m.ply")
    assert np.array_equal(faces, file_faces)
    as_written = np.array(["%.9g" % v for v in vertices.ravel()], np.float64).reshape(vertices.shape)
    assert np.array_equal(as_written, file_vertices)
    assert closed_and_oriented(faces)
    printed = float(re.search(r"volume: (\S+) cubic", report).group(1))
    volume = enclosed_volume(vertices, faces)
    assert volume > 0
    assert volume == pytest.approx(printed, rel=1e-5)


def test_mesh_volume_is_the_tubes_length_times_their_section(torvisk):
    # Tubes of diameter 1 along the sampled centre lines, their polygon
    # section a little under pi/4; the ends are capped at the last-but-one
    # sample, so the length is that of all but the last chord.
    w, grid = 0.5, 64
    lines = torvisk.centre_lines(w, grid_density=grid)
    length = np.linalg.norm(np.diff(lines[:, :-1], axis=1), axis=2).sum()
    section = grid / 2 * 0.25 * np.sin(2 * np.pi / grid)
    vertices, faces = torvisk.mesh(w, grid_density=grid)
    assert enclosed_volume(vertices, faces) == pytest.approx(length * section, rel=0.01)
    # With a clearance, tubes of diameter 1 - C: the section times (1 - C)^2.
    vertices, faces = torvisk.mesh(w, grid_density=grid, clearance=0.1)
    assert enclosed_volume(vertices, faces) == pytest.approx(length * section * 0.81, rel=0.01)


@pytest.mark.parametrize("w,strands", [(0.5, 2), (0.2, 3), (0.9, 7), (0.3, 1), (0.6, 16)])
def test_centre_lines_lie_on_the_ropes_helix(torvisk, w, strands):
    p = torvisk.parameters(w, strands=strands)
    lines = torvisk.centre_lines(w, strands=strands)
    assert lines.shape == (strands, p["points"], 3) and lines.dtype == np.float64
    radius = np.hypot(lines[..., 0], lines[..., 1])
    assert np.allclose(radius, abs(p["R1"]), rtol=0, atol=1e-12)
    # Equal height steps from 0, the same for every strand, one pitch a turn.
    z = lines[..., 2]
    assert np.all(z[:, 0] == 0) and np.allclose(z, z[0])
    angle = np.unwrap(np.arctan2(lines[0, :, 0], lines[0, :, 1]))
    assert np.allclose(z[0], (angle - angle[0]) / (2 * np.pi) * p["H"], atol=1e-9)
    # The strands are evenly spread round the axis.
    turn = np.arctan2(lines[:, 0, 0], lines[:, 0, 1]) % (2 * np.pi)
    assert np.allclose(np.sort(np.diff(np.sort(turn))), 2 * np.pi / strands)
